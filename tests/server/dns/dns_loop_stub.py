#!/usr/bin/python3
"""A DNS server on 127.0.0.1 whose answers loop, for the resolution tests.

Needs dnslib (the system python3 has it). Prints its port on the first line
of standard output, then "Q <name> <type>" for every query. Runs until it is
killed or its standard input closes.

    loop.test, loop2.test   each answers only an alias to the other
    pair.test               one answer holding pair.test -> pair2.test and
                            pair2.test -> pair.test
    self.test               an alias to itself
    deep<N>.test            an alias to deep<N+1>.test, without end
    fo.test                 NAPTR: TLS at _sips._tcp.fo.test, whose best
                            server is loop.test and the next ok.test:5062
    ok.test                 A 127.0.0.5
    anything else           no such name
"""
import select
import socket
import sys

from dnslib import CNAME, NAPTR, QTYPE, RCODE, RR, SRV, A, DNSRecord

ALIASES = {"loop.test": "loop2.test", "loop2.test": "loop.test", "self.test": "self.test"}


def answer(query):
    name = str(query.q.qname).rstrip(".").lower()
    reply = query.reply()
    if name in ALIASES:
        reply.add_answer(RR(name, QTYPE.CNAME, rdata=CNAME(ALIASES[name]), ttl=60))
    elif name == "pair.test":
        reply.add_answer(RR("pair.test", QTYPE.CNAME, rdata=CNAME("pair2.test"), ttl=60))
        reply.add_answer(RR("pair2.test", QTYPE.CNAME, rdata=CNAME("pair.test"), ttl=60))
    elif name.startswith("deep") and name.endswith(".test") and name[4:-5].isdigit():
        nxt = "deep%d.test" % (int(name[4:-5]) + 1)
        reply.add_answer(RR(name, QTYPE.CNAME, rdata=CNAME(nxt), ttl=60))
    elif name == "fo.test" and query.q.qtype == QTYPE.NAPTR:
        reply.add_answer(RR(name, QTYPE.NAPTR, ttl=60,
                            rdata=NAPTR(10, 10, b"S", b"SIPS+D2T", b"", "_sips._tcp.fo.test")))
    elif name == "_sips._tcp.fo.test" and query.q.qtype == QTYPE.SRV:
        reply.add_answer(RR(name, QTYPE.SRV, rdata=SRV(10, 0, 5061, "loop.test"), ttl=60))
        reply.add_answer(RR(name, QTYPE.SRV, rdata=SRV(20, 0, 5062, "ok.test"), ttl=60))
    elif name == "ok.test" and query.q.qtype == QTYPE.A:
        reply.add_answer(RR(name, QTYPE.A, rdata=A("127.0.0.5"), ttl=60))
    elif name in ("fo.test", "_sips._tcp.fo.test", "ok.test"):
        pass  # the name exists without records of the type
    else:
        reply.header.rcode = RCODE.NXDOMAIN
    return name, reply


def main():
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    print(sock.getsockname()[1], flush=True)
    while True:
        ready, _, _ = select.select([sock, sys.stdin], [], [])
        if sys.stdin in ready and not sys.stdin.buffer.read1(1):
            return
        if sock not in ready:
            continue
        data, source = sock.recvfrom(65536)
        try:
            query = DNSRecord.parse(data)
        except Exception:  # not a DNS message: nothing to answer
            continue
        name, reply = answer(query)
        print("Q %s %d" % (name, query.q.qtype), flush=True)
        sock.sendto(reply.pack(), source)


if __name__ == "__main__":
    main()
