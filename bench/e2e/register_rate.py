"""Registrations per second: sipp REGISTER with digest (401, then 200) at
the highest rate without a failed registration, against tellmar and, in the
same run, against Kamailio (the auth module with a plain password check,
usrloc in memory, one UDP worker), each server on one core of its own.

Many accounts: the accounts come from bench/startup_accounts (one domain of
--accounts extensions, made in one process through the set-up tool's
operations) and reach sipp as an injection file; the administrator's access
list allows 127.0.0.1, as for a known SBC (unlisted, a peer sending many
REGISTERs before its first 200 is taken for a password-guessing flood); Kamailio checks the same
passwords (a per-run prefix followed by the user name). Several sipp
processes on the other cores share the rate, so that the load generator is
not the limit.

The rate is stepped: doubled from --start until a step has a failed
registration (or the servers' best is past --max), then narrowed by
halving the gap a few times. Each step runs --seconds seconds of calls.

    python3 bench/e2e/register_rate.py [--accounts 2000] [--seconds 4]
                                       [--start 1000] [--max 32000] [--sipps 3]

Prints the highest rate of each server, what was reached in that step, and
the ratio tellmar / Kamailio (the aim: at least 1).
"""

import os
import secrets
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_common import HERE, cores, e2e, figure, highest_rate, pin, rate_arguments, run, sipp_counts  # noqa: E402

SCENARIO = os.path.join(HERE, "register_inf.xml")

KAMAILIO_CFG = """#!KAMAILIO
debug=0
log_stderror=yes
children=1
auto_aliases=no
disable_tcp=yes
listen=udp:127.0.0.1:%(port)d
mpath="/usr/lib/x86_64-linux-gnu/kamailio/modules/"
loadmodule "tm.so"
loadmodule "sl.so"
loadmodule "pv.so"
loadmodule "usrloc.so"
loadmodule "registrar.so"
loadmodule "auth.so"
modparam("usrloc", "db_mode", 0)
request_route {
  if ($rm != "REGISTER") { sl_send_reply("405", "Method Not Allowed"); exit; }
  # The password of every account: the run's prefix and the user name.
  if (!pv_www_authenticate("$td", "%(prefix)s$au", "0")) { www_challenge("$td", "0"); exit; }
  save("location");
  exit;
}
"""


def split_csv(t, path, parts):
    with open(path) as f:
        lines = f.read().splitlines()
    head, rows = lines[0], lines[1:]
    files = []
    for i in range(parts):
        name = t.path("accounts_%d.csv" % i)
        with open(name, "w") as f:
            f.write("\n".join([head] + rows[i::parts]) + "\n")
        files.append(name)
    return files


def step(t, port, rate, seconds, csvs, client_cores, tag):
    """One step at rate registrations a second shared by the sipps:
    (successful, failed, reached rate)."""
    runs = []
    share = rate / len(csvs)
    calls = max(1, int(share * seconds))
    started = time.monotonic()
    for i, csv in enumerate(csvs):
        name = "%s_%d_%d" % (tag, rate, i)
        cmd = ["taskset", "-c", str(client_cores[i % len(client_cores)]), "sipp", "127.0.0.1:%d" % port,
               "-sf", SCENARIO, "-i", "127.0.0.1", "-p", e2e.free_port(), "-inf", csv,
               "-r", "%.3f" % share, "-rp", "1000", "-m", calls, "-l", max(100, int(share)),
               "-nostdin", "-timeout", "%ds" % (seconds + 20), "-timeout_error", "-buff_size", 4 << 20,
               "-trace_screen", "-screen_file", t.path(name + "_screen.log")]
        runs.append(e2e.Run(t, name, cmd))
    ok = failed = 0
    for r in runs:
        r.wait(seconds + 60)
    elapsed = time.monotonic() - started
    for r in runs:
        s, f = sipp_counts(r)
        ok += s
        failed += f + max(0, calls - s - f)
    return ok, failed, ok / elapsed


def warm_up(t, what, port, csv):
    """One registration answered 200 before the steps: the server has its
    accounts loaded and answers."""
    deadline = time.monotonic() + 60
    tries = 0
    while True:
        tries += 1
        name = "%s_warm_up_%d" % (what, tries)
        r = e2e.Run(t, name, ["sipp", "127.0.0.1:%d" % port, "-sf", SCENARIO, "-i", "127.0.0.1",
                              "-p", e2e.free_port(), "-inf", csv, "-m", 1, "-nostdin", "-timeout", "5s",
                              "-timeout_error", "-trace_msg", "-message_file", t.path(name + "_messages.log")])
        if r.wait(30) == 0:
            return
        if time.monotonic() > deadline:
            raise AssertionError("%s never registered an account; see %s" % (what, r.log))
        time.sleep(0.5)


def highest(t, what, port, args, csvs, client_cores):
    """The highest rate stepped to without a failure, and what it reached."""
    warm_up(t, what, port, csvs[0])
    return highest_rate(lambda rate: step(t, port, rate, args.seconds, csvs, client_cores, what),
                        args.start, args.max, what)


def kamailio(t, core, prefix):
    e2e.need("kamailio")
    port = e2e.free_port()
    cfg = t.path("kamailio.cfg")
    with open(cfg, "w") as f:
        f.write(KAMAILIO_CFG % {"port": port, "prefix": prefix})
    rundir = t.path("kamailio_run")
    os.mkdir(rundir)
    k = e2e.Run(t, "kamailio", ["taskset", "-c", str(core), "kamailio", "-DD", "-E", "-f", cfg, "-Y", rundir,
                                "-m", "256"])
    e2e.wait_bound(port)
    k.port = port
    return k


def bench(t):
    parser = rate_arguments(__doc__, seconds=4, start=1000, maximum=32000)
    parser.add_argument("--accounts", type=int, default=2000)
    parser.add_argument("--sipps", type=int, default=3)
    args = parser.parse_args()
    e2e.need("sipp", "taskset")
    server_core, client_cores = cores()
    prefix = "bp" + secrets.token_hex(4)  # this run's passwords: the prefix and the number
    server = e2e.Server(t, extensions={}, start=False)
    csv = t.path("accounts.csv")
    done = e2e.subprocess.run([e2e.program("STARTUP_ACCOUNTS"), "make", server.dir, "1", str(args.accounts),
                               prefix, "--csv", csv, "--allow", "127.0.0.1"], capture_output=True, text=True, timeout=300)
    if done.returncode != 0:
        raise AssertionError("startup_accounts: %s" % done.stderr)
    csvs = split_csv(t, csv, args.sipps)
    server.start()
    pin(server.run.pid, server_core)
    print("tellmar on core %d, sipp on cores %s, %d accounts" % (server_core, client_cores, args.accounts))
    ours, ours_reached = highest(t, "tellmar", server.port, args, csvs, client_cores)
    server.stop()
    k = kamailio(t, server_core, prefix)
    theirs, theirs_reached = highest(t, "kamailio", k.port, args, csvs, client_cores)
    k.stop()
    figure("register_rate tellmar: %d/s without failures (%.0f/s reached)" % (ours, ours_reached))
    figure("register_rate kamailio: %d/s without failures (%.0f/s reached)" % (theirs, theirs_reached))
    figure("register_rate tellmar / kamailio = %.2f (reached: %.2f)" % (
        ours / theirs if theirs else float("nan"), ours_reached / theirs_reached if theirs_reached else float("nan")))


if __name__ == "__main__":
    run(bench)
