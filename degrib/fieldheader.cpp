#include "fieldheader.h"

#include "error.h"

#include <cmath>
#include <cstdint>

namespace degrib {
namespace {

std::uint64_t bigEndian(const unsigned char *at, std::size_t count)
{
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < count; ++k)
        value = value << 8 | at[k];
    return value;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and
// back (Howard Hinnant's algorithms).
long long daysFromCivil(long long year, unsigned month, unsigned day)
{
    year -= month <= 2;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = unsigned(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + (long long)dayOfEra - 719468;
}

void civilFromDays(long long days, long long &year, unsigned &month, unsigned &day)
{
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = unsigned(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = (long long)yearOfEra + era * 400 + (month <= 2);
}

struct Moment {
    long long year = 0;
    unsigned month = 0, day = 0, hour = 0, minute = 0;
};

// The reference time and the valid time `minutes` after it, as twelve
// digits each; nothing for a reference that is no date and time.
bool times(const Moment &reference, long long minutes, RawHeader &header)
{
    if (reference.year < 1 || reference.year > 9999)
        return false;
    const long date = long(reference.year * 10000 + reference.month * 100 + reference.day);
    std::optional<std::string> ref = dateTimeText(date, long(reference.hour * 100 + reference.minute));
    if (!ref)
        return false;
    const long long total = daysFromCivil(reference.year, reference.month, reference.day) * 1440
                            + reference.hour * 60 + reference.minute + minutes;
    const long long days = total >= 0 ? total / 1440 : (total - 1439) / 1440;
    const long long inDay = total - days * 1440;
    Moment valid;
    civilFromDays(days, valid.year, valid.month, valid.day);
    if (valid.year < 1 || valid.year > 9999)
        return false;
    std::optional<std::string> validText =
        dateTimeText(long(valid.year * 10000 + valid.month * 100 + valid.day), long(inDay / 60 * 100 + inDay % 60));
    if (!validText)
        return false;
    header.ref = *ref;
    header.valid = *validText;
    return true;
}

// Minutes in one unit of a forecast time, for the units whose length is
// fixed and whose code GRIB1 and GRIB2 share; nothing for the others.
std::optional<long long> minutesPerUnit(unsigned unit)
{
    switch (unit) {
    case 0: return 1;
    case 1: return 60;
    case 2: return 1440;
    case 10: return 180;
    case 11: return 360;
    case 12: return 720;
    default: return std::nullopt;
    }
}

std::optional<RawHeader> grib1Header(std::span<const unsigned char> message)
{
    constexpr std::size_t start = 8;
    if (message.size() < start + 28)
        return std::nullopt;
    const unsigned char *pds = message.data() + start;
    if (bigEndian(pds, 3) < 28 || bigEndian(pds, 3) > message.size() - start)
        return std::nullopt;
    const unsigned table = pds[3];
    const unsigned parameter = pds[8];
    const unsigned levelType = pds[9];
    const unsigned level = unsigned(bigEndian(pds + 10, 2));
    RawHeader header;
    if (table == 128) {
        // ECMWF's 10 m components are 10 m by definition, whatever level type they carry.
        if (parameter == 165)
            header.wind = WindComponent::U;
        else if (parameter == 166)
            header.wind = WindComponent::V;
    } else if (table >= 1 && table <= 3 && levelType == 105 && level == 10) {
        // WMO's international tables; under any other version a number means what its centre says.
        if (parameter == 33)
            header.wind = WindComponent::U;
        else if (parameter == 34)
            header.wind = WindComponent::V;
    }
    if (!header.wind)
        return header;

    const unsigned yearOfCentury = pds[12];
    const unsigned century = pds[24];
    if (yearOfCentury < 1 || yearOfCentury > 100 || century < 1)
        return std::nullopt;
    const Moment reference{(long long)(century - 1) * 100 + yearOfCentury, pds[13], pds[14], pds[15], pds[16]};
    const std::optional<long long> unit = minutesPerUnit(pds[17]);
    const unsigned timeRange = pds[20];
    // 0: a forecast P1 after the reference; 10: the same with P1 in two octets.
    if (!unit || (timeRange != 0 && timeRange != 10))
        return std::nullopt;
    const long long p1 = timeRange == 10 ? (long long)bigEndian(pds + 18, 2) : pds[18];
    if (!times(reference, p1 * *unit, header))
        return std::nullopt;
    return header;
}

std::optional<RawHeader> grib2Header(std::span<const unsigned char> message)
{
    if (message.size() < 16 + 4)
        return std::nullopt;
    const unsigned discipline = message[6];
    RawHeader header;
    if (discipline != 0)
        return header; // no meteorological product
    const unsigned char *identification = nullptr;
    const unsigned char *product = nullptr;
    std::size_t productLength = 0;
    const std::size_t end = message.size() - 4;
    for (std::size_t at = 16; at + 5 <= end;) {
        const std::size_t length = std::size_t(bigEndian(message.data() + at, 4));
        const unsigned number = message[at + 4];
        if (length < 5 || length > end - at)
            return std::nullopt;
        if (number == 1 && !identification && length >= 21)
            identification = message.data() + at;
        if (number == 4 && !product) {
            product = message.data() + at;
            productLength = length;
        }
        at += length;
    }
    if (!identification || !product || productLength < 9)
        return std::nullopt;
    const unsigned templateNumber = unsigned(bigEndian(product + 7, 2));
    // Templates 0 to 15 all begin with template 0's octets; 0 to 7 hold an
    // instant, 8 to 15 a statistic over a period, valid at its end.
    if (templateNumber > 15 || productLength < 34)
        return std::nullopt;
    const unsigned category = product[9];
    const unsigned number = product[10];
    const unsigned surface = product[22];
    const unsigned char scale = product[23];
    const std::uint64_t scaled = bigEndian(product + 24, 4);
    if (category != 2 || surface != 103 || scale == 0xff || scaled == 0xffffffff || (number != 2 && number != 3))
        return header;
    // The scale factor is a signed octet: its top bit is the sign.
    const long scaleFactor = (scale & 0x80) ? -long(scale & 0x7f) : long(scale);
    if (std::fabs(double(scaled) * std::pow(10.0, double(-scaleFactor)) - 10.0) > 1e-6)
        return header;
    header.wind = number == 2 ? WindComponent::U : WindComponent::V;

    const std::optional<long long> unit = minutesPerUnit(product[17]);
    const std::uint64_t forecastTime = bigEndian(product + 18, 4);
    const unsigned second = identification[18];
    if (templateNumber > 7 || !unit || (forecastTime & 0x80000000u) != 0 || second != 0)
        return std::nullopt;
    const Moment reference{(long long)bigEndian(identification + 12, 2), identification[14], identification[15],
                           identification[16], identification[17]};
    if (!times(reference, (long long)forecastTime * *unit, header))
        return std::nullopt;
    return header;
}

} // namespace

std::optional<RawHeader> readRawHeader(std::span<const unsigned char> message)
{
    if (message.size() < 8)
        return std::nullopt;
    if (message[7] == 1)
        return grib1Header(message);
    if (message[7] == 2)
        return grib2Header(message);
    return std::nullopt;
}

namespace {

std::string described(const std::optional<WindFieldKey> &key)
{
    if (!key)
        return "no 10 m wind";
    return std::string(elementName(key->component)) + " of the run " + key->ref + " valid at " + key->valid;
}

} // namespace

void requireSameWind(const std::optional<WindFieldKey> &fromHeaders, const std::optional<WindFieldKey> &byEcCodes,
                     const std::string &path)
{
    if (fromHeaders != byEcCodes)
        throw zef::Error("its section headers read as " + described(fromHeaders) + ", but ecCodes reads "
                             + described(byEcCodes),
                         path);
}

std::optional<WindFieldKey> windKeyOf(const codes_handle *handle, const std::string &path)
{
    const std::optional<WindComponent> component = windComponent(handle);
    if (!component)
        return std::nullopt;
    return WindFieldKey{*component, referenceTime(handle, path), validTime(handle, path)};
}

std::optional<WindFieldKey> windKeyOf(const GribReader &reader, GribField &field)
{
    if (!field.handle) {
        if (const std::optional<RawHeader> raw = readRawHeader(reader.bytes(field))) {
            if (!raw->wind)
                return std::nullopt;
            return WindFieldKey{*raw->wind, raw->ref, raw->valid};
        }
        field.handle = reader.open(field);
    }
    return windKeyOf(field.handle.get(), reader.path());
}

} // namespace degrib
