#!/bin/sh
# Compiles the core and the tests' fake program for Windows without linking,
# so that the Windows branches of the platform code are checked on Linux too.
set -eu
cd "$(dirname "$0")/.."
CXX=${CXX:-x86_64-w64-mingw32-g++-posix}
for source in core/*.cpp core/platform/*.cpp core/tests/fakeprogram.cpp; do
    "$CXX" -std=c++20 -fsyntax-only -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion -Werror \
        -Icore "$source"
done
echo "Windows compile check passed"
