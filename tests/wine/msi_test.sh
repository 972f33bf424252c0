#!/usr/bin/env bash
# The MSI under Wine, as an operator's machine takes it: an older version
# installed without a records folder (none set), then this one over it with
# RECORDSFOLDER (a major upgrade: one entry left among the installed
# programs, with this version and the publisher; the folder set in the
# registry, the Start-menu entry and the files as without it), the installed
# station's --version and whole runs from Program Files on the simulated pod
# (the S-record file found beside it): one that leaves its record in the
# registry's folder and its JUnit XML, one whose --records names another
# folder, one whose folder is missing and one that finds it there (the
# spooled record handed over, its path spelt otherwise); then the installed
# brenmoor-records over both first runs' folders, with
# no display. Then a newer version given no folder keeps it and, given
# VERIFY=1, ASKBOARD=1 and INTERCONNECT=1, sets the three switches: its
# installed run reads the EEPROM back, verified on a good board and not on
# one whose EEPROM byte will not program, and takes the interconnect test.
# The uninstall leaves nothing it made, the settings included.
# PREFIX is made afresh: the machine has never seen the station.
# RESOURCES is the Windows build's resources/ folder, for msi.sh.
# PRODUCT and PUBLISHER are the build's, as the installer names them.
#   tests/wine/msi_test.sh PREFIX MSI PACKAGE RESOURCES VERSION PODSIM LAUNCHER FIX PRODUCT PUBLISHER
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
PREFIX=$1 MSI=$2 PACKAGE=$3 RESOURCES=$4 VERSION=$5 PODSIM=$6 LAUNCHER=$7 FIX=$8 PRODUCT=$9 PUBLISHER=${10}
WINE_RUN=$HERE/wine_run.sh
INSTALLED="$PREFIX/drive_c/Program Files/Brenmoor"
# The Start-menu entry: for all users (Windows), or the user's (where Wine 8
# puts even a machine-wide install's).
LINK="Microsoft/Windows/Start Menu/Programs/$PRODUCT.lnk"
start_menu_entries() { find "$PREFIX/drive_c/ProgramData/$LINK" "$PREFIX"/drive_c/users/*/AppData/Roaming/"$LINK" 2>/dev/null || true; }
NAME="\"DisplayName\"=\"$PRODUCT\""
SETTINGS_KEY='HKLM\Software\brenmoor\brenmoor'
RECORDS_KEY=$SETTINGS_KEY'\Records'
CHECK=$HERE/check_run_files.py
SCHEMA=$HERE/../../docs/record.schema.json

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
# The system-wide setting Records/Folder as the stations read it; empty when unset.
records_folder() {
  "$WINE_RUN" "$PREFIX" /dev/null reg query "$RECORDS_KEY" /v Folder 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *Folder  *REG_SZ  *//p'
}
# Whether the registry holds Records/Folder at all, even empty.
records_folder_set() { "$WINE_RUN" "$PREFIX" /dev/null reg query "$RECORDS_KEY" /v Folder >/dev/null 2>&1; }
# setting KEY NAME: a system-wide setting as the stations read it; empty when unset.
setting() {
  "$WINE_RUN" "$PREFIX" /dev/null reg query "$SETTINGS_KEY\\$1" /v "$2" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$2  *REG_SZ  *//p"
}
setting_set() { "$WINE_RUN" "$PREFIX" /dev/null reg query "$SETTINGS_KEY\\$1" /v "$2" >/dev/null 2>&1; }
# Wine's name for a folder of this machine: drive Z: is the root.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
# The one file in FOLDER, which must hold nothing else; fails the test
# (from within $(...) too: set -e ends the script when it is assigned).
only_file() {
  local files
  files=$(find "$1" -type f)
  [ "$(grep -c . <<<"$files")" -eq 1 ] || { echo "FAIL: not one file in $1: ${files:-none}" >&2; return 1; }
  echo "$files"
}
# installed_run FAULT [ARG...]: a whole run of the installed
# brenmoor-run.exe with ARGs on a simulated pod with FAULT (one of podsim's
# options, or empty for a good board), given Wine's serial events by the
# launcher; its output in $work/run, its status returned.
installed_run() {
  local fault=$1
  shift
  rm -f "$work/pod" # the last run's pod is not this one's
  "$PODSIM" ${fault:+"$fault"} >"$work/pod" &
  pod=$!
  until [ -s "$work/pod" ]; do kill -0 "$pod" || fail "podsim ended"; sleep 0.1; done
  local status=0
  "$WINE_RUN" "$PREFIX" "$(head -1 "$work/pod")" "$LAUNCHER" "$FIX" 'C:\Program Files\Brenmoor\brenmoor-run.exe' "$@" |
    tr -d '\r' >"$work/run" || status=$?
  kill "$pod" 2>/dev/null || true
  wait "$pod" 2>/dev/null || true
  pod=
  return $status
}

