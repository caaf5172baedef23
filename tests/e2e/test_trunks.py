"""Trunks against the real program: a sipp carrier on 127.0.0.2 (or kamailio
as the registrar) takes the trunk's registration, the calls extension 100
makes over the trunk, and calls in from the carrier to the trunk's number;
extensions are sipp phones on 127.0.0.1. The trunk and its dial plan are
made with tellmar-setup, as an administrator would."""

import os
import re
import socket
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e import (Capture, Run, Server, _bindable, expect_sipp, free_port, header, main, need, sipp,  # noqa: E402
                 sipp_messages, skip, status_of, wait_bound)
from test_calls import PCMA, PCMU, RECORDING, expect_media_both_ways, keys, media_port  # noqa: E402

CARRIER = "127.0.0.2"
ACCOUNT = "4930555000"  # the trunk's account at the carrier
PASSWORD = "Carrier-Secret"
DID = "+4930555101"  # 101's number at the carrier


def requests(run, method):
    """The requests of method sipp received, a retransmission (same CSeq)
    counted once."""
    out, seen = [], set()
    for m in sipp_messages(run):
        cseq = header(m, "CSeq")
        if m.startswith(method + " ") and cseq not in seen:
            seen.add(cseq)
            out.append(m)
    return out


def trunk_server(t, carrier_port, trunk_words=(), setup=()):
    """A server, not started yet, with the registering trunk "carrier" to
    CARRIER:carrier_port (trunk_words added to its action), then the tool
    calls of setup."""
    return Server(t, start=False, setup=[
        ["trunk", "e2e.test", "carrier", "--carrier", "%s:%d" % (CARRIER, carrier_port), "--user", ACCOUNT,
         "--password", PASSWORD, "--register"] + list(trunk_words)] + list(setup))


def status_line(status, detail):
    """The log line of the trunk's status change."""
    return r'Trunk status carrier \(\d+\) changed to "%s" \(%s\)' % (re.escape(status), detail)


def start_registered(t, trunk_words=(), setup=()):
    """A server (as trunk_server makes it) whose trunk registered with a
    sipp carrier (401, digest, granted an hour); the server and the
    carrier's port."""
    carrier_port = free_port(address=CARRIER)
    server = trunk_server(t, carrier_port, trunk_words, setup)
    registrar = sipp(t, "registrar", "trunk_registrar.xml", args=keys(account=ACCOUNT, password=PASSWORD,
                                                                       expires=3600),
                     port=carrier_port, address=CARRIER)
    wait_bound(carrier_port, address=CARRIER)
    server.start()
    expect_sipp(registrar)
    server.wait_log(status_line("200 OK", r"\d+ s"), 30)
    return server, carrier_port


def case_register(t):
    carrier_port = free_port(address=CARRIER)
    server = trunk_server(t, carrier_port)
    # Granted 10 s, the trunk refreshes after half of them, well within
    # the 10 s; the refresh is refused, which the trunk reports and retries
    # a minute later.
    carrier = sipp(t, "registrar", "trunk_registrar_refused.xml", args=keys(account=ACCOUNT, password=PASSWORD),
                   port=carrier_port, address=CARRIER, timeout=30)
    wait_bound(carrier_port, address=CARRIER)
    server.start()
    expect_sipp(carrier)
    server.wait_log(status_line("200 OK", r"5 s"), 10)
    server.wait_log(status_line("403 Forbidden", "Registration failed, retry after 60 seconds"), 10)
    registers = requests(carrier, "REGISTER")
    assert len(registers) == 3, registers
    registrar = "%s:%d" % (CARRIER, carrier_port)
    for m in registers:
        assert m.startswith("REGISTER sip:%s SIP/2.0" % registrar), m.splitlines()[0]
        for name in ("From", "To"):
            assert (header(m, name) or "").startswith("<sip:%s@%s>" % (ACCOUNT, registrar)), header(m, name)
    # The answer to the challenge and the refresh carry the digest of the
    # trunk's account; its binding (line, instance) and Call-ID stay the
    # same throughout.
    for m in registers[1:]:
        assert 'username="%s"' % ACCOUNT in (header(m, "Authorization") or ""), m
    assert len({header(m, "Contact") for m in registers}) == 1, [header(m, "Contact") for m in registers]
    assert len({header(m, "Call-ID") for m in registers}) == 1, [header(m, "Call-ID") for m in registers]


