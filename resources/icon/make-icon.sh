#!/bin/sh
# Draws the Zeferon icon, a white sail over a dark sea with a wind arrow, as
# 32-bit PNGs of 16 to 256 pixels (every size the desktop's icon theme uses)
# and the Windows icon zeferon.ico (six of them, the 256 image PNG-compressed).
# Needs ImageMagick and icotool (icoutils).
set -e
cd "$(dirname "$0")"

convert -size 256x256 xc:none \
    -fill '#1d4f91' -draw 'roundrectangle 6,6 249,249 44,44' \
    -fill '#2f7fc9' -draw 'rectangle 6,186 249,206' \
    -fill '#12365f' -draw 'roundrectangle 6,196 249,249 44,44' \
    -fill white -draw 'polygon 122,34 122,180 44,180' \
    -fill '#dfe8f2' -draw 'polygon 136,62 136,180 198,180' \
    -fill '#6b3e1e' -draw 'rectangle 124,30 133,186' \
    -fill '#6b3e1e' -draw 'polygon 48,188 210,188 188,214 70,214' \
    -stroke '#ffd23f' -strokewidth 10 -fill none -draw 'line 150,44 222,44' \
    -stroke none -fill '#ffd23f' -draw 'polygon 214,26 244,44 214,62' \
    -define png:exclude-chunks=date,time -strip PNG32:zeferon-256.png

for size in 128 64 48 32 24 22 16; do
    convert zeferon-256.png -resize "${size}x${size}" \
        -define png:exclude-chunks=date,time -strip PNG32:zeferon-$size.png
done

icotool -c -o zeferon.ico --raw=zeferon-256.png \
    zeferon-128.png zeferon-64.png zeferon-48.png zeferon-32.png zeferon-16.png