rm -rf "$PREFIX"
"$HERE/../../packaging/windows/msi.sh" "$PACKAGE" "$RESOURCES" 0.0.1 "$work/older.msi"
cp "$MSI" "$work/station.msi"
# No pod for the installs: COM1 on nothing.
"$WINE_RUN" "$PREFIX" /dev/null msiexec /i "$work/older.msi" /qn || fail "the older MSI does not install"
[ -f "$INSTALLED/brenmoor.exe" ] || fail "nothing in Program Files\\Brenmoor"
! records_folder_set || fail "an install without RECORDSFOLDER set the records folder: '$(records_folder)'"
! setting_set Download Verify || fail "an install without VERIFY set Download/Verify: '$(setting Download Verify)'"
! setting_set Records AskBoard || fail "an install without ASKBOARD set Records/AskBoard: '$(setting Records AskBoard)'"
! setting_set Test Interconnect || fail "an install without INTERCONNECT set Test/Interconnect: '$(setting Test Interconnect)'"
mkdir "$work/records" "$work/other"
records=$(windows_path "$work/records")
"$WINE_RUN" "$PREFIX" /dev/null msiexec /i "$work/station.msi" /qn "RECORDSFOLDER=$records" ||
  fail "the MSI does not install over the older"
[ "$(records_folder)" = "$records" ] || fail "RECORDSFOLDER=$records set the records folder to: $(records_folder)"

[ "$(entries)" -eq 1 ] || fail "$(entries) installed-programs entries, not one"
[ "$(entry_value DisplayVersion)" = "\"$VERSION\"" ] || fail "installed version $(entry_value DisplayVersion)"
[ "$(entry_value Publisher)" = "\"$PUBLISHER\"" ] || fail "publisher $(entry_value Publisher)"
[ -n "$(start_menu_entries)" ] || fail "no Start-menu entry"
shortcut=$(tr -d '\0' <"$(start_menu_entries | head -1)")
grep -qaF 'Brenmoor\brenmoor.exe' <<<"$shortcut" || fail "the Start-menu entry does not start the station"
! grep -qaF -e '--records' -e "$records" <<<"$shortcut" || fail "the Start-menu entry names the records folder"
for f in $(cd "$PACKAGE" && find . -type f); do
  cmp -s "$PACKAGE/$f" "$INSTALLED/$f" || fail "installed $f is not the package's"
done
[ "$(cd "$INSTALLED" && find . | sort)" = "$(cd "$PACKAGE" && find . | sort)" ] || fail "Program Files\\Brenmoor holds other files than the package"

for program in brenmoor brenmoor-records; do
  version=$("$WINE_RUN" "$PREFIX" /dev/null "C:\\Program Files\\Brenmoor\\$program.exe" --version | tr -d '\r')
  [ "$version" = "$program $VERSION" ] || fail "the installed $program.exe --version says: $version"
done