def carrier_media_port():
    """An even UDP port on the carrier's address with the three after it
    free: sipp's audio and video ports and their RTCP."""
    for _ in range(100):
        port = free_port(address=CARRIER)
        if port % 2 == 0 and port < 65530 and all(_bindable(socket.SOCK_DGRAM, CARRIER, port + i)
                                                  for i in range(1, 4)):
            return port
    raise AssertionError("no free media ports on " + CARRIER)


def need_media():
    need("sipp", "tshark")
    if not os.path.exists(RECORDING):
        skip(RECORDING + " is missing")


def case_call_out(t):
    need_media()
    # Numbers beginning with 0 go out over the trunk, whole.
    server, carrier_port = start_registered(t, setup=[["dialplan", "e2e.test", "0", "carrier"]])
    carrier_media = carrier_media_port()
    phone_media = media_port()
    capture = Capture(t, "rtp", [(carrier_media, carrier_media + 3), (phone_media, phone_media + 3)]).start()
    carrier = sipp(t, "carrier", "trunk_carrier_answer.xml", port=carrier_port, address=CARRIER, timeout=40,
                   args=keys(account=ACCOUNT, password=PASSWORD) + ["-mp", carrier_media, "-rtp_echo"])
    wait_bound(carrier_port, address=CARRIER)
    # 100 plays the recording in A-law; the carrier answers in u-law.
    phone = sipp(t, "phone_100", "call_media.xml", "127.0.0.1:%d" % server.port,
                 keys(user="100", callee="04930555123", domain=server.domain, pt=PCMA[0], codec=PCMA[1]) +
                 ["-au", "100", "-ap", server.passwords["100"], "-mp", phone_media], timeout=40)
    expect_sipp(phone)
    expect_sipp(carrier)
    # The trunk's templates: the number at the registrar as request URI,
    # the trunk's account there as From.
    invites = requests(carrier, "INVITE")
    assert len(invites) == 2, invites
    registrar = "%s:%d" % (CARRIER, carrier_port)
    for m in invites:
        assert re.match(r"INVITE sip:04930555123@%s[;> ]" % re.escape(registrar), m), m.splitlines()[0]
        assert (header(m, "From") or "").startswith("<sip:%s@%s>" % (ACCOUNT, registrar)), header(m, "From")
    capture.stop()
    expect_media_both_ways(capture, "127.0.0.1:%d" % phone_media, "%s:%d" % (CARRIER, carrier_media), PCMA, PCMU)


def did_world(t):
    """A server whose registered trunk sends every call coming in over it
    to 101 (--did), with 101 registered from a port of its own; the server
    and that port. The carrier calls 101's number there in global form,
    DID."""
    server, _ = start_registered(t, trunk_words=["--did", "101"])
    phone_port = free_port()
    registration = sipp(t, "register_101", "register.xml", "127.0.0.1:%d" % server.port,
                        keys(user="101", domain=server.domain, expires=300) +
                        ["-au", "101", "-ap", server.passwords["101"]], port=phone_port)
    expect_sipp(registration)
    return server, phone_port


def case_call_in(t):
    need_media()
    server, phone_port = did_world(t)
    phone_media = media_port()
    carrier_media = carrier_media_port()
    capture = Capture(t, "rtp", [(carrier_media, carrier_media + 3), (phone_media, phone_media + 3)]).start()
    # The carrier plays the recording in A-law; 101 answers in u-law.
    phone = sipp(t, "phone_101", "answer.xml", port=phone_port, timeout=40,
                 args=keys(user="101", pt=PCMU[0], codec=PCMU[1]) + ["-mp", phone_media, "-rtp_echo"])
    wait_bound(phone_port)
    carrier = sipp(t, "carrier", "trunk_carrier_call.xml", "127.0.0.1:%d" % server.port, keys(number=DID) +
                   ["-mp", carrier_media], address=CARRIER, timeout=40)
    expect_sipp(carrier)
    expect_sipp(phone)
    invites = requests(phone, "INVITE")
    assert len(invites) == 1, invites
    assert "4930999888" in (header(invites[0], "From") or ""), header(invites[0], "From")
    capture.stop()
    expect_media_both_ways(capture, "%s:%d" % (CARRIER, carrier_media), "127.0.0.1:%d" % phone_media, PCMA, PCMU)


