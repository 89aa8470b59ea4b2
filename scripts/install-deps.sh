#!/bin/sh
# Installs what building, running and testing Zeferon needs on Debian 12.
set -e
SUDO=
[ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends \
    cmake ninja-build g++ make pkg-config \
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev fonts-dejavu-core \
    libeccodes-dev libeccodes-tools libeccodes-data libnanoflann-dev zlib1g-dev libbz2-dev liblzma-dev \
    locales xvfb xauth x11-utils imagemagick icoutils python-cartopy-data \
    gmt-gshhg-low libnetcdf-dev \
    clang-14 libclang-rt-14-dev llvm-14 \
    g++-mingw-w64-x86-64-posix wine wine64 dpkg-dev xz-utils \
    help2man desktop-file-utils appstream lintian file shared-mime-info xdg-utils libglib2.0-bin \
    msitools wixl
