#pragma once

// What a field is and when it is valid, read from its message's section
// headers: whether it is the 10 m wind the table takes, and for a wind its
// reference and valid time. Every message of a file goes through here, and
// making an ecCodes handle costs more than the rest of a small zone's run,
// so the common layouts are read from the bytes themselves; ecCodes is
// asked only for the rare ones.

#include "gribmessages.h"
#include "windselection.h"

#include <optional>
#include <span>
#include <string>

namespace degrib {

struct RawHeader {
    std::optional<WindComponent> wind;
    // For a wind only: YYYYMMDDHHMM, as ecCodes' dataDate/dataTime and
    // validityDate/validityTime give them.
    std::string ref;
    std::string valid;

    friend bool operator==(const RawHeader &, const RawHeader &) = default;
};

// The header of the single field of a whole message ("GRIB" to "7777"),
// with windComponent()'s answer; nothing when its layout is one that this
// reader leaves to ecCodes (GRIB2 product templates beyond 0 to 15, a wind
// whose time range is not a plain forecast time, unusual time units, a
// section shorter than its template, a date that is none).
std::optional<RawHeader> readRawHeader(std::span<const unsigned char> message);

// The wind key of a field, or nothing for a field that is no 10 m wind:
// from the raw header where it tells, else from ecCodes, whose handle is
// then kept in the field for decoding it. Throws zef::Error, without the
// message's place, for a wind whose time is no date and time.
std::optional<WindFieldKey> windKeyOf(const GribReader &reader, GribField &field);

// The wind key as ecCodes reads it from a handle.
std::optional<WindFieldKey> windKeyOf(const codes_handle *handle, const std::string &path);

// What the files' order was made of must be what ecCodes reads: throws
// zef::Error naming both readings when the headers' key and ecCodes' differ.
void requireSameWind(const std::optional<WindFieldKey> &fromHeaders, const std::optional<WindFieldKey> &byEcCodes,
                     const std::string &path);

} // namespace degrib
