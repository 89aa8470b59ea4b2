#!/bin/sh
# Builds Zeferon for 64-bit Windows with MinGW and runs its tests as Windows
# programs under wine, headless. Fails when a build step or a test fails.
#
#   sh scripts/windows-check.sh [build folder]     (default: build-windows)
#
# The static Qt it links comes from scripts/windows-qt.sh, built once into a
# cache folder outside the checkout. JOBS caps the parallel jobs (default:
# the cores available, at most 8).
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
build=${1:-build-windows}
cores=$(nproc)
export JOBS=${JOBS:-$((cores < 8 ? cores : 8))}

# What the cross build and wine need, when they are not there yet.
needed="cmake ninja-build g++-mingw-w64-x86-64-posix wine wine64 dpkg-dev xz-utils qt6-base-dev qt6-base-dev-tools fonts-dejavu-core"
missing=
for package in $needed; do
    dpkg-query -W -f '${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed' ||
        missing="$missing $package"
done
if [ -n "$missing" ]; then
    SUDO=
    [ "$(id -u)" -eq 0 ] || SUDO=sudo
    $SUDO apt-get update
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi

qt=$(sh scripts/windows-qt.sh | tail -n 1)

# wine64 itself: the /usr/bin/wine wrapper warns on every start that the
# 32-bit half is missing, which only the 64-bit programs here never need.
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)

cmake -S . -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" \
    -DCMAKE_FIND_ROOT_PATH="$qt" -DCMAKE_PREFIX_PATH="$qt" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(gcc -dumpmachine)/cmake" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$wine"
cmake --build "$build" -j "$JOBS"

# A wine of our own, headless: no display, no debug output, no offer to
# install Mono or Gecko, and no debugger for the programs that crash on
# purpose (they end with their exception code all the same).
export WINEPREFIX="$top/$build/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
unset DISPLAY WAYLAND_DISPLAY
# wine stores Windows file names in the Unix locale's encoding: a UTF-8 one
# holds every name (Windows' own ANSI code page stays 1252 with it).
export LC_ALL=C.UTF-8
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
# One wineserver for every test instead of one start of about 3 s each. Its
# services are started here with their output sent away: started by a test,
# they would hold CTest's output pipe open, and CTest would wait for ever.
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
"$wine" wineboot -i >/dev/null 2>&1
# wine passes no QT_ variables from here on to its programs: they are set in
# its registry. QtTest writes to the debugger output on Windows unless told;
# the offscreen platform on Windows reads fonts from a folder, here the
# DejaVu fonts that the Linux tests use too.
for setting in QT_FORCE_STDERR_LOGGING=1 QT_QPA_PLATFORM=offscreen \
    'QT_QPA_FONTDIR=Z:\usr\share\fonts\truetype\dejavu'; do
    "$wine" reg add 'HKCU\Environment' /v "${setting%%=*}" /d "${setting#*=}" /f >/dev/null 2>&1
done

ctest --test-dir "$build" --output-on-failure --timeout 300 -j "$JOBS"
echo "Windows check passed"
