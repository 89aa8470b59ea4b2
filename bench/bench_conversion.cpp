// Times a conversion of the largest zone the map allows, as Convert runs it:
// both passes over the probe table, the .nav file and the XML file. Prints
// the table's size, the time of each step, the throughput in MB/s of table
// text and the peak resident memory. With --quick it runs a tiny zone and
// checks the line counts of every file written instead.

#include "numbers.h"
#include "outputs.h"
#include "paths.h"
#include "probetablereader.h"
#include "textfile.h"
#include "workfiles.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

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
    zef::TextWriter writer(path);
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

bool expectLines(const fs::path &path, std::size_t expected)
{
    const std::size_t actual = lineCount(path);
    std::printf("%-40s %zu lines%s\n", path.filename().string().c_str(), actual,
                actual == expected ? "" : " (wrong)");
    return actual == expected;
}

} // namespace

int main(int argc, char **argv)
{
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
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
        // The best of a few rounds: the machine's other work only ever slows one down.
        double best = 0;
        for (int round = 0; round < (quick ? 1 : 5); ++round) {
            const CpuTimes cpuBefore = cpuTimes();
            auto start = std::chrono::steady_clock::now();
            std::int32_t LATLON = 0;
            const zef::WindGrid grid = zef::readProbeTable(S, LATLON);
            const double readSeconds = secondsSince(start);

            auto step = std::chrono::steady_clock::now();
            const std::string NAMEFILE = zef::outputBaseName(grid);
            const fs::path nav = zef::toPath(S + NAMEFILE + ".nav");
            const fs::path xml = zef::toPath(S + NAMEFILE + ".XML");
            zef::writeNavFile(nav, grid);
            const double navSeconds = secondsSince(step);

            step = std::chrono::steady_clock::now();
            zef::writeXmlFile(xml, grid);
            const double xmlSeconds = secondsSince(step);
            const double totalSeconds = secondsSince(start);
            const CpuTimes cpuAfter = cpuTimes();
            best = std::max(best, megabytes / totalSeconds);

            if (round == 0) {
                std::printf("points        %zu, forecast times %d, kept %d\n", points, forecastTimes,
                            grid.INIDATE);
                std::printf("probe table   %.1f MB; .nav %.1f MB; XML %.1f MB\n", megabytes,
                            double(fs::file_size(nav)) / 1e6, double(fs::file_size(xml)) / 1e6);
            }
            std::printf("round %d       both passes %.3f s, .nav %.3f s, XML %.3f s: %.3f s (user %.3f s, system %.3f s), "
                        "%.0f MB/s of table text\n",
                        round + 1, readSeconds, navSeconds, xmlSeconds, totalSeconds, cpuAfter.user - cpuBefore.user,
                        cpuAfter.system - cpuBefore.system,
                        megabytes / totalSeconds);

            if (quick) {
                const std::size_t kept = std::size_t(grid.INIDATE);
                const bool ok = kept == 15
                                && expectLines(zef::toPath(zef::workfile::extentCheck(S)), 11)
                                && expectLines(zef::toPath(zef::workfile::valueCheck(S)),
                                               points + kept * points * 2)
                                && expectLines(nav, points * 6) && expectLines(xml, 3 + kept * (2 + points));
                if (!ok) {
                    std::fprintf(stderr, "unexpected output\n");
                    result = 1;
                }
            }
        }
        std::printf("best          %.0f MB/s of table text\n", best);
        std::printf("peak memory   %.1f MB resident\n", double(peakResidentKiB()) / 1024.0);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        result = 1;
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    return result;
}
