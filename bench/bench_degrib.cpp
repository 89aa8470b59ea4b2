// Times degrib on the largest zone over a global 0.25-degree forecast and
// compares it with a bare single-threaded ecCodes loop that only unpacks the
// same wind fields, side by side, each run held to 1, 2, 4 and 8 cores: the
// ratios are the medians of the rounds' own ratios. On the most of those
// cores it also compares the whole road (zeferon-convert) with degrib
// alone, and the forecast as one file a step with the same in one file;
// then it gives degrib's peak memory on a forecast of 241 times, the time of
// the inventory (-I) and that of one point. With --grids it does the same
// for a file of each other kind of grid (Gaussian, reduced, projected,
// rotated, winds along the axes) and a zone inside it; with --locator it
// times the point location alone, for growing grids and zones. Prints its
// figures and the load average; the files live in a temporary folder.
//
//     bench_degrib [--grids] [--degrib PROGRAM] [--convert PROGRAM]
//                  [--against DEGRIB CONVERT] [ROUNDS]
//                                   generate, measure (7 rounds, at least 5; --grids 3,
//                                   at least 1), clean up; PROGRAM instead of the
//                                   degrib or zeferon-convert built beside it; the
//                                   other build's runs in the same rounds, for a
//                                   before-and-after on a busy machine (with --grids,
//                                   its tables compared with this build's)
//     bench_degrib --locator        the point location alone
//     bench_degrib --unpack FILE    the bare loop, run as a child process
//     bench_degrib --generate FILE [TIMES]
//                                   writes the forecast, run as a child process
//     bench_degrib --split FILE FOLDER
//                                   one file a forecast time, run as a child process
//     bench_degrib --generate-grids FOLDER
//                                   writes the files of --grids, run as a child process
//
// Linux counts a child's peak memory from the parent's own peak at the time
// of the spawn, so the parent itself stays small: it leaves the big work to
// children. With BENCH_DEGRIB_KEEP set the temporary folder is kept.

#include "benchchild.h"
#include "gribfixture.h"
#include "gridlocator.h"
#include "nearestpoint.h"
#include "pointlist.h"
#include "workerpool.h"
#include "workfiles.h"

#include <eccodes.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace bench;

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int forecastTimes = 61;
constexpr int longForecastTimes = 241; // for the peak memory

// The bare loop: every message is opened, the 10 m winds are unpacked into
// one reused buffer, nothing else is done with them.
int unpackWinds(const char *path)
{
    std::FILE *file = std::fopen(path, "rb");
    if (!file) {
        std::perror(path);
        return 1;
    }
    std::vector<double> values;
    double checksum = 0;
    int unpacked = 0;
    int err = 0;
    while (codes_handle *h = codes_handle_new_from_file(nullptr, file, PRODUCT_GRIB, &err)) {
        long category = -1, number = -1;
        codes_get_long(h, "parameterCategory", &category);
        codes_get_long(h, "parameterNumber", &number);
        if (category == 2 && (number == 2 || number == 3)) {
            std::size_t size = 0;
            codes_get_size(h, "values", &size);
            values.resize(size);
            codes_get_double_array(h, "values", values.data(), &size);
            checksum += values[size / 2];
            ++unpacked;
        }
        codes_handle_delete(h);
    }
    std::fclose(file);
    std::printf("unpacked %d fields (checksum %.3f)\n", unpacked, checksum);
    return err == CODES_SUCCESS ? 0 : 1;
}

// `times` forecast times, 3 hours apart, of U, V and mean sea-level pressure
// on the grid of `base`.
std::vector<gribfixture::Field> forecastFields(const gribfixture::Field &base, int times)
{
    std::vector<gribfixture::Field> fields;
    for (int t = 0; t < times; ++t) {
        const double phase = t * 0.1;
        auto field = [&](gribfixture::Keys keys, std::function<double(double, double)> value) {
            gribfixture::Field f = base;
            f.parameter = std::move(keys);
            f.stepHours = 3 * t;
            f.value = std::move(value);
            fields.push_back(std::move(f));
        };
        field(gribfixture::windU10(), [phase](double lat, double lon) {
            return 12 * std::cos(lat * pi / 90) + 4 * std::sin(lon * pi / 60 + phase);
        });
        field(gribfixture::windV10(), [phase](double lat, double lon) {
            return 6 * std::sin(lon * pi / 45 - phase) * std::cos(lat * pi / 180);
        });
        field(gribfixture::meanSeaLevelPressure(), [phase](double lat, double lon) {
            return 101325 + 1500 * std::sin(lat * pi / 30) * std::cos(lon * pi / 90 + phase);
        });
    }
    return fields;
}

