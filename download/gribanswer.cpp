#include "gribanswer.h"

#include "error.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace zef::download {

namespace {

std::uint64_t bigEndian(std::string_view bytes, std::size_t from, std::size_t count)
{
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < count; ++k)
        value = value << 8 | static_cast<unsigned char>(bytes[from + k]);
    return value;
}

// Offsets and lengths are whole numbers that a double holds exactly.
bool wholeNumber(const QJsonValue &value, std::int64_t &out)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    if (!(number >= 0 && number <= 9007199254740992.0) || std::floor(number) != number)
        return false;
    out = static_cast<std::int64_t>(number);
    return true;
}

} // namespace

GribMessages wholeGribMessages(std::string_view bytes)
{
    GribMessages found;
    if (bytes.empty()) {
        found.problem = "no data";
        return found;
    }
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::string_view rest = bytes.substr(at);
        const std::string where = found.count == 0 ? "" : " after message " + std::to_string(found.count);
        if (!rest.starts_with("GRIB")) {
            found.problem = "does not begin with \"GRIB\"" + where;
            return found;
        }
        // GRIB1 gives the length in octets 5 to 7, GRIB2 in octets 9 to 16.
        const std::size_t head = rest.size() >= 8 && rest[7] == 2 ? 16 : 8;
        if (rest.size() < head) {
            found.problem = "ends inside a message's first section";
            return found;
        }
        std::uint64_t length = 0;
        if (rest[7] == 1)
            length = bigEndian(rest, 4, 3);
        else if (rest[7] == 2)
            length = bigEndian(rest, 8, 8);
        else {
            found.problem = "has a message of unknown GRIB edition " + std::to_string(static_cast<unsigned char>(rest[7]));
            return found;
        }
        if (length < head + 4) {
            found.problem = "has a message too short to be one (" + std::to_string(length) + " bytes)";
            return found;
        }
        if (length > rest.size()) {
            found.problem = "ends early: a message of " + std::to_string(length) + " bytes has only "
                          + std::to_string(rest.size());
            return found;
        }
        if (rest.substr(length - 4, 4) != "7777") {
            found.problem = "has a message that does not end with \"7777\"";
            return found;
        }
        ++found.count;
        at += length;
    }
    return found;
}

std::string firstTextLine(std::string_view bytes)
{
    bytes = bytes.substr(0, 64 * 1024);
    // A page's head (its title) is not what it says.
    std::string lower(bytes);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (const std::size_t body = lower.find("<body"); body != std::string::npos)
        bytes.remove_prefix(body);
    std::string text;
    bool inTag = false;
    for (char c : bytes) {
        if (c == '<')
            inTag = true;
        else if (c == '>')
            inTag = false;
        else if (!inTag) {
            if ((c == '\n' || c == '\r') && !text.empty())
                break;
            if (static_cast<unsigned char>(c) >= 0x20 && !(text.empty() && c == ' '))
                text += c;
        }
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    constexpr std::size_t longest = 160;
    if (text.size() > longest)
        text = text.substr(0, longest) + "...";
    return text;
}

std::vector<IndexEntry> readIndex(std::string_view text)
{
    std::vector<IndexEntry> entries;
    std::size_t lineNumber = 0;
    for (std::size_t from = 0; from < text.size();) {
        std::size_t end = text.find('\n', from);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(from, end - from);
        from = end + 1;
        ++lineNumber;
        if (line.find_first_not_of(" \t\r") == std::string_view::npos)
            continue;
        const auto bad = [lineNumber](const std::string &why) {
            return Error("Line " + std::to_string(lineNumber) + " of the index " + why);
        };
        QJsonParseError parsed;
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray(line.data(), static_cast<qsizetype>(line.size())), &parsed);
        if (parsed.error != QJsonParseError::NoError || !document.isObject())
            throw bad("is not a JSON object");
        const QJsonObject object = document.object();
        IndexEntry entry;
        entry.param = object.value(QLatin1String("param")).toString().toStdString();
        entry.levtype = object.value(QLatin1String("levtype")).toString().toStdString();
        entry.step = object.value(QLatin1String("step")).toString().toStdString();
        if (entry.param.empty() || entry.levtype.empty() || entry.step.empty())
            throw bad("lacks its param, levtype or step");
        if (!wholeNumber(object.value(QLatin1String("_offset")), entry.offset)
            || !wholeNumber(object.value(QLatin1String("_length")), entry.length) || entry.length == 0)
            throw bad("has no valid _offset and _length");
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<IndexEntry> windMessages(const std::vector<IndexEntry> &index, int step)
{
    const std::string wantedStep = std::to_string(step);
    std::vector<IndexEntry> wind;
    for (const char *param : {"10u", "10v"}) {
        const auto matches = [&](const IndexEntry &entry) {
            return entry.param == param && entry.levtype == "sfc" && entry.step == wantedStep;
        };
        const auto count = std::count_if(index.begin(), index.end(), matches);
        if (count != 1)
            throw Error("The index of step " + wantedStep + (count == 0 ? " has no " : " lists twice the ") + param
                        + " message");
        wind.push_back(*std::find_if(index.begin(), index.end(), matches));
    }
    std::sort(wind.begin(), wind.end(), [](const IndexEntry &a, const IndexEntry &b) { return a.offset < b.offset; });
    if (wind[0].length > wind[1].offset - wind[0].offset)
        throw Error("The index of step " + wantedStep + " gives overlapping 10u and 10v messages");
    return wind;
}

} // namespace zef::download
