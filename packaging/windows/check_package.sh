#!/usr/bin/env bash
# The unpacked Windows package runs on a machine with nothing installed:
# every DLL that a program or DLL in it imports is in it or is one of
# Windows' own (those Wine provides as system DLLs), the platform plugin is
# in platforms/, and the demo file is the committed one.
#   packaging/windows/check_package.sh PACKAGE_FOLDER DEMO_FILE
set -euo pipefail
PACKAGE=$1 DEMO=$2
SYSTEM=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows

fail=0
for f in brenmoor.exe brenmoor-run.exe brenmoor-ports.exe platforms/qwindows.dll 812demoBoot.S19; do
  [ -f "$PACKAGE/$f" ] || { echo "missing: $f"; fail=1; }
done
cmp "$PACKAGE/812demoBoot.S19" "$DEMO" || fail=1

shipped=$(find "$PACKAGE" -iname '*.dll' -printf '%f\n' | tr '[:upper:]' '[:lower:]')
while IFS= read -r binary; do
  for dll in $(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p' | tr '[:upper:]' '[:lower:]'); do
    grep -qxF "$dll" <<<"$shipped" && continue
    [[ $dll == api-ms-win-* ]] && continue # Windows' API sets
    [ -n "$(find "$SYSTEM" -maxdepth 1 -iname "$dll" -print -quit)" ] && continue
    echo "${binary#"$PACKAGE"/} needs $dll, which is neither in the package nor a Windows DLL"
    fail=1
  done
done < <(find "$PACKAGE" -iname '*.exe' -o -iname '*.dll')
[ $fail -eq 0 ] && echo "package complete: $(find "$PACKAGE" -type f | wc -l) files"
exit $fail
