#pragma once

// The world's land and coastline, compiled in from resources/coast/coast.bin
// (made by resources/coast/make-coast.cpp from the low-resolution, about
// 5 km, GSHHS shorelines).

#include <QByteArrayView>
#include <QList>
#include <QPainterPath>
#include <QRectF>

namespace zef::picture {

// Both paths are in degrees: x is the longitude, y the latitude, east and
// north positive. Land that crosses the antimeridian stays in one piece and
// reaches a little past 180 or -180 (draw it once more 360 degrees away);
// Antarctica runs from -180 to 180 and is closed along the South Pole.
struct Coastline {
    // The land rings, closed, each filled on its own: rings off the chart
    // are skipped, and one path of the whole world fills several times slower.
    QList<QPainterPath> land;
    QPainterPath coast; // the outlines to stroke, without Antarctica's closing edges
    QRectF reach;       // round all the land
};

// Reads the resource format; a damaged one throws zef::Error.
Coastline readCoastline(QByteArrayView data);

// The compiled-in coastline, read on first use.
const Coastline &worldCoastline();

} // namespace zef::picture
