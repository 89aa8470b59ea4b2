// Writes the sample forecast sample-natlantic.grb2: 10 m wind on a 1-degree
// grid over the North Atlantic and Europe (70..25 N, 60 W..30 E), every three
// hours from 0 to 192 h after 2026-12-29 00:00 UTC. A depression travels
// east-north-east across a westerly flow, so speed and direction change in
// space and time.
//
//     make_sample_grib [OUTPUT]   (default: sample-natlantic.grb2)

#include "gribfixture.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double kmPerDegree = 111.2;

struct Wind {
    double u = 0;
    double v = 0;
};

Wind windAt(double lat, double lon, double hours)
{
    if (lon > 180)
        lon -= 360;
    // Westerlies strongest around 50 N.
    Wind wind;
    wind.u = 6 + 5 * std::exp(-std::pow((lat - 50) / 10, 2));
    wind.v = 1.5 * std::sin(lon * pi / 45);

    // The depression: from 40 N 50 W to about 56 N 16 E, deepening over the
    // first four days and filling after.
    double centreLat = 40 + hours * 0.083;
    double centreLon = -50 + hours * 0.34;
    double strength = 10 + 14 * std::sin(pi * hours / 192);
    double radius = 600; // km of the strongest wind
    double dy = (lat - centreLat) * kmPerDegree;
    double dx = (lon - centreLon) * kmPerDegree * std::cos(lat * pi / 180);
    double r = std::hypot(dx, dy);
    if (r > 1) {
        double ratio = r / radius;
        double speed = strength * ratio * std::exp((1 - ratio * ratio) / 2);
        // Counter-clockwise round the centre, slightly inwards as near the surface.
        double inflow = 0.25;
        wind.u += speed * (-dy - inflow * dx) / r;
        wind.v += speed * (dx - inflow * dy) / r;
    }
    return wind;
}

} // namespace

int main(int argc, char **argv)
{
    std::string output = argc > 1 ? argv[1] : "sample-natlantic.grb2";
    gribfixture::LatLonArea area{91, 46, 70, 300, 25, 30, false, false, false};
    std::vector<gribfixture::Field> fields;
    for (long hours = 0; hours <= 192; hours += 3) {
        for (bool eastward : {true, false}) {
            gribfixture::Field field;
            field.area = area;
            field.parameter = eastward ? gribfixture::windU10() : gribfixture::windV10();
            field.date = 20261229;
            field.time = 0;
            field.stepHours = hours;
            field.bitsPerValue = 12;
            field.value = [hours, eastward](double lat, double lon) {
                Wind wind = windAt(lat, lon, double(hours));
                return eastward ? wind.u : wind.v;
            };
            fields.push_back(std::move(field));
        }
    }
    try {
        gribfixture::writeFile(output, fields);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make_sample_grib: %s\n", e.what());
        return 1;
    }
    std::printf("%zu messages written to %s\n", fields.size(), output.c_str());
    return 0;
}
