// Writes the GRIB seeds of the degrib mutation run (mutate_degrib.py) into a
// folder: small files of 10 m wind with every grid and packing degrib reads,
// each covering the run's zone, 48..44 N and 6 W..2 E.
//
//     make_grib_seeds FOLDER

#include "gribfixture.h"

#include <eccodes.h>

#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using gribfixture::Field;
using gribfixture::Keys;
using gribfixture::LatLonArea;

double windU(double lat, double lon) { return 4 + 0.25 * lat - 0.1 * lon; }
double windV(double lat, double lon) { return std::sin(lat * 0.2) * 6 + 0.05 * lon; }

// U and V at 09 and 21 UTC, with a pressure field between them that degrib
// passes over.
std::vector<Field> winds(const Field &base, const Keys &u, const Keys &v, const Keys &other)
{
    std::vector<Field> fields;
    for (long hours : {9, 12, 21}) {
        for (int component = 0; component < 2; ++component) {
            Field field = base;
            field.parameter = component == 0 ? u : v;
            field.stepHours = hours;
            field.value = [component, hours](double lat, double lon) {
                double value = component == 0 ? windU(lat, lon) : windV(lat, lon);
                return value + double(hours) / 10;
            };
            fields.push_back(field);
        }
        if (hours == 12) {
            Field pressure = base;
            pressure.parameter = other;
            pressure.stepHours = hours;
            pressure.value = [](double lat, double) { return 101000 + 10 * lat; };
            fields.push_back(pressure);
        }
    }
    return fields;
}

std::vector<Field> grib2Winds(const Field &base)
{
    return winds(base, gribfixture::windU10(), gribfixture::windV10(),
                 gribfixture::meanSeaLevelPressure());
}

std::vector<Field> grib1Winds(const Field &base)
{
    return winds(base, gribfixture::grib1(7, 2, 33, 105, 10), gribfixture::grib1(7, 2, 34, 105, 10),
                 gribfixture::grib1(7, 2, 2, 102, 0));
}

Field latLon(LatLonArea area, std::string sample = "regular_ll_sfc_grib2")
{
    Field field;
    field.sample = std::move(sample);
    field.area = area;
    return field;
}

// ecCodes changes the packing of a message that holds its values already
// (the fixture writer sets it before the values, which only simple packings
// allow).
std::string repacked(const std::string &message, const char *packing)
{
    codes_handle *handle = codes_handle_new_from_message_copy(nullptr, message.data(), message.size());
    if (!handle)
        throw std::runtime_error("cannot read back a seed message");
    std::size_t length = 0;
    const void *bytes = nullptr;
    int err = codes_set_string(handle, "packingType", packing, &length);
    if (err == CODES_SUCCESS)
        err = codes_get_message(handle, &bytes, &length);
    std::string result = err == CODES_SUCCESS ? std::string(static_cast<const char *>(bytes), length) : "";
    codes_handle_delete(handle);
    if (err != CODES_SUCCESS)
        throw std::runtime_error(std::string("packing ") + packing + ": " + codes_get_error_message(err));
    return result;
}

void writeSeed(const std::string &path, const std::vector<Field> &fields, const char *packing)
{
    std::ofstream out(path, std::ios::binary);
    for (const Field &field : fields)
        out << (packing ? repacked(gribfixture::encode(field), packing) : gribfixture::encode(field));
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

Field gaussian(std::string sample)
{
    Field field;
    field.sample = std::move(sample);
    field.bitsPerValue.reset();
    return field;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_grib_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    // 52..38 N, 14 W..8 E, north to south and west to east.
    const LatLonArea area{23, 15, 52, 346, 38, 8, false, false, false};
    LatLonArea southToNorth{23, 15, 38, 346, 52, 8, false, true, false};
    LatLonArea columns{23, 15, 52, 346, 38, 8, false, false, true};
    // Half a degree off the whole degrees, so that every point has four
    // neighbours at the same distance.
    LatLonArea offset{22, 14, 51.5, 346.5, 38.5, 7.5, false, false, false};
    try {
        struct Seed {
            const char *name;
            std::vector<Field> fields;
            const char *packing = nullptr;
        };
        std::vector<Seed> seeds{
            {"ll-simple.grb2", grib2Winds(latLon(area))},
            {"ll-south-to-north.grb2", grib2Winds(latLon(southToNorth))},
            {"ll-columns.grb2", grib2Winds(latLon(columns))},
            {"ll-offset.grb2", grib2Winds(latLon(offset))},
            {"ll-complex.grb2", grib2Winds(latLon(area)), "grid_complex_spatial_differencing"},
            {"ll-jpeg.grb2", grib2Winds(latLon(area)), "grid_jpeg"},
            {"ll-ccsds.grb2", grib2Winds(latLon(area)), "grid_ccsds"},
            {"ll-ieee.grb2", grib2Winds(latLon(area)), "grid_ieee"},
            {"ll.grb1", grib1Winds(latLon(area, "regular_ll_sfc_grib1"))},
            {"ll-second-order.grb1", grib1Winds(latLon(area, "regular_ll_sfc_grib1")), "grid_second_order"},
            {"gaussian.grb2", grib2Winds(gaussian("regular_gg_sfc_grib2"))},
            {"reduced-gaussian.grb2", grib2Winds(gaussian("reduced_gg_pl_32_grib2"))},
            {"reduced-gaussian.grb1", grib1Winds(gaussian("reduced_gg_pl_32_grib1"))},
        };
        // A bitmap: one point missing in every field.
        for (Field &field : seeds[0].fields)
            if (field.parameter == gribfixture::windU10())
                field.value = [](double lat, double lon) {
                    return lat == 46 && lon == 358 ? NAN : windU(lat, lon);
                };
        for (const Seed &seed : seeds)
            writeSeed(folder + "/" + seed.name, seed.fields, seed.packing);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make_grib_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
