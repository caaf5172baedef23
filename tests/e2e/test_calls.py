"""Calls between two registered phones through the real program: sipp as
extension 100 calls 101, whose phone registers with a sipp REGISTER from a
port of its own and then answers there as a sipp UAS. What each side gets
is read from sipp's message traces, the media from tshark on lo, the call
records from the rows the server writes to its working directory."""

import os
import re
import socket
import struct
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e import (Capture, Server, expect_sipp, free_port, header, main, sipp, sipp_messages,  # noqa: E402
                 status_of, wait_bound)

RECORDING = "/usr/share/sip-tester/g711a.pcap"
PCMA = ("8", "PCMA")
PCMU = ("0", "PCMU")


def keys(**values):
    out = []
    for k, v in values.items():
        out += ["-key", k, str(v)]
    return out


def media_port():
    """An even UDP port with the three after it free: sipp's audio and
    video ports and their RTCP."""
    for _ in range(100):
        port = free_port()
        if port % 2 == 0 and port < 65530 and all(_free(p) for p in range(port, port + 4)):
            return port
    raise AssertionError("no free media ports")


def _free(port):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        s.bind(("127.0.0.1", port))
        return True
    except OSError:
        return False
    finally:
        s.close()


class Call:
    """The server, 101's phone registered from its port, and the media
    ports of both parties."""

    def __init__(self, t):
        self.t = t
        self.server = Server(t)
        self.remote = "127.0.0.1:%d" % self.server.port
        self.phone_port = free_port()
        run = sipp(t, "register_101", "register.xml", self.remote,
                   keys(user="101", domain=self.server.domain, expires=300) +
                   ["-au", "101", "-ap", self.server.passwords["101"]], port=self.phone_port)
        expect_sipp(run)
        self.caller_media = media_port()
        self.callee_media = media_port()
        self.calls = 0

    def callee(self, scenario, codec=PCMA, echo=False):
        """101's phone answering on its registered port with scenario."""
        self.calls += 1
        args = keys(user="101", pt=codec[0], codec=codec[1]) + ["-mp", self.callee_media]
        if echo:
            args.append("-rtp_echo")
        run = sipp(self.t, "callee_%d" % self.calls, scenario, args=args, port=self.phone_port, timeout=40)
        wait_bound(self.phone_port)
        return run

    def caller(self, scenario, codec=PCMA):
        """100 calling 101 with digest, as scenario goes on."""
        return sipp(self.t, "caller_%d" % self.calls, scenario, self.remote,
                    keys(user="100", callee="101", domain=self.server.domain, pt=codec[0], codec=codec[1]) +
                    ["-au", "100", "-ap", self.server.passwords["100"], "-mp", self.caller_media], timeout=40)

    def capture(self):
        return Capture(self.t, "lo", [self.server.rtp, (self.caller_media, self.caller_media + 3),
                                      (self.callee_media, self.callee_media + 3)]).start()


def lines(messages):
    return [m.splitlines()[0] for m in messages]


def responses_to(run, method, cseq=None):
    """The responses sipp received to its requests of method (and cseq)."""
    out = []
    for m in sipp_messages(run):
        got = (header(m, "CSeq") or "").split()
        if status_of(m) and len(got) == 2 and got[1] == method and (cseq is None or got[0] == str(cseq)):
            out.append(m)
    return out


def requests_of(run, method, direction="received"):
    return [m for m in sipp_messages(run, direction) if m.startswith(method + " ")]


def expect_challenged(caller):
    """The INVITE without credentials is challenged, with a digest
    challenge in the header that goes with the status."""
    first = [m for m in responses_to(caller, "INVITE", 1) if status_of(m) >= 200]
    assert [status_of(m) for m in first] in ([401], [407]), lines(first)
    name = "WWW-Authenticate" if status_of(first[0]) == 401 else "Proxy-Authenticate"
    assert (header(first[0], name) or "").startswith("Digest "), first[0]
    sent = requests_of(caller, "INVITE", "sent")
    assert header(sent[0], "Authorization") is None and header(sent[0], "Proxy-Authorization") is None, sent[0]


def finals(run, method="INVITE"):
    return [status_of(m) for m in responses_to(run, method) if status_of(m) >= 200]


# --- media

def _ulaw(b):
    b = ~b & 0xff
    magnitude = ((((b & 0x0f) << 3) + 0x84) << ((b >> 4) & 7)) - 0x84
    return -magnitude if b & 0x80 else magnitude


