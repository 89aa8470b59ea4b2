// Times a conversion of the largest zone the map allows, as Convert runs it:
// both passes over the probe table, the .nav file and the XML file, on one
// thread and on as many as the value pass takes, in paired rounds. Prints
// the table's size, each round's steps, the medians, the speed-up over one
// thread and over the sequential reader this program was first measured
// with, and the peak resident memory. Both runs must write the same bytes.
// With --quick it runs a tiny zone once and checks the line counts of every
// file written as well.
//
// Built with degrib, it then times the whole road: zeferon-convert against
// degrib alone over the global 0.25-degree forecast of bench_degrib, each
// run held to 1, 2, 4 and 8 cores, and prints the medians of the rounds'
// ratios with the load average at the start and the end. --against DEGRIB
// CONVERT runs a second build in the same rounds, for a before and after
// on a busy machine.
//
//     bench_conversion [--quick | --passes | --road] [--against DEGRIB CONVERT] [ROUNDS]
//                                   ROUNDS of the road (7); the passes take 7

#include "benchchild.h"
#include "numbers.h"
#include "outputs.h"
#include "paths.h"
#include "pointlist.h"
#include "probetablereader.h"
#include "workerpool.h"
#include "textfile.h"
#include "workfiles.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

constexpr int forecastTimes = 61; // three-hourly from 00:00: fifteen at 09 or 21

// Hundredths as text with two decimals: -1234 gives "-12.34".
void appendCents(std::string &out, long long cents)
{
    if (cents < 0) {
        out += '-';
        cents = -cents;
    }
    zef::appendInt(out, cents / 100);
    out += '.';
    out += static_cast<char>('0' + cents / 10 % 10);
    out += static_cast<char>('0' + cents % 10);
}

void appendTwoDigits(std::string &out, int value)
{
    out += static_cast<char>('0' + value / 10);
    out += static_cast<char>('0' + value % 10);
}

// The table the decoder would leave for the zone: one column per point in
// point list order, a U and a V row per forecast time, values varying.
void writeTable(const fs::path &path, int north, int south, int west, int east)
{
    zef::FileWriter writer(path);
    std::string row = "element;unit;refTime;validTime";
    for (int lat = north; lat >= south; --lat)
        for (int lon = west; lon <= east; ++lon) {
            row += ';';
            zef::appendInt(row, lat);
            row += '/';
            zef::appendInt(row, lon);
        }
    writer.writeLine(row);
    for (int t = 0; t < forecastTimes; ++t) {
        for (const char *element : {"UGRD", "VGRD"}) {
            row = element;
            row += ";[m/s];200811090000;200811";
            appendTwoDigits(row, 9 + 3 * t / 24); // day of November
            appendTwoDigits(row, 3 * t % 24);
            row += "00";
            long long k = 0;
            for (int lat = north; lat >= south; --lat)
                for (int lon = west; lon <= east; ++lon, ++k) {
                    row += ';';
                    appendCents(row, (k * 7919 + t * 104729 + (element[0] == 'V') * 15485863) % 4001 - 2000);
                }
            writer.writeLine(row);
        }
    }
    writer.commit();
}

std::size_t lineCount(const fs::path &path)
{
    zef::TextReader reader(path);
    std::string line;
    std::size_t lines = 0;
    while (!reader.atEnd()) {
        reader.readLine(line);
        ++lines;
    }
    return lines;
}

long peakResidentKiB()
{
#ifdef _WIN32
    return -1;
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#endif
}

// User and system time of this process.
struct CpuTimes {
    double user = 0;
    double system = 0;
};

CpuTimes cpuTimes()
{
#ifdef _WIN32
    return {};
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return {double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6,
            double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6};
#endif
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The whole conversion on the largest zone by the sequential reader this
// program was first measured with (one thread, every row copied, the XML
// written value by value): the median of 140 rounds of it paired with runs
// of this one on the 15-core build machine, while other builds kept it busy
// (load 8 to 20). A figure of that machine, printed for comparison only.
constexpr double sequentialReaderSeconds = 0.250;

// FNV-1a of a file's bytes, to tell two runs' files apart without holding them.
std::uint64_t digest(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> block(1 << 16);
    std::uint64_t hash = 14695981039346656037ull;
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        for (std::streamsize i = 0; i < in.gcount(); ++i)
            hash = (hash ^ static_cast<unsigned char>(block[static_cast<std::size_t>(i)])) * 1099511628211ull;
    }
    return hash;
}

struct Run {
    double read = 0;
    double navSeconds = 0;
    double xmlSeconds = 0;
    double total = 0;
    double cpu = 0;
    int kept = 0;
    fs::path nav;
    fs::path xml;
    std::vector<std::uint64_t> digests;
};

