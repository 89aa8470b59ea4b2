#include "registeredfixtures.h"

#include <eccodes.h>

#include <cmath>
#include <stdexcept>

namespace gribfixture {
namespace {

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
    return winds(base, windU10(), windV10(), meanSeaLevelPressure());
}

std::vector<Field> grib1Winds(const Field &base)
{
    return winds(base, grib1(7, 2, 33, 105, 10), grib1(7, 2, 34, 105, 10), grib1(7, 2, 2, 102, 0));
}

Field latLon(LatLonArea area, std::string sample = "regular_ll_sfc_grib2")
{
    Field field;
    field.sample = std::move(sample);
    field.area = area;
    return field;
}

Field gaussian(std::string sample)
{
    Field field;
    field.sample = std::move(sample);
    field.bitsPerValue.reset();
    return field;
}

// A projected or rotated grid of gribfixture's.
Field onGrid(std::string sample, GridKeys grid)
{
    Field field;
    field.sample = std::move(sample);
    field.grid = std::move(grid);
    return field;
}

// ecCodes changes the packing of a message that holds its values already
// (the fixture writer sets it before the values, which only simple packings
// allow).
std::string repacked(const std::string &message, const char *packing)
{
    codes_handle *handle = codes_handle_new_from_message_copy(nullptr, message.data(), message.size());
    if (!handle)
        throw std::runtime_error("cannot read back a fixture message");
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

// The messages one after the other, repacked unless `packing` is null.
std::string messages(const std::vector<Field> &fields, const char *packing = nullptr)
{
    std::string bytes;
    for (const Field &field : fields)
        bytes += packing ? repacked(encode(field), packing) : encode(field);
    return bytes;
}

// The zone of the small fixtures: 48..44 N, 6 W..2 E.
constexpr zef::Zone smallZone{.north = 48, .south = 44, .west = -6, .east = 2};

// One file of fields written one message each.
RegisteredFixture oneFile(std::string name, std::string fileName, std::vector<Field> fields,
                          const char *packing = nullptr)
{
    return {std::move(name), smallZone,
            [fileName = std::move(fileName), fields = std::move(fields), packing] {
                return std::vector<FixtureFile>{{fileName, messages(fields, packing)}};
            }};
}

std::vector<RegisteredFixture> makeRegistry()
{
    // 52..38 N, 14 W..8 E, north to south and west to east.
    const LatLonArea area{23, 15, 52, 346, 38, 8, false, false, false};
    const LatLonArea southToNorth{23, 15, 38, 346, 52, 8, false, true, false};
    const LatLonArea columns{23, 15, 52, 346, 38, 8, false, false, true};
    // Half a degree off the whole degrees, so that every point has four
    // neighbours at the same distance.
    const LatLonArea offset{22, 14, 51.5, 346.5, 38.5, 7.5, false, false, false};

    // A bitmap: one point missing in every U field.
    std::vector<Field> withBitmap = grib2Winds(latLon(area));
    for (Field &field : withBitmap)
        if (field.parameter == windU10())
            field.value = [](double lat, double lon) { return lat == 46 && lon == 358 ? NAN : windU(lat, lon); };

    // As many bits per value as ecCodes on Windows, where a long has 32
    // bits, cannot write but must read.
    Field wide = latLon(area);
    wide.bitsPerValue = 32;

    std::vector<RegisteredFixture> fixtures{
        oneFile("ll-simple", "ll-simple.grb2", withBitmap),
        oneFile("ll-south-to-north", "ll-south-to-north.grb2", grib2Winds(latLon(southToNorth))),
        oneFile("ll-columns", "ll-columns.grb2", grib2Winds(latLon(columns))),
        oneFile("ll-offset", "ll-offset.grb2", grib2Winds(latLon(offset))),
        oneFile("ll-complex", "ll-complex.grb2", grib2Winds(latLon(area)), "grid_complex_spatial_differencing"),
        oneFile("ll-jpeg", "ll-jpeg.grb2", grib2Winds(latLon(area)), "grid_jpeg"),
        oneFile("ll-ccsds", "ll-ccsds.grb2", grib2Winds(latLon(area)), "grid_ccsds"),
        oneFile("ll-ieee", "ll-ieee.grb2", grib2Winds(latLon(area)), "grid_ieee"),
        oneFile("ll-32-bits", "ll-32-bits.grb2", grib2Winds(wide)),
        oneFile("ll-grib1", "ll.grb1", grib1Winds(latLon(area, "regular_ll_sfc_grib1"))),
        oneFile("ll-second-order", "ll-second-order.grb1", grib1Winds(latLon(area, "regular_ll_sfc_grib1")),
                "grid_second_order"),
        oneFile("gaussian", "gaussian.grb2", grib2Winds(gaussian("regular_gg_sfc_grib2"))),
        oneFile("reduced-gaussian", "reduced-gaussian.grb2", grib2Winds(gaussian("reduced_gg_pl_32_grib2"))),
        oneFile("reduced-gaussian-grib1", "reduced-gaussian.grb1", grib1Winds(gaussian("reduced_gg_pl_32_grib1"))),
        oneFile("reduced-gaussian-ccsds", "reduced-gaussian-ccsds.grb2", grib2Winds(gaussian("reduced_gg_pl_48_grib2")),
                "grid_ccsds"),
        // Grids searched through the k-d tree, each holding the small zone
        // well inside; the Lambert one with its winds along its axes, as
        // NCEP's, turned to east and north.
        oneFile("lambert-winds-along-axes", "lambert.grb2",
                grib2Winds(onGrid("regular_ll_sfc_grib2", lambertGrid(60, 50, 40, -12, -3, 45, 45, 25, true)))),
        oneFile("polar-stereographic", "polar-stereographic.grb2",
                grib2Winds(onGrid("regular_ll_sfc_grib2", polarStereographicGrid(50, 50, 35, -15, 0, 40, false)))),
        oneFile("rotated-ll", "rotated-ll.grb2",
                grib2Winds(onGrid("rotated_ll_sfc_grib2", rotatedGrid(40, 30, -8, -10, 0.5, -44, -2)))),
    };
    // Every field of a time in one GRIB2 message, sections 4 to 7 repeated.
    fixtures.push_back({"several-fields-in-a-message", smallZone, [area] {
                            const std::vector<Field> fields = grib2Winds(latLon(area));
                            return std::vector<FixtureFile>{
                                {"several-fields.grb2",
                                 encodeInOneMessage({fields.begin(), fields.begin() + 3})
                                     + encodeInOneMessage({fields.begin() + 3, fields.end()})}};
                        }});
    // As files from the GTS come: each message in the envelope of a WMO
    // bulletin, with zero padding after it.
    fixtures.push_back({"bulletins", smallZone, [area] {
                            std::string bytes;
                            int sequence = 100;
                            for (const Field &field : grib2Winds(latLon(area))) {
                                bytes += "00000123400\x01\r\r\n" + std::to_string(sequence++)
                                         + "\r\r\nHTXA50 KWBC 291200\r\r\n" + encode(field) + "\r\r\n\x03"
                                         + std::string(8, '\0');
                            }
                            return std::vector<FixtureFile>{{"bulletins.grb2", bytes}};
                        }});
    // Several files as one: the later forecasts given first, with U and V of
    // an older run that the newer run replaces; the earlier forecasts in a
    // bzip2-compressed file.
    fixtures.push_back({"several-files", smallZone, [area] {
                            const std::vector<Field> fields = grib2Winds(latLon(area)); // 09 U V, 12 U V msl, 21 U V
                            std::vector<Field> older(fields.begin() + 5, fields.end());
                            for (Field &field : older) {
                                field.date = 20261228;
                                field.time = 1200;
                                field.stepHours += 12;
                                field.value = [](double, double) { return 30.0; };
                            }
                            return std::vector<FixtureFile>{
                                {"later-half.grb2", messages({fields.begin() + 5, fields.end()}) + messages(older)},
                                {"earlier-half.grb2.bz2",
                                 compressed(degrib::Compression::Bzip2, messages({fields.begin(), fields.begin() + 5}))}};
                        }});
    for (const auto &[kind, suffix] : {std::pair{degrib::Compression::Gzip, "gz"}, std::pair{degrib::Compression::Xz, "xz"}})
        fixtures.push_back({std::string("compressed-") + suffix, smallZone, [area, kind = kind, suffix = suffix] {
                                return std::vector<FixtureFile>{
                                    {std::string("winds.grb2.") + suffix, compressed(kind, messages(grib2Winds(latLon(area))))}};
                            }});
    return fixtures;
}

} // namespace

const std::vector<RegisteredFixture> &registeredFixtures()
{
    static const std::vector<RegisteredFixture> fixtures = makeRegistry();
    return fixtures;
}

} // namespace gribfixture
