#!/usr/bin/env bash
# Assembles and links the demonstration program and boot loader into an
# S-record file of 177 lines (Debian's binutils-m68hc1x).
#   firmware/build.sh [OUTPUT]   default: firmware/812demoBoot.S19
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$(realpath -m "${1:-$here/812demoBoot.S19}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

m68hc11-as -m68hc12 -o "$work/812demoBoot.o" "$here/812demoBoot.s"
m68hc11-ld -m m68hc12elf -T "$here/812demoBoot.ld" -o "$work/812demoBoot.elf" "$work/812demoBoot.o"
# Four data bytes a record: the program and its vector come to 175 records,
# with the header and the end record the 177 steps of the station's bar.
# objcopy names the file in the header record, hence the plain name here.
(cd "$work" && m68hc11-objcopy -O srec --srec-len=4 812demoBoot.elf 812demoBoot.S19)
mkdir -p "$(dirname "$out")"
cp "$work/812demoBoot.S19" "$out"
