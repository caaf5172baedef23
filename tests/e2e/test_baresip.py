"""Calls between two baresip phones through the real program: both register
with digest, 102 calls 103, which answers by itself; each phone sends a sine
of its own pitch and records what it hears, and each recording must hold the
other side's tone. 102 hangs up and 103 must see the call end."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from baresip import Baresip, tone_share  # noqa: E402
from e2e import Server, main, need, wait_until  # noqa: E402

CALLER_TONE = 440
CALLEE_TONE = 1000
# Seconds of each recording that are checked, at its end, and how much the
# phones record after the answer before 102 hangs up: the first packets may
# still be silence.
CHECKED = 2.0
RECORDED = 3.0


def call(t, caller_codecs=None, callee_codecs=None):
    need("baresip")
    server = Server(t, extensions={"102": None, "103": None})
    callee = Baresip(t, "phone103", server, "103", CALLEE_TONE, codecs=callee_codecs, answer=True)
    caller = Baresip(t, "phone102", server, "102", CALLER_TONE, codecs=caller_codecs)
    callee.wait_registered()
    caller.wait_registered()

    caller.dial("103")
    caller.wait_for(r"Call established: sip:103@", 30)
    callee.wait_for(r"Call established: sip:102@", 30)
    used = {}
    for phone, offered in ((caller, caller_codecs), (callee, callee_codecs)):
        used[phone.name] = phone.wait_for(r"^audio: Set audio encoder: (\S+) ", 5).group(1)
        if offered:
            assert used[phone.name] == offered[0], "%s sends %s, not its only codec %s" % (
                phone.name, used[phone.name], offered[0])
    # The caller may have recorded early media before the answer; what is
    # checked comes after it.
    start = {phone.name: phone.recorded_seconds() for phone in (caller, callee)}
    wait_until(lambda: all(phone.recorded_seconds() - start[phone.name] >= RECORDED for phone in (caller, callee)),
               30, "%.0f s of the call's audio recorded by both phones" % RECORDED)

    caller.hangup()
    caller.wait_for(r"Call with sip:103@\S+ terminated", 30)
    callee.wait_for(r"Call with sip:102@\S+ terminated", 30)
    # A recording's header is complete once the phone has let go of it.
    for phone in (caller, callee):
        phone.run.stop()

    for phone, heard, own in ((caller, CALLEE_TONE, CALLER_TONE), (callee, CALLER_TONE, CALLEE_TONE)):
        path = phone.recording()
        share = tone_share(path, heard, CHECKED)
        echo = tone_share(path, own, CHECKED)
        print("%s heard %.2f of the power at %d Hz, %.2f at its own %d Hz" % (phone.name, share, heard, echo, own))
        assert share > 0.8, "%s heard %.2f of its power at %d Hz, the other phone's tone (%s)" % (
            phone.name, share, heard, path)
        assert echo < 0.05, "%s heard its own tone back (%.2f of the power)" % (phone.name, echo)
    return used


def case_call(t):
    used = call(t)
    # Phones with the same codecs talk in the first one both offer.
    assert used == {"phone102": "PCMU", "phone103": "PCMU"}, used


def case_transcode(t):
    # The phones share no codec: the server has to translate between them.
    call(t, caller_codecs=["PCMA"], callee_codecs=["PCMU"])


if __name__ == "__main__":
    main({
        "call": case_call,
        "transcode": case_transcode,
    })
