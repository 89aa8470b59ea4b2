#pragma once

// What the benchmarks share to time child processes: a run held to some
// cores, its time and peak memory, medians, the load average and a scratch
// folder. Child processes are timed on Linux only.

#include <filesystem>
#include <string>
#include <vector>

namespace bench {

struct Measure {
    double seconds = 0;
    double peakMb = 0;
    int status = 0;
};

double median(std::vector<double> values);

// This program's own path, for running it again as a child.
std::string selfPath(const char *argv0);

#ifndef _WIN32
// Runs the command with its standard output thrown away (what the children
// print, the paths written or a checksum, would only come between the
// figures) and waits for it.
Measure runChild(const std::vector<std::string> &command);
// The fastest of three runs, with the largest peak.
Measure bestOfThree(const std::vector<std::string> &command);

// The cores a run is held to: the first `count` of those this process may use.
std::vector<int> firstCores(unsigned count);
// Runs the command on `cores` cores: the child takes the mask this thread
// has when it is spawned, as taskset gives it.
Measure runPinned(const std::vector<int> &cores, const std::vector<std::string> &command);

// "1.20 0.80 0.50", the load average over 1, 5 and 15 minutes.
std::string loadText();

// The benchmark's own folder below the temporary one, removed at the end
// unless BENCH_DEGRIB_KEEP asks to look at its files.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string &prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    const std::filesystem::path dir;
};
#endif

} // namespace bench