void writeForecast(const std::string &path, int times)
{
    gribfixture::Field global;
    global.area = gribfixture::LatLonArea{1440, 721, 90, 0, -90, 359.75, false, false, false};
    global.bitsPerValue.reset(); // the sample's own packing
    gribfixture::writeFile(path, forecastFields(global, times));
}

// The files of --grids, after the rows of the grids table of the task that
// asked for this benchmark: equivalents built from ecCodes' samples of the
// ECMWF and NCEP files it was measured on. Each has `times` forecast times of
// U, V and mean sea-level pressure, and a zone of whole degrees inside its
// grid, `rows` x `columns` points around (lat, lon).
struct GridCase {
    const char *name;
    const char *title;
    int times;
    int rows, columns;
    int lat, lon; // the zone's north-west corner
    gribfixture::Field grid; // sample, grid and packing
};

gribfixture::Field gridOf(std::string sample, gribfixture::GridKeys keys = {}, std::string repack = {})
{
    gribfixture::Field field;
    field.sample = std::move(sample);
    field.grid = std::move(keys);
    field.bitsPerValue = 16;
    field.repackAs = std::move(repack);
    return field;
}

std::vector<GridCase> gridCases()
{
    using namespace gribfixture;
    const GridKeys lambert5 = lambertGrid(500, 400, 40, -10, 0, 45, 45, 5);
    return {
        {"gg-n200-jpeg", "reduced Gaussian N200, JPEG 2000, 1 time", 1, 11, 22, 50, -15,
         gridOf("reduced_gg_pl_200_grib2", {}, "grid_jpeg")},
        {"lambert-5km", "Lambert 5 km, 500 x 400, 4 times, simple packing", 4, 13, 21, 55, -1,
         gridOf("regular_ll_sfc_grib2", lambert5)},
        {"lambert-5km-jpeg", "the same, JPEG 2000", 4, 13, 21, 55, -1,
         gridOf("regular_ll_sfc_grib2", lambert5, "grid_jpeg")},
        {"gg-n640-ccsds", "reduced Gaussian N640 (2.1 M points), CCSDS, 4 times", 4, 31, 51, 60, -40,
         gridOf("reduced_gg_pl_640_grib2", {}, "grid_ccsds")},
        {"gg-n640-simple", "the same, simple packing", 4, 31, 51, 60, -40, gridOf("reduced_gg_pl_640_grib2")},
        {"polar-20km", "polar stereographic 20 km, 300 x 300, 4 times", 4, 21, 31, 65, -50,
         gridOf("regular_ll_sfc_grib2", polarStereographicGrid(300, 300, 30, -80, -40, 20, false))},
        {"rotated-0p1", "rotated lat-lon 0.1 deg, 400 x 300, 4 times", 4, 21, 31, 60, -5,
         gridOf("rotated_ll_sfc_grib2", rotatedGrid(400, 300, -15, -20, 0.1, -40, 10))},
        {"ncep-lambert", "Lambert 93 x 65 as NCEP's grid 211, winds along the axes", 4, 31, 51, 50, -120,
         gridOf("regular_ll_sfc_grib2", lambertGrid(93, 65, 12.19, -133.459, -95, 25, 25, 81.2705, true))},
    };
}

int writeGridCases(const std::string &folder)
{
    for (const GridCase &grid : gridCases()) {
        const fs::path S = fs::path(folder) / grid.name;
        fs::create_directories(S / "temp");
        gribfixture::writeFile((S / "forecast.grb2").string(), forecastFields(grid.grid, grid.times));
        zef::writePointList(S.string(), zef::Zone{grid.lat, grid.lat - grid.rows + 1, grid.lon,
                                                  grid.lon + grid.columns - 1});
    }
    return 0;
}

