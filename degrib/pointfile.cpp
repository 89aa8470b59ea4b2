#include "pointfile.h"

#include "error.h"
#include "paths.h"
#include "textfile.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace degrib {
namespace {

// The largest zone has 50 901 points: the loops below stay with plain
// character tests, as std::string_view's find_first_not_of calls memchr
// for every character it passes.
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text)
{
    const char *first = text.data();
    const char *last = first + text.size();
    while (first != last && isBlank(*first))
        ++first;
    while (last != first && isBlank(last[-1]))
        --last;
    return {first, std::size_t(last - first)};
}

bool readCoordinate(std::string_view text, double &value)
{
    text = trimmed(text);
    if (text.empty() || !(text.front() == '-' || text.front() == '.'
                          || (text.front() >= '0' && text.front() <= '9')))
        return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

[[noreturn]] void malformed(std::string_view line)
{
    constexpr std::size_t shown = 60;
    std::string message = "expected \"label,lat,lon\", not \"";
    message += line.substr(0, shown);
    message += line.size() > shown ? "...\"" : "\"";
    throw zef::Error(message);
}

// parsePointLine into `point`: false for a line that holds no point.
bool parseInto(std::string_view line, ProbePoint &point)
{
    const std::string_view content = trimmed(line);
    if (content.empty() || content.front() == '#')
        return false;
    std::size_t commas[2] = {0, 0};
    int found = 0;
    for (std::size_t at = 0; at < line.size(); ++at) {
        if (line[at] != ',')
            continue;
        if (found == 2)
            malformed(line);
        commas[found++] = at;
    }
    if (found != 2)
        malformed(line);
    const std::string_view label = trimmed(line.substr(0, commas[0]));
    if (label.empty() || !readCoordinate(line.substr(commas[0] + 1, commas[1] - commas[0] - 1), point.lat)
        || !readCoordinate(line.substr(commas[1] + 1), point.lon) || point.lat < -90 || point.lat > 90)
        malformed(line);
    point.label.assign(label);
    return true;
}

} // namespace

std::optional<ProbePoint> parsePointLine(std::string_view line)
{
    ProbePoint point;
    if (!parseInto(line, point))
        return std::nullopt;
    return point;
}

std::vector<ProbePoint> readPointFile(const std::string &path)
{
    zef::TextReader reader(zef::toPath(path));
    std::string text;
    reader.readAll(text);
    reader.close();
    // Room for every line at once: growing the vector step by step took as
    // long as the parsing, for the pages of its copies.
    std::vector<ProbePoint> points;
    points.reserve(std::size_t(std::count(text.begin(), text.end(), '\n')) + 1);
    const std::string_view all = text;
    ProbePoint point;
    long number = 1;
    for (std::size_t at = 0; at < all.size(); ++number) {
        const std::size_t end = std::min(all.find('\n', at), all.size());
        std::string_view line = all.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        at = end + 1;
        try {
            if (parseInto(line, point))
                points.push_back(std::move(point));
        } catch (const zef::Error &e) {
            throw zef::Error("Malformed point on line " + std::to_string(number) + ", " + e.what(),
                             zef::displayPath(reader.path()));
        }
    }
    return points;
}

} // namespace degrib
