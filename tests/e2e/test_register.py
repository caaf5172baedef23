"""Registration against the real program: sipp phones register with digest
over UDP; what the registrar grants, refuses, keeps and removes is read from
the answers and from whether a call reaches the registered contact."""

import hashlib
import os
import re
import socket
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e import (Server, expect_sipp, free_port, header, main, sipp, sipp_messages, status_of,  # noqa: E402
                 wait_bound)


def keys(**values):
    out = []
    for k, v in values.items():
        out += ["-key", k, str(v)]
    return out


def register_args(server, user, password):
    return keys(user=user, domain=server.domain) + ["-au", user, "-ap", password]


def remote(server):
    return "127.0.0.1:%d" % server.port


def granted(message):
    """The expiry a 200 grants the request's binding: the Contact's expires
    parameter, else the Expires header."""
    contact = header(message, "Contact") or ""
    m = re.search(r";\s*expires=(\d+)", contact)
    if m:
        return int(m.group(1))
    expires = header(message, "Expires")
    return int(expires) if expires else None


def finals(run):
    return [m for m in sipp_messages(run) if status_of(m) >= 200]


def case_expiry(t):
    server = Server(t)
    # Long requests are cut to max_expires, short ones raised to
    # min_expires; the registrar spreads what it grants by up to 2 s.
    for requested, expected in ((7200, 360), (10, 30), (120, 120)):
        run = sipp(t, "register_%d" % requested, "register.xml", remote(server),
                   register_args(server, "100", server.passwords["100"]) + keys(expires=requested))
        expect_sipp(run)
        answers = [m for m in sipp_messages(run) if status_of(m) >= 200]
        assert [status_of(m) for m in answers] == [401, 200], [m.splitlines()[0] for m in answers]
        assert (header(answers[0], "WWW-Authenticate") or "").startswith("Digest "), answers[0]
        got = granted(answers[1])
        assert got is not None and abs(got - expected) <= 2, "asked %d, granted %s:\n%s" % (
            requested, got, answers[1])


def case_wrong_password(t):
    server = Server(t)
    run = sipp(t, "wrong", "register_wrong.xml", remote(server),
               register_args(server, "100", server.passwords["100"] + "-not"))
    expect_sipp(run)
    # The right password still works from the same address.
    run = sipp(t, "right", "register.xml", remote(server),
               register_args(server, "100", server.passwords["100"]) + keys(expires=60))
    expect_sipp(run)


def digest_register(server, user, contact_port, cseq, call_id, challenge=None, password=None):
    uri = "sip:" + server.domain
    lines = ["REGISTER %s SIP/2.0" % uri,
             "Via: SIP/2.0/UDP 127.0.0.5:%d;branch=z9hG4bK-e2e-%d-%s" % (contact_port, cseq, call_id),
             "From: <sip:%s@%s>;tag=bl%s" % (user, server.domain, call_id),
             "To: <sip:%s@%s>" % (user, server.domain),
             "Call-ID: %s" % call_id,
             "CSeq: %d REGISTER" % cseq,
             "Contact: <sip:%s@127.0.0.5:%d>" % (user, contact_port),
             "Expires: 60",
             "Max-Forwards: 70"]
    if challenge is not None:
        realm = re.search(r'realm="([^"]*)"', challenge).group(1)
        nonce = re.search(r'nonce="([^"]*)"', challenge).group(1)
        md5 = lambda s: hashlib.md5(s.encode()).hexdigest()  # noqa: E731
        response = md5("%s:%s:%s" % (md5("%s:%s:%s" % (user, realm, password)), nonce, md5("REGISTER:" + uri)))
        lines.append('Authorization: Digest username="%s",realm="%s",nonce="%s",uri="%s",response="%s",'
                     'algorithm=MD5' % (user, realm, nonce, uri, response))
    lines += ["Content-Length: 0", "", ""]
    return "\r\n".join(lines).encode()


def answer_within(sock, seconds):
    sock.settimeout(seconds)
    try:
        return sock.recv(65536).decode(errors="replace")
    except socket.timeout:
        return None


