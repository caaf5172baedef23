#!/usr/bin/env python3
"""A scripted DNS server on 127.0.0.1 for the resolver tests.

Prints its port on the first line of standard output, then one line per
query it receives: "Q <id> <source port> <name> <type>". What it answers
depends on the question name (see SCENARIOS below); it runs until it is
killed or its standard input closes.
"""
import select
import socket
import struct
import sys


def encode_name(name):
    out = b""
    for label in name.split("."):
        if label:
            out += bytes([len(label)]) + label.encode()
    return out + b"\0"


def read_name(msg, pos):
    labels = []
    while True:
        n = msg[pos]
        if n & 0xC0 == 0xC0:
            target = ((n & 0x3F) << 8) | msg[pos + 1]
            rest, _ = read_name(msg, target)
            labels.append(rest)
            return ".".join(l for l in labels if l), pos + 2
        if n == 0:
            return ".".join(labels), pos + 1
        labels.append(msg[pos + 1:pos + 1 + n].decode("latin-1"))
        pos += 1 + n


def rr(name, rtype, ttl, data):
    return encode_name(name) + struct.pack(">HHIH", rtype, 1, ttl, len(data)) + data


def a(name, address, ttl=300):
    return rr(name, 1, ttl, socket.inet_aton(address))


def cname(name, target, ttl=300):
    return rr(name, 5, ttl, encode_name(target))


def soa(zone, ttl, minimum):
    data = encode_name("ns." + zone) + encode_name("admin." + zone)
    data += struct.pack(">IIIII", 1, 7200, 900, 86400, minimum)
    return rr(zone, 6, ttl, data)


def message(qid, qname, qtype, rcode=0, answers=(), authority=(), additional=()):
    header = struct.pack(">HHHHHH", qid, 0x8180 | rcode, 1, len(answers), len(authority),
                         len(additional))
    question = encode_name(qname) + struct.pack(">HH", qtype, 1)
    return header + question + b"".join(answers) + b"".join(authority) + b"".join(additional)


seen = {}


def respond(sock, other, qid, qname, qtype, source):
    count = seen.get(qname, 0) + 1
    seen[qname] = count
    send = lambda m, via=sock: via.sendto(m, source)
    if qname == "drop1.test":
        if count > 1:
            send(message(qid, qname, qtype, answers=[a(qname, "192.0.2.1")]))
    elif qname == "nx.test":
        send(message(qid, qname, qtype, rcode=3, authority=[soa("test", 300, 45)]))
    elif qname == "nxshort.test":
        send(message(qid, qname, qtype, rcode=3, authority=[soa("test", 20, 3600)]))
    elif qname == "nodata.test":
        send(message(qid, qname, qtype, authority=[soa("test", 600, 30)]))
    elif qname == "chain.test":
        send(message(qid, qname, qtype,
                     answers=[cname("chain.test", "mid.test"), a("evil.test", "203.0.113.66"),
                              cname("mid.test", "end.test"), a("end.test", "192.0.2.7"),
                              a("end.test", "192.0.2.8"), cname("other.test", "evil.test")],
                     additional=[a("victim.test", "203.0.113.66")]))
    elif qname in ("loopa.test", "loopb.test"):
        other = "loopb.test" if qname == "loopa.test" else "loopa.test"
        send(message(qid, qname, qtype, answers=[cname(qname, other)]))
    elif qname == "pairloop.test":
        send(message(qid, qname, qtype, answers=[cname(qname, "pairloop2.test"),
                                                 cname("pairloop2.test", qname)]))
    elif qname == "spoof.test":
        bad = [a(qname, "203.0.113.66")]
        send(message(qid ^ 0x5a5a, qname, qtype, answers=bad))        # wrong id
        send(message(qid, "other.test", qtype, answers=bad))          # wrong question name
        send(message(qid, qname, 28, answers=bad))                    # wrong question type
        send(message(qid, qname, qtype, answers=bad), via=other)      # wrong source port
        send(message(qid, qname, qtype, answers=[a(qname, "192.0.2.9")]))
    elif qname == "silent.test":
        pass
    elif qname.endswith(".test"):
        send(message(qid, qname, qtype, answers=[a(qname, "192.0.2.100")]))


def main():
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    other = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    other.bind(("127.0.0.1", 0))
    print(sock.getsockname()[1], flush=True)
    while True:
        ready, _, _ = select.select([sock, sys.stdin], [], [])
        if sys.stdin in ready and not sys.stdin.buffer.read1(1):
            return
        if sock not in ready:
            continue
        msg, source = sock.recvfrom(65536)
        try:
            qid = struct.unpack(">H", msg[:2])[0]
            qname, pos = read_name(msg, 12)
            qtype = struct.unpack(">H", msg[pos:pos + 2])[0]
        except (IndexError, struct.error):
            continue
        print("Q %d %d %s %d" % (qid, source[1], qname, qtype), flush=True)
        respond(sock, other, qid, qname, qtype, source)


if __name__ == "__main__":
    main()
