#pragma once

// The files the program keeps in the folder temp below the working folder S:
// the point list, the decoder's output name and the table it writes, and the
// two check files of the probe table reader; the GRIB files' inventory.

#include "paths.h"

#include <optional>
#include <string>
#include <string_view>

namespace zef::workfile {

inline std::string pointList(std::string_view S) { return under(S, {"temp", "pntfile.txt"}); }
// The name given to the decoder; it writes its table under probeTable(S).
inline std::string decoderOut(std::string_view S) { return under(S, {"temp", "test.txt"}); }
inline std::string probeTable(std::string_view S) { return under(S, {"temp", "test.prb"}); }
inline std::string extentCheck(std::string_view S) { return under(S, {"temp", "Wind_XMLtest.txt"}); }
inline std::string valueCheck(std::string_view S) { return under(S, {"temp", "Wind_XMLvalue.txt"}); }
// What `degrib FILE... -I` lists, named as the window's inventory.
inline std::string inventoryList(std::string_view S) { return under(S, {"temp", "inventory.txt"}); }

// When S has no temp folder, the line that says so after a file there could
// not be opened: which folder is missing and how to make it.
std::optional<std::string> missingTempFolder(std::string_view S);

} // namespace zef::workfile