Run convert(const std::string &S, unsigned threads, bool withDigests)
{
    Run run;
    const CpuTimes cpuBefore = cpuTimes();
    const auto start = std::chrono::steady_clock::now();
    std::int32_t LATLON = 0;
    const zef::WindGrid grid = zef::readProbeTable(S, LATLON, zef::FillTimes::Off, {}, threads);
    run.read = secondsSince(start);
    auto step = std::chrono::steady_clock::now();
    const std::string NAMEFILE = zef::outputBaseName(grid);
    const fs::path nav = run.nav = zef::toPath(S + NAMEFILE + ".nav");
    const fs::path xml = run.xml = zef::toPath(S + NAMEFILE + ".XML");
    zef::writeNavFile(nav, grid, threads);
    run.navSeconds = secondsSince(step);
    step = std::chrono::steady_clock::now();
    zef::writeXmlFile(xml, grid, threads);
    run.xmlSeconds = secondsSince(step);
    run.total = secondsSince(start);
    const CpuTimes cpuAfter = cpuTimes();
    run.cpu = cpuAfter.user - cpuBefore.user + cpuAfter.system - cpuBefore.system;
    run.kept = grid.INIDATE;
    if (withDigests)
        for (const fs::path &file : {zef::toPath(zef::workfile::extentCheck(S)), zef::toPath(zef::workfile::valueCheck(S)), nav, xml})
            run.digests.push_back(digest(file));
    return run;
}

bool expectLines(const fs::path &path, std::size_t expected)
{
    const std::size_t actual = lineCount(path);
    std::printf("%-40s %zu lines%s\n", path.filename().string().c_str(), actual,
                actual == expected ? "" : " (wrong)");
    return actual == expected;
}

} // namespace

