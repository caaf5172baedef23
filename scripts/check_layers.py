#!/usr/bin/env python3
"""Checks that every quoted include in the source folders keeps the layers.

The layers, the order of the sub-folders within a layer and the server
headers the control half may use are stated in cmake/layers.txt. Run as

    check_layers.py ROOT            check the tree at ROOT, exit 1 on a violation
    check_layers.py --self-test     check planted trees and exit 1 if the
                                    checker misjudges one of them

Every violation is printed as `file:line: layer X may not include Y`, or
for a sub-folder including a higher one of its own layer as
`file:line: layer X folder F may not include Y`.
"""

import os
import shutil
import re
import subprocess
import sys
import tempfile

RULES = os.path.join("cmake", "layers.txt")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")


class RuleError(Exception):
    pass


def split_list(text):
    return [] if text == "-" else [item for item in text.split(",") if item]


def read_rules(path):
    """Returns (layers, shared, orders): layers is a list of (name, folders,
    may); shared maps (including layer, header path) to its reason; orders
    maps a layer to its folders, lowest first."""
    layers, shared, orders = [], {}, {}
    with open(path, encoding="utf-8") as rules:
        for number, line in enumerate(rules, 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            if words[0] == "layer" and len(words) == 4:
                layers.append((words[1], split_list(words[2]), split_list(words[3])))
            elif words[0] == "shared" and len(words) >= 4:
                shared[(words[1], words[2])] = " ".join(words[3:])
            elif words[0] == "order" and len(words) == 3 and words[1] not in orders:
                orders[words[1]] = split_list(words[2])
            else:
                raise RuleError(f"{path}:{number}: cannot read rule: {line.strip()}")
    names = {name for name, _, _ in layers}
    for name, _, may in layers:
        for other in may:
            if other != "*" and other not in names:
                raise RuleError(f"{path}: layer {name} names unknown layer {other}")
    for name, header in shared:
        if name not in names:
            raise RuleError(f"{path}: shared header {header} names unknown layer {name}")
        if layer_of(header, layers) is None:
            raise RuleError(f"{path}: shared header {header} is in no layer")
    for name, order in orders.items():
        folders = next((folders for layer, folders, _ in layers if layer == name), None)
        if folders is None:
            raise RuleError(f"{path}: order names unknown layer {name}")
        if sorted(order) != sorted(folders):
            raise RuleError(f"{path}: order of layer {name} must name each of its folders once")
    if not layers:
        raise RuleError(f"{path}: no layers")
    return layers, shared, orders


def layer_of(path, layers):
    """The layer whose folder is the longest prefix of path, or None. A
    folder matches the files directly in it and in sub-folders that no
    longer folder claims."""
    best, best_length = None, -1
    for name, folders, _ in layers:
        for folder in folders:
            if path.startswith(folder) and len(folder) > best_length:
                best, best_length = name, len(folder)
    return best


def rank_in(path, order):
    """The position in order of the folder that is the longest prefix of
    path."""
    best, best_length = -1, -1
    for rank, folder in enumerate(order):
        if path.startswith(folder) and len(folder) > best_length:
            best, best_length = rank, len(folder)
    return best


def check_tree(root):
    """Returns the list of violation lines for the tree at root."""
    layers, shared, orders = read_rules(os.path.join(root, RULES))
    may = {name: set(allowed) for name, _, allowed in layers}
    problems = []
    for top in sorted({folder.split("/")[0] for _, folders, _ in layers for folder in folders}):
        for directory, subdirs, files in os.walk(os.path.join(root, top)):
            subdirs.sort()
            for file in sorted(files):
                if not file.endswith(SOURCE_SUFFIXES):
                    continue
                full = os.path.join(directory, file)
                path = os.path.relpath(full, root).replace(os.sep, "/")
                own = layer_of(path, layers)
                if own is None:
                    continue
                with open(full, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = match.group(1)
                        other = layer_of(target, layers)
                        if other == own and own in orders:
                            order = orders[own]
                            folder = rank_in(path, order)
                            if rank_in(target, order) > folder:
                                problems.append(f"{path}:{number}: layer {own} folder {order[folder]} "
                                                f"may not include {target}")
                            continue
                        if other is None or other == own or "*" in may[own] or other in may[own]:
                            continue
                        if (own, target) in shared:
                            continue
                        problems.append(f"{path}:{number}: layer {own} may not include {target}")
    return problems


def main_check(root):
    try:
        problems = check_tree(root)
    except (OSError, RuleError) as error:
        print(f"check_layers: {error}", file=sys.stderr)
        return 2
    for problem in problems:
        print(problem)
    if problems:
        print(f"check_layers: {len(problems)} include(s) cross a layer the wrong way", file=sys.stderr)
        return 1
    return 0


PLANTED_RULES = """\
layer foundation  foundation/                 -
layer db-top      db/,db/schema/,db/settings/ foundation
layer server      server/                     foundation,db-top
layer control     db/accounts/,pbx/           foundation,db-top
layer app         app/                        *
shared control server/shared.h  stateless helper
order db-top      db/,db/schema/,db/settings/
"""

CLEAN = {
    "foundation/str.h": "#pragma once\n",
    "db/table.h": '#include "foundation/str.h"\n',
    "db/schema/names.h": '#include "db/table.h"\n',
    "db/settings/registry.cpp": '#include "db/schema/names.h"\n#include "db/table.h"\n',
    "db/accounts/lookup.cpp": '#include "db/schema/names.h"\n#include "pbx/call.h"\n',
    "server/shared.h": '#include "db/table.h"\n',
    "server/sip.cpp": '#include "server/shared.h"\n',
    "pbx/call.h": '#include "server/shared.h"\n// #include "app/main.h" is not an include\n',
    "app/main.cpp": '#include "pbx/call.h"\n#include "server/sip.h"\n',
    "tests/pbx/call_test.cpp": '#include "app/main.h"\n',
}

# Each planted fault: (file, text, the message expected for it).
FAULTS = [
    ("foundation/log.cpp", '#include "foundation/str.h"\n#include "db/table.h"\n',
     "foundation/log.cpp:2: layer foundation may not include db/table.h"),
    ("db/schema/tables.cpp", '#include "db/accounts/lookup.h"\n',
     "db/schema/tables.cpp:1: layer db-top may not include db/accounts/lookup.h"),
    ("server/listen.cpp", '  #  include "pbx/call.h"\n',
     "server/listen.cpp:1: layer server may not include pbx/call.h"),
    ("pbx/route.cpp", '#include "server/sip.h"\n',
     "pbx/route.cpp:1: layer control may not include server/sip.h"),
    ("db/accounts/create.cpp", '#include "app/main.h"\n',
     "db/accounts/create.cpp:1: layer control may not include app/main.h"),
    # Within db-top a folder includes only its own and the lower ones.
    ("db/row_file.cpp", '#include "db/table.h"\n#include "db/settings/registry.h"\n',
     "db/row_file.cpp:2: layer db-top folder db/ may not include db/settings/registry.h"),
    ("db/schema/catalogue.cpp", '#include "db/settings/registry.h"\n',
     "db/schema/catalogue.cpp:1: layer db-top folder db/schema/ may not include db/settings/registry.h"),
    ("db/disk_table.cpp", '#include "db/schema/names.h"\n',
     "db/disk_table.cpp:1: layer db-top folder db/ may not include db/schema/names.h"),
    # The control half's shared server header is no door for other layers.
    ("db/schema/fields.cpp", '#include "server/shared.h"\n',
     "db/schema/fields.cpp:1: layer db-top may not include server/shared.h"),
]


def plant(root, files):
    os.makedirs(os.path.join(root, "cmake"), exist_ok=True)
    with open(os.path.join(root, RULES), "w", encoding="utf-8") as rules:
        rules.write(PLANTED_RULES)
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as source:
            source.write(text)


def run_checker(root):
    result = subprocess.run([sys.executable, os.path.abspath(__file__), root],
                            capture_output=True, text=True, check=False)
    return result.returncode, result.stdout.splitlines()


def self_test():
    failures = []
    with tempfile.TemporaryDirectory(prefix="check_layers_") as temp:
        clean = os.path.join(temp, "clean")
        plant(clean, CLEAN)
        status, lines = run_checker(clean)
        if status != 0 or lines:
            failures.append(f"clean tree: status {status}, output {lines}")

        planted = os.path.join(temp, "planted")
        plant(planted, dict(CLEAN, **{path: text for path, text, _ in FAULTS}))
        status, lines = run_checker(planted)
        expected = sorted(message for _, _, message in FAULTS)
        if status != 1 or sorted(lines) != expected:
            failures.append(f"planted tree: status {status}, output {lines}, expected {expected}")

        # Each broken rule is added to the planted rules; a broken order
        # replaces the planted one unless the case is the second order.
        for name, rule in [("unknown layer", "layer web web/ nosuchlayer"),
                           ("shared header for an unknown layer", "shared web server/shared.h why"),
                           ("shared header without a reason", "shared control server/shared.h"),
                           ("unreadable rule", "layer web"),
                           ("order of an unknown layer", "order web db/,db/schema/,db/settings/"),
                           ("order missing a folder", "order db-top db/,db/settings/"),
                           ("order naming another layer's folder",
                            "order db-top db/,db/schema/,db/settings/,pbx/"),
                           ("order naming a folder twice", "order db-top db/,db/schema/,db/schema/"),
                           ("order without folders", "order db-top"),
                           ("two orders of one layer", "order db-top db/,db/schema/,db/settings/")]:
            broken = os.path.join(temp, "broken")
            plant(broken, CLEAN)
            text = PLANTED_RULES
            if rule.startswith("order") and not name.startswith("two orders"):
                text = "".join(line for line in text.splitlines(True) if not line.startswith("order"))
            with open(os.path.join(broken, RULES), "w", encoding="utf-8") as rules:
                rules.write(text + rule + "\n")
            status, lines = run_checker(broken)
            if status != 2:
                failures.append(f"rules with {name}: status {status}, output {lines}")
            shutil.rmtree(broken)

        missing = os.path.join(temp, "missing")
        os.makedirs(missing)
        status, lines = run_checker(missing)
        if status != 2:
            failures.append(f"tree without rules: status {status}, output {lines}")
    for failure in failures:
        print(f"check_layers self-test: {failure}", file=sys.stderr)
    return 1 if failures else 0


def main(argv):
    if len(argv) == 2 and argv[1] == "--self-test":
        return self_test()
    if len(argv) == 2:
        return main_check(argv[1])
    print("usage: check_layers.py ROOT | --self-test", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
