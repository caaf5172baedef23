"""Calls through tellmar on one core: how many are set up a second, and
what a relayed G.711 call costs the media thread.

Extension 1001's phone is a sipp that registers from its port and then
answers there (tests/e2e/answer.xml: 180, 200, waits for the BYE);
extension 1000 calls it with digest (-au/-ap). The accounts come from
bench/startup_accounts, which also puts 127.0.0.1 on the administrator's
access list (a load generator sends many INVITEs before its first one is
answered, which the server would take for a guessing flood) and turns the
INVITE rate limit (max_udp_invite, 10 a second by default) off: the
benchmark measures what the server can take, not what it is set to take.

1. Call set-up rate: tests/e2e/call_bye.xml (INVITE, 401, ACK, INVITE with
   digest, 180, 200, ACK, BYE at once) at a stepped rate: doubled from
   --start until a step has a failed call, then narrowed. Printed with the
   ratio to the aim of 1,000 calls a second (no peer sets up comparable
   calls with media relaying, so the aim is the yardstick).
2. Relayed calls: --calls calls at once, each playing
   /usr/share/sip-tester/g711a.pcap (7 s of PCMA) towards the phone, which
   echoes it back (-rtp_echo): tellmar relays both directions of every call.
   The media thread (the busiest thread of the process while the media
   flows; the program does not name its threads) is measured from
   /proc/PID/task/*/stat over the middle of the calls, printed as percent of
   a core per call and as the calls one core would relay.

    python3 bench/e2e/call_rate.py [--seconds 3] [--start 100] [--max 3200]
                                   [--calls 50]
"""

import os
import secrets
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_common import (TICK, cores, e2e, figure, highest_rate, pin, rate_arguments, run, sipp_counts,  # noqa: E402
                          thread_times)
from test_calls import keys, media_port  # noqa: E402

AIM = 1000.0  # calls set up a second on one core
DOMAIN = "d1.bench.test"


def scenario(name):
    return os.path.join(e2e.HERE, name)