def case_foreign_source(t):
    server, phone_port = did_world(t)
    phone = sipp(t, "phone_101", "answer.xml", port=phone_port,
                 args=keys(user="101", pt=PCMU[0], codec=PCMU[1]) + ["-mp", media_port()])
    wait_bound(phone_port)
    # The carrier's very INVITE from an address that is not the carrier's
    # is no call over the trunk: refused, and 101 does not ring.
    stranger = sipp(t, "stranger", "trunk_refused_call.xml", "127.0.0.1:%d" % server.port, keys(number=DID),
                    address="127.0.0.3")
    expect_sipp(stranger)
    # (A 403 repeated before sipp's ACK arrived is the same answer.)
    finals = {status_of(m) for m in sipp_messages(stranger) if status_of(m) >= 200}
    assert finals == {403}, finals
    server.wait_log(r"Received incoming call without trunk information", 10)
    assert not any(m.startswith("INVITE ") for m in sipp_messages(phone)), "101 rang for a stranger"
    phone.stop()


KAMAILIO_CONFIG = """#!KAMAILIO
debug=2
log_stderror=yes
children=1
disable_tcp=yes
auto_aliases=no
listen=udp:%(address)s:%(port)d
mpath="%(modules)s"
loadmodule "tm.so"
loadmodule "sl.so"
loadmodule "pv.so"
loadmodule "xlog.so"
loadmodule "textops.so"
loadmodule "auth.so"
loadmodule "usrloc.so"
loadmodule "registrar.so"
modparam("usrloc", "db_mode", 0)
request_route {
  if (!is_method("REGISTER")) { sl_send_reply("405", "Method Not Allowed"); exit; }
  if (!pv_auth_check("$fd", "%(password)s", "0", "1")) {
    xlog("L_ALERT", "TRUNK-CHALLENGED $fu\\n");
    auth_challenge("$fd", "1");
    exit;
  }
  if (!save("location")) { sl_reply_error(); exit; }
  xlog("L_ALERT", "TRUNK-BOUND $tu contact $ct\\n");
}
"""


def kamailio_modules():
    for path in ("/usr/lib/x86_64-linux-gnu/kamailio/modules", "/usr/lib/aarch64-linux-gnu/kamailio/modules",
                 "/usr/lib/kamailio/modules"):
        if os.access(os.path.join(path, "registrar.so"), os.R_OK):
            return path
    return None


def case_kamailio(t):
    need("kamailio")
    modules = kamailio_modules()
    if modules is None:
        skip("kamailio's modules are not installed")
    port = free_port(address=CARRIER)
    server = trunk_server(t, port)
    # kamailio as registrar on its own: digest against the trunk's password
    # written into its configuration, bindings in memory only, every saved
    # binding written to its log.
    config = t.path("kamailio.cfg")
    with open(config, "w") as f:
        f.write(KAMAILIO_CONFIG % {"address": CARRIER, "port": port, "modules": modules, "password": PASSWORD})
    kamailio = Run(t, "kamailio", ["kamailio", "-DD", "-E", "-f", config, "-Y", t.dir, "-P", t.path("kamailio.pid"),
                                   "-m", "64", "-M", "8"])
    kamailio.wait_for(r"udp: %s" % re.escape(CARRIER), 30)
    wait_bound(port, address=CARRIER)
    server.start()
    server.wait_log(status_line("200 OK", r"\d+ s"), 30)
    bound = kamailio.wait_for(r"TRUNK-BOUND .*\n", 10)
    log = kamailio.text()
    # Challenged first; the binding kamailio saved then has the trunk's
    # account, its line and its instance URN once.
    challenged = log.find("TRUNK-CHALLENGED sip:%s@%s" % (ACCOUNT, CARRIER))
    assert 0 <= challenged < bound.start(), log
    assert re.match(r"TRUNK-BOUND sip:%s@127\.0\.0\.2:%d contact <sip:%s@127\.0\.0\.1:%d;transport=udp;"
                    r"line=[0-9a-z]+>;\+sip\.instance=\"<urn:uuid:[0-9a-f-]{36}>\"\n" % (ACCOUNT, port, ACCOUNT,
                                                                                         server.port),
                    bound.group(0)), bound.group(0)


if __name__ == "__main__":
    main({
        "register": case_register,
        "kamailio": case_kamailio,
        "call_out": case_call_out,
        "call_in": case_call_in,
        "foreign_source": case_foreign_source,
    })
