#!/usr/bin/env bash
# Cross-builds zentrova.exe (the window on the native Win32 view: Debian has no Qt for
# mingw-w64), zentrova-cli.exe and the tests for 64-bit Windows with mingw-w64 in build-windows/
# (or $ZENTROVA_WINDOWS_BUILD_DIR), and packs dist/zentrova-VERSION-windows-x86_64.zip: the
# programs, the README and the manual pages as text, and its installer
# dist/zentrova-setup-VERSION-x86_64.exe (NSIS, package/windows/zentrova.nsi).
# The Windows tests run against zentrova-sim, a Linux program: it and the Linux zentrova-cli
# (for byte-for-byte comparisons) are built first in build/ (or $ZENTROVA_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZENTROVA_WINDOWS_BUILD_DIR:-$root/build-windows}"
host="${ZENTROVA_BUILD_DIR:-$root/build}"

ZENTROVA_TARGETS="zentrova-sim zentrova-cli" "$root/scripts/build.sh"

# Line tables only (-g1) with RelWithDebInfo: the programs shipped are stripped, a backtrace
# under wine still has its files and lines, and the build takes a quarter less time than with -g.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DZENTROVA_BUILD_QT=OFF \
  -DZENTROVA_HOST_SIM="$host/sim/zentrova-sim" -DZENTROVA_HOST_CLI="$host/cli/zentrova-cli" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"

# The package. Texts get Windows line ends; the manual page is rendered without overstrikes.
version=$(sed -n 's/^project(Zentrova VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
name="zentrova-$version-windows-x86_64"
stage="$build/package/$name"
rm -rf "$build/package"
mkdir -p "$stage" "$root/dist"
x86_64-w64-mingw32-strip -o "$stage/zentrova.exe" "$build/app/zentrova.exe"
x86_64-w64-mingw32-strip -o "$stage/zentrova-cli.exe" "$build/cli/zentrova-cli.exe"
sed 's/$/\r/' "$root/README.md" >"$stage/README.txt"
for page in app/zentrova.1 cli/zentrova-cli.1; do
  groff -man -Tutf8 -P-cbou "$root/$page" 2>/dev/null | sed 's/$/\r/' >"$stage/$(basename "$page" .1).txt"
done
rm -f "$root/dist/$name.zip"
(cd "$build/package" && zip -q -r "$root/dist/$name.zip" "$name")
echo "build-windows: $root/dist/$name.zip"

# The installer, from the same files.
setup="$root/dist/zentrova-setup-$version-x86_64.exe"
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DSIZE_KB="$(du -sk "$stage" | cut -f1)" \
  -DOUTFILE="$setup" "$root/package/windows/zentrova.nsi"
echo "build-windows: $setup"