def _alaw(b):
    b ^= 0x55
    exponent = (b >> 4) & 7
    magnitude = ((b & 0x0f) << 4) + 8 if exponent == 0 else (((b & 0x0f) << 4) + 0x108) << (exponent - 1)
    return magnitude if b & 0x80 else -magnitude


# G.711 to 16-bit linear by payload type, as tables of the 256 codes.
G711 = {"0": [_ulaw(i) for i in range(256)], "8": [_alaw(i) for i in range(256)]}


class Stream:
    def __init__(self, source, destination, ssrc):
        self.source, self.destination, self.ssrc = source, destination, ssrc
        self.packets = []  # (seq, payload type, payload bytes) in capture order

    def gaps(self):
        seqs = [p[0] for p in self.packets]
        return [(a, b) for a, b in zip(seqs, seqs[1:]) if (b - a) % 65536 != 1]

    def payload_types(self):
        return sorted(set(p[1] for p in self.packets))

    def samples(self):
        """The audio as 16-bit linear samples, packet after packet."""
        out = []
        for _, pt, data in self.packets:
            table = G711[pt]
            out.extend(table[b] for b in data)
        return out

    def __repr__(self):
        return "%s -> %s ssrc %s pt %s: %d packets, %d bytes" % (
            self.source, self.destination, self.ssrc, ",".join(self.payload_types()), len(self.packets),
            sum(len(p[2]) for p in self.packets))


def rtp_of(capture):
    """Every RTP stream of the capture, by (source, destination, ssrc), in
    the order of their first packet."""
    out = subprocess.run(["tshark", "-o", "rtp.heuristic_rtp:TRUE", "-r", capture.file, "-Y", "rtp",
                          "-T", "fields", "-E", "separator=/t", "-e", "ip.src", "-e", "udp.srcport",
                          "-e", "ip.dst", "-e", "udp.dstport", "-e", "rtp.ssrc", "-e", "rtp.seq",
                          "-e", "rtp.p_type", "-e", "rtp.payload"],
                         capture_output=True, text=True, timeout=120).stdout
    streams = {}
    for line in out.splitlines():
        w = line.split("\t")
        if len(w) < 8:
            continue
        key = ("%s:%s" % (w[0], w[1]), "%s:%s" % (w[2], w[3]), w[4])
        stream = streams.get(key)
        if stream is None:
            stream = streams[key] = Stream(*key)
        stream.packets.append((int(w[5]), w[6], bytes.fromhex(w[7].replace(":", ""))))
    return list(streams.values())


def recording_payloads():
    """The RTP payloads of the recording the caller plays, in order: a
    classic pcap of Ethernet/IPv4/UDP/RTP frames."""
    with open(RECORDING, "rb") as f:
        data = f.read()
    magic = data[:4]
    order = "<" if magic in (b"\xd4\xc3\xb2\xa1", b"\x4d\x3c\xb2\xa1") else ">"
    out = []
    i = 24
    while i + 16 <= len(data):
        captured = struct.unpack(order + "I", data[i + 8:i + 12])[0]
        frame = data[i + 16:i + 16 + captured]
        i += 16 + captured
        ip = frame[14:]
        udp = ip[(ip[0] & 0x0f) * 4:]
        rtp = udp[8:]
        cc = rtp[0] & 0x0f
        out.append(rtp[12 + 4 * cc:])
    return out


def correlation(a, b):
    n = min(len(a), len(b))
    if n == 0:
        return 0.0
    a, b = a[:n], b[:n]
    ma, mb = sum(a) / n, sum(b) / n
    sab = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    saa = sum((x - ma) ** 2 for x in a)
    sbb = sum((y - mb) ** 2 for y in b)
    return sab / (saa * sbb) ** 0.5 if saa and sbb else 0.0