# The installed station's whole run, the demo file its own, with no
# --records: its record goes to the folder that the installer set.
junit=$(windows_path "$work/run.xml")
installed_run "" --board SN-0042 --junit "$junit" || fail "the installed run of a good board failed: $(cat "$work/run")"
grep -qF "[message ii] Demo & Boot loaded  [OK]" "$work/run" || fail "the installed run did not load the demo: $(cat "$work/run")"
! grep -qF "[status 6]" "$work/run" || fail "the installed run took the interconnect test unasked: $(cat "$work/run")"
record=$(only_file "$work/records")
"$CHECK" record "$SCHEMA" "$record" station.program=brenmoor-run station.version="\"$VERSION\"" board=SN-0042 \
  end=finished verdict=passed failure=null download.end=loaded download.recordsSent=177 download.recordsInFile=177 ||
  fail "the record of the installed run"
"$CHECK" junit "$work/run.xml" "board SN-0042" T/J=passed AD/H=passed A/B=passed C/D=passed F/G=passed \
  download=passed || fail "the JUnit XML of the installed run"
spool=$(find "$PREFIX"/drive_c/users/*/AppData/Local/brenmoor 2>/dev/null || true)
[ -z "$spool" ] || fail "a record went to the spool: $spool"

# --records names another folder: that run's record goes there alone.
status=0
installed_run --short=54:55 --records "$(windows_path "$work/other")" || status=$?
[ $status -eq 1 ] || fail "the installed run of a shorted board ended with $status: $(cat "$work/run")"
other=$(only_file "$work/other")
# Marked in the order found: port A's lines 2 and 3 (pins 54, 55), each with
# the line of port B that it loops back to (62, 63).
"$CHECK" record "$SCHEMA" "$other" board=null end=finished verdict=failed pairs.2.name=A/B \
  pairs.2.pinsMarked="[54, 62, 55, 63]" download=null || fail "the record of the run with --records"
still=$(only_file "$work/records")
[ "$still" = "$record" ] || fail "the run with --records also left a record in the registry's folder"

# A record that a folder could not take waits in the spool for that folder,
# and goes to it once it is there, however a later run spells its path:
# Windows compares paths without regard to case or the kind of slash.
status=0
installed_run --short=54:55 --records "$(windows_path "$work/Later")" || status=$?
[ $status -eq 1 ] || fail "the run with a missing folder ended with $status: $(cat "$work/run")"
grep -qF "[records] Records kept in " "$work/run" || fail "the run with a missing folder: $(cat "$work/run")"
spooled() { find "$PREFIX"/drive_c/users/*/AppData/Local/brenmoor/spool -name '*.json' 2>/dev/null || true; }
[ "$(spooled | grep -c .)" -eq 1 ] || fail "not one record in the spool: $(spooled)"
mkdir "$work/Later"
installed_run --short=54:55 --records "Z:$work/LATER/" || true
grep -qF "[records] 1 spooled record(s) handed to $(windows_path "$work/LATER/")" "$work/run" ||
  fail "the spooled record was not handed over: $(cat "$work/run")"
[ "$(find "$work/Later" -name '*.json' | grep -c .)" -eq 2 ] || fail "the folder holds: $(ls "$work/Later")"
[ -z "$(spooled)" ] || fail "left in the spool: $(spooled)"

# The installed brenmoor-records over both folders, as a station's PC has
# it: no pod, and here no display either. Its summary and page count the two
# runs, its spreadsheet has a line for each, in the folders' order, and its
# map is the PNG the page's map says, the shorted run's pins marked.
others=$(windows_path "$work/other")
"$WINE_RUN" "$PREFIX" /dev/null 'C:\Program Files\Brenmoor\brenmoor-records.exe' \
  --csv "$(windows_path "$work/runs.csv")" --map "$(windows_path "$work/map.png")" \
  --html "$(windows_path "$work/runs.html")" "$records" "$others" | tr -d '\r' >"$work/summary" ||
  fail "the installed brenmoor-records failed: $(cat "$work/summary")"
totals="2 runs in $records, $others: 1 passed, 1 failed, 0 not judged; yield 50.0% of the 2 boards judged"
[ "$(head -1 "$work/summary")" = "$totals" ] || fail "the installed brenmoor-records summed up: $(cat "$work/summary")"
"$CHECK" csv "$work/runs.csv" 2 0.file="$(windows_path "$record")" 0.board=SN-0042 0.verdict=passed \
  1.file="$(windows_path "$other")" 1.verdict=failed "1.pins marked=54 62 55 63" || fail "brenmoor-records' spreadsheet"
