#!/usr/bin/env bash
# The unpacked Windows package runs on a machine with nothing installed:
# every DLL that a program or DLL in it imports is in it or is one of
# Windows' own (those Wine provides as system DLLs), the platform plugin is
# in platforms/, the demo file is the committed one, and the programs (the
# Windows package's of CMakeLists.txt's list), and no other, carry the icon
# and a version resource of this VERSION, PRODUCT and PUBLISHER. Nothing of
# the tests' is in it.
#   packaging/windows/check_package.sh PACKAGE_FOLDER DEMO_FILE VERSION PRODUCT PUBLISHER PROGRAM...
set -euo pipefail
PACKAGE=$1 DEMO=$2 VERSION=$3 PRODUCT=$4 PUBLISHER=$5
programs=("${@:6}")
SYSTEM=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows

fail=0
for f in platforms/qwindows.dll 812demoBoot.S19; do
  [ -f "$PACKAGE/$f" ] || { echo "missing: $f"; fail=1; }
done
[ "$(find "$PACKAGE" -iname '*.exe' -printf '%P\n' | sort)" = "$(printf '%s.exe\n' "${programs[@]}" | sort)" ] ||
  { echo "the package's programs are $(find "$PACKAGE" -iname '*.exe' -printf '%P '), not ${programs[*]}"; fail=1; }
cmp "$PACKAGE/812demoBoot.S19" "$DEMO" || fail=1
# The Wine runs' launcher, fix and runner are the tests', never the package's.
for f in $(find "$PACKAGE" -iname 'brenmoor-wine*' -printf '%P\n'); do
  echo "a test's file in the package: $f"
  fail=1
done

for program in "${programs[@]/%/.exe}"; do
  [ -f "$PACKAGE/$program" ] || { echo "missing: $program"; fail=1; continue; }
  resources=$(wrestool -l "$PACKAGE/$program")
  grep -q 'type=group_icon' <<<"$resources" || { echo "$program has no icon"; fail=1; }
  [ "$(grep -c 'type=icon ' <<<"$resources")" -ge 6 ] || { echo "$program's icon lacks sizes"; fail=1; }
  # The version's texts are UTF-16: without their NULs, each key runs into its value.
  version=$(wrestool -x --raw -t16 "$PACKAGE/$program" | tr -d '\0')
  for field in "ProductName$PRODUCT" "CompanyName$PUBLISHER" "FileVersion$VERSION" "ProductVersion$VERSION" \
    "OriginalFilename$program"; do
    grep -qaF "$field" <<<"$version" || { echo "$program's version resource lacks $field"; fail=1; }
  done
done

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
