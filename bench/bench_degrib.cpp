// Times degrib on the largest zone over a global 0.25-degree forecast and
// compares it with a bare single-threaded ecCodes loop that only unpacks the
// same wind fields, side by side: each round runs the bare loop, degrib with
// its own choice of threads and degrib on one thread, and the ratios are the
// medians of the rounds' own ratios. Times the inventory (-I) of the same
// file too. Prints its figures; the files live in a temporary folder.
//
//     bench_degrib [ROUNDS]         generate, measure (7 rounds, at least 5), clean up
//     bench_degrib --unpack FILE    the bare loop, run as a child process
//     bench_degrib --generate FILE  writes the forecast, run as a child process
//
// Linux counts a child's peak memory from the parent's own peak at the time
// of the spawn, so the parent itself stays small: it leaves the big work to
// children. With BENCH_DEGRIB_KEEP set the temporary folder is kept.

#include "gribfixture.h"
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
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
extern char **environ;
#endif

namespace fs = std::filesystem;

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int forecastTimes = 61;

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

void writeForecast(const std::string &path)
{
    gribfixture::LatLonArea global{1440, 721, 90, 0, -90, 359.75, false, false, false};
    std::vector<gribfixture::Field> fields;
    for (int t = 0; t < forecastTimes; ++t) {
        double phase = t * 0.1;
        auto field = [&](gribfixture::Keys keys, std::function<double(double, double)> value) {
            gribfixture::Field f;
            f.area = global;
            f.parameter = std::move(keys);
            f.stepHours = 3 * t;
            f.bitsPerValue.reset(); // the sample's own packing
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
    gribfixture::writeFile(path, fields);
}

struct Measure {
    double seconds = 0;
    double peakMb = 0;
    int status = 0;
};

#ifndef _WIN32
Measure runChild(const std::vector<std::string> &command)
{
    std::vector<char *> argv;
    for (const std::string &arg : command)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    Measure measure;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        measure.status = -1;
        return measure;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    measure.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    measure.peakMb = double(usage.ru_maxrss) / 1024.0; // kB on Linux
    measure.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return measure;
}

Measure bestOfThree(const std::vector<std::string> &command)
{
    Measure best;
    for (int run = 0; run < 3; ++run) {
        Measure m = runChild(command);
        if (m.status != 0)
            return m;
        if (run == 0 || m.seconds < best.seconds)
            best.seconds = m.seconds;
        best.peakMb = std::max(best.peakMb, m.peakMb);
    }
    return best;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
#endif

std::string selfPath(const char *argv0)
{
#ifdef __linux__
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec)
        return self.string();
#endif
    return argv0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::string(argv[1]) == "--unpack")
        return unpackWinds(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--generate") {
        try {
            writeForecast(argv[2]);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "bench_degrib: %s\n", e.what());
            return 1;
        }
        return 0;
    }
#ifdef _WIN32
    std::fprintf(stderr, "bench_degrib measures child processes on Linux only\n");
    return 1;
#else
    fs::path dir = fs::temp_directory_path() / ("bench_degrib-" + std::to_string(getpid()));
    fs::create_directories(dir / "temp");
    std::string grib = (dir / "global-0p25.grb2").string();
    const std::string S = dir.string();
    const std::string points = zef::workfile::pointList(S);
    int result = 0;
    const int rounds = argc == 2 ? std::max(5, std::atoi(argv[1])) : 7;
    try {
        Measure generated = runChild({selfPath(argv[0]), "--generate", grib});
        if (generated.status != 0)
            throw std::runtime_error("the forecast could not be written");
        // The largest zone, as OK writes it.
        zef::writePointList(S, zef::Zone{70, -70, -180, 180});
        std::printf("forecast: %d times x (U, V, msl) on 1440 x 721, %.0f MB, written in %.1f s\n",
                    forecastTimes, double(fs::file_size(grib)) / 1e6, generated.seconds);
        std::printf("points: 141 x 361 = 50901\n");

        // As Convert does, the table of the run before is removed first: a
        // rename over it would also time the file system's flush of it.
        const fs::path table = zef::toPath(zef::workfile::probeTable(S));
        auto probe = [&](const char *threads) {
            fs::remove(table);
            return runChild({DEGRIB_PATH, grib, "-P", "-pntFile", points, "-Separator", ";",
                             "-Decimal", "2", "-out", zef::workfile::decoderOut(S), "-Threads",
                             threads});
        };
        std::vector<double> bareSeconds, degribSeconds, singleSeconds, ratios, singleRatios;
        double degribPeak = 0, singlePeak = 0, barePeak = 0;
        for (int round = 0; round < rounds && result == 0; ++round) {
            const Measure bare = runChild({selfPath(argv[0]), "--unpack", grib});
            const Measure degrib = probe("0");
            const Measure single = probe("1");
            if (bare.status != 0 || degrib.status != 0 || single.status != 0) {
                std::fprintf(stderr, "bench_degrib: a run failed (bare loop %d, degrib %d, degrib"
                                     " on one thread %d)\n",
                             bare.status, degrib.status, single.status);
                result = 1;
                break;
            }
            bareSeconds.push_back(bare.seconds);
            degribSeconds.push_back(degrib.seconds);
            singleSeconds.push_back(single.seconds);
            ratios.push_back(degrib.seconds / bare.seconds);
            singleRatios.push_back(single.seconds / bare.seconds);
            barePeak = std::max(barePeak, bare.peakMb);
            degribPeak = std::max(degribPeak, degrib.peakMb);
            singlePeak = std::max(singlePeak, single.peakMb);
        }
        Measure inventory = bestOfThree({DEGRIB_PATH, grib, "-I", "-out", (dir / "inventory.txt").string()});
        if (result == 0 && inventory.status != 0) {
            std::fprintf(stderr, "bench_degrib: the inventory failed (%d)\n", inventory.status);
            result = 1;
        }
        if (result == 0) {
            std::printf("probe table: %.1f MB\n", double(fs::file_size(table)) / 1e6);
            std::printf("cores: %u (degrib decodes on as many, 8 at most)\n",
                        zef::availableCores());
            std::printf("medians of %d rounds:\n", rounds);
            std::printf("bare unpacking:    %6.3f s  peak %6.1f MB\n", median(bareSeconds), barePeak);
            std::printf("degrib:            %6.3f s  peak %6.1f MB  (target < 200 MB)\n",
                        median(degribSeconds), degribPeak);
            std::printf("degrib, 1 thread:  %6.3f s  peak %6.1f MB\n", median(singleSeconds),
                        singlePeak);
            std::printf("ratio degrib / bare:           %.2f  (target <= 0.5)\n", median(ratios));
            std::printf("ratio degrib 1 thread / bare:  %.2f\n", median(singleRatios));
            std::printf("degrib -I:         %6.3f s  peak %6.1f MB  (target well under 1 s)\n",
                        inventory.seconds, inventory.peakMb);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_degrib: %s\n", e.what());
        result = 1;
    }
    std::error_code ec;
    if (!std::getenv("BENCH_DEGRIB_KEEP"))
        fs::remove_all(dir, ec);
    return result;
#endif
}
