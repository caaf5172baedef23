"""baresip as a headless phone for the end-to-end cases.

    Baresip(t, name, server, number, tone, codecs=None, answer=False)
        Writes a config folder t.path(name) and starts `baresip -f` on it:
        SIP on 127.0.0.1 and a free port, RTP on 127.0.0.1 in a free range
        apart from the server's, no sound card. The microphone is a sine of
        `tone` Hz (ausine), what is heard is recorded by the sndfile filter
        into wav files of the folder, one pair per call. The account
        registers NUMBER@server.domain with digest through the server as
        outbound proxy; answer=True picks every call up by itself; codecs
        (a list such as ["PCMU"]) limits what the phone offers and accepts.
        Commands go to its console module over UDP. Attributes: .dir,
        .port, .run (its e2e Run). Methods: .command(text), .dial(number),
        .hangup(), .wait_for(regex, timeout), .wait_registered(timeout),
        .recording() -> path of the received audio of the call,
        .recorded_seconds().

    tone_share(path, frequency, last_seconds) -> float
        How much of the recording's power (over its last seconds) lies at
        the frequency: about 1 for a clean tone, near 0 for another one.

baresip 1.0 prints what the cases wait for: "... 200 Ok ... [1 binding]"
when registered, "Call established: sip:..." on both sides, "Call with
sip:... terminated" when a call ends.
"""

import glob
import math
import os
import socket
import struct
import wave

from e2e import Run, free_port, free_rtp_range, need

MODULES = ["cons.so", "g711.so", "ausine.so", "sndfile.so"]
APPS = ["account.so", "menu.so"]
# A phone stops by itself after this, whatever happens to the case.
LIFETIME = 150


def _rtp_range_apart(busy, count=40):
    for _ in range(50):
        low, high = free_rtp_range(count)
        if high <= busy[0] or low >= busy[1]:
            return low, high
    raise AssertionError("no RTP range apart from %d-%d" % busy)


class Baresip:
    def __init__(self, t, name, server, number, tone, codecs=None, answer=False):
        need("baresip")
        self.name = name
        self.number = number
        self.dir = t.path(name)
        os.makedirs(self.dir)
        account = '<sip:%s@%s>;auth_pass=%s;outbound="sip:127.0.0.1:%d";regint=300' % (
            number, server.domain, server.passwords[number], server.port)
        if answer:
            account += ";answermode=auto"
        if codecs:
            account += ";audio_codecs=" + ",".join(codecs)
        with open(os.path.join(self.dir, "accounts"), "w") as f:
            f.write(account + "\n")
        os.chmod(os.path.join(self.dir, "accounts"), 0o600)
        for attempt in range(3):
            self._configure(tone, server.rtp)
            log = name if attempt == 0 else "%s_try%d" % (name, attempt + 1)
            self.run = Run(t, log, ["baresip", "-f", self.dir, "-t", LIFETIME])
            try:
                self.run.wait_for(r"^baresip is ready", 30)
            except AssertionError:
                if self.run.running() or "Address already in use" not in self.run.text():
                    raise
            # Another program took a port between its choice and the start:
            # SIP's stops baresip, the console's only disables the module.
            if "Address already in use" not in self.run.text():
                return
            self.run.stop()
        raise AssertionError("%s found no free ports in 3 tries" % name)

    def _configure(self, tone, server_rtp):
        self.port = free_port(udp=True, tcp=True)
        self.console = free_port(udp=True, tcp=True)
        rtp = _rtp_range_apart(server_rtp)
        lines = [
            ("poll_method", "epoll"),
            ("sip_listen", "127.0.0.1:%d" % self.port),
            ("net_interface", "127.0.0.1"),
            ("rtp_ports", "%d-%d" % rtp),
            # ausine makes 48 kHz stereo only; baresip resamples for G.711.
            ("audio_source", "ausine,%d" % tone),
            ("ausrc_srate", "48000"),
            ("ausrc_channels", "2"),
            ("audio_player", ""),
            ("audio_alert", ""),
            ("snd_path", self.dir),
            ("cons_listen", "127.0.0.1:%d" % self.console),
            ("statmode_default", "off"),
            ("module_path", "/usr/lib/baresip/modules"),
        ]
        lines += [("module", m) for m in MODULES] + [("module_app", m) for m in APPS]
        with open(os.path.join(self.dir, "config"), "w") as f:
            f.writelines("%s\t%s\n" % line for line in lines)

    def command(self, text):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            s.sendto(text.encode() + b"\n", ("127.0.0.1", self.console))
        finally:
            s.close()

    def dial(self, number):
        self.command("/dial %s" % number)

    def hangup(self):
        self.command("/hangup")

    def wait_for(self, pattern, timeout=30):
        return self.run.wait_for(pattern, timeout)

    def wait_registered(self, timeout=30):
        return self.wait_for(r"^%s@\S+: \{\d+/UDP/v4\} 200 " % self.number, timeout)

    def recording(self):
        files = glob.glob(os.path.join(self.dir, "dump-*-dec.wav"))
        assert len(files) == 1, "%s: expected one recording of a call, found %s" % (self.name, files)
        return files[0]

    def recorded_seconds(self):
        files = glob.glob(os.path.join(self.dir, "dump-*-dec.wav"))
        if len(files) != 1:
            return 0.0
        # 8 kHz 16-bit mono after a 44-byte header, written as it comes.
        return max(0, os.path.getsize(files[0]) - 44) / 16000.0


def _goertzel(samples, rate, frequency):
    k = 2 * math.cos(2 * math.pi * frequency / rate)
    s1 = s2 = 0.0
    for x in samples:
        s1, s2 = x + k * s1 - s2, s1
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / (len(samples) ** 2)


def tone_share(path, frequency, last_seconds):
    with wave.open(path) as w:
        assert w.getsampwidth() == 2 and w.getnchannels() == 1, "%s: not 16-bit mono" % path
        rate = w.getframerate()
        frames = w.readframes(w.getnframes())
    samples = struct.unpack("<%dh" % (len(frames) // 2), frames)
    samples = samples[-int(rate * last_seconds):]
    assert len(samples) >= rate * last_seconds * 0.9, "%s: only %d samples" % (path, len(samples))
    power = sum(x * x for x in samples) / len(samples)
    if power < 1e4:  # silence (a sine of amplitude 100 has 5000)
        return 0.0
    # A sine of amplitude A has mean power A^2/2 and Goertzel power A^2/4.
    return 2 * _goertzel(samples, rate, frequency) / power
