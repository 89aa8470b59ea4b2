#!/bin/sh
# Builds worldmap.png: the Natural Earth 720 x 360 plate carree picture
# (public domain, Debian package python-cartopy-data) stretched to 800 x 600,
# so that x = (lon + 180) * 400 / 180 and y = (90 - lat) * 300 / 90, with a
# faint graticule every 10 degrees. Needs ImageMagick.
set -e
cd "$(dirname "$0")"
SOURCE=${1:-/usr/share/cartopy/data/raster/natural_earth/50-natural-earth-1-downsampled.png}

LINES=
lon=-170
while [ "$lon" -le 170 ]; do
    x=$(( (lon + 180) * 400 / 180 ))
    LINES="$LINES line $x,0 $x,599"
    lon=$(( lon + 10 ))
done
lat=-80
while [ "$lat" -le 80 ]; do
    y=$(( (90 - lat) * 300 / 90 ))
    LINES="$LINES line 0,$y 799,$y"
    lat=$(( lat + 10 ))
done

convert "$SOURCE" -resize '800x600!' \
    -stroke 'rgba(255,255,255,0.22)' -strokewidth 1 -fill none -draw "$LINES" \
    -define png:exclude-chunks=date,time -strip PNG24:worldmap.png
