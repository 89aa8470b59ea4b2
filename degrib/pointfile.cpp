#include "pointfile.h"

#include "error.h"
#include "paths.h"
#include "textfile.h"

#include <charconv>
#include <cmath>

namespace degrib {
namespace {

std::string_view trimmed(std::string_view text)
{
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::optional<double> coordinate(std::string_view text)
{
    text = trimmed(text);
    if (text.empty() || !(text.front() == '-' || text.front() == '.'
                          || (text.front() >= '0' && text.front() <= '9')))
        return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

[[noreturn]] void malformed(std::string_view line)
{
    constexpr std::size_t shown = 60;
    std::string message = "expected \"label,lat,lon\", not \"";
    message += line.substr(0, shown);
    message += line.size() > shown ? "...\"" : "\"";
    throw zef::Error(message);
}

} // namespace

std::optional<ProbePoint> parsePointLine(std::string_view line)
{
    std::string_view content = trimmed(line);
    if (content.empty() || content.front() == '#')
        return std::nullopt;
    std::size_t first = line.find(',');
    std::size_t second = first == std::string_view::npos ? first : line.find(',', first + 1);
    if (second == std::string_view::npos || line.find(',', second + 1) != std::string_view::npos)
        malformed(line);
    ProbePoint point;
    point.label = trimmed(line.substr(0, first));
    auto lat = coordinate(line.substr(first + 1, second - first - 1));
    auto lon = coordinate(line.substr(second + 1));
    if (point.label.empty() || !lat || !lon || *lat < -90 || *lat > 90)
        malformed(line);
    point.lat = *lat;
    point.lon = *lon;
    return point;
}

std::vector<ProbePoint> readPointFile(const std::string &path)
{
    zef::TextReader reader(zef::toPath(path));
    std::vector<ProbePoint> points;
    std::string line;
    for (long number = 1; !reader.atEnd(); ++number) {
        reader.readLine(line);
        try {
            if (auto point = parsePointLine(line))
                points.push_back(std::move(*point));
        } catch (const zef::Error &e) {
            throw zef::Error("Malformed point on line " + std::to_string(number) + ", "
                                 + e.what(),
                             zef::displayPath(reader.path()));
        }
    }
    reader.close();
    return points;
}

} // namespace degrib
