#!/usr/bin/env bash
# The MSI of an unpacked Windows package, with wixl: brenmoor.wxs, and every
# other file of the package listed by wixl-heat; then, with msibuild, what
# wixl reads no element for: each setting's component (the records folder's,
# Verify, AskBoard, Interconnect) is installed only when its property
# (RECORDSFOLDER, VERIFY, ASKBOARD, INTERCONNECT) is set, each property is a
# secure one (one that an install by a user who is not an administrator
# passes on), and an
# older version is removed right after InstallValidate, before this one is
# installed (with a Custom action in the sequence wixl moves that removal
# after InstallFinalize, where the older version's removal also unregisters
# this one's upgrade code under Wine, and no later version finds it).
# RESOURCES is the Windows build's resources/ folder: the icon and
# brenmoor.wxi.
#   packaging/windows/msi.sh PACKAGE_FOLDER RESOURCES VERSION OUTPUT_MSI
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
PACKAGE=$(cd "$1" && pwd) RESOURCES=$(cd "$2" && pwd) VERSION=$3 OUT=$(realpath "$4")
ICON=$RESOURCES/brenmoor.ico

# wixl takes its sources by paths relative to where it runs.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$PACKAGE" "$work/package"
ln -s "$ICON" "$work/brenmoor.ico"
cd "$work"
find package/ -type f ! -path package/brenmoor.exe | sort |
  wixl-heat --prefix package/ --directory-ref INSTALLDIR --component-group PackageFiles --var var.SourceDir \
    --win64 >files.wxs
wixl -a x64 -I "$RESOURCES" -D SourceDir=package -D Win64=yes -D Icon=brenmoor.ico -D Version="$VERSION" -o "$OUT" \
  "$HERE/brenmoor.wxs" files.wxs

# Each setting: its component and the property that installs it.
settings=("RecordsFolder RECORDSFOLDER" "Verify VERIFY" "AskBoard ASKBOARD" "Interconnect INTERCONNECT")
properties_set=$(printf '%s\n' "${settings[@]}" | awk '{ print $2 }' | paste -sd';')
secure=$(msiinfo export "$OUT" Property | awk -F'\t' '$1 == "SecureCustomProperties" { print $2 }' | tr -d '\r')
if [ -n "$secure" ]; then
  secure="UPDATE \`Property\` SET \`Value\` = '$secure;$properties_set' WHERE \`Property\` = 'SecureCustomProperties'"
else
  secure="INSERT INTO \`Property\` (\`Property\`, \`Value\`) VALUES ('SecureCustomProperties', '$properties_set')"
fi
conditions=()
for setting in "${settings[@]}"; do
  read -r component property <<<"$setting"
  conditions+=(-q "UPDATE \`Component\` SET \`Condition\` = '$property' WHERE \`Component\` = '$component'")
done
validate=$(msiinfo export "$OUT" InstallExecuteSequence | awk -F'\t' '$1 == "InstallValidate" { print $3 }' | tr -d '\r')
msibuild "$OUT" "${conditions[@]}" -q "$secure" \
  -q "UPDATE \`InstallExecuteSequence\` SET \`Sequence\` = $((validate + 1)) WHERE \`Action\` = 'RemoveExistingProducts'"
# Read whole: grep -q would end the export early, a failure under pipefail.
components=$(msiinfo export "$OUT" Component)
properties=$(msiinfo export "$OUT" Property)
for setting in "${settings[@]}"; do
  read -r component property <<<"$setting"
  grep -qP "^$component\t.*\t$property\t" <<<"$components" ||
    { echo "msi.sh: the $component component has no condition" >&2; exit 1; }
  grep -qP "^SecureCustomProperties\t(.*;)?$property(;.*)?\r?\$" <<<"$properties" ||
    { echo "msi.sh: $property is not a secure property" >&2; exit 1; }
done
sequence=$(msiinfo export "$OUT" InstallExecuteSequence)
grep -qP "^RemoveExistingProducts\t\t$((validate + 1))\r?\$" <<<"$sequence" ||
  { echo "msi.sh: RemoveExistingProducts is not right after InstallValidate" >&2; exit 1; }
# The settings kept from an older install are read before anything is removed.
awk -F'\t' -v before="$validate" '$1 ~ /^Keep/ && $3 + 0 >= before { bad = 1 } END { exit bad }' <<<"$sequence" ||
  { echo "msi.sh: a Keep action comes after InstallValidate" >&2; exit 1; }
