#!/usr/bin/env bash
# The Debian release the guides name, and the versions of Qt and simdjson
# the Windows build and the guides name, are this machine's Debian's: the
# README's "Debian N", the windows preset's folders (qt-VERSION-mingw,
# simdjson-VERSION-mingw), records/CMakeLists.txt's find_package(simdjson)
# and CONTRIBUTING's words. Prints each that is not and fails.
#   tests/support/check_debian_versions.sh SOURCE_FOLDER
set -euo pipefail
ROOT=$1
fail=0
disagree() { echo "$1"; fail=1; }
# A Debian package's upstream version: without epoch and Debian's suffixes.
upstream() { dpkg-query -W -f='${Version}' "$1" | sed 's/^[0-9]*://; s/[+~-].*//'; }
preset() {
  python3 -c 'import json, sys
p = next(p for p in json.load(open(sys.argv[1]))["configurePresets"] if p["name"] == "windows")
print(p["toolchainFile"] if sys.argv[2] == "qt" else p["cacheVariables"]["BRENMOOR_SIMDJSON_MINGW"]["value"])' \
    "$ROOT/CMakePresets.json" "$1"
}

release=$(cut -d. -f1 /etc/debian_version)
grep -q "fresh Debian $release machine" "$ROOT/README.md" || disagree "README.md does not name Debian $release"

qt=$(upstream qt6-base-dev)
[[ $(preset qt) == */qt-$qt-mingw/* ]] || disagree "the windows preset's Qt, $(preset qt), is not Debian's $qt"
grep -qF "builds Qt $qt" "$ROOT/CONTRIBUTING.md" || disagree "CONTRIBUTING.md does not name Debian's Qt, $qt"

simdjson=$(upstream libsimdjson-dev)
[[ $(preset simdjson) == */simdjson-$simdjson-mingw ]] ||
  disagree "the windows preset's simdjson, $(preset simdjson), is not Debian's $simdjson"
grep -qF "find_package(simdjson $simdjson " "$ROOT/records/CMakeLists.txt" ||
  disagree "records/CMakeLists.txt does not ask for Debian's simdjson, $simdjson"
grep -qF "simdjson $simdjson" "$ROOT/CONTRIBUTING.md" || disagree "CONTRIBUTING.md does not name Debian's simdjson, $simdjson"
exit $fail
