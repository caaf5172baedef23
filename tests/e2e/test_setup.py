"""The set-up tool seen from outside: its exit statuses and messages, the
password file it draws into, and a server started on what it wrote."""

import os
import re
import stat
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e import Server, expect_sipp, main, program, sipp  # noqa: E402


def tool(directory, *words):
    return subprocess.run([program("TELLMAR_SETUP"), directory] + list(words), stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=60)


def tree(root):
    out = {}
    for base, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(base, name)
            out[os.path.relpath(path, root)] = "<dir>" if os.path.isdir(path) else open(path, "rb").read()
    return out


def case_refusals(t):
    directory = t.path("run")
    for words in (["domain", "pbx.test", "localhost"], ["extension", "pbx.test", "100", "pw-100"]):
        done = tool(directory, *words)
        assert done.returncode == 0, done.stderr
    cases = [
        # words, status, part of the first line on standard error
        ([], 2, "missing arguments"),
        (["frobnicate"], 2, "unknown action: frobnicate"),
        (["extension", "pbx.test"], 2, "extension needs DOMAIN NUMBER"),
        (["settings", "--sip-port"], 2, "--sip-port needs a value"),
        (["settings", "--bogus", "1"], 2, "unknown option"),
        (["extension", "nowhere.test", "200"], 1, "unknown domain: nowhere.test"),
        (["extension", "pbx.test", "100", "other"], 1, "extension 100 exists"),
        (["settings", "--sip-port", "65536"], 1, "bad port number for --sip-port"),
        (["settings", "--rtp-ports", "3000-2000"], 1, "--rtp-ports"),
        (["settings", "--address", "127.0.0.256"], 1, "bad address: 127.0.0.256"),
        (["trunk", "pbx.test", "t", "--carrier", "host.test:0"], 1, "bad port number in --carrier"),
    ]
    # The first load after a creation completes the new rows as every start
    # of the server does (the consistency check): the baseline comes after it.
    assert tool(directory, "extension", "nowhere.test", "200").returncode == 1
    before = tree(directory)
    for words, status, says in cases:
        done = tool(directory, *words)
        lines = done.stderr.splitlines()
        assert done.returncode == status, (words, done.returncode, done.stderr)
        assert lines and lines[0].startswith("tellmar-setup: ") and says in lines[0], (words, done.stderr)
        if status == 1:
            assert len(lines) == 1, (words, done.stderr)
        else:
            assert "usage: tellmar-setup DIR ACTION" in done.stderr, (words, done.stderr)
        assert done.stdout == "", (words, done.stdout)
        assert tree(directory) == before, words
    # A malformed request does not even make the directory.
    fresh = t.path("never")
    assert tool(fresh, "settings", "--sip-port", "0").returncode == 1
    assert not os.path.exists(fresh)


def case_drawn_password(t):
    # The server's own set-up draws 101's password.
    server = Server(t, extensions={"100": "pw-100-e2e", "101": None}, start=False)
    accounts = os.path.join(server.dir, "accounts.txt")
    mode = stat.S_IMODE(os.stat(accounts).st_mode)
    assert mode == 0o600, oct(mode)
    with open(accounts) as f:
        lines = f.read().splitlines()
    assert len(lines) == 1 and re.fullmatch(r"101@e2e\.test [0-9a-z]{16}", lines[0]), lines
    password = lines[0].split(" ")[1]
    with open(t.path("setup.log")) as f:
        told = f.read()
    assert password not in told, "the drawn password was printed"
    assert "its password is in accounts.txt" in told, told
    # A second drawn password goes below the first one, different.
    server.tool("extension", "e2e.test", "102")
    with open(accounts) as f:
        lines = f.read().splitlines()
    assert len(lines) == 2 and lines[1].startswith("102@e2e.test ") and lines[1].split(" ")[1] != password, lines
    # The server started on the directory takes the drawn password: the
    # tool's rows and settings are on disk.
    server.start()
    run = sipp(t, "register", "register.xml", "127.0.0.1:%d" % server.port,
               ["-key", "user", "101", "-key", "domain", "e2e.test", "-key", "expires", "60", "-au", "101",
                "-ap", password])
    expect_sipp(run)
    assert password not in server.log_text(), "the server logged the drawn password"


if __name__ == "__main__":
    main({"refusals": case_refusals, "drawn_password": case_drawn_password})
