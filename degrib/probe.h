#pragma once

#include "arguments.h"

namespace degrib {

// Probes the 10 m wind of the GRIB file at the points of the point file and
// writes the table. Throws zef::Error; the previous table then stays as it was.
void runProbe(const Arguments &arguments);

// The threads that decode: as requested, or for 0 as many as the machine
// has, up to where more stop helping.
unsigned decodingThreads(int requested);

} // namespace degrib
