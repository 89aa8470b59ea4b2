#pragma once

// What OK makes of the zone: the download box shown to the user and the
// point list handed to the decoder.

#include "textfile.h"
#include "zone.h"

namespace zef {

// The zone widened by one degree on each side. Only the longitudes are
// limited (to -180..180); a zone reaching 70 shows 71.
Zone downloadBox(const Zone &zone);

// One line "LAT/LON,LAT,LON" per whole-degree point of the zone, rows from
// north to south, each row from west to east. An inverted zone gives an
// empty file. The file is replaced atomically: an error leaves the previous
// list as it was.
void writePointList(const Path &path, const Zone &zone);
// The lines alone, for a caller that opens the file itself.
void writePoints(TextWriter &writer, const Zone &zone);

} // namespace zef