def case_blacklist(t):
    server = Server(t)
    # A second loopback source, so that the address blacklisted is not the
    # one every other peer of the case uses.
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.5", 0))
    port = sock.getsockname()[1]
    target = ("127.0.0.1", server.port)
    sock.sendto(digest_register(server, "100", port, 1, "bl-1"), target)
    challenge_message = answer_within(sock, 30)
    assert challenge_message and status_of(challenge_message) == 401, challenge_message
    challenge = header(challenge_message, "WWW-Authenticate")
    # Wrong passwords in a burst: far more than blacklist_attempts (10)
    # failed REGISTERs within blacklist_period (1 s).
    for cseq in range(2, 16):
        sock.sendto(digest_register(server, "100", port, cseq, "bl-1", challenge, "wrong-password"), target)
    server.wait_log(r"The IP address 127\.0\.0\.5:%d has been blacklisted" % port, 60)
    refusals = []
    while True:
        message = answer_within(sock, 2)
        if message is None:
            break
        refusals.append(status_of(message))
    # Whatever was answered before the blacklisting took hold is a refusal
    # (how many depends on how the burst met the server's threads).
    assert all(code in (401, 403) for code in refusals), refusals
    assert len(refusals) < 14, "every wrong attempt was answered: %s" % refusals
    # The address as a whole is shut out, any port, even with the right
    # password's first step.
    fresh = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    fresh.bind(("127.0.0.5", 0))
    fresh.sendto(digest_register(server, "100", fresh.getsockname()[1], 1, "bl-2"), target)
    late = answer_within(fresh, 5)
    assert late is None, "a blacklisted address got an answer:\n%s" % late
    sock.close()
    fresh.close()
    # Other addresses are served as before.
    run = sipp(t, "other_address", "register.xml", remote(server),
               register_args(server, "100", server.passwords["100"]) + keys(expires=60))
    expect_sipp(run)


def call_outcome(t, server, name, phone_port):
    """100 calls 101 while a busy sipp phone listens on phone_port: 486 when
    the call reached it, the server's own refusal when 101 had no binding."""
    phone = sipp(t, name + "_phone", "uas_busy.xml", port=phone_port, timeout=60)
    wait_bound(phone_port)
    caller = sipp(t, name + "_caller", "call_final.xml", remote(server),
                  keys(user="100", callee="101", domain=server.domain) +
                  ["-au", "100", "-ap", server.passwords["100"]], timeout=60)
    expect_sipp(caller)
    final = [status_of(m) for m in finals(caller)][-1]
    return final, phone


def register_101(t, scenario):
    """A server and 101's sipp phone running the scenario from a port of its
    own; the server, that port and the final answers the phone got."""
    server = Server(t)
    port = free_port()
    run = sipp(t, "register", scenario, remote(server), register_args(server, "101", server.passwords["101"]),
               port=port)
    expect_sipp(run)
    return server, port, finals(run)


def case_refresh(t):
    server, port, answers = register_101(t, "register_refresh.xml")
    oks = [m for m in answers if status_of(m) == 200]
    assert len(oks) == 3, [m.splitlines()[0] for m in answers]
    # The registration and its refresh each grant the binding its 60 s.
    for ok in oks[:2]:
        got = granted(ok)
        assert got is not None and abs(got - 60) <= 2, ok
        assert ("127.0.0.1:%d" % port) in (header(ok, "Contact") or ""), ok
    final, phone = call_outcome(t, server, "after_refresh", port)
    assert final == 486, "the call did not reach the refreshed binding (final answer %d)" % final
    expect_sipp(phone)


def case_clear_all(t):
    server, port, answers = register_101(t, "register_star.xml")
    assert [status_of(m) for m in answers][-2:] == [200, 200], [m.splitlines()[0] for m in answers]
    final, phone = call_outcome(t, server, "after_clear", port)
    assert final != 486, "the call reached a binding that Contact: * with Expires: 0 removed"
    assert not any(m.startswith("INVITE ") for m in sipp_messages(phone)), "the removed binding got an INVITE"
    phone.stop()


if __name__ == "__main__":
    main({
        "expiry": case_expiry,
        "wrong_password": case_wrong_password,
        "blacklist": case_blacklist,
        "refresh": case_refresh,
        "clear_all": case_clear_all,
    })
