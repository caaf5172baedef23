"""End-to-end tests of the tellmar program against real peers on loopback.

A test script is a set of cases; `python3 test_x.py CASE` runs one case in
a fresh temporary directory, which is removed when the case passes and kept
(its path and the tail of every log printed) when it fails. Every process a
case starts is stopped by its own pid when the case ends, however it ends.
Only the python standard library is used; the programs come from the
environment: TELLMAR and TELLMAR_SETUP (paths of the built binaries, set by
CTest), sipp and tshark from PATH.

The whole interface:

    free_port(udp=True, tcp=False, address="127.0.0.1") -> int
        A port free now on the address (both protocols when both are asked).
    free_rtp_range(count=200) -> (low, high)
        count consecutive UDP ports, low even, below the ephemeral range.

    Server(t, extensions=None, domain="e2e.test", setup=(), start=True)
        A tellmar on a working directory made by tellmar-setup: settings
        (--address 127.0.0.1, a free SIP port for UDP and TCP, a free RTP
        range), the domain with alias localhost, one extension per entry of
        extensions, a dict number -> password (None: the tool draws it;
        .passwords has it either way; default 100 and 101 with fixed
        passwords), then every extra tool call of setup, a list of word
        lists after DIR (["trunk", "e2e.test", "carrier", "--carrier",
        "127.0.0.2:5070"]). Started and waited for (its SIP UDP port answers
        a STUN binding request; a port taken meanwhile is replaced) unless
        start=False. Attributes: .port, .dir, .log (path), .domain,
        .passwords, .rtp (low, high), .run (its Run). Methods: .start(),
        .stop(), .tool(*words) (tellmar-setup on .dir while stopped),
        .wait_log(regex, timeout) -> re.Match, .log_text().

    Run(t, name, cmd, cwd=None)
        A process with stdout and stderr in t.path(name + ".log"). Methods:
        .wait(timeout) -> exit code (killed and AssertionError past it),
        .running(), .stop(), .text(), .wait_for(regex, timeout) -> re.Match.

    sipp(t, name, scenario, remote=None, args=(), calls=1, timeout=30,
         port=None, address="127.0.0.1") -> Run
        Starts sipp on scenario (a file of tests/e2e or a path) with -i
        address -p port (a free one unless given) -m calls -timeout T
        -timeout_error -trace_err -trace_msg; its files are
        t.path(name + "_messages.log"), t.path(name + "_errors.log").
        remote is "127.0.0.1:PORT" (a UAC's target; a UAS passes None).
        The Run's .port is sipp's SIP port.
    wait_bound(port, timeout=30, address="127.0.0.1")
        Waits until something (a sipp UAS just started) holds the UDP port,
        so that nothing is sent to it before it listens.
    expect_sipp(run, timeout=None, what=None)
        Waits for the sipp run (at most its own time-out and 30 s more) and
        fails the case, with its error and message logs, unless it ended
        with status 0.
    sipp_messages(run, direction="received") -> list of str
        The messages of sipp's trace in order ("received", "sent" or None
        for both), each from its first line on.
    status_of(message) -> int (0 for a request)
    header(message, name) -> str or None (the first such header's value)

    Capture(t, name, ports)
        tshark on lo capturing UDP of the given ports (ints or (low, high)
        ranges) into t.path(name + ".pcapng"); .start() waits until tshark
        captures, .stop(), .rtp_streams() -> list of dicts (source,
        destination, ssrc, payload, packets, lost) from `-z rtp,streams`.

    program(variable) -> path
        The built program the environment variable (TELLMAR, TELLMAR_SETUP)
        names; fails the case when it is not executable.
    skip(reason)
        Ends the case as skipped (exit status 77, CTest's SKIP_RETURN_CODE).
    need(*programs)
        skip() unless every program is on PATH.
    wait_until(predicate, timeout, what) -> the predicate's true value
        Polls every 50 ms; AssertionError naming what past the timeout.

    main(cases)
        cases maps a case name to a function taking the case context t
        (t.dir the temp directory, t.path(name) a file in it). Call it as
        `if __name__ == "__main__": main({...})`.

Scenarios of this directory (keys given with sipp's -key NAME VALUE):
register.xml (user, domain, expires: 401 then 200), register_wrong.xml
(user, domain: 401 then 401 or 403), register_refresh.xml and
register_star.xml (user, domain), call_final.xml (user, callee, domain:
a call with digest to any final answer), uas_busy.xml (486 to an INVITE).
Calls with digest, keys user, callee, domain, pt and codec (the one codec
offered): call_media.xml (plays g711a.pcap once answered, then BYE),
call_bye.xml (BYE half a second after the answer), call_wait_bye.xml
(waits for the other side's BYE), call_hold.xml (re-INVITE sendonly, then
sendrecv, plays g711a.pcap, BYE), call_cancel.xml (CANCEL once ringing).
Phones answering, keys user, pt and codec: answer.xml (180, 200, waits for
the BYE; -rtp_echo echoes the media), answer_bye.xml (hangs up with BYE),
answer_cancel.xml (rings until the CANCEL, 487).
The carrier of a trunk (sipp on 127.0.0.2), keys account and password
(the trunk's credentials, checked with verifyauth): trunk_registrar.xml
(401, then 200 granting expires), trunk_registrar_refused.xml (grants
10 s, refuses the refresh with 403), trunk_carrier_answer.xml (challenges
the INVITE, answers u-law); trunk_carrier_call.xml (key number: calls in,
plays g711a.pcap) and trunk_refused_call.xml (the same INVITE to a
refusal).
A new case is registered in CMakeLists.txt with tellmar_e2e(script case...).

Waits are bounded and generous (a loaded 2-core machine runs these with
`ctest -L e2e -j8`); nothing sleeps to synchronise where an answer or a
log line can be waited for.
"""