template <class Work>
double secondsOf(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What locating the points costs on its own, as degrib does it once per grid:
// ecCodes' coordinates of every grid point, the index over them (a k-d tree,
// or the rows of a Gaussian grid) and the search of each point with its grid
// spacing, for growing grids and growing zones; then, for the Lambert grids,
// the closed form that degrib uses on them.
int benchLocator()
{
    struct Grid {
        std::string title;
        gribfixture::Field field;
        std::vector<std::size_t> rows;
    };
    std::vector<Grid> grids;
    // The same 2500 x 2000 km, finer and finer.
    for (long nx : {250L, 500L, 1000L, 1600L}) {
        const long ny = nx * 4 / 5;
        grids.push_back({"Lambert " + std::to_string(nx) + " x " + std::to_string(ny),
                         gridOf("regular_ll_sfc_grib2",
                                gribfixture::lambertGrid(nx, ny, 40, -10, 0, 45, 45, 2500.0 / double(nx))),
                         std::vector<std::size_t>(std::size_t(ny), std::size_t(nx))});
    }
    for (const char *n : {"200", "640"})
        grids.push_back({std::string("reduced Gaussian N") + n,
                         gridOf(std::string("reduced_gg_pl_") + n + "_grib2"), {}});
    std::printf("point location alone, one thread (s): coordinates from ecCodes, index, points\n");
    std::printf("%-26s %9s %8s %8s %8s %8s %8s\n", "grid", "points", "coords", "index", "1 k pts",
                "10 k pts", "50 k pts");
    for (Grid &grid : grids) {
        grid.field.parameter = gribfixture::windU10();
        grid.field.value = [](double lat, double) { return lat; };
        const std::string message = gribfixture::encode(grid.field);
        std::vector<std::pair<double, double>> coordinates;
        const double coords = secondsOf([&] { coordinates = gribfixture::gridPoints(message); });
        degrib::GridPoints points;
        for (auto [lat, lon] : coordinates) {
            points.lats.push_back(lat);
            points.lons.push_back(lon);
        }
        if (grid.rows.empty()) {
            codes_handle *h = codes_handle_new_from_message(nullptr, message.data(), message.size());
            std::size_t count = 0;
            codes_get_size(h, "pl", &count);
            std::vector<long> pl(count);
            codes_get_long_array(h, "pl", pl.data(), &count);
            codes_handle_delete(h);
            for (long length : pl)
                grid.rows.push_back(std::size_t(length));
        }
        points.rowLengths = grid.rows;
        const std::size_t size = points.lats.size();
        std::unique_ptr<degrib::NearestPoint> nearest;
        const double index = secondsOf([&] { nearest = std::make_unique<degrib::NearestPoint>(std::move(points)); });
        std::printf("%-26s %9zu %8.3f %8.3f", (grid.title + (nearest->searchesRows() ? " (rows)" : " (k-d)")).c_str(),
                    size, coords, index);
        for (int count : {1000, 10000, 50000}) {
            // A zone's whole degrees over the middle of the grid.
            double sum = 0;
            const double seconds = secondsOf([&] {
                for (int k = 0; k < count; ++k) {
                    const double lat = 43 + double(k % 12) + double(k / 12 % 7) / 7;
                    const double lon = -5 + double(k / 84 % 30) + double(k % 7) / 7;
                    if (auto found = nearest->find(lat, lon))
                        sum += found->km + nearest->spacingKm(found->index);
                }
            });
            std::printf(" %8.3f", seconds);
            if (sum < 0)
                std::printf("?");
        }
        std::printf("\n");
    }
    // What degrib does on the Lambert grids: the closed form, nothing per
    // grid point; the same zones.
    std::printf("\nthe same Lambert grids in closed form, the whole locator (s)\n");
    std::printf("%-26s %9s %8s %8s %8s\n", "grid", "points", "1 k pts", "10 k pts", "50 k pts");
    for (Grid &grid : grids) {
        if (!grid.title.starts_with("Lambert"))
            continue;
        const std::string message = gribfixture::encode(grid.field);
        degrib::Handle handle(codes_handle_new_from_message(nullptr, message.data(), message.size()));
        std::size_t size = 0;
        codes_get_size(handle.get(), "values", &size);
        std::printf("%-26s %9zu", grid.title.c_str(), size);
        for (int count : {1000, 10000, 50000}) {
            std::vector<degrib::ProbePoint> points;
            for (int k = 0; k < count; ++k)
                points.push_back({"p", 43 + double(k % 12) + double(k / 12 % 7) / 7,
                                  -5 + double(k / 84 % 30) + double(k % 7) / 7});
            degrib::GridLocators locators(points, degrib::Interpolation::Nearest);
            std::shared_ptr<const degrib::GridLocator> locator;
            std::printf(" %8.3f", secondsOf([&] { locator = locators.of(handle.get(), "bench"); }));
        }
        std::printf("\n");
    }
    return 0;
}

// Writes each forecast time of `path` (three messages each) into a file of
// its own in `folder`, 01.grb2 on: the same forecast, one step a file.
int splitForecast(const std::string &path, const std::string &folder)
{
    std::FILE *in = std::fopen(path.c_str(), "rb");
    if (!in) {
        std::perror(path.c_str());
        return 1;
    }
    int err = 0;
    int count = 0;
    std::FILE *out = nullptr;
    while (codes_handle *h = codes_handle_new_from_file(nullptr, in, PRODUCT_GRIB, &err)) {
        if (count % 3 == 0) {
            if (out)
                std::fclose(out);
            char name[32];
            std::snprintf(name, sizeof name, "%02d.grb2", count / 3 + 1);
            out = std::fopen((fs::path(folder) / name).string().c_str(), "wb");
            if (!out) {
                std::perror(name);
                codes_handle_delete(h);
                std::fclose(in);
                return 1;
            }
        }
        const void *bytes = nullptr;
        std::size_t size = 0;
        codes_get_message(h, &bytes, &size);
        std::fwrite(bytes, 1, size, out);
        codes_handle_delete(h);
        ++count;
    }
    const bool written = out && std::fclose(out) == 0;
    std::fclose(in);
    return written && err == CODES_SUCCESS ? 0 : 1;
}

} // namespace

