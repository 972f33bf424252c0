#!/usr/bin/env bash
# Builds simdjson for x86_64-w64-mingw32 into PREFIX (include/simdjson.h,
# lib/libsimdjson.a), unless a complete build is already there: Debian's
# source package of the version the Linux build links, its single-header
# form, as simdjson ships it.
#   packaging/windows/build_simdjson.sh PREFIX
set -euo pipefail

PREFIX=$1
HERE=$(cd "$(dirname "$0")" && pwd)
STAMP=$PREFIX/.complete

[ -f "$STAMP" ] && exit 0
. "$HERE/debian_source.sh"

WORK=$PREFIX.build
rm -rf "$PREFIX" "$WORK"
mkdir -p "$WORK" "$PREFIX/include" "$PREFIX/lib"
cd "$WORK"
fetch_debian_source simdjson "$(dpkg-query -W -f='${Version}' libsimdjson-dev)"
source=$(find . -maxdepth 1 -type d -name 'simdjson-*' | head -n 1)/singleheader
x86_64-w64-mingw32-g++-posix -std=c++17 -O2 -DNDEBUG -c "$source/simdjson.cpp" -I "$source" -o simdjson.o
x86_64-w64-mingw32-ar rcs "$PREFIX/lib/libsimdjson.a" simdjson.o
cp "$source/simdjson.h" "$PREFIX/include/"

cd /
rm -rf "$WORK"
touch "$STAMP"
