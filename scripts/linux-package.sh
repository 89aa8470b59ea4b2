#!/bin/sh
# Makes the Debian package zeferon_<version>_amd64.deb in the build folder and
# checks it as a user would get it: lintian without errors, the desktop entry
# and the AppStream file accepted by the desktop's validators, GRIB known as a
# file type that the desktop entry opens, every icon size, and the programs
# run from the unpacked package (dpkg-deb -x into a scratch
# root): zeferon-convert converts the packaged sample with the packaged
# degrib, and zeferon started as the menu starts it prepares ~/Zeferon.
# `cmake --install` to another prefix must install the same files.
#
#   sh scripts/linux-package.sh [build folder]     (default: build)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="zeferon_${version}_$(dpkg --print-architecture).deb"
rm -f "$build/$deb"
(cd "$build" && cpack -G DEB >/dev/null)
[ -f "$build/$deb" ] || { echo "cpack made no $deb" >&2; exit 1; }
echo "Package: $build/$deb ($(du -k "$build/$deb" | cut -f1) KB)"
dpkg-deb -f "$build/$deb" Depends

# Errors fail; warnings and notes are shown.
lintian --fail-on error --info "$build/$deb"

scratch=$(mktemp -d)
trap 'kill "${started:-}" 2>/dev/null || true; rm -rf "$scratch"' EXIT
root="$scratch/root"
dpkg-deb -x "$build/$deb" "$root"
desktop-file-validate "$root/usr/share/applications/org.zeferon.Zeferon.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.zeferon.Zeferon.metainfo.xml"
# GRIB as a file type, from the package's files in a data folder of the
# user's own, as a desktop finds them: a GRIB file is application/x-grib by its
# name and by its first bytes, and the menu entry is offered for it. xdg-mime
# is asked as under GNOME: without a desktop it asks file(1), which has a GRIB
# type of its own.
data="$scratch/data"
mkdir -p "$data/mime/packages" "$data/applications"
cp "$root/usr/share/mime/packages/org.zeferon.Zeferon.xml" "$data/mime/packages/"
cp "$root/usr/share/applications/org.zeferon.Zeferon.desktop" "$data/applications/"
XDG_DATA_HOME="$data" update-mime-database "$data/mime"
update-desktop-database "$data/applications"
cp "$root/usr/share/zeferon/sample-natlantic.grb2" "$scratch/forecast-without-extension"
for file in "$root/usr/share/zeferon/sample-natlantic.grb2" "$scratch/forecast-without-extension"; do
    type=$(XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$scratch/config" XDG_CURRENT_DESKTOP=GNOME \
        xdg-mime query filetype "$file")
    [ "$type" = application/x-grib ] || { echo "xdg-mime takes $file for $type" >&2; exit 1; }
done
offered=$(PATH="$root/usr/bin:$PATH" XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$scratch/config" \
    gio mime application/x-grib)
echo "$offered" | grep -q '^	org.zeferon.Zeferon.desktop$' ||
    { echo "gio offers no Zeferon for application/x-grib:" >&2; echo "$offered" >&2; exit 1; }
# Installing the package rebuilds the system's databases through the file
# triggers of shared-mime-info and desktop-file-utils on these two folders.
contents=$(dpkg-deb -c "$build/$deb")
for folder in /usr/share/mime/packages /usr/share/applications; do
    echo "$contents" | grep -q " \.$folder/org.zeferon.Zeferon" ||
        { echo "the package has nothing in $folder" >&2; exit 1; }
    cat /var/lib/dpkg/info/*.triggers | grep -qx "interest-noawait $folder" ||
        { echo "no package here rebuilds a database on $folder" >&2; exit 1; }
done
echo "GRIB is application/x-grib, opened with Zeferon"

for size in 16 22 24 32 48 64 128 256; do
    icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/org.zeferon.Zeferon.png"
    [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || { echo "bad icon $icon" >&2; exit 1; }
done
for page in zeferon zeferon-convert degrib; do
    [ -s "$root/usr/share/man/man1/$page.1.gz" ] || { echo "no manual page $page.1" >&2; exit 1; }
done

# The packaged zeferon-convert finds the packaged degrib beside itself.
work="$scratch/work"
mkdir -p "$work"
"$root/usr/bin/zeferon-convert" --zone 50,-20,40,-5 --folder "$work" --png "$work/wind.png" \
    "$root/usr/share/zeferon/sample-natlantic.grb2" >"$scratch/written.txt"
cat "$scratch/written.txt"
[ "$(wc -l <"$scratch/written.txt")" -eq 3 ]
for file in $(cat "$scratch/written.txt"); do
    [ -s "$file" ] || { echo "$file is missing or empty" >&2; exit 1; }
done

# The menu's start: the home folder as the current folder, --desktop.
home="$scratch/home"
mkdir -p "$home"
(cd "$home" && HOME="$home" QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$scratch" \
    exec "$root/usr/bin/zeferon" --desktop) >"$scratch/zeferon.log" 2>&1 &
started=$!
for _ in $(seq 100); do
    [ "$(readlink "/proc/$started/cwd" 2>/dev/null)" = "$home/Zeferon" ] && break
    sleep 0.1
done
[ "$(readlink "/proc/$started/cwd" 2>/dev/null)" = "$home/Zeferon" ] ||
    { echo "zeferon --desktop did not start in $home/Zeferon:" >&2; cat "$scratch/zeferon.log" >&2; exit 1; }
[ -d "$home/Zeferon/temp" ]
cmp "$root/usr/share/zeferon/settings.xml" "$home/Zeferon/settings.xml"
cmp "$root/usr/share/zeferon/sample-natlantic.grb2" "$home/Zeferon/sample-natlantic.grb2"
kill "$started"
echo "Started from the menu: works in ~/Zeferon, prepared on first start"

# cmake --install to a prefix of one's own installs what the package holds.
cmake --install "$build" --prefix "$scratch/local" >/dev/null
(cd "$root/usr" && find . -type f | sort) >"$scratch/packaged.txt"
(cd "$scratch/local" && find . -type f | sort) >"$scratch/installed.txt"
diff "$scratch/packaged.txt" "$scratch/installed.txt"
echo "Package checked: $(wc -l <"$scratch/packaged.txt") files"