#ifndef _WIN32
// One build of degrib and zeferon-convert, and its figures.
struct Build {
    std::string program;
    std::string converter;
    std::vector<std::vector<double>> ratios, seconds; // per core count
    std::vector<double> roadRatios, roadSeconds, stepRatios, stepSeconds;
    double peak = 0, roadPeak = 0;
    Measure longRun, inventory, onePoint;
};

// The figures of the speed table: degrib against the bare loop on 1, 2, 4
// and 8 cores; the whole road (zeferon-convert) against degrib alone and
// the forecast in one file a step against the same in one file, on the most
// of those cores; the peak memory on a forecast of 241 times. Every run is
// held to its cores; each round runs every pair once, side by side, and
// with a second build (--against) that build's runs right after this one's,
// against the same bare loop.
int benchRegular(const std::string &self, std::vector<Build> builds, int rounds)
{
    const ScratchFolder scratch("bench_degrib");
    const fs::path &dir = scratch.dir;
    fs::create_directories(dir / "temp");
    fs::create_directories(dir / "steps");
    fs::create_directories(dir / "road");
    std::string grib = (dir / "global-0p25.grb2").string();
    const std::string S = dir.string();
    const std::string points = zef::workfile::pointList(S);
    int result = 0;
    try {
        std::printf("load average at the start: %s\n", loadText().c_str());
        Measure generated = runChild({self, "--generate", grib});
        if (generated.status != 0 || runChild({self, "--split", grib, (dir / "steps").string()}).status != 0)
            throw std::runtime_error("the forecast could not be written");
        std::vector<std::string> stepFiles;
        for (int t = 1; t <= forecastTimes; ++t) {
            char name[32];
            std::snprintf(name, sizeof name, "%02d.grb2", t);
            stepFiles.push_back((dir / "steps" / name).string());
        }
        // The largest zone, as OK writes it.
        zef::writePointList(S, zef::Zone{70, -70, -180, 180});
        std::printf("forecast: %d times x (U, V, msl) on 1440 x 721, %.0f MB, written in %.1f s;"
                    " the same in %d files of one time each\n",
                    forecastTimes, double(fs::file_size(grib)) / 1e6, generated.seconds, forecastTimes);
        std::printf("points: 141 x 361 = 50901\n");

        // As Convert does, the table of the run before is removed first: a
        // rename over it would also time the file system's flush of it.
        const fs::path table = zef::toPath(zef::workfile::probeTable(S));
        auto probeCommand = [&](const Build &build, std::vector<std::string> files) {
            std::vector<std::string> command{build.program};
            command.insert(command.end(), files.begin(), files.end());
            for (const char *arg : {"-P", "-pntFile"})
                command.push_back(arg);
            command.push_back(points);
            for (const char *arg : {"-Separator", ";", "-Decimal", "2", "-out"})
                command.push_back(arg);
            command.push_back(zef::workfile::decoderOut(S));
            return command;
        };
        auto probe = [&](const Build &build, const std::vector<int> &cores, std::vector<std::string> files) {
            fs::remove(table);
            return runPinned(cores, probeCommand(build, std::move(files)));
        };
        auto road = [&](const Build &build) {
            return std::vector<std::string>{build.converter, "--zone", "70,-180,-70,180", "--folder",
                                            (dir / "road").string(), grib};
        };

        std::vector<unsigned> coreCounts;
        for (unsigned n : {1u, 2u, 4u, 8u})
            if (n <= zef::availableCores())
                coreCounts.push_back(n);
        const std::vector<int> most = firstCores(coreCounts.back());
        const std::vector<int> one = firstCores(1);
        for (Build &build : builds) {
            build.ratios.resize(coreCounts.size());
            build.seconds.resize(coreCounts.size());
        }
        std::vector<double> bareSeconds;
        double barePeak = 0;
        auto check = [&](const Measure &m, const char *what) {
            if (m.status != 0) {
                std::fprintf(stderr, "bench_degrib: %s failed (status %d)\n", what, m.status);
                result = 1;
            }
            return m.status == 0;
        };
        for (int round = 0; round < rounds && result == 0; ++round) {
            for (std::size_t c = 0; c < coreCounts.size() && result == 0; ++c) {
                const Measure bare = runPinned(one, {self, "--unpack", grib});
                if (!check(bare, "the bare loop"))
                    break;
                bareSeconds.push_back(bare.seconds);
                barePeak = std::max(barePeak, bare.peakMb);
                for (Build &build : builds) {
                    const Measure degrib = probe(build, firstCores(coreCounts[c]), {grib});
                    if (!check(degrib, "degrib"))
                        break;
                    build.seconds[c].push_back(degrib.seconds);
                    build.ratios[c].push_back(degrib.seconds / bare.seconds);
                    build.peak = std::max(build.peak, degrib.peakMb);
                }
            }
            for (Build &build : builds) {
                if (result != 0)
                    break;
                const Measure alone = probe(build, most, {grib});
                const Measure whole = runPinned(most, road(build));
                const Measure steps = probe(build, most, stepFiles);
                const Measure inOne = probe(build, most, {grib});
                if (!check(alone, "degrib") || !check(whole, "zeferon-convert")
                    || !check(steps, "degrib over the steps") || !check(inOne, "degrib"))
                    break;
                build.roadRatios.push_back(whole.seconds / alone.seconds);
                build.roadSeconds.push_back(whole.seconds);
                build.roadPeak = std::max(build.roadPeak, whole.peakMb);
                build.stepRatios.push_back(steps.seconds / inOne.seconds);
                build.stepSeconds.push_back(steps.seconds);
            }
        }
        if (result != 0)
            return result;
        const double tableMb = fs::exists(table) ? double(fs::file_size(table)) / 1e6 : 0;
        for (Build &build : builds) {
            build.inventory = bestOfThree({build.program, grib, "-I", "-out", (dir / "inventory.txt").string()});
            check(build.inventory, "the inventory");
        }
        // One point: what is left is the fixed cost of a run over the file,
        // which a small zone pays whole.
        zef::writePointList(S, zef::Zone{46, 46, -2, -2});
        for (Build &build : builds) {
            build.onePoint = bestOfThree(probeCommand(build, {grib}));
            check(build.onePoint, "the one-point run");
        }

        // The memory row: four times as many forecast times, the largest zone.
        fs::remove(grib);
        fs::remove_all(dir / "steps");
        const std::string longGrib = (dir / "global-0p25-241.grb2").string();
        const Measure longGenerated = runChild({self, "--generate", longGrib, std::to_string(longForecastTimes)});
        zef::writePointList(S, zef::Zone{70, -70, -180, 180});
        if (check(longGenerated, "writing the forecast of 241 times"))
            for (Build &build : builds) {
                fs::remove(table);
                build.longRun = runPinned(most, probeCommand(build, {longGrib}));
                check(build.longRun, "degrib over 241 times");
            }
        if (result != 0)
            return result;
        std::printf("probe table: %.1f MB\n", tableMb);
        std::printf("cores: %u allowed; runs held to the first 1, 2, 4 or 8 of them\n", zef::availableCores());
        std::printf("medians of %d rounds:\n", rounds);
        std::printf("bare unpacking (1 core): %6.3f s  peak %6.1f MB\n", median(bareSeconds), barePeak);
        for (const Build &build : builds) {
            if (builds.size() > 1)
                std::printf("%s and %s:\n", build.program.c_str(), build.converter.c_str());
            std::printf("degrib ÷ bare unpacking     ");
            for (std::size_t c = 0; c < coreCounts.size(); ++c)
                std::printf("%s%u cores %.2f (%.3f s)", c ? ", " : "", coreCounts[c], median(build.ratios[c]),
                            median(build.seconds[c]));
            std::printf("   goal 0.8 / 0.5 / 0.33 / 0.25\n");
            std::printf("zeferon-convert ÷ degrib    %u cores %.2f (%.3f s, peak %.1f MB)   goal 1.3\n",
                        coreCounts.back(), median(build.roadRatios), median(build.roadSeconds), build.roadPeak);
            std::printf("%d files ÷ one file        %u cores %.2f (%.3f s)   goal 1.15\n", forecastTimes,
                        coreCounts.back(), median(build.stepRatios), median(build.stepSeconds));
            std::printf("degrib peak, 61 times:      %.1f MB\n", build.peak);
            std::printf("degrib peak, %d times:     %.1f MB on %u cores, %.3f s (%.0f MB file)   goal 150 MB\n",
                        longForecastTimes, build.longRun.peakMb, coreCounts.back(), build.longRun.seconds,
                        double(fs::file_size(longGrib)) / 1e6);
            std::printf("degrib -I:         %6.3f s  peak %6.1f MB\n", build.inventory.seconds,
                        build.inventory.peakMb);
            std::printf("degrib, one point: %6.3f s  peak %6.1f MB\n", build.onePoint.seconds, build.onePoint.peakMb);
        }
        std::printf("load average at the end: %s\n", loadText().c_str());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_degrib: %s\n", e.what());
        result = 1;
    }
    return result;
}

