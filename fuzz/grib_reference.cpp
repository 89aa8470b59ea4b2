// The mutation run's independent read of a GRIB file: what ecCodes itself
// says of the 10 m wind at the points of a point file, by its own message
// loop, its own parameter names and its own grid geometry (the nearest point is
// searched here among the points its iterator gives), for
// comparison with degrib's table. One line per field of 10u or 10v:
//   F <shortName> <dataDate> <dataTime> <validityDate> <validityTime> <missingValue>
//     <alternativeRowScanning> <gridType> <1 if the winds follow the grid's axes, else 0>
// a line "G <error>" when ecCodes has no iterator for the field's grid,
// then one line per point, the four nearest grid points by distance
// (great circle, km):
//   P <distance> <value> <distance> <value> ...
//
//     grib_reference GRIBFILE POINTFILE

#include "pointfile.h"

#include <eccodes.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace {

struct GridPoint {
    double lat = 0;
    double lon = 0;
    double value = 0;
};

double kilometres(double lat1, double lon1, double lat2, double lon2)
{
    constexpr double radian = 3.14159265358979323846 / 180;
    const double a = std::pow(std::sin((lat2 - lat1) * radian / 2), 2)
                     + std::cos(lat1 * radian) * std::cos(lat2 * radian)
                           * std::pow(std::sin((lon2 - lon1) * radian / 2), 2);
    return 2 * 6371.229 * std::asin(std::sqrt(std::min(1.0, a)));
}

// The four grid points nearest to lat/lon: (distance, value), nearest first.
std::vector<std::pair<double, double>> nearestFour(const std::vector<GridPoint> &grid, double lat,
                                                   double lon)
{
    std::vector<std::pair<double, double>> found;
    for (const GridPoint &p : grid)
        found.emplace_back(kilometres(lat, lon, p.lat, p.lon), p.value);
    const std::size_t kept = std::min<std::size_t>(4, found.size());
    std::partial_sort(found.begin(), found.begin() + std::ptrdiff_t(kept), found.end());
    found.resize(kept);
    return found;
}

long keyLong(codes_handle *handle, const char *key)
{
    long value = 0;
    return codes_get_long(handle, key, &value) == CODES_SUCCESS ? value : -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: grib_reference GRIBFILE POINTFILE\n");
        return 2;
    }
    std::vector<degrib::ProbePoint> points;
    try {
        points = degrib::readPointFile(argv[2]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "grib_reference: %s\n", e.what());
        return 2;
    }
    std::FILE *file = std::fopen(argv[1], "rb");
    if (!file) {
        std::perror(argv[1]);
        return 2;
    }
    codes_grib_multi_support_on(nullptr);
    int err = CODES_SUCCESS;
    while (codes_handle *handle = codes_handle_new_from_file(nullptr, file, PRODUCT_GRIB, &err)) {
        char name[64] = "";
        std::size_t length = sizeof name;
        codes_get_string(handle, "shortName", name, &length);
        const std::string shortName = name;
        if (shortName == "10u" || shortName == "10v") {
            double missing = 9999;
            codes_get_double(handle, "missingValue", &missing);
            char gridType[64] = "-";
            length = sizeof gridType;
            codes_get_string(handle, "gridType", gridType, &length);
            std::printf("F %s %ld %ld %ld %ld %.17g %ld %s %ld\n", name, keyLong(handle, "dataDate"),
                        keyLong(handle, "dataTime"), keyLong(handle, "validityDate"),
                        keyLong(handle, "validityTime"), missing,
                        keyLong(handle, "alternativeRowScanning"), gridType,
                        (keyLong(handle, "resolutionAndComponentFlags") & 8) != 0 ? 1L : 0L);
            // The grid's own points and values, by ecCodes' iterator (its
            // nearest-point search takes column-major grids for row-major).
            std::vector<GridPoint> grid;
            int iterErr = CODES_SUCCESS;
            if (codes_iterator *iterator = codes_grib_iterator_new(handle, 0, &iterErr)) {
                GridPoint p;
                while (codes_grib_iterator_next(iterator, &p.lat, &p.lon, &p.value))
                    grid.push_back(p);
                codes_grib_iterator_delete(iterator);
            } else {
                std::printf("G %s\n", codes_get_error_message(iterErr));
            }
            for (const degrib::ProbePoint &point : points) {
                std::printf("P");
                for (const auto &[distance, value] : nearestFour(grid, point.lat, point.lon))
                    std::printf(" %.6f %.17g", distance, value);
                std::printf("\n");
            }
        }
        codes_handle_delete(handle);
    }
    std::fclose(file);
    if (err != CODES_SUCCESS) {
        std::printf("E %s\n", codes_get_error_message(err));
        return 1;
    }
    return 0;
}