int benchPasses(bool quick)
{
    const int north = quick ? 46 : 70;
    const int south = quick ? 44 : -70;
    const int west = quick ? -2 : -180;
    const int east = quick ? 1 : 180;
    const std::size_t points = std::size_t(north - south + 1) * std::size_t(east - west + 1);

#ifdef _WIN32
    const std::string tag = "bench";
#else
    const std::string tag = std::to_string(getpid());
#endif
    const fs::path folder = fs::temp_directory_path() / ("zeferon-bench-" + tag);
    fs::create_directories(folder / "temp");
    const std::string S = folder.string();
    const fs::path table = zef::toPath(zef::workfile::probeTable(S));
    writeTable(table, north, south, west, east);
    const double megabytes = double(fs::file_size(table)) / 1e6;

    int result = 0;
    try {
        const unsigned cores = zef::availableCores();
        const unsigned threads = zef::workerThreads(zef::maxConversionThreads);
        std::printf("points        %zu, forecast times %d\n", points, forecastTimes);
        std::printf("probe table   %.1f MB\n", megabytes);
        std::printf("cores         %u; the value pass takes %u threads\n", cores, threads);

        // Paired rounds, the order alternating: the machine's other work only
        // ever slows a run down, and it falls on both alike.
        std::vector<double> oneThread;
        std::vector<double> allThreads;
        const int rounds = quick ? 1 : 7;
        for (int round = 0; round < rounds; ++round) {
            Run runs[2];
            for (int i = 0; i < 2; ++i) {
                const bool single = (i == 0) == (round % 2 == 0);
                runs[single ? 0 : 1] = convert(S, single ? 1 : threads, round == 0);
            }
            if (round == 0) {
                if (runs[0].digests != runs[1].digests) {
                    std::fprintf(stderr, "one thread and %u threads wrote different files\n", threads);
                    result = 1;
                }
            }
            for (int i = 0; i < 2; ++i) {
                const Run &run = runs[i];
                std::printf("round %d %2u thread%s  both passes %.3f s, .nav %.3f s, XML %.3f s: %.3f s (cpu %.3f s), "
                            "%.0f MB/s\n",
                            round + 1, i == 0 ? 1 : threads, i == 0 ? " " : "s", run.read, run.navSeconds, run.xmlSeconds, run.total,
                            run.cpu, megabytes / run.total);
            }
            oneThread.push_back(runs[0].total);
            allThreads.push_back(runs[1].total);

            if (quick) {
                const std::size_t kept = std::size_t(runs[1].kept);
                const bool ok = kept == 15 && expectLines(zef::toPath(zef::workfile::extentCheck(S)), 11)
                                && expectLines(zef::toPath(zef::workfile::valueCheck(S)), points + kept * points * 2)
                                && expectLines(runs[1].nav, points * 6)
                                && expectLines(runs[1].xml, 3 + kept * (2 + points));
                if (!ok) {
                    std::fprintf(stderr, "unexpected output\n");
                    result = 1;
                }
            }
        }
        const double one = bench::median(oneThread);
        const double all = bench::median(allThreads);
        std::printf("median        1 thread %.3f s (%.0f MB/s), %u threads %.3f s (%.0f MB/s): %.2f x\n", one,
                    megabytes / one, threads, all, megabytes / all, one / all);
        if (!quick)
            std::printf("against       the sequential reader's %.3f s (recorded): %.2f x on %u threads, %.2f x on 1\n",
                        sequentialReaderSeconds, sequentialReaderSeconds / all, threads,
                        sequentialReaderSeconds / one);
        std::printf("peak memory   %.1f MB resident\n", double(peakResidentKiB()) / 1024.0);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        result = 1;
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    return result;
}

#if defined(BENCH_ROAD) && !defined(_WIN32)
namespace {

// One build of degrib and zeferon-convert, and its rounds' figures per
// core count.
struct RoadBuild {
    std::string degrib;
    std::string converter;
    std::vector<std::vector<double>> ratios, degribSeconds, roadSeconds;
};

// zeferon-convert's whole road against degrib alone on the same forecast,
// the largest zone, each pair of runs held to the same cores.
int benchRoad(std::vector<RoadBuild> builds, int rounds)
{
    const bench::ScratchFolder scratch("bench_conversion");
    const fs::path &dir = scratch.dir;
    const std::string S = dir.string();
    const fs::path road = dir / "road";
    fs::create_directories(dir / "temp");
    fs::create_directories(road);
    const std::string grib = (dir / "global-0p25.grb2").string();
    std::printf("the road: load average at the start: %s\n", bench::loadText().c_str());
    const bench::Measure generated = bench::runChild({BENCH_DEGRIB_PATH, "--generate", grib});
    if (generated.status != 0) {
        std::fprintf(stderr, "bench_conversion: the forecast could not be written\n");
        return 1;
    }
    zef::writePointList(S, zef::Zone{70, -70, -180, 180});
    const fs::path table = zef::toPath(zef::workfile::probeTable(S));
    std::printf("forecast: %d times x (U, V, msl) on 1440 x 721, %.0f MB, written in %.1f s; 141 x 361 points\n",
                forecastTimes, double(fs::file_size(grib)) / 1e6, generated.seconds);

    std::vector<unsigned> coreCounts;
    for (unsigned n : {1u, 2u, 4u, 8u})
        if (n <= zef::availableCores())
            coreCounts.push_back(n);
    for (RoadBuild &build : builds) {
        build.ratios.resize(coreCounts.size());
        build.degribSeconds.resize(coreCounts.size());
        build.roadSeconds.resize(coreCounts.size());
    }
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t c = 0; c < coreCounts.size(); ++c) {
            const std::vector<int> cores = bench::firstCores(coreCounts[c]);
            for (RoadBuild &build : builds) {
                // As Convert does, the table of the run before is removed
                // first, outside the time of degrib alone.
                fs::remove(table);
                const bench::Measure alone = bench::runPinned(
                    cores, {build.degrib, grib, "-P", "-pntFile", zef::workfile::pointList(S), "-Separator", ";",
                            "-Decimal", "2", "-out", zef::workfile::decoderOut(S)});
                const bench::Measure whole = bench::runPinned(
                    cores, {build.converter, "--zone", "70,-180,-70,180", "--folder", road.string(), grib});
                if (alone.status != 0 || whole.status != 0) {
                    std::fprintf(stderr, "bench_conversion: %s failed (status %d)\n",
                                 alone.status != 0 ? "degrib" : "zeferon-convert",
                                 alone.status != 0 ? alone.status : whole.status);
                    return 1;
                }
                build.ratios[c].push_back(whole.seconds / alone.seconds);
                build.degribSeconds[c].push_back(alone.seconds);
                build.roadSeconds[c].push_back(whole.seconds);
            }
        }
    }
    std::printf("medians of %d rounds:\n", rounds);
    for (const RoadBuild &build : builds) {
        if (builds.size() > 1)
            std::printf("%s and %s:\n", build.degrib.c_str(), build.converter.c_str());
        std::printf("zeferon-convert ÷ degrib  ");
        for (std::size_t c = 0; c < coreCounts.size(); ++c)
            std::printf("%s%u cores %.2f (%.3f s ÷ %.3f s)", c ? ", " : "", coreCounts[c],
                        bench::median(build.ratios[c]), bench::median(build.roadSeconds[c]),
                        bench::median(build.degribSeconds[c]));
        std::printf("   goal 1.3 on 8 cores\n");
    }
    std::printf("the road: load average at the end: %s\n", bench::loadText().c_str());
    return 0;
}

} // namespace
#endif

int main(int argc, char **argv)
{
    bool quick = false;
    bool passes = true;
    bool road = true;
    std::vector<std::string> against;
    int rounds = 7;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--quick")
            quick = true;
        else if (arg == "--passes")
            road = false;
        else if (arg == "--road")
            passes = false;
        else if (arg == "--against" && k + 2 < argc) {
            against = {argv[k + 1], argv[k + 2]};
            k += 2;
        } else
            rounds = std::max(1, std::atoi(argv[k]));
    }
    int result = passes || quick ? benchPasses(quick) : 0;
    if (quick || !road || result != 0)
        return result;
#if defined(BENCH_ROAD) && !defined(_WIN32)
    std::vector<RoadBuild> builds(1);
    builds[0].degrib = DEGRIB_PATH;
    builds[0].converter = ZEFERON_CONVERT_PATH;
    if (!against.empty())
        builds.push_back({against[0], against[1], {}, {}, {}});
    result = benchRoad(std::move(builds), rounds);
#else
    (void)against;
    (void)rounds;
    std::printf("the road is timed on Linux, in a build with degrib\n");
#endif
    return result;
}