// With `against`, that degrib's runs follow this one's in each round, on the
// same file and against the same bare loop, and its table is compared with
// this one's.
int benchGrids(const std::string &self, const std::string &program, const std::string &against, int rounds)
{
    const ScratchFolder scratch("bench_degrib");
    const fs::path &dir = scratch.dir;
    int result = 0;
    try {
        std::printf("load average at the start: %s\n", loadText().c_str());
        const Measure generated = runChild({self, "--generate-grids", dir.string()});
        if (generated.status != 0)
            throw std::runtime_error("the grid files could not be written");
        std::printf("grid files written in %.1f s; cores: %u (degrib decodes on as many, 8 at most)\n",
                    generated.seconds, zef::availableCores());
        std::printf("medians of %d rounds; bare: a single-threaded loop that unpacks every wind field once\n",
                    rounds);
        std::printf("%-58s %6s %7s %7s %7s %6s %6s\n", "grid (file)", "points", "bare s", "degrib",
                    "1 thr", "ratio", "1 thr");
        for (const GridCase &grid : gridCases()) {
            const std::string S = (dir / grid.name).string();
            const std::string grib = (dir / grid.name / "forecast.grb2").string();
            const fs::path table = zef::toPath(zef::workfile::probeTable(S));
            auto probe = [&](const std::string &degrib, const char *threads) {
                fs::remove(table);
                return runChild({degrib, grib, "-P", "-pntFile", zef::workfile::pointList(S), "-Separator", ";",
                                 "-Decimal", "2", "-out", zef::workfile::decoderOut(S), "-Threads", threads});
            };
            auto readTable = [&table] {
                std::ifstream in(table, std::ios::binary);
                return std::string(std::istreambuf_iterator<char>(in), {});
            };
            struct Runs {
                std::vector<double> own, single, ratios, singleRatios;
                void add(double bare, const Measure &d, const Measure &one)
                {
                    own.push_back(d.seconds);
                    single.push_back(one.seconds);
                    ratios.push_back(d.seconds / bare);
                    singleRatios.push_back(one.seconds / bare);
                }
            };
            std::vector<double> bare;
            Runs runs, others;
            std::string text, otherText;
            int failed = 0;
            for (int round = 0; round < rounds && failed == 0; ++round) {
                const Measure b = runChild({self, "--unpack", grib});
                const Measure d = probe(program, "0");
                const Measure one = probe(program, "1");
                failed = b.status != 0 ? b.status : d.status != 0 ? d.status : one.status;
                bare.push_back(b.seconds);
                runs.add(b.seconds, d, one);
                text = readTable();
                if (!against.empty() && failed == 0) {
                    const Measure otherD = probe(against, "0");
                    const Measure otherOne = probe(against, "1");
                    failed = otherD.status != 0 ? otherD.status : otherOne.status;
                    others.add(b.seconds, otherD, otherOne);
                    otherText = readTable();
                }
            }
            const int points = grid.rows * grid.columns;
            if (failed != 0) {
                std::printf("%-58s %6d %7.3f  refused (status %d)\n", grid.title, points, median(bare), failed);
                continue;
            }
            // How many of the table's values are off the grid (9999).
            std::istringstream in(text);
            std::size_t off = 0, values = 0;
            std::string line;
            std::getline(in, line); // the header
            while (std::getline(in, line)) {
                std::size_t at = 0;
                for (int field = 0; at != std::string::npos; ++field) {
                    const std::size_t end = line.find_first_of(";\r", at);
                    if (field >= 4) {
                        ++values;
                        off += line.compare(at, end - at, "9999.00") == 0;
                    }
                    at = end == std::string::npos || line[end] == '\r' ? std::string::npos : end + 1;
                }
            }
            std::printf("%-58s %6d %7.3f %7.3f %7.3f %6.2f %6.2f  off grid %zu of %zu values\n", grid.title,
                        points, median(bare), median(runs.own), median(runs.single), median(runs.ratios),
                        median(runs.singleRatios), off, values);
            if (!against.empty())
                std::printf("%-58s %6s %7s %7.3f %7.3f %6.2f %6.2f  %s\n", "  against", "", "", median(others.own),
                            median(others.single), median(others.ratios), median(others.singleRatios),
                            otherText == text ? "the same table" : "ANOTHER TABLE");
        }
        std::printf("load average at the end: %s\n", loadText().c_str());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_degrib: %s\n", e.what());
        result = 1;
    }
    return result;
}
#endif

