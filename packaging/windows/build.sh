#!/usr/bin/env bash
# The Windows package, cross-built on this Linux machine with mingw-w64: Qt
# and simdjson for Windows (built once, into caches outside the tree), the programs, the
# ZIP and the MSI, the package unpacked into BUILD_DIR/package, and BUILD_DIR/wine-run:
# the package with the runner of the runs under Wine beside it.
#   packaging/windows/build.sh BUILD_DIR
# The cross-built Qt's folder is the one the windows preset's toolchain file
# (CMakePresets.json), Qt's own, lies in. BRENMOOR_DEPS (default
# ../shared/deps beside the tree) holds the Qt SerialPort source and may hold
# Qt for Windows already built (build_qt.sh takes it when it fits);
# BRENMOOR_JOBS is the build's parallelism.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$1
QT_TOOLCHAIN=lib/cmake/Qt6/qt.toolchain.cmake
toolchain=$(python3 -c 'import json, sys
print(next(p["toolchainFile"] for p in json.load(open(sys.argv[1]))["configurePresets"] if p["name"] == "windows"))' \
  "$ROOT/CMakePresets.json")
QT=${toolchain%/"$QT_TOOLCHAIN"}
[ "$QT" != "$toolchain" ] || { echo "The windows preset's toolchain file is not Qt's: $toolchain" >&2; exit 1; }
# Qt's version is the one that folder's name gives (qt-VERSION-mingw).
QT_VERSION=$(basename "$QT" | sed -n 's/^qt-\([0-9.]*\)-mingw$/\1/p')
[ -n "$QT_VERSION" ] || { echo "The windows preset's Qt folder is not named qt-VERSION-mingw: $QT" >&2; exit 1; }
# simdjson for Windows: the folder the windows preset names.
SIMDJSON=$(python3 -c 'import json, sys
print(next(p["cacheVariables"]["BRENMOOR_SIMDJSON_MINGW"]["value"] for p in json.load(open(sys.argv[1]))["configurePresets"]
           if p["name"] == "windows"))' "$ROOT/CMakePresets.json")
DEPS=${BRENMOOR_DEPS:-$ROOT/../shared/deps}
JOBS=${BRENMOOR_JOBS:-$(nproc)}

[ -f "$QT/.complete" ] || echo "Building Qt for Windows into $QT (once)"
BRENMOOR_JOBS=$JOBS "$ROOT/packaging/windows/build_qt.sh" "$QT" "$DEPS/qtserialport-$QT_VERSION.tar.xz" \
  "$DEPS/$(basename "$QT").tar.xz"

[ -f "$SIMDJSON/.complete" ] || echo "Building simdjson for Windows into $SIMDJSON (once)"
"$ROOT/packaging/windows/build_simdjson.sh" "$SIMDJSON"

cmake --preset windows -S "$ROOT" -B "$BUILD" >/dev/null
cmake --build "$BUILD" -j "$JOBS"
rm -f "$BUILD"/brenmoor-*-win64.zip
(cd "$BUILD" && cpack >/dev/null)

zip=$(echo "$BUILD"/brenmoor-*-win64.zip)
rm -rf "$BUILD/package" "$BUILD/unpacked" "$BUILD/wine-run"
unzip -q "$zip" -d "$BUILD/unpacked"
mv "$BUILD"/unpacked/* "$BUILD/package"
rmdir "$BUILD/unpacked"
version=$(basename "$zip" -win64.zip)
version=${version#brenmoor-}
msi=$BUILD/brenmoor-$version-win64.msi
"$ROOT/packaging/windows/msi.sh" "$BUILD/package" "$BUILD/resources" "$version" "$msi"
# The runs under Wine: the package as unpacked, with their runner beside it.
cp -r "$BUILD/package" "$BUILD/wine-run"
cp "$BUILD/bin/brenmoor-wine-run.exe" "$BUILD/wine-run/"
echo "Windows package: $zip ($(du -k "$zip" | cut -f1) KiB; unpacked $(du -sk "$BUILD/package" | cut -f1) KiB)"
echo "Windows installer: $msi ($(du -k "$msi" | cut -f1) KiB)"
