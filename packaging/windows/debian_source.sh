# Sourced by the scripts that build a Debian package's source for Windows.
# fetch_debian_source PACKAGE VERSION: Debian's source of PACKAGE at VERSION,
# unpacked into the current folder, with deb-src entries added beside the
# machine's Debian deb entries when apt does not know it yet.

sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo

# deb-src entries beside each of the machine's Debian deb entries, in the
# same format, so that apt-get source finds Debian's sources.
SRC_LIST=/etc/apt/sources.list.d/brenmoor-deb-src.sources
add_deb_src() {
  [ -f "$SRC_LIST" ] && return
  local stanzas
  # A machine may have no deb822 file at all, only sources.list.
  stanzas=$({ cat /etc/apt/sources.list.d/*.sources 2>/dev/null || true; } | awk '
    BEGIN { RS = ""; ORS = "\n\n" }
    /(^|\n)Types:[^\n]*deb/ && /URIs:[^\n]*\/debian(-security)?\/?(\n|$)/ {
      sub(/Types:[^\n]*/, "Types: deb-src"); print
    }')
  local lines
  lines=$(grep -hE '^deb +[^ ]*/debian(-security)?/? ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    sed 's/^deb /deb-src /' || true)
  if [ -n "$lines" ]; then
    echo "$lines" | $sudo tee "${SRC_LIST%.sources}.list" >/dev/null
  fi
  if [ -n "$stanzas" ]; then
    echo "$stanzas" | $sudo tee "$SRC_LIST" >/dev/null
  else
    echo "# no deb822 Debian entries" | $sudo tee "$SRC_LIST" >/dev/null
  fi
  $sudo apt-get update
}

fetch_debian_source() {
  apt-cache showsrc "$1" 2>/dev/null | grep -q "^Version: $2\$" || add_deb_src
  apt-get source "$1=$2"
}