int main(int argc, char **argv)
{
    if (argc == 3 && std::string(argv[1]) == "--unpack")
        return unpackWinds(argv[2]);
#ifndef _WIN32
    if (argc == 4 && std::string(argv[1]) == "--split")
        return splitForecast(argv[2], argv[3]);
#endif
    if (((argc == 3 || argc == 4) && std::string(argv[1]) == "--generate")
        || (argc == 3 && std::string(argv[1]) == "--generate-grids")) {
        try {
            if (std::string(argv[1]) == "--generate")
                writeForecast(argv[2], argc == 4 ? std::atoi(argv[3]) : forecastTimes);
            else
                writeGridCases(argv[2]);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "bench_degrib: %s\n", e.what());
            return 1;
        }
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--locator") {
        try {
            return benchLocator();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "bench_degrib: %s\n", e.what());
            return 1;
        }
    }
#ifdef _WIN32
    std::fprintf(stderr, "bench_degrib measures child processes on Linux only\n");
    return 1;
#else
    bool grids = false;
    std::string program = DEGRIB_PATH;
    std::string converter = ZEFERON_CONVERT_PATH;
    std::vector<std::string> against;
    int rounds = 0;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--grids")
            grids = true;
        else if (arg == "--degrib" && k + 1 < argc)
            program = argv[++k];
        else if (arg == "--convert" && k + 1 < argc)
            converter = argv[++k];
        else if (arg == "--against" && k + 2 < argc) {
            against = {argv[k + 1], argv[k + 2]};
            k += 2;
        } else
            rounds = std::atoi(argv[k]);
    }
    if (grids)
        return benchGrids(selfPath(argv[0]), program, against.empty() ? std::string() : against[0],
                          rounds > 0 ? rounds : 3);
    std::vector<Build> builds(1);
    builds[0].program = program;
    builds[0].converter = converter;
    if (!against.empty()) {
        builds.emplace_back();
        builds[1].program = against[0];
        builds[1].converter = against[1];
    }
    return benchRegular(selfPath(argv[0]), std::move(builds), rounds > 0 ? std::max(5, rounds) : 7);
#endif
}
