#!/usr/bin/env bash
# The MSI under Wine, as an operator's machine takes it: an older version
# installed, then this one over it (a major upgrade: one entry left among the
# installed programs, with this version and the publisher), the installed
# station's --version and a whole run from Program Files on the simulated pod
# (the S-record file found beside it), then the uninstall, which leaves
# nothing it made.
# PREFIX is made afresh: the machine has never seen the station.
# RESOURCES is the Windows build's resources/ folder, for msi.sh.
#   tests/wine/msi_test.sh PREFIX MSI PACKAGE RESOURCES VERSION PODSIM LAUNCHER FIX
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
PREFIX=$1 MSI=$2 PACKAGE=$3 RESOURCES=$4 VERSION=$5 PODSIM=$6 LAUNCHER=$7 FIX=$8
WINE_RUN=$HERE/wine_run.sh
INSTALLED="$PREFIX/drive_c/Program Files/Brenmoor"
# The Start-menu entry: for all users (Windows), or the user's (where Wine 8
# puts even a machine-wide install's).
LINK="Microsoft/Windows/Start Menu/Programs/Brenmoor board test station.lnk"
start_menu_entries() { find "$PREFIX/drive_c/ProgramData/$LINK" "$PREFIX"/drive_c/users/*/AppData/Roaming/"$LINK" 2>/dev/null || true; }
NAME='"DisplayName"="Brenmoor board test station"'

work=$(mktemp -d)
pod=
cleanup() {
  [ -n "$pod" ] && kill "$pod" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
# The installed-programs entries (the Uninstall key's) with the station's
# name, as the prefix's registry holds them: each entry's values.
entries_text() {
  awk -v name="$NAME" '/^\[/ { if (keep) printf "%s", text; text = ""; keep = 0; in_list = /CurrentVersion\\\\Uninstall\\\\/ }
    in_list { text = text $0 "\n"; if (index($0, name) == 1) keep = 1 }
    END { if (keep) printf "%s", text }' "$PREFIX/system.reg"
}
entries() { entries_text | grep -c '^\[' || true; }
entry_value() { entries_text | grep -m1 "^\"$1\"=" | cut -d= -f2-; }

rm -rf "$PREFIX"
"$HERE/../../packaging/windows/msi.sh" "$PACKAGE" "$RESOURCES" 0.0.1 "$work/older.msi"
cp "$MSI" "$work/station.msi"
# No pod for the installs: COM1 on nothing.
"$WINE_RUN" "$PREFIX" /dev/null msiexec /i "$work/older.msi" /qn || fail "the older MSI does not install"
[ -f "$INSTALLED/brenmoor.exe" ] || fail "nothing in Program Files\\Brenmoor"
"$WINE_RUN" "$PREFIX" /dev/null msiexec /i "$work/station.msi" /qn || fail "the MSI does not install over the older"

[ "$(entries)" -eq 1 ] || fail "$(entries) installed-programs entries, not one"
[ "$(entry_value DisplayVersion)" = "\"$VERSION\"" ] || fail "installed version $(entry_value DisplayVersion)"
[ "$(entry_value Publisher)" = '"Brenmoor board test station team"' ] || fail "publisher $(entry_value Publisher)"
[ -n "$(start_menu_entries)" ] || fail "no Start-menu entry"
grep -qaF 'Brenmoor\brenmoor.exe' <<<"$(tr -d '\0' <"$(start_menu_entries | head -1)")" || fail "the Start-menu entry does not start the station"
for f in $(cd "$PACKAGE" && find . -type f); do
  cmp -s "$PACKAGE/$f" "$INSTALLED/$f" || fail "installed $f is not the package's"
done
[ "$(cd "$INSTALLED" && find . | sort)" = "$(cd "$PACKAGE" && find . | sort)" ] || fail "Program Files\\Brenmoor holds other files than the package"

version=$("$WINE_RUN" "$PREFIX" /dev/null 'C:\Program Files\Brenmoor\brenmoor.exe' --version | tr -d '\r')
[ "$version" = "brenmoor $VERSION" ] || fail "the installed brenmoor.exe --version says: $version"

# The installed station's whole run, the demo file its own: the console
# run, given Wine's serial events by the launcher.
"$PODSIM" >"$work/pod" &
pod=$!
until [ -s "$work/pod" ]; do kill -0 "$pod" || fail "podsim ended"; sleep 0.1; done
run=$("$WINE_RUN" "$PREFIX" "$(head -1 "$work/pod")" "$LAUNCHER" "$FIX" 'C:\Program Files\Brenmoor\brenmoor-run.exe' |
  tr -d '\r')
grep -qF "[message ii] Demo & Boot loaded  [OK]" <<<"$run" || fail "the installed run did not load the demo: $run"

"$WINE_RUN" "$PREFIX" /dev/null msiexec /x "$work/station.msi" /qn || fail "the MSI does not uninstall"
[ ! -e "$INSTALLED" ] || fail "left behind: $(find "$INSTALLED")"
[ -z "$(start_menu_entries)" ] || fail "the Start-menu entry is left"
[ "$(entries)" -eq 0 ] || fail "the installed-programs entry is left"
[ -z "$(find "$PREFIX/drive_c/windows/Installer" -mindepth 1)" ] || fail "the installer's cache is left"
echo "MSI installed, upgraded, ran and uninstalled: $(du -k "$MSI" | cut -f1) KiB"
