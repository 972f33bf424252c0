#!/usr/bin/env python3
"""The rooms of rooms.txt are those the rest of the tree names: the top-level
CMakeLists.txt adds each, .clang-tidy's header filter takes every header in
them and in tests/support, and the README and CONTRIBUTING list each one.
Prints every disagreement and fails on any.
    check_rooms.py SOURCE_FOLDER"""
import pathlib
import re
import subprocess
import sys

root = pathlib.Path(sys.argv[1]).resolve()
rooms = [line for line in (root / "rooms.txt").read_text().splitlines() if line and not line.startswith("#")]
faults = []

# The top-level build adds exactly these rooms, besides the tests', the
# benchmarks' and the packages'.
added = set(re.findall(r"^\s*add_subdirectory\((\S+?)\)", (root / "CMakeLists.txt").read_text(), re.M))
for room in sorted(set(rooms) - added):
    faults.append(f"CMakeLists.txt does not add the room {room}/")
for folder in sorted(added - set(rooms) - {"tests", "bench", "packaging", "tests/wine"}):
    faults.append(f"CMakeLists.txt adds {folder}/, which rooms.txt does not list")

# clang-tidy reports on every header of a room and of the tests' support.
tidy = (root / ".clang-tidy").read_text()
header_filter = re.search(r"^HeaderFilterRegex:\s*'(.*)'\s*$", tidy, re.M)
if not header_filter:
    faults.append(".clang-tidy has no HeaderFilterRegex")
else:
    pattern = re.compile(header_filter.group(1))
    tracked = subprocess.run(["git", "-C", str(root), "ls-files", "*.h"], capture_output=True, text=True,
                             check=True).stdout.split()
    for header in tracked:
        if header.split("/")[0] in rooms or header.startswith("tests/support/"):
            if not pattern.search(str(root / header)):
                faults.append(f".clang-tidy's HeaderFilterRegex leaves out {header}")

# The README's table of folders and CONTRIBUTING's sections, one a room;
# CONTRIBUTING's lists of what clang-tidy checks and what coverage measures.
readme = (root / "README.md").read_text()
contributing = (root / "CONTRIBUTING.md").read_text()


def paragraph(text, opening):
    at = text.find(opening)
    return text[at:text.find("\n\n", at)] if at >= 0 else ""


tidy_list = paragraph(contributing, "- a clang-tidy finding in")
coverage_list = paragraph(contributing, "`./dev coverage` runs every suite")
for room in rooms:
    if f"| `{room}/` |" not in readme:
        faults.append(f"README.md's table of folders has no row for {room}/")
    if f"**`{room}/`**" not in contributing:
        faults.append(f"CONTRIBUTING.md has no section for {room}/")
    if f"`{room}/`" not in tidy_list:
        faults.append(f"CONTRIBUTING.md's list of what clang-tidy checks leaves out {room}/")
    if f"`{room}/`" not in coverage_list:
        faults.append(f"CONTRIBUTING.md's list of what coverage measures leaves out {room}/")

for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