"$CHECK" page "$work/runs.html" "$totals" || fail "brenmoor-records' page"
"$CHECK" map "$work/map.png" "$work/runs.html" 54 55 62 63 || fail "brenmoor-records' map"

# A newer version, given no folder, keeps the one set; given VERIFY=1 and
# ASKBOARD=1, it sets both switches.
newer=$((${VERSION%%.*} + 1)).0.0
"$HERE/../../packaging/windows/msi.sh" "$PACKAGE" "$RESOURCES" "$newer" "$work/newer.msi"
"$WINE_RUN" "$PREFIX" /dev/null msiexec /i "$work/newer.msi" /qn VERIFY=1 ASKBOARD=1 INTERCONNECT=1 ||
  fail "the newer MSI does not install over this one"
[ "$(setting Download Verify)" = 1 ] || fail "VERIFY=1 set Download/Verify to: '$(setting Download Verify)'"
[ "$(setting Records AskBoard)" = 1 ] || fail "ASKBOARD=1 set Records/AskBoard to: '$(setting Records AskBoard)'"
[ "$(setting Test Interconnect)" = 1 ] || fail "INTERCONNECT=1 set Test/Interconnect to: '$(setting Test Interconnect)'"
# With Download/Verify set, the installed run reads the EEPROM back: a good
# board's holds the file, one with a bit that will not program does not.
# With Test/Interconnect set, it takes the interconnect test too.
rm -f "$work/records"/*.json
installed_run "" || fail "the verified run of a good board failed: $(cat "$work/run")"
grep -qF "[message ii] Demo & Boot loaded and verified  [OK]" "$work/run" ||
  fail "the installed run with Download/Verify did not verify the demo: $(cat "$work/run")"
grep -qF "[status 6] Interconnect-> Okay" "$work/run" ||
  fail "INTERCONNECT=1 did not turn the interconnect test on: $(cat "$work/run")"
status=0
installed_run --eeprom-stuck=F010:0 || status=$?
[ $status -eq 1 ] || fail "the run whose EEPROM byte will not program ended with $status: $(cat "$work/run")"
grep -qF '[message !?] Demo & Boot NOT loaded: 1 of 698 bytes differ, the first at $F010 (read $0D, expected $0C)  [OK]' \
  "$work/run" || fail "the run whose EEPROM byte will not program: $(cat "$work/run")"
[ "$(entries)" -eq 1 ] || fail "$(entries) installed-programs entries after the newer install: $(entries_text)"
[ "$(entry_value DisplayVersion)" = "\"$newer\"" ] || fail "installed version $(entry_value DisplayVersion), not $newer"
[ "$(records_folder)" = "$records" ] || fail "the newer install without RECORDSFOLDER left the records folder: $(records_folder)"

"$WINE_RUN" "$PREFIX" /dev/null msiexec /x "$work/newer.msi" /qn || fail "the MSI does not uninstall"
[ ! -e "$INSTALLED" ] || fail "left behind: $(find "$INSTALLED")"
[ -z "$(start_menu_entries)" ] || fail "the Start-menu entry is left"
[ "$(entries)" -eq 0 ] || fail "the installed-programs entry is left"
[ -z "$(find "$PREFIX/drive_c/windows/Installer" -mindepth 1)" ] || fail "the installer's cache is left"
! records_folder_set || fail "the records folder's setting is left: '$(records_folder)'"
! setting_set Download Verify || fail "Download/Verify is left: '$(setting Download Verify)'"
! setting_set Records AskBoard || fail "Records/AskBoard is left: '$(setting Records AskBoard)'"
! setting_set Test Interconnect || fail "Test/Interconnect is left: '$(setting Test Interconnect)'"
echo "MSI installed, upgraded, ran and uninstalled: $(du -k "$MSI" | cut -f1) KiB"