def best_alignment(sent, heard, block=40, most=16000):
    """The offset of sent's audio within heard (heard[k + offset] ~
    sent[k]) and the correlation there: block energies find it to a block,
    the samples around it settle it."""
    def energies(x):
        return [sum(v * v for v in x[i:i + block]) for i in range(0, len(x) - block + 1, block)]
    es, eh = energies(sent), energies(heard)
    span = min(len(es), len(eh)) // 2
    best = None
    for lag in range(0, min(most // block, len(eh) - span) + 1):
        c = correlation(es[:span], eh[lag:lag + span])
        if best is None or c > best[0]:
            best = (c, lag)
    window = sent[:min(len(sent), 8000)]
    top = None
    for offset in range(max(0, (best[1] - 1) * block), (best[1] + 1) * block + 1):
        c = correlation(window, heard[offset:offset + len(window)])
        if top is None or c > top[0]:
            top = (c, offset)
    offset = top[1]
    return offset, correlation(sent, heard[offset:offset + len(sent)])


def expect_media_both_ways(capture, call, caller_codec, callee_codec):
    """The recording goes caller -> server -> callee and its echo callee ->
    server -> caller: one stream each way on each leg, every one with the
    recording's length of audio in its codec and no sequence gaps. Returns
    the four streams and tshark's own summary of them."""
    caller_end = "127.0.0.1:%d" % call.caller_media
    callee_end = "127.0.0.1:%d" % call.callee_media
    streams = rtp_of(capture)
    summary = capture.rtp_streams()
    seen = "\n".join(repr(s) for s in streams) + "\n--- tshark\n" + "\n".join(repr(s) for s in summary)
    legs = {
        "from_caller": [s for s in streams if s.source == caller_end],
        "to_callee": [s for s in streams if s.destination == callee_end],
        "from_callee": [s for s in streams if s.source == callee_end],
        "to_caller": [s for s in streams if s.destination == caller_end],
    }
    for name, found in legs.items():
        assert len(found) == 1, "%s: %d streams\n%s" % (name, len(found), seen)
    legs = {name: found[0] for name, found in legs.items()}
    recording = recording_payloads()
    sent_bytes = sum(len(p) for p in recording)
    # The caller's stream is the recording itself.
    assert len(legs["from_caller"].packets) == len(recording), seen
    for name, codec in (("from_caller", caller_codec), ("to_callee", callee_codec),
                        ("from_callee", callee_codec), ("to_caller", caller_codec)):
        s = legs[name]
        assert s.payload_types() == [codec[0]], "%s in payload %s, not %s\n%s" % (name, s.payload_types(),
                                                                                codec[0], seen)
        assert not s.gaps(), "%s: sequence gaps %s\n%s" % (name, s.gaps()[:10], seen)
        # Whole: all the recording's audio went this way (a relay may add a
        # little of its own before or after it, never leave any out).
        size = sum(len(p[2]) for p in s.packets)
        assert sent_bytes <= size <= sent_bytes + 8000, "%s: %d bytes of audio, the recording has %d\n%s" % (
            name, size, sent_bytes, seen)
        assert len(s.packets) * 160 >= sent_bytes * 2 // 3, seen
    for s in summary:
        assert s["lost"] == 0, "tshark counts lost packets: %s\n%s" % (s, seen)
    if caller_codec == callee_codec:
        # Relayed as they came: every leg carries the recording's packets.
        for name, stream in legs.items():
            assert [p[2] for p in stream.packets] == recording, "%s is not the recording\n%s" % (name, seen)
    return legs


# --- call records

def read_row(path):
    """The cells of one row file: XML <row> with a child per cell, or the
    binary form "TLVB" + records (u16 flags and name length, name, u32
    value length, value)."""
    with open(path, "rb") as f:
        data = f.read()
    cells = {}
    if data.startswith(b"TLVB"):
        i = 4
        while i < len(data):
            flags, = struct.unpack(">H", data[i:i + 2])
            n = flags & 0x7fff
            name = data[i + 2:i + 2 + n].decode()
            length, = struct.unpack(">I", data[i + 2 + n:i + 6 + n])
            cells[name] = data[i + 6 + n:i + 6 + n + length]
            i += 6 + n + length
        return {k: v.decode(errors="replace") for k, v in cells.items() if k != "_id"}
    root = ElementTree.fromstring(data)
    assert root.tag == "row", path
    return {child.tag: child.text or "" for child in root if child.tag != "_id"}


def call_records(directory):
    table = os.path.join(directory, "cdr")
    if not os.path.isdir(table):
        return []
    return [read_row(os.path.join(table, name)) for name in sorted(os.listdir(table))
            if re.fullmatch(r"[1-9][0-9]*\.xml", name)]


# --- cases

def media_case(t, callee_codec):
    call = Call(t)
    capture = call.capture()
    callee = call.callee("answer.xml", callee_codec, echo=True)
    caller = call.caller("call_media.xml", PCMA)
    expect_sipp(caller)
    expect_sipp(callee)
    capture.stop()
    expect_challenged(caller)
    legs = expect_media_both_ways(capture, call, PCMA, callee_codec)
    return call, legs


def case_media(t):
    media_case(t, PCMA)


def case_transcode(t):
    call, legs = media_case(t, PCMU)
    # A-law to u-law to the echo and back: what the caller hears is what
    # it sent, after a delay, up to the two conversions' rounding.
    sent = legs["from_caller"].samples()
    heard = legs["to_caller"].samples()
    offset, c = best_alignment(sent, heard)
    assert c >= 0.95, "the echo heard back correlates %.3f with the recording (at %d samples)" % (c, offset)
    # And the callee got the same audio, as u-law.
    offset, c = best_alignment(sent, legs["to_callee"].samples())
    assert c >= 0.95, "the callee's audio correlates %.3f with the recording (at %d samples)" % (c, offset)


def case_busy(t):
    call = Call(t)
    callee = call.callee("uas_busy.xml")
    caller = call.caller("call_final.xml")
    expect_sipp(caller)
    expect_sipp(callee)  # it waits for the ACK of its 486
    expect_challenged(caller)
    assert finals(caller)[-1] == 486, finals(caller)
    acks = [m for m in requests_of(caller, "ACK", "sent") if (header(m, "CSeq") or "").startswith("2 ")]
    assert len(acks) == 1, "the caller's ACK of the 486"


def direction(message):
    """The SDP's media direction; sendrecv when it names none."""
    found = re.findall(r"^a=(sendrecv|sendonly|recvonly|inactive)\s*$", message, re.M)
    return found[-1] if found else "sendrecv"


def case_hold(t):
    call = Call(t)
    capture = call.capture()
    callee = call.callee("answer.xml", PCMA, echo=True)
    caller = call.caller("call_hold.xml", PCMA)
    expect_sipp(caller)
    expect_sipp(callee)
    capture.stop()
    expect_challenged(caller)
    hold = [m for m in responses_to(caller, "INVITE", 3) if status_of(m) >= 200]
    resume = [m for m in responses_to(caller, "INVITE", 4) if status_of(m) >= 200]
    assert [status_of(m) for m in hold] == [200] and direction(hold[0]) == "recvonly", hold
    assert [status_of(m) for m in resume] == [200] and direction(resume[0]) == "sendrecv", resume
    # The caller plays its recording once resumed: it flows both ways.
    expect_media_both_ways(capture, call, PCMA, PCMA)
    assert finals(caller, "BYE") == [200], finals(caller, "BYE")


def case_cancel(t):
    call = Call(t)
    callee = call.callee("answer_cancel.xml")
    caller = call.caller("call_cancel.xml")
    expect_sipp(caller)
    expect_sipp(callee)  # it got the CANCEL and the ACK of its 487
    expect_challenged(caller)
    assert finals(caller) == [407, 487] or finals(caller) == [401, 487], finals(caller)
    assert finals(caller, "CANCEL") == [200], finals(caller, "CANCEL")
    assert len(requests_of(callee, "CANCEL")) == 1, lines(sipp_messages(callee))
    # The next call between them is answered and ends normally.
    callee = call.callee("answer.xml")
    caller = call.caller("call_bye.xml")
    expect_sipp(caller)
    expect_sipp(callee)
    assert finals(caller)[-1] == 200 and finals(caller, "BYE") == [200], lines(sipp_messages(caller))


def case_bye(t):
    call = Call(t)
    # The caller hangs up: the callee gets the BYE.
    callee = call.callee("answer.xml")
    first = call.caller("call_bye.xml")
    expect_sipp(first)
    expect_sipp(callee)
    expect_challenged(first)
    assert len(requests_of(callee, "BYE")) == 1, lines(sipp_messages(callee))
    assert finals(first, "BYE") == [200], finals(first, "BYE")
    # The callee hangs up: the caller gets the BYE.
    callee = call.callee("answer_bye.xml")
    second = call.caller("call_wait_bye.xml")
    expect_sipp(second)
    expect_sipp(callee)
    assert len(requests_of(second, "BYE")) == 1, lines(sipp_messages(second))
    assert finals(callee, "BYE") == [200], finals(callee, "BYE")
    # One call record per call, written by the time the server has stopped.
    call.server.stop()
    records = call_records(call.server.dir)
    ids = sorted(header(requests_of(run, "INVITE", "sent")[0], "Call-ID") for run in (first, second))
    assert sorted(r.get("i") for r in records) == ids, (ids, records)
    for r in records:
        assert "sip:100@" in r.get("f", "") and "sip:101@" in r.get("t", ""), r


if __name__ == "__main__":
    main({
        "media": case_media,
        "transcode": case_transcode,
        "hold": case_hold,
        "cancel": case_cancel,
        "bye": case_bye,
        "busy": case_busy,
    })
