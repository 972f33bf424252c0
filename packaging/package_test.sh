#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a scratch root and runs the
# installed demo through a passed run, which reads the S-record file from
# the program's own folder.
#   packaging/package_test.sh CPACK BUILD_DIR
set -euo pipefail
cpack=$1
build=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

(cd "$build" && "$cpack" -G DEB >/dev/null)
deb=$(ls -t "$build"/brenmoor_*.deb | head -1)
dpkg-deb --field "$deb" Depends | grep -q libqt6serialport6
dpkg-deb -x "$deb" "$root"
for file in usr/bin/brenmoor usr/bin/brenmoor-demo usr/lib/brenmoor/brenmoor usr/lib/brenmoor/brenmoor-demo \
            usr/lib/brenmoor/812demoBoot.S19 usr/share/applications/brenmoor.desktop; do
  [ -e "$root/$file" ] || { echo "missing $file"; exit 1; }
done
cd "$root"  # not the build's folder: the file must come from the program's
log=$(QT_QPA_PLATFORM=offscreen timeout 120 "$root/usr/bin/brenmoor-demo" --auto 2>/dev/null)
echo "$log"
grep -q "BOARD PASSED" <<<"$log"
[ "$(grep -c '^S' <<<"$log")" -eq 177 ]  # every record logged
