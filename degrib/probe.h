#pragma once

#include "degriboptions.h"

namespace degrib {

// Probes the 10 m wind of the GRIB file at the points of the point file and
// writes the table. Throws zef::Error; the previous table then stays as it was.
void runProbe(const Arguments &arguments);

// Beyond about eight threads that decode, ecCodes' own locks cost more than
// the threads bring, and each costs about 11 MB (on the 0.25-degree grid).
// On Windows, measured under wine, ecCodes' locks cost more than any thread
// brings: the largest zone over the 0.25-degree benchmark file took 0.49 s on
// 8 threads against 0.45 s on one (Linux: 0.15 s and 0.33 s). -Threads still
// asks for more.
#ifdef _WIN32
inline constexpr unsigned maxDecodingThreads = 1;
#else
inline constexpr unsigned maxDecodingThreads = 8;
#endif

// The threads that decode: as requested, or for 0 as many as the machine
// has, up to maxDecodingThreads.
unsigned decodingThreads(int requested);

} // namespace degrib
