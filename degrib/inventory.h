#pragma once

// The inventory mode: one line per field of a GRIB file, read from the
// message headers alone (no value is unpacked), so that the window can tell
// what a file holds before it is converted. The line format is
// zef::inventoryLine's (gribinventory.h).

#include <string>
#include <vector>

namespace degrib {

// The inventory of the GRIB files, each listed in turn in the order given,
// every line ended by "\n". Throws zef::Error as the probe mode does for a
// file that cannot be read, is damaged or truncated, or holds no GRIB
// message.
std::string inventoryText(const std::vector<std::string> &gribFiles);

// The inventory on standard output, or, when `out` is not empty, into the
// file `out` (CR LF line ends), which is replaced only once the whole
// inventory is known. A failed write throws.
void writeInventory(const std::vector<std::string> &gribFiles, const std::string &out);

} // namespace degrib
