#pragma once

// Where ecCodes reads its definitions (the tables that say how a GRIB message
// is laid out).

namespace degrib {

// A degrib whose ecCodes has its definitions compiled in reads those alone:
// ecCodes would otherwise look first in the folders that
// ECCODES_DEFINITION_PATH, ECCODES_EXTRA_DEFINITION_PATH or
// GRIB_DEFINITION_PATH name, which another ecCodes installed on the machine
// sets for its own version, and fail or misread. Called before any ecCodes
// call; does nothing when ecCodes reads its definitions from files.
void useOwnDefinitions();

// Whether this degrib's ecCodes has its definitions compiled in.
bool definitionsCompiledIn();

} // namespace degrib
