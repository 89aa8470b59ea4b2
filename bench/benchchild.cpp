#include "benchchild.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
extern char **environ;
#endif

namespace fs = std::filesystem;

namespace bench {

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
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

std::vector<int> firstCores(unsigned count)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    std::vector<int> cores;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return cores;
    for (int cpu = 0; cpu < CPU_SETSIZE && cores.size() < count; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            cores.push_back(cpu);
    return cores;
}

Measure runPinned(const std::vector<int> &cores, const std::vector<std::string> &command)
{
    cpu_set_t before, pinned;
    CPU_ZERO(&pinned);
    for (int cpu : cores)
        CPU_SET(cpu, &pinned);
    sched_getaffinity(0, sizeof before, &before);
    sched_setaffinity(0, sizeof pinned, &pinned);
    Measure measure = runChild(command);
    sched_setaffinity(0, sizeof before, &before);
    return measure;
}

std::string loadText()
{
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) != 3)
        return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

ScratchFolder::ScratchFolder(const std::string &prefix)
    : dir(fs::temp_directory_path() / (prefix + "-" + std::to_string(getpid())))
{
    fs::create_directories(dir);
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ec;
    if (!std::getenv("BENCH_DEGRIB_KEEP"))
        fs::remove_all(dir, ec);
}
#endif

} // namespace bench
