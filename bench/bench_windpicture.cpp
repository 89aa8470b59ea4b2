// Times the wind picture of the largest zone the map allows (141 × 361
// points) with a moving depression in every slot, at the window's size and
// at full HD. Prints the figures; with --png FILE it also writes slot 0.

#include "windpicture.h"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

namespace {

// Wind turning anticlockwise round a low whose centre moves east slot by
// slot, strongest some way out from the centre.
zef::WindGrid depressionGrid()
{
    zef::WindGrid grid(-70, 70, -180, 180);
    grid.INIDATE = zef::WindGrid::slotCount;
    for (std::size_t d = 0; d < std::size_t(grid.INIDATE); ++d) {
        grid.DATE_REF[d] = "2026123" + std::to_string(d / 2) + (d % 2 == 0 ? "0900" : "2100");
        const double centreLat = 48, centreLon = -40 + 4.0 * double(d);
        for (std::size_t b = 0; b < grid.nLat(); ++b)
            for (std::size_t a = 0; a < grid.nLon(); ++a) {
                const double dy = (grid.VLAT_H - double(b)) - centreLat;
                const double dx = (grid.VLON_H - double(a) - centreLon) * 0.7;
                const double r = std::hypot(dx, dy);
                grid.knots(d, b, a) = float(8 + 55 * (r / 8) * std::exp(1 - r / 8));
                // Anticlockwise flow: the wind blows along -dx,dy rotated; from the opposite side.
                const double toward = std::atan2(-dy, dx) * 180 / std::numbers::pi; // bearing of the flow
                grid.direction(d, b, a) = int(std::lround(std::fmod(toward + 180 + 360 + 20, 360.0)));
            }
    }
    return grid;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    const zef::WindGrid grid = depressionGrid();
    zef::picture::drawWindPicture(grid, 0, QSize(400, 300)); // loads the coastline, warms the fonts

    for (const QSize size : {QSize(1000, 700), QSize(1920, 1080)}) {
        constexpr int runs = 10;
        double best = 1e9, total = 0;
        for (int i = 0; i < runs; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const QImage picture = zef::picture::drawWindPicture(grid, i % grid.INIDATE, size);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            best = std::min(best, ms);
            total += ms;
        }
        std::printf("wind picture, largest zone (%zu points), %dx%d: best %.1f ms, mean %.1f ms over %d slots\n",
                    grid.pointCount(), size.width(), size.height(), best, total / runs, runs);
    }
    if (argc == 3 && std::strcmp(argv[1], "--png") == 0)
        zef::picture::writePng(argv[2], zef::picture::drawWindPicture(grid, 0, QSize(1200, 800)));
    return 0;
}
