#!/bin/sh
# Checks the Windows zip as a user gets it: unpacked into a folder of its
# own, it holds what its README names, and its zeferon-convert.exe, run
# under wine in that folder, converts the zip's sample with the zip's
# degrib.exe into the same .nav and XML bytes as Linux's zeferon-convert.
#
#   sh scripts/windows-package-check.sh [build folder]     (default: build-windows)
#
# After scripts/windows-package.sh; Linux's zeferon-convert and degrib come
# from the Linux build folder ($ZEFERON_LINUX_BUILD, default build).
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
build=${1:-build-windows}
linux=${ZEFERON_LINUX_BUILD:-build}
zip=$top/$build/zeferon-windows-x64.zip
check=$top/$build/package-check
rm -rf "$check"
mkdir -p "$check/unpacked" "$check/linux/temp"
(cd "$check/unpacked" && cmake -E tar xf "$zip")
zeferon=$check/unpacked/Zeferon
for name in zeferon.exe zeferon-convert.exe degrib.exe README.txt settings.xml sample-natlantic.grb2 temp; do
    [ -e "$zeferon/$name" ] || { echo "windows-package-check: the zip has no Zeferon/$name" >&2; exit 1; }
done
grep -q 'degrib.exe, which is included' "$zeferon/README.txt" ||
    { echo "windows-package-check: README.txt does not say that degrib.exe is included" >&2; exit 1; }

. scripts/wine-env.sh
start_wine "$check/wine"
zone=50,-20,40,-5
(cd "$zeferon" && "$wine" zeferon-convert.exe --zone "$zone" sample-natlantic.grb2 </dev/null)
"$linux/bin/zeferon-convert" --zone "$zone" --folder "$check/linux" "$zeferon/sample-natlantic.grb2"
count=0
for made in "$check/linux/temp/"*.nav "$check/linux/temp/"*.XML; do
    name=$(basename "$made")
    cmp "$made" "$zeferon/temp/$name" ||
        { echo "windows-package-check: the zip's zeferon-convert.exe wrote another $name" >&2; exit 1; }
    count=$((count + 1))
done
[ "$count" -eq 2 ] || { echo "windows-package-check: Linux's zeferon-convert wrote $count result files, not 2" >&2; exit 1; }
echo "windows-package-check: the zip's zeferon-convert.exe converts its sample as Linux's does ($(stat -c %s "$zip") bytes)"
