// Times a conversion of the largest zone the map allows, as Convert runs it:
// both passes over the probe table, the .nav file and the XML file, on one
// thread and on as many as the value pass takes, in paired rounds. Prints
// the table's size, each round's steps, the medians, the speed-up over one
// thread and over the sequential reader this program was first measured
// with, and the peak resident memory. Both runs must write the same bytes.
// With --quick it runs a tiny zone once and checks the line counts of every
// file written as well.

#include "numbers.h"
#include "outputs.h"
#include "paths.h"
#include "probetablereader.h"
#include "workerpool.h"
#include "textfile.h"
#include "workfiles.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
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
        const double one = median(oneThread);
        const double all = median(allThreads);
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
