#pragma once

// The registry of GRIB fixtures: one of every grid, packing and file layout
// that degrib reads, each a file (or files) that degrib reads without error,
// with the zone it is probed over. Two checks run every one of them:
// - the Windows check compares the tables and inventories of Linux's degrib
//   and Windows' degrib.exe byte for byte (write_grib_fixtures,
//   scripts/degrib-compare.sh);
// - the degrib mutation run starts from them (make_grib_seeds).
// A new kind of input gets its fixture here, appended to registeredFixtures().

#include "gribfixture.h"
#include "zone.h"

#include <functional>
#include <string>
#include <vector>

namespace gribfixture {

struct FixtureFile {
    std::string name; // unique among every registered fixture's files
    std::string bytes;
};

struct RegisteredFixture {
    std::string name; // unique; letters, digits and '-'
    // Probed at every whole degree, as Convert probes a zone.
    zef::Zone zone;
    // The files in the order degrib is given them.
    std::function<std::vector<FixtureFile>()> files;
};

const std::vector<RegisteredFixture> &registeredFixtures();

} // namespace gribfixture
