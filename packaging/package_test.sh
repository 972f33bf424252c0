#!/usr/bin/env bash
# Builds the Debian package, has lintian and appstreamcli check it, unpacks
# it into a scratch root and runs the programs from there, through the links
# on the PATH: the demo then reads the S-record file from the program's own
# folder. The package's udev rule must load and make port 1 the first
# on-board serial port; the station's report on a port 1 it cannot open
# names the link and where it points, seen in a mount namespace of its own
# whose /dev is a scratch one, so no real serial port is ever reached.
# The build says what the package must hold: the count of records in the
# demo file, the AppStream id and the programs (CMakeLists.txt's lists).
#   packaging/package_test.sh CPACK BUILD_DIR VERSION DEMO_RECORDS APPSTREAM_ID PROGRAM...
set -euo pipefail
cpack=$1
build=$2
version=$3
demo_records=$4
appstream_id=$5
programs=("${@:6}")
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
metainfo=usr/share/metainfo/$appstream_id.metainfo.xml
[ -f "$root/$metainfo" ] || fail "missing $metainfo"
appstreamcli validate --no-net "$root/$metainfo" >/dev/null || fail "appstream metadata rejected"
rule=usr/lib/udev/rules.d/60-brenmoor-port1.rules
for file in usr/libexec/brenmoor/812demoBoot.S19 "$rule" \
            usr/share/applications/brenmoor.desktop usr/share/icons/hicolor/scalable/apps/brenmoor.svg \
            usr/share/doc/brenmoor/copyright usr/share/doc/brenmoor/changelog.Debian.gz; do
  [ -e "$root/$file" ] || fail "missing $file"
done
# Every program, and nothing else, in the program folder, on the PATH and
# in the AppStream metadata, each with its manual page.
[ "$(cd "$root/usr/libexec/brenmoor" && ls | grep -vxF 812demoBoot.S19 | sort)" = "$(printf '%s\n' "${programs[@]}" | sort)" ] ||
  fail "usr/libexec/brenmoor holds $(ls "$root/usr/libexec/brenmoor"), not the programs ${programs[*]}"
[ "$(ls "$root/usr/bin" | sort)" = "$(printf '%s\n' "${programs[@]}" | sort)" ] ||
  fail "usr/bin holds $(ls "$root/usr/bin"), not the programs ${programs[*]}"
[ "$(sed -n 's|^ *<binary>\(.*\)</binary>$|\1|p' "$root/$metainfo" | sort)" = "$(printf '%s\n' "${programs[@]}" | sort)" ] ||
  fail "the AppStream metadata does not provide the programs ${programs[*]}"
for program in "${programs[@]}"; do
  [ -x "$root/usr/libexec/brenmoor/$program" ] || fail "missing usr/libexec/brenmoor/$program"
  [ -f "$root/usr/share/man/man1/$program.1.gz" ] || fail "missing usr/share/man/man1/$program.1.gz"
  [ -L "$root/usr/bin/$program" ] || fail "usr/bin/$program is not a link"
  file -L "$root/usr/bin/$program" | grep -q ', stripped' || fail "$program not stripped"
  ! readelf -d "$root/usr/libexec/brenmoor/$program" | grep -qE 'RUNPATH|RPATH' || fail "$program has a run path"
done
grep -q "^X-Brenmoor-Version=$version\$" "$root/usr/share/applications/brenmoor.desktop" || fail "desktop entry's version"

"$(dirname "$0")/../tests/support/check_udev_rules.sh" "$root/$rule" || fail "udev would not load $rule"
grep -qxF 'SUBSYSTEM=="tty", KERNEL=="ttyS0", SYMLINK+="brenmoor-port1"' "$root/$rule" ||
  fail "$rule does not make port 1 ttyS0"

cd "$root"  # not the build's folder: the file must come from the program's
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
for program in "${programs[@]}"; do
  [ "$("${no_display[@]}" "$root/usr/bin/$program" --version)" = "$program $version" ] || fail "$program --version"
done
# The summary of no records, with its map painted: no display needed.
records=$(mktemp -d)
summary=$("${no_display[@]}" "$root/usr/bin/brenmoor-records" --map "$records/map.png" "$records" 2>/dev/null) ||
  fail "brenmoor-records on an empty folder"
[[ $summary == "0 runs in $records: "* ]] || fail "brenmoor-records on an empty folder: $summary"
[ -s "$records/map.png" ] || fail "brenmoor-records drew no map"
rm -rf "$records"
# With --auto the demo's status is its verdict: 0 when the board passed.
status=0
log=$(QT_QPA_PLATFORM=offscreen timeout 120 "$root/usr/bin/brenmoor-demo" --auto 2>/dev/null) || status=$?
echo "$log"
[ "$status" -eq 0 ] || fail "the demo did not pass (status $status)"
[ "$(grep -c '^S' <<<"$log")" -eq "$demo_records" ] || fail "not every record logged"

# The installed station's report on port 1, in a mount namespace whose /dev
# is a scratch tmpfs with only null and the pseudo-terminals: first with no
# link, then with a link to a device that is no serial port, then with one to
# a device that is not there.
# The namespace's mounts end with it; its folder for the system's /dev stays
# empty out here.
system_dev=$(mktemp -d)
report=$(unshare --map-root-user --mount bash -s "$root/usr/bin/brenmoor" "$system_dev" <<'EOF'
set -euo pipefail
station=$1
system_dev=$2
mount --rbind /dev "$system_dev"
mount -t tmpfs -o mode=755 scratch-dev /dev
touch /dev/null && mount --bind "$system_dev/null" /dev/null
mkdir /dev/pts && mount --bind "$system_dev/pts" /dev/pts && ln -s pts/ptmx /dev/ptmx && ln -s /proc/self/fd /dev/fd
for target in "" null ttyUSB7; do
  rm -f /dev/brenmoor-port1
  [ -z "$target" ] || ln -s "$target" /dev/brenmoor-port1
  # The report goes to stderr, then the station waits on its message box.
  exec 3< <(exec env QT_QPA_PLATFORM=offscreen timeout 60 "$station" 2>&1 >/dev/null)
  pid=$!
  grep -m1 '^Cannot open serial port' <&3 || echo "no report"
  kill "$pid" 2>/dev/null || true
  exec 3<&-
done
EOF
) || { rmdir "$system_dev"; fail "no namespace for the station's report: $report"; }
rmdir "$system_dev"
echo "$report"
expected=(
  "Cannot open serial port /dev/brenmoor-port1 (a link that points to no device: brenmoor-ports --find-pod finds the pod's port and prints the udev rule that makes this link point to it): No such file or directory"
  "Cannot open serial port /dev/brenmoor-port1 (a link to /dev/null): "
  "Cannot open serial port /dev/brenmoor-port1 (a link to /dev/ttyUSB7, which is not there: brenmoor-ports --find-pod finds the pod's port and prints the udev rule that makes this link point to it): No such file or directory"
)
mapfile -t said <<<"$report"
for i in "${!expected[@]}"; do
  [[ ${said[$i]:-} == "${expected[$i]}"* ]] || fail "the station's report $i: ${said[$i]:-none}, not ${expected[$i]}"
done
