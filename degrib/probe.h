#pragma once

#include "arguments.h"

namespace degrib {

// Probes the 10 m wind of the GRIB file at the points of the point file and
// writes the table. Throws zef::Error; the previous table then stays as it was.
void runProbe(const Arguments &arguments);

} // namespace degrib
