#!/bin/sh
# Builds Qt 6 (Core, Gui, Widgets, Test, the windows and offscreen platform
# plugins) statically for 64-bit Windows with MinGW, from Debian's own source
# of qt6-base, into a cache folder outside the checkout. Does nothing when the
# cache already holds the build. Prints the install prefix on its last line.
#
#   sh scripts/windows-qt.sh            (prefix: $ZEFERON_QT_MINGW or
#                                        ${XDG_CACHE_HOME:-$HOME/.cache}/zeferon/qt6-mingw-<version>)
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
version=$(dpkg-query -W -f '${Version}' qt6-base-dev | sed 's/[+-].*//')
cache=${XDG_CACHE_HOME:-$HOME/.cache}/zeferon
prefix=${ZEFERON_QT_MINGW:-$cache/qt6-mingw-$version}
jobs=${JOBS:-8}

# The build is taken as it is only when this script, the source fetcher and the
# toolchain that made it are the same as now.
recipe=$(cat scripts/windows-qt.sh scripts/debian-source.sh cmake/mingw-w64.cmake | sha256sum | cut -d ' ' -f 1)
if [ "$(cat "$prefix/.complete" 2>/dev/null)" = "$recipe" ]; then
    echo "$prefix"
    exit 0
fi
rm -rf "$prefix"

work=$prefix.work
src=$(find "$work" -maxdepth 1 -type d -name 'qt6-base-*' 2>/dev/null | head -n 1)
if [ -z "$src" ]; then
rm -rf "$work"
# The source comes from the Debian mirrors apt already uses, through a private
# apt state, so the machine's own sources stay as they are.
sh scripts/debian-source.sh "$work" "qt6-base=$(dpkg-query -W -f '${Version}' qt6-base-dev)"
src=$(find "$work" -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)
fi
rm -rf "$work/build"

# Only what the programs and tests use, so that a machine with two cores
# builds it in CI's time: Core, Gui, Widgets, Network and Test; the windows and
# offscreen platforms; TLS through Windows' own Schannel, a static plugin, so
# that the downloads need no OpenSSL beside the programs; PNG (the map and the
# icon), FreeType and HarfBuzz from Qt's own copies. Debian's source leaves out
# the Wacom tablet header (its licence), hence no tablet events; the
# DirectWrite 3 font database needs Direct2D, which is left out with it (Qt 6.4
# uses GDI fonts by default).
cmake -S "$src" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(gcc -dumpmachine)/cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=OFF \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DQT_FEATURE_network=ON -DQT_FEATURE_schannel=ON -DQT_FEATURE_openssl=OFF \
    -DQT_FEATURE_sql=OFF -DQT_FEATURE_xml=OFF \
    -DQT_FEATURE_dbus=OFF -DQT_FEATURE_printsupport=OFF -DQT_FEATURE_concurrent=OFF \
    -DQT_FEATURE_opengl=OFF -DQT_FEATURE_vulkan=OFF -DINPUT_opengl=no \
    -DQT_FEATURE_system_zlib=OFF -DQT_FEATURE_system_pcre2=OFF \
    -DQT_FEATURE_system_doubleconversion=OFF -DQT_FEATURE_system_png=OFF \
    -DQT_FEATURE_system_freetype=OFF -DQT_FEATURE_system_harfbuzz=OFF \
    -DQT_FEATURE_freetype=ON -DQT_FEATURE_harfbuzz=ON -DQT_FEATURE_zstd=OFF \
    -DQT_FEATURE_jpeg=OFF -DQT_FEATURE_gif=OFF -DQT_FEATURE_ico=OFF \
    -DQT_FEATURE_tabletevent=OFF -DQT_FEATURE_direct2d=OFF -DQT_FEATURE_directwrite3=OFF \
    -DQT_FEATURE_textodfwriter=OFF -DQT_FEATURE_textmarkdownreader=OFF -DQT_FEATURE_textmarkdownwriter=OFF \
    -DQT_FEATURE_graphicsview=OFF -DQT_FEATURE_mdiarea=OFF
cmake --build "$work/build" -j "$jobs"
cmake --install "$work/build"
echo "$recipe" >"$prefix/.complete"
rm -rf "$work"
echo "$prefix"
