#pragma once

#include "arguments.h"

namespace degrib {

// Probes the 10 m wind of the GRIB file at the points of the point file and
// writes the table. Throws zef::Error; the previous table then stays as it was.
void runProbe(const Arguments &arguments);

// Beyond about eight threads that decode, ecCodes' own locks cost more than
// the threads bring, and each costs about 11 MB (on the 0.25-degree grid).
inline constexpr unsigned maxDecodingThreads = 8;

// The threads that decode: as requested, or for 0 as many as the machine
// has, up to maxDecodingThreads.
unsigned decodingThreads(int requested);

} // namespace degrib
