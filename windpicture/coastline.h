#pragma once

// The world's land and coastline, compiled in from resources/coast/coast.bin
// (made by resources/coast/make-coast.cpp from the coarse GSHHS shapes).

#include <QByteArrayView>
#include <QPainterPath>

namespace zef::picture {

// Both paths are in degrees: x is the longitude, y the latitude, east and
// north positive, from -180 to 180 and -90 to 90.
struct Coastline {
    QPainterPath land;  // closed rings, filled with the winding rule
    QPainterPath coast; // the outlines to stroke, without the source's cut edges
};

// Reads the resource format; a damaged one throws zef::Error.
Coastline readCoastline(QByteArrayView data);

// The compiled-in coastline, read on first use.
const Coastline &worldCoastline();

} // namespace zef::picture
