#pragma once

#include "simplepacking.h"

#include <condition_variable>
#include <map>
#include <mutex>

namespace degrib {

// Whether reading the points' values straight from simple-packed messages
// gives what a full unpack gives, for each way of scaling them. The first
// field of a scaling is unpacked in full and read straight as well; only if
// every probed value is the same to the bit are the fields of that scaling
// read straight. A difference keeps that scaling on full unpacks.
//
// The fields of a scaling decoded while its first one is on trial do not
// wait for the verdict (on 8 threads the others stood idle for the 10 ms of
// that full unpack): they read straight too, and the verdict is awaited by
// the thread that takes their rows back, which decodes them again in full
// should the trial fail.
class StraightReadings {
public:
    enum class Trust { Untested, Testing, Proven, Refuted };

    // Untested only to the first field of a scaling, whose thread then tests
    // it and settles it; Testing to the others until then.
    Trust trust(const SimplePacking::Scaling &scaling)
    {
        std::lock_guard lock(mutex_);
        const auto placed = trust_.try_emplace(scaling, Trust::Testing);
        return placed.second ? Trust::Untested : placed.first->second;
    }

    void settle(const SimplePacking::Scaling &scaling, bool same)
    {
        {
            std::lock_guard lock(mutex_);
            trust_[scaling] = same ? Trust::Proven : Trust::Refuted;
        }
        settled_.notify_all();
    }

    // Waits for the verdict on a scaling under test.
    bool proven(const SimplePacking::Scaling &scaling)
    {
        std::unique_lock lock(mutex_);
        const Trust &verdict = trust_.at(scaling);
        settled_.wait(lock, [&verdict] { return verdict != Trust::Testing; });
        return verdict == Trust::Proven;
    }

private:
    std::mutex mutex_;
    std::condition_variable settled_;
    // std::map: a verdict's place stays put while others are added.
    std::map<SimplePacking::Scaling, Trust> trust_;
};

} // namespace degrib
