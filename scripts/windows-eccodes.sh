#!/bin/sh
# Builds the libraries that degrib links on Windows, static, for 64-bit
# MinGW, into a cache folder beside the static Qt: ecCodes with its
# definitions and samples compiled in, thread-safe, with CCSDS (libaec) and
# JPEG 2000 (OpenJPEG) decoding; bzip2 and liblzma; and the host's header of
# the k-d tree nanoflann. zlib is Debian's MinGW build (libz-mingw-w64-dev),
# used as it is installed. Does nothing when the cache already holds this
# recipe's build. Prints the install prefix.
#
#   sh scripts/windows-eccodes.sh       (prefix: $ZEFERON_DEGRIB_MINGW or
#                                        ${XDG_CACHE_HOME:-$HOME/.cache}/zeferon/degrib-mingw-<ecCodes version>)
#
# ecCodes, ecbuild and libaec come from the release tarballs in
# $ZEFERON_THIRD_PARTY (default: ../shared/third_party from the checkout),
# checked against the checksums below; OpenJPEG, bzip2 and xz from Debian's
# source packages of the versions installed here, with Debian's patches.
set -eu
# The build's own output goes to standard error: standard output carries the
# prefix alone.
exec 3>&1 1>&2
cd "$(dirname "$0")/.."
top=$(pwd)
third_party=${ZEFERON_THIRD_PARTY:-$top/../shared/third_party}
jobs=${JOBS:-8}

eccodes=eccodes-2.28.0
ecbuild=ecbuild-3.7.1
libaec=libaec-1.0.6
tarballs="
f659ac7f338fab6d5a1f894c188c211e13348a742d2461d67b60099b037d3375  $eccodes.tar.xz
7a9e526f794a813367a48aab65c9c8f33c208fa90db3cf979f986ac4fbb8faec  $ecbuild.tar.xz
0bb099ffbcc09ddf173b65f844a6545f95b17c91f05f1ebaae16d03dfc9d0686  $libaec.tar.xz"
# The Debian sources: the versions behind the libraries Linux's degrib runs with.
debian_sources="openjpeg2=$(dpkg-query -W -f '${source:Version}' libopenjp2-7)
    bzip2=$(dpkg-query -W -f '${source:Version}' libbz2-1.0)
    xz-utils=$(dpkg-query -W -f '${source:Version}' liblzma5)"
# The k-d tree is one header, the same for every platform: the host's.
nanoflann=/usr/include/nanoflann.hpp

