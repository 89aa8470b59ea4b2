#pragma once

// The inventory's run: degrib lists the fields of the GRIB files, and the
// list is read back, under the same wait and the same failures as the
// decoder's probe run.

#include "decoderrun.h"
#include "gribinventory.h"

#include <optional>
#include <string>

namespace zef {

// Lists the fields of the GRIB files with `degrib FILE... -I` into
// S/temp/inventory.txt and reads the list back, waiting as runDecoder does.
// The old list is removed first; a cancelled run returns nothing and leaves
// no list. Failures are zef::Errors as runDecoder's, and those of reading the
// list.
std::optional<Inventory> runInventory(const GribFiles &files, const std::string &S,
                                      const KeepDecoding &keepDecoding = {});

} // namespace zef