class Bench:
    def __init__(self, t, args):
        self.t = t
        self.args = args
        self.server_core, self.client_cores = cores()
        self.prefix = "bc" + secrets.token_hex(4)  # this run's passwords: the prefix and the number
        server = e2e.Server(t, extensions={}, start=False)
        done = e2e.subprocess.run([e2e.program("STARTUP_ACCOUNTS"), "make", server.dir, "1", "2", self.prefix,
                                   "--allow", "127.0.0.1", "--invite-limit", "0"], capture_output=True, text=True, timeout=120)
        if done.returncode != 0:
            raise AssertionError("startup_accounts: %s" % done.stderr)
        # Four relay ports a call (two legs, RTP and RTCP), with room to spare.
        server.rtp = e2e.free_rtp_range(max(400, args.calls * 8))
        server.tool("settings", "--address", "127.0.0.1", "--sip-port", server.port, "--rtp-ports",
                    "%d-%d" % server.rtp)
        server.start()
        pin(server.run.pid, self.server_core)
        self.server = server
        self.remote = "127.0.0.1:%d" % server.port
        self.phone_port = e2e.free_port()
        reg = e2e.sipp(t, "register_1001", "register.xml", self.remote,
                       keys(user="1001", domain=DOMAIN, expires=3600) +
                       ["-au", "1001", "-ap", self.prefix + "1001"], port=self.phone_port)
        e2e.expect_sipp(reg)
        self.caller_media = media_port()
        self.callee_media = media_port()
        self.runs = 0

    def sipp(self, name, xml, remote, args, core, port=None):
        """A sipp without message traces (they would cost more than the calls)."""
        self.runs += 1
        name = "%s_%d" % (name, self.runs)
        cmd = ["taskset", "-c", str(core), "sipp"] + ([remote] if remote else []) + [
            "-sf", scenario(xml), "-i", "127.0.0.1", "-p", port or e2e.free_port(), "-nostdin",
            "-buff_size", 4 << 20, "-trace_screen", "-screen_file", self.t.path(name + "_screen.log"),
            "-trace_err", "-error_file", self.t.path(name + "_errors.log")] + [str(a) for a in args]
        r = e2e.Run(self.t, name, cmd)
        return r

    def phone(self, echo):
        args = keys(user="1001", pt=8, codec="PCMA") + ["-mp", self.callee_media, "-m", 1000000]
        if echo:
            args.append("-rtp_echo")
        r = self.sipp("phone", "answer.xml", None, args, self.client_cores[0], port=self.phone_port)
        e2e.wait_bound(self.phone_port)
        return r

    def caller_args(self):
        return keys(user="1000", callee="1001", domain=DOMAIN, pt=8, codec="PCMA") + [
            "-au", "1000", "-ap", self.prefix + "1000", "-mp", self.caller_media]

    def setup_step(self, rate):
        calls = max(1, int(rate * self.args.seconds))
        started = time.monotonic()
        r = self.sipp("caller_%d" % rate, "call_bye.xml", self.remote,
                      self.caller_args() + ["-r", rate, "-rp", 1000, "-m", calls, "-l", max(200, rate),
                                            "-timeout", "%ds" % (self.args.seconds + 30), "-timeout_error"],
                      self.client_cores[1 % len(self.client_cores)])
        r.wait(self.args.seconds + 90)
        elapsed = time.monotonic() - started
        ok, failed = sipp_counts(r)
        failed += max(0, calls - ok - failed)
        return ok, failed, ok / elapsed

    def setup_rate(self):
        phone = self.phone(echo=False)
        result = highest_rate(self.setup_step, self.args.start, self.args.max, "set-up", steps=10)
        phone.stop()
        return result

    def relayed(self):
        n = self.args.calls
        phone = self.phone(echo=True)
        pid = self.server.run.pid
        r = self.sipp("media", "call_media.xml", self.remote,
                      self.caller_args() + ["-r", n, "-rp", 1000, "-m", n, "-l", n,
                                            "-timeout", "60s", "-timeout_error"],
                      self.client_cores[1 % len(self.client_cores)])
        # Every call is up about a second after the start and plays for 7 s:
        # the window is the middle of the playing.
        time.sleep(2.5)
        before = thread_times(pid)
        t0 = time.monotonic()
        time.sleep(4)
        after = thread_times(pid)
        window = time.monotonic() - t0
        r.wait(90)
        phone.stop()
        ok, failed = sipp_counts(r)
        busy = []
        for tid, (name, ticks) in after.items():
            if tid in before:
                busy.append(((ticks - before[tid][1]) / TICK / window * 100.0, tid, name))
        busy.sort(reverse=True)
        return ok, failed, busy

    def bench(self):
        a = self.args
        print("tellmar on core %d, sipp on cores %s" % (self.server_core, self.client_cores[:2]), flush=True)
        good, reached = self.setup_rate()
        figure("call_setup_rate tellmar: %d/s without failures (%.0f/s reached)" % (good, reached))
        # What the step reached is the throughput; the asked rate only says
        # that nothing failed at it.
        figure("call_setup_rate tellmar / aim %d = %.2f" % (AIM, reached / AIM))
        ok, failed, busy = self.relayed()
        if ok != a.calls or failed:
            raise AssertionError("relayed calls: %d of %d ended well, %d failed" % (ok, a.calls, failed))
        top = ", ".join("%s/%d %.1f%%" % (name, tid, pct) for pct, tid, name in busy[:4])
        print("  busiest threads while relaying: %s" % top)
        media = busy[0][0]
        per_call = media / a.calls
        figure("relayed G.711 calls: %d at once, media thread %.1f%% of a core, %.3f%% per call" %
               (a.calls, media, per_call))
        figure("relayed G.711 calls per core (media thread): %.0f" % (100.0 / per_call if per_call else float("inf")))


def main(t):
    parser = rate_arguments(__doc__, seconds=3, start=100, maximum=3200)
    parser.add_argument("--calls", type=int, default=50)
    args = parser.parse_args()
    e2e.need("sipp", "taskset")
    if not os.path.exists("/usr/share/sip-tester/g711a.pcap"):
        e2e.skip("sipp's g711a.pcap is not installed")
    Bench(t, args).bench()


if __name__ == "__main__":
    run(main)
