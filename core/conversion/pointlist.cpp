#include "pointlist.h"

#include "numbers.h"
#include "textfile.h"
#include "workfiles.h"

#include <cstdint>
#include <string>

namespace zef {

void writePointList(const std::string &S, const Zone &zone, const std::function<void()> &opened)
{
    FileWriter writer(toPath(workfile::pointList(S)), FileWriter::Mode::Atomic);
    if (opened)
        opened();
    // Signed 64-bit bounds: an inverted zone makes a negative count and no line.
    const std::int64_t lastRow = std::int64_t(zone.north) - zone.south;
    const std::int64_t lastColumn = std::int64_t(zone.east) - zone.west;
    std::string line;
    for (std::int64_t I = 0; I <= lastRow; ++I) {
        const std::int64_t latitude = zone.north - I;
        for (std::int64_t J = 0; J <= lastColumn; ++J) {
            const std::int64_t longitude = zone.west + J;
            line.clear();
            appendInt(line, latitude);
            line += '/';
            appendInt(line, longitude);
            line += ',';
            appendInt(line, latitude);
            line += ',';
            appendInt(line, longitude);
            writer.writeLine(line);
        }
    }
    writer.commit();
}

} // namespace zef
