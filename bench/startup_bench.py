"""Start-up with a large installation: 100,000 accounts in 100 domains (made
by bench/startup_accounts through the set-up tool's operations). Measures
the seconds from the exec of tellmar to the first answer to a REGISTER and
to the first 200 of a REGISTER with digest, and the resident memory then;
beside it SQLite reading the same rows (every row of every table, from one
database file, into memory) in a process of its own, with its time and
peak resident memory. The aim: the first answer within 5 seconds.

The installation is made once in /tmp/tellmar_startup_e2e_<D>x<E> and kept
for later runs (making it takes a few minutes). It is made as one that has
been started before: the cell the consistency check fills in at a first
load is set (else that load rewrites and syncs every extension row, many
minutes for 100,000 rows on a busy disk). The administrator's access
list allows 127.0.0.1, so the REGISTERs sent while the server starts are not
taken for a guessing flood.

    python3 bench/startup_bench.py [--domains 100] [--extensions 1000] [--runs 3]
"""

import argparse
import hashlib
import os
import re
import secrets
import shutil
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e"))
from bench_common import e2e, figure, rss_kib, run  # noqa: E402

AIM_SECONDS = 5.0
DOMAIN = "d1.bench.test"
USER = "1000"


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


def register(port, call_id, cseq, local_port, authorization=None):
    lines = ["REGISTER sip:%s SIP/2.0" % DOMAIN,
             "Via: SIP/2.0/UDP 127.0.0.1:%d;branch=z9hG4bK-start-%s-%d" % (local_port, call_id, cseq),
             "From: <sip:%s@%s>;tag=s%s" % (USER, DOMAIN, call_id),
             "To: <sip:%s@%s>" % (USER, DOMAIN),
             "Call-ID: %s" % call_id,
             "CSeq: %d REGISTER" % cseq,
             "Contact: <sip:%s@127.0.0.1:%d>" % (USER, local_port),
             "Expires: 300",
             "Max-Forwards: 70"]
    if authorization:
        lines.append("Authorization: " + authorization)
    return ("\r\n".join(lines) + "\r\nContent-Length: 0\r\n\r\n").encode()


def digest_answer(challenge, password):
    params = dict(re.findall(r'(\w+)="?([^",]*)"?', challenge))
    uri = "sip:" + DOMAIN
    ha1 = md5("%s:%s:%s" % (USER, params["realm"], password))
    ha2 = md5("REGISTER:" + uri)
    fields = 'Digest username="%s", realm="%s", nonce="%s", uri="%s", algorithm=MD5' % (
        USER, params["realm"], params["nonce"], uri)
    if "auth" in params.get("qop", "").split(","):
        cnonce = secrets.token_hex(8)
        response = md5("%s:%s:00000001:%s:auth:%s" % (ha1, params["nonce"], cnonce, ha2))
        fields += ', qop=auth, nc=00000001, cnonce="%s"' % cnonce
    else:
        response = md5("%s:%s:%s" % (ha1, params["nonce"], ha2))
    if "opaque" in params:
        fields += ', opaque="%s"' % params["opaque"]
    return fields + ', response="%s"' % response


def installation(args):
    """The kept directory with its accounts and the SQLite file of its rows."""
    base = "/tmp/tellmar_startup_e2e_%dx%d" % (args.domains, args.extensions)
    if not os.path.exists(os.path.join(base, "ready")):
        shutil.rmtree(base, ignore_errors=True)
        os.makedirs(base, mode=0o700)
        prefix = "bs" + secrets.token_hex(4)
        directory = os.path.join(base, "run")
        started = time.monotonic()
        subprocess.run([e2e.program("TELLMAR_SETUP"), directory, "settings", "--address", "127.0.0.1"],
                       check=True, capture_output=True, timeout=120)
        subprocess.run([e2e.program("STARTUP_ACCOUNTS"), "make", directory, str(args.domains), str(args.extensions),
                        prefix, "--allow", "127.0.0.1"], check=True, timeout=1800)
        subprocess.run([e2e.program("STARTUP_ACCOUNTS"), "sqlite", directory, os.path.join(base, "rows.db")],
                       check=True, timeout=1800)
        fd = os.open(os.path.join(base, "prefix"), os.O_WRONLY | os.O_CREAT, 0o600)
        os.write(fd, prefix.encode())
        os.close(fd)
        open(os.path.join(base, "ready"), "w").close()
        print("made %d x %d accounts in %.0f s" % (args.domains, args.extensions, time.monotonic() - started))
    with open(os.path.join(base, "prefix")) as f:
        prefix = f.read().strip()
    return base, os.path.join(base, "run"), prefix


