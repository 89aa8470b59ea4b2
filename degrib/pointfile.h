#pragma once

// The point file: one point per line, "label,lat,lon", longitude east
// positive. Blanks around the fields are ignored; empty lines and lines that
// start with "#" are skipped; lines may end with CR LF or LF.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace degrib {

struct ProbePoint {
    std::string label;
    double lat = 0;
    double lon = 0;

    friend bool operator==(const ProbePoint &, const ProbePoint &) = default;
};

// One line: nullopt for a line that holds no point (empty or comment).
// Throws zef::Error without a path for a malformed line.
std::optional<ProbePoint> parsePointLine(std::string_view line);

// Throws zef::Error: the file layer's errors, or "Malformed point on line N
// ..." with the file's path.
std::vector<ProbePoint> readPointFile(const std::string &path);

} // namespace degrib