cache=${XDG_CACHE_HOME:-$HOME/.cache}/zeferon
prefix=${ZEFERON_DEGRIB_MINGW:-$cache/degrib-mingw-${eccodes#eccodes-}}
recipe=$({ cat scripts/windows-eccodes.sh scripts/debian-source.sh scripts/patches/eccodes-*.patch \
               cmake/mingw-w64.cmake
           echo "$debian_sources"; cat "$nanoflann"; } | sha256sum | cut -d ' ' -f 1)
if [ "$(cat "$prefix/.complete" 2>/dev/null)" = "$recipe" ]; then
    echo "$prefix" >&3
    exit 0
fi

# Everything is unpacked afresh into a folder of this build's own: ecbuild
# rewrites ecCodes' tree when it configures for Windows (each symlink becomes
# a copy), and the tarballs' folder may be read-only.
rm -rf "$prefix"
work=$prefix.work
rm -rf "$work"
mkdir -p "$work/src"
(cd "$third_party" && echo "$tarballs" | sed '/^$/d' | sha256sum -c --quiet -) || {
    echo "windows-eccodes: the tarballs in $third_party are not the ones this build is made for" >&2
    exit 1
}
for name in $eccodes $ecbuild $libaec; do
    tar -xf "$third_party/$name.tar.xz" -C "$work/src"
done
for fix in scripts/patches/$eccodes-*.patch; do
    patch -d "$work/src/$eccodes" -p1 -s <"$fix"
done
# shellcheck disable=SC2086
sh scripts/debian-source.sh "$work/src" $debian_sources

# Build paths stay out of the objects (ecCodes names its source files in
# its messages).
flags="-O2 -ffile-prefix-map=$work/src/="
toolchain="-DCMAKE_TOOLCHAIN_FILE=$top/cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX=$prefix -DCMAKE_PREFIX_PATH=$prefix -DCMAKE_FIND_ROOT_PATH=$prefix
    -DBUILD_SHARED_LIBS=OFF"
mkdir -p "$prefix/include" "$prefix/lib"

# libaec (CCSDS): only the static library; its install step wants the DLL too.
# shellcheck disable=SC2086
cmake -S "$work/src/$libaec" -B "$work/build/libaec" -G Ninja $toolchain -DCMAKE_C_FLAGS="$flags"
cmake --build "$work/build/libaec" -j "$jobs" --target aec_static
cp "$work/build/libaec/src/libaec.a" "$prefix/lib/"
cp "$work/src/$libaec/include/libaec.h" "$prefix/include/"

# OpenJPEG: the library alone.
# shellcheck disable=SC2086
cmake -S "$work/src/openjpeg2-"* -B "$work/build/openjpeg" -G Ninja $toolchain -DCMAKE_C_FLAGS="$flags" \
    -DBUILD_STATIC_LIBS=ON -DBUILD_CODEC=OFF -DBUILD_TESTING=OFF -DBUILD_DOC=OFF
cmake --build "$work/build/openjpeg" -j "$jobs"
cmake --install "$work/build/openjpeg"

# ecCodes: GRIB only, definitions and samples in the library (memfs), locks
# for degrib's decoding threads, CCSDS and JPEG 2000. Two checks that would
# have to run a Windows program are answered (little-endian IEEE floats);
# OPJ_STATIC keeps openjpeg.h from declaring DLL imports.
# shellcheck disable=SC2086
cmake -S "$work/src/$eccodes" -B "$work/build/eccodes" -G Ninja $toolchain \
    -DCMAKE_C_FLAGS="$flags -DOPJ_STATIC" -Decbuild_DIR="$work/src/$ecbuild/cmake" \
    -DENABLE_MEMFS=ON -DENABLE_ECCODES_THREADS=ON \
    -DENABLE_AEC=ON -DENABLE_JPG=ON -DENABLE_JPG_LIBJASPER=OFF -DENABLE_JPG_LIBOPENJPEG=ON \
    -DENABLE_PNG=OFF -DENABLE_NETCDF=OFF -DENABLE_FORTRAN=OFF -DENABLE_PYTHON=OFF \
    -DENABLE_PRODUCT_BUFR=OFF -DENABLE_EXAMPLES=OFF -DENABLE_TESTS=OFF -DENABLE_BUILD_TOOLS=OFF \
    -DIEEE_BE=0 -DIEEE_LE=1
cmake --build "$work/build/eccodes" -j "$jobs" --target eccodes eccodes_memfs eccodes.pc-pkg-config
cmake --install "$work/build/eccodes"

# bzip2 has only a Makefile for the host: its seven library sources are
# compiled here.
bzip2=$(find "$work/src" -maxdepth 1 -type d -name 'bzip2-*')
mkdir -p "$work/build/bzip2"
for name in blocksort huffman crctable randtable compress decompress bzlib; do
    x86_64-w64-mingw32-gcc-posix $flags -D_FILE_OFFSET_BITS=64 \
        -c "$bzip2/$name.c" -o "$work/build/bzip2/$name.o"
done
x86_64-w64-mingw32-ar rcs "$prefix/lib/libbz2.a" "$work/build/bzip2/"*.o
cp "$bzip2/bzlib.h" "$prefix/include/"

# liblzma alone, without the xz programs.
xz=$(find "$work/src" -maxdepth 1 -type d -name 'xz-utils-*')
# shellcheck disable=SC2086
cmake -S "$xz" -B "$work/build/xz" -G Ninja $toolchain -DCMAKE_C_FLAGS="$flags"
cmake --build "$work/build/xz" -j "$jobs" --target liblzma
cp "$work/build/xz/liblzma.a" "$prefix/lib/"
cp -r "$xz/src/liblzma/api/lzma.h" "$xz/src/liblzma/api/lzma" "$prefix/include/"

cp "$nanoflann" "$prefix/include/"

echo "$recipe" >"$prefix/.complete"
rm -rf "$work"
echo "$prefix" >&3
