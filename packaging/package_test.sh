#!/usr/bin/env bash
# Builds the Debian package, has lintian and appstreamcli check it, unpacks
# it into a scratch root and runs the programs from there, through the links
# on the PATH: the demo then reads the S-record file from the program's own
# folder.
#   packaging/package_test.sh CPACK BUILD_DIR VERSION
set -euo pipefail
cpack=$1
build=$2
version=$3
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() {
  echo "$*" >&2
  exit 1
}

(cd "$build" && "$cpack" -G DEB >/dev/null)
deb="$build/brenmoor_${version}-1_amd64.deb"
[ -f "$deb" ] || fail "no package $deb"
echo "package: $(stat -c %s "$deb") bytes"

tags=$(lintian --fail-on error,warning "$deb" 2>/dev/null) || fail "lintian: $tags"
[ -z "$tags" ] || fail "lintian: $tags"

dpkg-deb --field "$deb" Depends | grep -q 'libqt6serialport6 (>=' || fail "Depends not computed from the libraries"
dpkg-deb -x "$deb" "$root"
appstreamcli validate --no-net "$root/usr/share/metainfo/com.example.brenmoor.metainfo.xml" >/dev/null ||
  fail "appstream metadata rejected"
for file in usr/libexec/brenmoor/brenmoor usr/libexec/brenmoor/brenmoor-demo usr/libexec/brenmoor/812demoBoot.S19 \
            usr/share/applications/brenmoor.desktop usr/share/icons/hicolor/scalable/apps/brenmoor.svg \
            usr/share/man/man1/brenmoor.1.gz usr/share/man/man1/brenmoor-demo.1.gz \
            usr/share/doc/brenmoor/copyright usr/share/doc/brenmoor/changelog.Debian.gz; do
  [ -e "$root/$file" ] || fail "missing $file"
done
for program in brenmoor brenmoor-demo; do
  [ -L "$root/usr/bin/$program" ] || fail "usr/bin/$program is not a link"
  file -L "$root/usr/bin/$program" | grep -q ', stripped' || fail "$program not stripped"
  ! readelf -d "$root/usr/libexec/brenmoor/$program" | grep -qE 'RUNPATH|RPATH' || fail "$program has a run path"
done
grep -q "^X-Brenmoor-Version=$version\$" "$root/usr/share/applications/brenmoor.desktop" || fail "desktop entry's version"

cd "$root"  # not the build's folder: the file must come from the program's
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
for program in brenmoor brenmoor-demo; do
  [ "$("${no_display[@]}" "$root/usr/bin/$program" --version)" = "$program $version" ] || fail "$program --version"
done
# With --auto the demo's status is its verdict: 0 when the board passed.
status=0
log=$(QT_QPA_PLATFORM=offscreen timeout 120 "$root/usr/bin/brenmoor-demo" --auto 2>/dev/null) || status=$?
echo "$log"
[ "$status" -eq 0 ] || fail "the demo did not pass (status $status)"
[ "$(grep -c '^S' <<<"$log")" -eq 177 ] || fail "not every record logged"
