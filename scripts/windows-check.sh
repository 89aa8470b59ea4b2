#!/bin/sh
# Builds Zeferon for 64-bit Windows with MinGW and runs its tests as Windows
# programs under wine, headless. Fails when a build step or a test fails.
#
#   sh scripts/windows-check.sh [build folder]     (default: build-windows)
#
# The static Qt it links comes from scripts/windows-qt.sh, ecCodes and the
# other libraries of degrib from scripts/windows-eccodes.sh, each built once
# into a cache folder outside the checkout. JOBS caps the parallel jobs (default:
# the cores available, at most 8).
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
build=${1:-build-windows}
cores=$(nproc)
export JOBS=${JOBS:-$((cores < 8 ? cores : 8))}

# What the cross build and wine need, when they are not there yet.
needed="cmake ninja-build g++-mingw-w64-x86-64-posix wine wine64 dpkg-dev xz-utils patch python3 qt6-base-dev qt6-base-dev-tools
    libz-mingw-w64-dev libopenjp2-7 libnanoflann-dev fonts-dejavu-core"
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

# A build that fails ends the check here, with its own message: a pipe into
# tail would take tail's status instead. The Qt build prints its log as well
# as its prefix, so it runs once for the build and once more, then at once,
# for the prefix alone; the libraries' build prints its prefix alone.
sh scripts/windows-qt.sh >&2
qt=$(sh scripts/windows-qt.sh)
libs=$(sh scripts/windows-eccodes.sh)

. scripts/wine-env.sh

# CMake keeps the toolchain a build folder was first configured with.
toolchain=$top/cmake/mingw-w64-zeferon.cmake
grep -qsx "CMAKE_TOOLCHAIN_FILE:FILEPATH=$toolchain" "$build/CMakeCache.txt" || rm -rf "$build"
cmake -S . -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DZEFERON_WITH_DEGRIB=ON \
    -DCMAKE_FIND_ROOT_PATH="$qt;$libs" -DCMAKE_PREFIX_PATH="$qt;$libs" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(gcc -dumpmachine)/cmake" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$wine"
cmake --build "$build" -j "$JOBS"

start_wine "$top/$build/wine"
# On a loaded machine wine now and then fails to start a program at all (the
# test ends at once with no output): a failed test runs once more, and one
# that fails again fails the check.
ctest --test-dir "$build" --output-on-failure --timeout 300 -j "$JOBS" --repeat until-pass:2

# degrib.exe against Linux's degrib, built in the Linux build folder
# ($ZEFERON_LINUX_BUILD, default build).
linux=${ZEFERON_LINUX_BUILD:-build}
[ -f "$linux/CMakeCache.txt" ] || cmake -S . -B "$linux" -G Ninja
cmake --build "$linux" -j "$JOBS" --target degrib write_grib_fixtures
WINE=$wine sh scripts/degrib-compare.sh "$linux" "$build"
echo "Windows check passed"
