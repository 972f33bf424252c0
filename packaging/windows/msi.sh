#!/usr/bin/env bash
# The MSI of an unpacked Windows package, with wixl: brenmoor.wxs, and every
# other file of the package listed by wixl-heat. RESOURCES is the Windows
# build's resources/ folder: the icon and brenmoor.wxi.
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
