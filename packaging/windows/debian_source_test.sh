#!/usr/bin/env bash
# debian_source.sh's deb-src entries for a machine whose Debian entries are in
# sources.list alone, in a deb822 file alone, or in both: each gets its
# deb-src twin in its own format, and apt's lists are updated once. Each case
# runs in a mount namespace of its own, over an apt folder made for it, with
# a stand-in apt-get that only notes the update (the real one would fetch
# Debian's lists).
#   packaging/windows/debian_source_test.sh
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
[ "$(id -u)" -eq 0 ] || { echo "a mount namespace needs root: skipped"; exit 77; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/bin"
printf '#!/bin/sh\necho "$*" >> "%s/apt-get.log"\n' "$WORK" > "$WORK/bin/apt-get"
chmod +x "$WORK/bin/apt-get"

LIST_LINE='deb http://deb.debian.org/debian bookworm main'
STANZA='Types: deb
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main'

# run_case NAME SOURCES_LIST DEB822: add_deb_src over an /etc/apt holding
# those (either may be empty), then what it wrote, file by file.
run_case() {
  rm -f "$WORK/apt-get.log"
  unshare -m --propagation private bash -c '
    set -euo pipefail
    mount -t tmpfs tmpfs /etc/apt
    mkdir /etc/apt/sources.list.d
    [ -z "$2" ] || echo "$2" > /etc/apt/sources.list
    [ -z "$3" ] || echo "$3" > /etc/apt/sources.list.d/debian.sources
    PATH=$4/bin:$PATH
    . "$5/debian_source.sh"
    add_deb_src
    for f in /etc/apt/sources.list.d/brenmoor-deb-src.*; do echo "== ${f##*/}"; cat "$f"; done
  ' sh "$1" "$2" "$3" "$WORK" "$HERE"
  echo "== apt-get"
  cat "$WORK/apt-get.log"
}

failures=0
expect() {
  local name=$1 expected=$2 actual
  actual=$(run_case "$name" "$3" "$4" 2>&1) || true
  if [ "$actual" != "$expected" ]; then
    echo "FAIL $name: expected"
    echo "$expected"
    echo "-- got"
    echo "$actual"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

expect "sources.list alone" "== brenmoor-deb-src.list
deb-src http://deb.debian.org/debian bookworm main
== brenmoor-deb-src.sources
# no deb822 Debian entries
== apt-get
update" "$LIST_LINE" ""

expect "a deb822 file alone" "== brenmoor-deb-src.sources
Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
== apt-get
update" "" "$STANZA"

expect "both" "== brenmoor-deb-src.list
deb-src http://deb.debian.org/debian bookworm main
== brenmoor-deb-src.sources
Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
== apt-get
update" "$LIST_LINE" "$STANZA"

[ "$failures" -eq 0 ]