def start_once(t, directory, prefix, number):
    """(seconds to the first answer, seconds to the first 200, rss KiB, peak rss KiB)."""
    port = e2e.free_port(udp=True, tcp=True)
    subprocess.run([e2e.program("TELLMAR_SETUP"), directory, "settings", "--address", "127.0.0.1",
                    "--sip-port", str(port)], check=True, capture_output=True, timeout=300)
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    local_port = s.getsockname()[1]
    call_id = "start-%d-%s" % (number, secrets.token_hex(4))
    started = time.monotonic()
    server = e2e.Run(t, "tellmar_%d" % number, [e2e.program("TELLMAR"), "--dir", directory, "--no-daemon", "--log", "2"])
    first = None
    try:
        deadline = started + 120
        challenge = None
        s.settimeout(0.02)
        while challenge is None:
            if time.monotonic() > deadline or not server.running():
                raise AssertionError("no answer to REGISTER within 120 s (server running: %s)" % server.running())
            s.sendto(register(port, call_id, 1, local_port), ("127.0.0.1", port))
            try:
                data = s.recv(65535).decode(errors="replace")
            except (socket.timeout, ConnectionRefusedError):
                continue
            if first is None:
                first = time.monotonic() - started
            m = re.search(r"^WWW-Authenticate:\s*(.*?)\r?$", data, re.M | re.I)
            if data.startswith("SIP/2.0 401") and m:
                challenge = m.group(1)
        s.settimeout(5)
        s.sendto(register(port, call_id, 2, local_port, digest_answer(challenge, prefix + USER)), ("127.0.0.1", port))
        while True:
            data = s.recv(65535).decode(errors="replace")
            if re.match(r"SIP/2\.0 [2-6]\d\d", data) and not data.startswith("SIP/2.0 100"):
                break
        if not data.startswith("SIP/2.0 200"):
            raise AssertionError("the REGISTER with digest got %s" % data.splitlines()[0])
        registered = time.monotonic() - started
        rss, hwm = rss_kib(server.pid)
    finally:
        s.close()
        server.stop(grace=60)
    return first, registered, rss, hwm


def bench(t):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--domains", type=int, default=100)
    parser.add_argument("--extensions", type=int, default=1000)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    base, directory, prefix = installation(args)
    accounts = args.domains * args.extensions
    results = [start_once(t, directory, prefix, i) for i in range(args.runs)]
    for first, registered, rss, hwm in results:
        print("  start: first answer %.2f s, first 200 %.2f s, rss %.0f MiB (peak %.0f MiB)" % (
            first, registered, rss / 1024, hwm / 1024), flush=True)
    best = min(results)
    out = subprocess.run([e2e.program("STARTUP_ACCOUNTS"), "read", os.path.join(base, "rows.db")],
                         capture_output=True, text=True, check=True, timeout=600).stdout
    m = re.search(r"rows (\d+) seconds ([\d.]+) rss_kib (\d+)", out)
    rows, sqlite_seconds, sqlite_rss = int(m.group(1)), float(m.group(2)), int(m.group(3))
    figure("startup %d accounts: first answer %.2f s, first 200 %.2f s (best of %d), rss %.0f MiB" % (
        accounts, best[0], best[1], args.runs, best[2] / 1024))
    figure("startup sqlite reading the same %d rows: %.2f s, peak rss %.0f MiB" % (rows, sqlite_seconds,
                                                                                   sqlite_rss / 1024))
    figure("startup first answer / sqlite read = %.2f, rss tellmar / sqlite = %.2f" % (
        best[0] / sqlite_seconds, best[2] / sqlite_rss))
    figure("startup first answer / aim %.0f s = %.2f" % (AIM_SECONDS, best[0] / AIM_SECONDS))


if __name__ == "__main__":
    run(bench)
