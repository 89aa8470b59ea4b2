#pragma once

// The wind picture: one forecast slot of a wind grid drawn as a chart of the
// zone with land and sea, the wind field coloured by Beaufort force, a WMO
// wind barb at every grid point (thinned where they would crowd), a
// graticule, a title and a legend. Drawing is pure: the same grid, slot and
// size always give the same image. The window and the command line both
// draw through here.

#include "textfile.h"
#include "windchart.h"
#include "windgrid.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

#include <cstdint>

#include <string>

namespace zef::picture {

// The Beaufort force (0 to 12) of a speed in knots, on the whole knot
// nearest to it.
int beaufortForce(float knots);
QColor beaufortColour(int force);
// The lowest whole-knot speed of each force, for the legend.
int beaufortLowestKnots(int force);

// The feathers of a barb: the speed rounded to the nearest 5 knots, in
// pennants of 50, full barbs of 10 and a half barb of 5; nothing is calm.
struct BarbFeathers {
    int pennants = 0;
    int fullBarbs = 0;
    int halfBarbs = 0;
    bool calm() const { return pennants == 0 && fullBarbs == 0 && halfBarbs == 0; }
    bool operator==(const BarbFeathers &) const = default;
};
BarbFeathers barbFeathers(float knots);

// "Wed 30 Dec 2026 09:00 UTC" from a valid time YYYYMMDDHHMM; a text that is
// not one comes back as it is.
std::string validTimeText(const std::string &validTime);
// The forecast hour of a valid time after its run, both YYYYMMDDHHMM:
// "T+33 h" ("T+33 h 30 min" off the hour); "" when either is no time.
std::string forecastHourText(const std::string &run, const std::string &validTime);
// The valid time of a slot with its forecast hour, as the titles show it:
// "Wed 30 Dec 2026 09:00 UTC, T+33 h".
std::string slotTimeText(const WindGrid &grid, std::size_t slot);

// The run a slot comes from, named after its model when that is known:
// "NCEP GFS run of Tue 29 Dec 2026 00:00 UTC", "run of ..."; "" without a run.
std::string runText(const WindGrid &grid, std::size_t slot, const std::string &model);

// "42°N 10°W", as the chart labels positions.
QString pointText(std::int32_t latitude, std::int32_t longitude);

inline const QColor landColour{214, 203, 174};
inline const QColor seaColour{214, 222, 228}; // sea outside the grid
inline const QColor barbColour{24, 24, 24};

// Draws slot `slot` (0 to INIDATE - 1; another throws zef::Error) of `grid`
// at `size` (at least WindChart::smallestSize) in logical pixels. A screen
// that scales its pixels gets a picture of `devicePixelRatio` times as many,
// drawn in the same places, so that it shows sharp.
// `model` names the forecast in the title ("NCEP GFS"), with the slot's run.
QImage drawWindPicture(const WindGrid &grid, int slot, QSize size, qreal devicePixelRatio = 1,
                       const std::string &model = {});
// The zef::Error drawWindPicture throws for a slot that is not filled.
void requireFilledSlot(const WindGrid &grid, int slot);

// The picture's title: the valid time and slot on the left, the zone's
// corners on the right, on one line where both fit; else the zone on a line
// of its own below, and a title still too wide set smaller, at last cut
// short. The boxes are where the texts stand.
struct TitleLayout {
    QString title;
    QFont titleFont;
    QRectF titleBox;
    QString zone;
    QFont zoneFont;
    QRectF zoneBox;
};
TitleLayout titleLayout(const WindChart &chart, const WindGrid &grid, std::size_t slot,
                        const std::string &model = {});

// The picture as a PNG file, replaced atomically through the file layer.
void writePng(const Path &path, const QImage &picture);

} // namespace zef::picture
