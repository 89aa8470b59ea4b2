#!/bin/sh
# Fetches Debian source packages (with Debian's patches applied) into a
# folder, through a private apt state made from the machine's Debian mirrors,
# so that the machine's own apt sources stay as they are.
#
#   sh scripts/debian-source.sh FOLDER PACKAGE=VERSION...
#
# The unpacked trees land in FOLDER, the apt state in FOLDER/apt.
set -eu
folder=$1
shift
apt=$folder/apt
mkdir -p "$apt/lists/partial" "$apt/archives/partial" "$apt/parts"
for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk 'BEGIN { RS = ""; ORS = "\n\n" } /URIs:[^\n]*debian/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' \
        "$file" >"$apt/parts/$(basename "$file")"
done
if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*debian.*\)/deb-src \1/p' /etc/apt/sources.list >"$apt/sources.list"
else
    : >"$apt/sources.list"
fi
apt_private="-o Dir::Etc::SourceList=$apt/sources.list -o Dir::Etc::SourceParts=$apt/parts
    -o Dir::State::Lists=$apt/lists -o Dir::Cache::Archives=$apt/archives
    -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= -o APT::Sandbox::User=root"
# shellcheck disable=SC2086
apt-get $apt_private update -q >&2
# shellcheck disable=SC2086
(cd "$folder" && apt-get $apt_private source -q "$@" >&2)
