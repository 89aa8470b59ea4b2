#!/bin/sh
# Makes zeferon-windows-x64.zip and the installer zeferon-x64.msi from the
# Windows build. The zip holds zeferon.exe,
# zeferon-convert.exe and the probe program degrib.exe that Convert runs
# (static, so no DLLs beside them), the Ugrib settings template, the sample
# forecast, an empty temp folder, the licence and a README for Windows users, in one folder
# "Zeferon".
#
#   sh scripts/windows-package.sh [build folder]     (default: build-windows)
#
# The msi installs the same programs and files (but temp) into Program
# Files\Zeferon, with a Start menu shortcut and "Open with" for GRIB files
# (resources/windows/zeferon.wxs). Both land in the build folder; their paths
# and sizes are printed.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-windows}
programs="zeferon.exe zeferon-convert.exe degrib.exe"
for name in $programs; do
    [ -f "$build/bin/$name" ] || { echo "$build/bin/$name is missing: run scripts/windows-check.sh first" >&2; exit 1; }
    # Only Windows' own DLLs may be imported.
    # objdump apart from the filter, so that its failure stops the package.
    imports=$(x86_64-w64-mingw32-objdump -p "$build/bin/$name")
    foreign=$(echo "$imports" | sed -n 's/^\tDLL Name: //p' |
        grep -Eiv '^(kernel32|user32|gdi32|shell32|ole32|oleaut32|advapi32|comdlg32|winspool|imm32|winmm|ws2_32|version|uxtheme|dwmapi|shlwapi|wtsapi32|shcore|userenv|netapi32|mpr|authz|setupapi|d3d9|d3d11|dxgi|uiautomationcore|bcrypt|crypt32|iphlpapi|secur32|winhttp|msvcrt|api-ms-win-[a-z0-9-]*)\.dll$' || true)
    if [ -n "$foreign" ]; then
        echo "$name needs DLLs that Windows does not have:" $foreign >&2
        exit 1
    fi
done

stage="$build/package"
rm -rf "$stage"
mkdir -p "$stage/Zeferon/temp"
# Without their symbols: a user has no debugger for them.
for name in $programs; do
    x86_64-w64-mingw32-strip -o "$stage/Zeferon/$name" "$build/bin/$name"
done
cp resources/ugrib/settings.xml resources/sample/sample-natlantic.grb2 "$stage/Zeferon/"
# Notepad and every Windows editor read CR LF.
sed 's/$/\r/' resources/windows/README.txt >"$stage/Zeferon/README.txt"
sed 's/$/\r/' LICENSE >"$stage/Zeferon/LICENSE.txt"

zip="$(pwd)/$build/zeferon-windows-x64.zip"
rm -f "$zip"
(cd "$stage" && cmake -E tar cf "$zip" --format=zip Zeferon)
echo "$zip: $(stat -c %s "$zip") bytes"

# The installer's metadata: the version, and the maintainer's name and the
# homepage that a release sets as cache settings (an XML attribute holds the
# name, not the mail address in angle brackets).
setting() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version=$(setting CMAKE_PROJECT_VERSION)
case $version in *.*.*) ;; *) version=$version.0 ;; esac
manufacturer=$(setting ZEFERON_MAINTAINER | sed 's/ *<.*//')
homepage=$(setting ZEFERON_HOMEPAGE)
cp resources/windows/zeferon.wxs resources/icon/zeferon.ico "$stage/"
msi="$(pwd)/$build/zeferon-x64.msi"
rm -f "$msi"
# wixl takes the files' paths relative to where it runs; its own notes on
# what it leaves out of the tables are no failure.
(cd "$stage" && wixl --arch x64 -D Version="$version" -D Manufacturer="$manufacturer" -D Homepage="$homepage" \
    -D Staged=Zeferon -D Icon=zeferon.ico -o "$msi" zeferon.wxs)
[ -s "$msi" ] || { echo "wixl made no $msi" >&2; exit 1; }
echo "$msi: $(stat -c %s "$msi") bytes"
