"""What the end-to-end benchmarks share, on top of tests/e2e/e2e.py.

The programs come from the environment as for the tests (TELLMAR,
TELLMAR_SETUP, and STARTUP_ACCOUNTS for bench/startup_accounts.cpp), each
defaulting to the build tree `build/` of this checkout (BUILD_DIR names
another). run(body) runs a benchmark in a fresh temporary directory, stops
every process it started by its pid and removes the directory (kept, and
named, when the benchmark failed or BENCH_KEEP is set).

Figures on a shared machine are rough: every figure line carries the load
average beside it.
"""

import argparse
import os
import re
import shutil
import sys
import tempfile
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import e2e  # noqa: E402

BUILD = os.environ.get("BUILD_DIR", os.path.join(ROOT, "build"))
for variable, relative in (("TELLMAR", "tellmar"), ("TELLMAR_SETUP", "tellmar-setup"),
                           ("STARTUP_ACCOUNTS", "bench/startup_accounts")):
    os.environ.setdefault(variable, os.path.join(BUILD, relative))


def load():
    return "load %.1f" % os.getloadavg()[0]


def figure(text):
    print("%s  [%s]" % (text, load()), flush=True)


def pin(pid, core):
    """Every thread of pid, and those it starts later, on the one core."""
    e2e.subprocess.run(["taskset", "-a", "-p", "-c", str(core), str(pid)], check=True,
                       stdout=e2e.subprocess.DEVNULL, timeout=10)


def cores():
    """(server core, client cores): the last core for the server, the others
    for the load generators."""
    available = sorted(os.sched_getaffinity(0))
    return available[-1], available[:-1] or available


def sipp_counts(run):
    """Successful and failed calls of a finished sipp run, from the screen
    it dumps at its end (-trace_screen), else from the last statistics
    screen of its output (a run ended by its time-out writes no file)."""
    text = ""
    for path in (run.log[:-len(".log")] + "_screen.log", run.log):
        try:
            with open(path, errors="replace") as f:
                text = f.read()
        except OSError:
            continue
        if "Successful call" in text:
            break

    def total(name):
        found = re.findall(r"^\s*%s\s*\|\s*\d+\s*\|\s*(\d+)" % name, text, re.M)
        return int(found[-1]) if found else 0
    return total("Successful call"), total("Failed call")


def thread_times(pid):
    """Thread id -> (name, utime + stime in clock ticks) of every thread of pid."""
    out = {}
    base = "/proc/%d/task" % pid
    for tid in os.listdir(base):
        try:
            with open("%s/%s/stat" % (base, tid)) as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        out[int(tid)] = (name, int(fields[11]) + int(fields[12]))
    return out


def process_ticks(pid):
    return sum(ticks for _, ticks in thread_times(pid).values())


TICK = os.sysconf("SC_CLK_TCK")


def rss_kib(pid):
    """(VmRSS, VmHWM) of pid in KiB."""
    values = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                values[key] = int(rest.split()[0])
    return values.get("VmRSS", 0), values.get("VmHWM", 0)


def rate_arguments(doc, seconds, start, maximum):
    """The command line of a stepped-rate benchmark (--seconds a step, --start
    and --max rates); the caller adds its own options and parses."""
    parser = argparse.ArgumentParser(description=doc, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seconds", type=float, default=seconds)
    parser.add_argument("--start", type=int, default=start)
    parser.add_argument("--max", type=int, default=maximum)
    return parser


def highest_rate(step, start, maximum, label, steps=12):
    """The highest rate without a failure: step(rate) -> (successful,
    failed, reached rate) runs one step; the rate is doubled from start
    until a step fails (or maximum is reached), halved while the first ones
    fail, then the gap between the best good and the lowest bad rate is
    halved until it is within a sixteenth. (best rate, what it reached)."""
    good, bad, reached = None, None, 0.0
    rate = start
    for _ in range(steps):
        ok, failed, got = step(rate)
        print("  %s: %6d/s asked: %6d done, %d failed, %.0f/s reached" % (label, rate, ok, failed, got), flush=True)
        if failed == 0:
            good, reached = rate, got
        else:
            bad = rate
        if bad is None:
            if rate >= maximum:
                break
            rate = min(rate * 2, maximum)
        elif good is None:
            if rate <= 10:
                break
            rate //= 2
        elif bad - good <= max(10, good // 16):
            break
        else:
            rate = (good + bad) // 2
    return good or 0, reached


def run(body):
    directory = tempfile.mkdtemp(prefix="bench_")
    t = e2e.Context(directory)
    status = 0
    started = time.monotonic()
    try:
        body(t)
    except e2e.Skipped as reason:
        print("SKIPPED: %s" % reason)
        status = e2e.SKIP
    except BaseException:
        traceback.print_exc()
        status = 1
    finally:
        e2e._stop_all()
    if status == 1 or os.environ.get("BENCH_KEEP"):
        print("%s; its files are kept in %s" % ("FAILED" if status else "Kept (BENCH_KEEP)", directory))
    else:
        shutil.rmtree(directory, ignore_errors=True)
    print("(%.0f s)" % (time.monotonic() - started))
    sys.exit(status)
