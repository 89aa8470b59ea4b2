#include "pointlist.h"

#include "textfile.h"
#include "workfiles.h"

#include <charconv>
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
    // Straight into the writer's buffer, before degrib can start: four
    // numbers of at most 20 characters and 4 others fit its slack.
    const auto put = [](char *out, std::int64_t value) { return std::to_chars(out, out + 20, value).ptr; };
    for (std::int64_t I = 0; I <= lastRow; ++I) {
        const std::int64_t latitude = zone.north - I;
        for (std::int64_t J = 0; J <= lastColumn; ++J) {
            const std::int64_t longitude = zone.west + J;
            char *out = writer.cursor();
            out = put(out, latitude);
            *out++ = '/';
            out = put(out, longitude);
            *out++ = ',';
            out = put(out, latitude);
            *out++ = ',';
            out = put(out, longitude);
            *out++ = '\r';
            *out++ = '\n';
            writer.advance(out);
        }
    }
    writer.commit();
}

} // namespace zef