import os
import random
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
SKIP = 77

_runs = []  # every Run started by the case, stopped at its end


class Skipped(Exception):
    pass


def skip(reason):
    raise Skipped(reason)


def need(*programs):
    for program in programs:
        if shutil.which(program) is None:
            skip(program + " is not installed")


def wait_until(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %ss waiting for %s" % (timeout, what))
        time.sleep(0.05)


def _bindable(kind, address, port):
    s = socket.socket(socket.AF_INET, kind)
    try:
        s.bind((address, port))
        return True
    except OSError:
        return False
    finally:
        s.close()


def free_port(udp=True, tcp=False, address="127.0.0.1"):
    first = socket.SOCK_DGRAM if udp else socket.SOCK_STREAM
    for _ in range(100):
        s = socket.socket(socket.AF_INET, first)
        s.bind((address, 0))
        port = s.getsockname()[1]
        s.close()
        if udp and tcp and not _bindable(socket.SOCK_STREAM, address, port):
            continue
        return port
    raise AssertionError("no free port")


def free_rtp_range(count=200):
    # Below the kernel's ephemeral ports (32768 on), where free_port draws.
    for _ in range(200):
        low = random.randrange(10000, 32000 - count, 2)
        if all(_bindable(socket.SOCK_DGRAM, "127.0.0.1", p) for p in range(low, low + count, 7)):
            return low, low + count
    raise AssertionError("no free RTP range")


class Context:
    def __init__(self, directory):
        self.dir = directory

    def path(self, name):
        return os.path.join(self.dir, name)


class Run:
    def __init__(self, t, name, cmd, cwd=None):
        self.name = name
        self.cmd = [str(c) for c in cmd]
        self.log = t.path(name + ".log")
        self.rc = None
        with open(self.log, "ab") as out:
            self.proc = subprocess.Popen(self.cmd, stdin=subprocess.DEVNULL, stdout=out,
                                         stderr=subprocess.STDOUT, cwd=cwd or t.dir)
        self.pid = self.proc.pid
        _runs.append(self)

    def running(self):
        if self.rc is None:
            self.rc = self.proc.poll()
        return self.rc is None

    def wait(self, timeout):
        try:
            self.rc = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.stop()
            raise AssertionError("%s did not end within %ss" % (self.name, timeout))
        return self.rc

    def stop(self, grace=10):
        if not self.running():
            return self.rc
        try:
            os.kill(self.pid, signal.SIGTERM)
            self.rc = self.proc.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            os.kill(self.pid, signal.SIGKILL)
            self.rc = self.proc.wait(timeout=grace)
        except ProcessLookupError:
            self.rc = self.proc.wait(timeout=grace)
        return self.rc

    def text(self):
        with open(self.log, "r", errors="replace") as f:
            return f.read()

    def wait_for(self, pattern, timeout):
        regex = re.compile(pattern, re.M)

        def seen():
            m = regex.search(self.text())
            if not m and not self.running():
                raise AssertionError("%s ended (status %s) before %r" % (self.name, self.rc, pattern))
            return m
        return wait_until(seen, timeout, "%r in %s" % (pattern, self.log))


def program(variable):
    path = os.environ.get(variable)
    if not path or not os.access(path, os.X_OK):
        raise AssertionError("%s must name the built program (got %r)" % (variable, path))
    return path


def _stun_answers(port, timeout):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        s.settimeout(timeout)
        tid = os.urandom(12)
        s.sendto(struct.pack("!HHI", 0x0001, 0, 0x2112A442) + tid, ("127.0.0.1", port))
        data = s.recv(2048)
        return len(data) >= 20 and data[:2] == b"\x01\x01" and data[8:20] == tid
    except OSError:
        return False
    finally:
        s.close()


class Server:
    def __init__(self, t, extensions=None, domain="e2e.test", setup=(), start=True):
        self.t = t
        self.domain = domain
        self.dir = t.path("run")
        self.log = t.path("tellmar.log")
        self.port = free_port(udp=True, tcp=True)
        self.rtp = free_rtp_range()
        self.run = None
        self.passwords = {}
        if extensions is None:
            extensions = {"100": "pw-100-e2e", "101": "pw-101-e2e"}
        self._settings()
        self.tool("domain", domain, "localhost")
        for number, password in extensions.items():
            if password is None:
                self.tool("extension", domain, number)
            else:
                self.tool("extension", domain, number, password)
                self.passwords[number] = password
        drawn = os.path.join(self.dir, "accounts.txt")
        if os.path.exists(drawn):
            with open(drawn) as f:
                for line in f:
                    address, _, password = line.strip().partition(" ")
                    self.passwords[address.split("@")[0]] = password
        for words in setup:
            self.tool(*words)
        if start:
            self.start()

    def tool(self, *words):
        """tellmar-setup DIR words...; fails the case unless it succeeds."""
        cmd = [program("TELLMAR_SETUP"), self.dir] + [str(w) for w in words]
        done = subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
        with open(self.t.path("setup.log"), "a") as f:
            f.write("$ %s\n%s%s[status %d]\n" % (" ".join(cmd), done.stdout, done.stderr, done.returncode))
        if done.returncode != 0:
            raise AssertionError("tellmar-setup %s: status %d: %s" % (" ".join(cmd[2:]), done.returncode, done.stderr))
        return done.stdout

    def _settings(self):
        self.tool("settings", "--address", "127.0.0.1", "--sip-port", self.port, "--rtp-ports", "%d-%d" % self.rtp)

    def start(self, timeout=60):
        for _ in range(3):
            offset = os.path.getsize(self.log) if os.path.exists(self.log) else 0
            self.run = Run(self.t, "tellmar", [program("TELLMAR"), "--dir", self.dir, "--no-daemon", "--log", "5"])
            self.log = self.run.log
            taken = re.compile(r"Could not open (UDP|TCP) port %d\b" % self.port)

            def ready():
                if not self.run.running():
                    raise AssertionError("tellmar ended with status %s while starting" % self.run.rc)
                if taken.search(self.run.text()[offset:]):
                    return "taken"
                return _stun_answers(self.port, 0.5) and "ready"
            if wait_until(ready, timeout, "tellmar's SIP UDP port %d to answer" % self.port) == "ready":
                return
            # Another program took the port between its choice and the start.
            self.run.stop()
            self.port = free_port(udp=True, tcp=True)
            self._settings()
        raise AssertionError("tellmar found no free SIP port in 3 tries")

    def stop(self):
        if self.run is not None:
            self.run.stop()

    def log_text(self):
        return self.run.text() if self.run else ""

    def wait_log(self, pattern, timeout=30):
        return self.run.wait_for(pattern, timeout)


def sipp(t, name, scenario, remote=None, args=(), calls=1, timeout=30, port=None, address="127.0.0.1"):
    need("sipp")
    if not os.path.isabs(scenario):
        scenario = os.path.join(HERE, scenario)
    port = port or free_port()
    cmd = ["sipp"] + ([remote] if remote else []) + [
        "-sf", scenario, "-i", address, "-p", port, "-m", calls, "-nostdin",
        "-timeout", "%ds" % timeout, "-timeout_error",
        "-trace_err", "-error_file", t.path(name + "_errors.log"),
        "-trace_msg", "-message_file", t.path(name + "_messages.log"),
    ] + [str(a) for a in args]
    run = Run(t, name, cmd)
    run.port = port
    run.timeout = timeout
    return run


def wait_bound(port, timeout=30, address="127.0.0.1"):
    wait_until(lambda: not _bindable(socket.SOCK_DGRAM, address, port), timeout, "UDP port %d to be bound" % port)


def sipp_messages(run, direction="received"):
    path = run.log[:-len(".log")] + "_messages.log"
    if not os.path.exists(path):
        return []
    with open(path, errors="replace") as f:
        text = f.read()
    out = []
    for block in re.split(r"^-{20,} [^\n]*\n", text, flags=re.M):
        head, _, body = block.partition("\n")
        if not body.strip():
            continue
        kind = "received" if " received" in head else "sent" if " sent" in head else None
        if direction is None or kind == direction:
            out.append(body.strip("\r\n") + "\n")
    return out


def status_of(message):
    m = re.match(r"SIP/2\.0 (\d{3}) ", message)
    return int(m.group(1)) if m else 0


def header(message, name):
    m = re.search(r"^%s\s*:\s*(.*?)\r?$" % re.escape(name), message, re.M | re.I)
    return m.group(1) if m else None


def _tail(path, lines=60):
    try:
        with open(path, errors="replace") as f:
            return "".join(f.readlines()[-lines:])
    except OSError:
        return ""


def expect_sipp(run, timeout=None, what=None):
    rc = run.wait(timeout or run.timeout + 30)
    if rc != 0:
        base = run.log[:-len(".log")]
        raise AssertionError("%s: sipp ended with status %d\n--- errors\n%s--- messages\n%s--- output\n%s" % (
            what or run.name, rc, _tail(base + "_errors.log"), _tail(base + "_messages.log", 120),
            _tail(run.log)))


class Capture:
    def __init__(self, t, name, ports):
        need("tshark")
        self.t = t
        self.file = t.path(name + ".pcapng")
        self.name = name
        parts = []
        for p in ports:
            if isinstance(p, tuple):
                parts.append("udp portrange %d-%d" % p)
            else:
                parts.append("udp port %d" % p)
        self.filter = " or ".join(parts)
        self.run = None

    def start(self, timeout=30):
        self.run = Run(self.t, self.name + "_tshark", ["tshark", "-i", "lo", "-f", self.filter, "-q", "-w", self.file])
        try:
            self.run.wait_for(r"Capturing on", timeout)
            wait_until(lambda: os.path.exists(self.file) and os.path.getsize(self.file) > 0, timeout,
                       "tshark's file header")
        except AssertionError:
            skip("tshark cannot capture on lo here")
        return self

    def stop(self):
        if self.run is not None and self.run.running():
            # Packets that just crossed lo are still on their way to the
            # capture; nothing tells when they are through.
            time.sleep(1)
            os.kill(self.run.pid, signal.SIGINT)  # tshark writes out what it holds
            try:
                self.run.wait(15)
            except AssertionError:
                pass

    def rtp_streams(self):
        out = subprocess.run(["tshark", "-o", "rtp.heuristic_rtp:TRUE", "-r", self.file, "-q", "-z", "rtp,streams"],
                             capture_output=True, text=True, timeout=120).stdout
        streams = []
        for line in out.splitlines():
            # start end src sport dst dport ssrc payload packets lost (percent) ...
            w = line.split()
            if len(w) < 10 or not w[6].startswith("0x"):
                continue
            streams.append({"source": "%s:%s" % (w[2], w[3]), "destination": "%s:%s" % (w[4], w[5]),
                            "ssrc": w[6], "payload": w[7], "packets": int(w[8]), "lost": int(w[9])})
        return streams


def _stop_all():
    for run in reversed(_runs):
        try:
            run.stop(grace=5)
        except Exception:  # a cleanup problem must not hide the case's own result
            traceback.print_exc()
    del _runs[:]


def main(cases):
    if len(sys.argv) != 2 or sys.argv[1] not in cases:
        sys.stderr.write("usage: %s CASE (one of: %s)\n" % (sys.argv[0], " ".join(sorted(cases))))
        sys.exit(2)
    name = sys.argv[1]
    directory = tempfile.mkdtemp(prefix="e2e_%s_" % name)
    t = Context(directory)
    status = 0
    try:
        cases[name](t)
    except Skipped as reason:
        print("SKIPPED: %s" % reason)
        status = SKIP
    except BaseException:
        traceback.print_exc()
        status = 1
    finally:
        _stop_all()
    if status == 1:
        print("FAILED: %s; its files are kept in %s" % (name, directory))
        for entry in sorted(os.listdir(directory)):
            path = os.path.join(directory, entry)
            if os.path.isfile(path) and entry.endswith(".log"):
                print("=== %s (last lines)\n%s" % (entry, _tail(path)))
    else:
        shutil.rmtree(directory, ignore_errors=True)
        if status == 0:
            print("PASSED: %s" % name)
    sys.exit(status)
