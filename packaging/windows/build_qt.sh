#!/usr/bin/env bash
# Builds Qt for x86_64-w64-mingw32 (qtbase: Core, Gui, Widgets and the
# windows platform plugin; Qt SerialPort) into PREFIX, unless a complete build
# is already there. qtbase comes from Debian's source package of the same
# version as the host tools; Qt SerialPort from its release tarball. That
# version is the one PREFIX's name (qt-VERSION-mingw) and the tarball's
# (qtserialport-VERSION.tar.xz) give: it stops when they are not Debian's.
# PREBUILT, when given and there, is such a build already made (PREFIX's
# folder packed, with a .txt beside it naming its sha256 and the versions of
# qt6-base and the cross-compiler it came from): it is unpacked instead when
# those versions are this machine's and PREFIX is where it belongs;
# BRENMOOR_QT_FROM_SOURCE=1 builds from source all the same.
#   packaging/windows/build_qt.sh PREFIX SERIALPORT_TARBALL [PREBUILT]
set -euo pipefail

PREFIX=$1
SERIALPORT_TARBALL=$2
PREBUILT=${3:-}
HERE=$(cd "$(dirname "$0")" && pwd)
JOBS=${BRENMOOR_JOBS:-$(nproc)}
STAMP=$PREFIX/.complete

# Debian's Qt, without its epoch and its packaging suffix (6.4.2+dfsg-10: 6.4.2).
debian_qt=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools | sed 's/^[0-9]*://; s/[+~-].*//')
for named in "$(basename "$PREFIX")" "$(basename "$SERIALPORT_TARBALL")"; do
  [[ $named =~ -${debian_qt//./\\.}(-mingw|\.tar\.xz)$ ]] ||
    { echo "$named is not of Debian's Qt, $debian_qt: CMakePresets.json's windows preset names the version" >&2; exit 1; }
done

[ -f "$STAMP" ] && exit 0

# True when PREBUILT was made from this machine's qt6-base and cross-compiler,
# for PREFIX, and is whole.
prebuilt_fits() {
  local notes=${PREBUILT%.tar.xz}.txt package
  [ -f "$PREBUILT" ] && [ -f "$notes" ] || return 1
  [ "$(basename "$PREFIX")" = "$(basename "$PREBUILT" .tar.xz)" ] || return 1
  grep -q "belongs at $(dirname "$PREFIX")/" "$notes" || return 1
  for package in qt6-base-dev-tools:qt6-base g++-mingw-w64-x86-64-posix:g++-mingw-w64-x86-64-posix; do
    grep -qF "${package#*:} $(dpkg-query -W -f='${Version}' "${package%%:*}")" "$notes" || return 1
  done
  echo "$(sed -n 's/^sha256 //p' "$notes")  $PREBUILT" | sha256sum --check --status
}

if [ -n "$PREBUILT" ] && [ "${BRENMOOR_QT_FROM_SOURCE:-0}" != 1 ] && prebuilt_fits; then
  echo "Qt for Windows: unpacking $PREBUILT"
  rm -rf "$PREFIX"
  mkdir -p "$(dirname "$PREFIX")"
  tar -xJf "$PREBUILT" -C "$(dirname "$PREFIX")"
  [ -f "$STAMP" ] && exit 0
  echo "$PREBUILT holds no complete build: building from source" >&2
fi
[ -f "$SERIALPORT_TARBALL" ] || { echo "Missing $SERIALPORT_TARBALL" >&2; exit 1; }

. "$HERE/debian_source.sh"

WORK=$PREFIX.build
rm -rf "$PREFIX" "$WORK"
mkdir -p "$WORK" "$PREFIX"
# Qt's installed toolchain file refers to this one: it lives with the build.
TOOLCHAIN=$PREFIX/mingw.cmake
cp "$HERE/mingw.cmake" "$TOOLCHAIN"
cd "$WORK"

fetch_debian_source qt6-base "$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)"
qtbase=$(find . -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)

# Debian's source leaves out the tablet library's headers: no tablet events.
mkdir qtbase-build
(cd qtbase-build && "../$qtbase/configure" -prefix "$PREFIX" -release -shared \
  -xplatform win32-g++ -device-option CROSS_COMPILE=x86_64-w64-mingw32- -qt-host-path /usr \
  -nomake tests -nomake examples -no-opengl -no-dbus -no-icu \
  -no-feature-sql -no-feature-network -no-feature-testlib -no-feature-printsupport \
  -no-feature-concurrent -no-feature-xml -no-feature-vulkan -no-feature-tabletevent \
  -qt-zlib -qt-pcre -qt-libpng -qt-freetype -qt-harfbuzz -no-libjpeg \
  -- -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
cmake --build qtbase-build -j "$JOBS"
cmake --install qtbase-build --strip

tar -xf "$SERIALPORT_TARBALL"
serialport=$(find . -maxdepth 1 -type d -name 'qtserialport-*' | head -n 1)
cmake -S "$serialport" -B serialport-build -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$PREFIX/lib/cmake/Qt6/qt.toolchain.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
cmake --build serialport-build -j "$JOBS"
cmake --install serialport-build --strip

cd /
rm -rf "$WORK"
touch "$STAMP"
