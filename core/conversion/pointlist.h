#pragma once

// What OK makes of the zone: the download box shown to the user and the
// point list handed to the decoder.

#include "zone.h"

#include <functional>
#include <string>

namespace zef {

// The box shown for download: the zone widened by one degree.
inline Zone downloadBox(const Zone &zone) { return widened(zone, 1); }

// Writes S/temp/pntfile.txt: one line "LAT/LON,LAT,LON" per whole-degree
// point of the zone, rows from north to south, each row from west to east.
// An inverted zone gives an empty file. `opened` is called once the file is
// open, before the first line, so a failed open leaves the caller's captions
// as they were. The file is replaced atomically: an error leaves the previous
// list as it was.
void writePointList(const std::string &S, const Zone &zone, const std::function<void()> &opened = {});

} // namespace zef
