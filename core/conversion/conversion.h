#pragma once

// The road of Convert, once OK has written the point list: the decoder run,
// the probe table into the wind grid, and the two result files. The window
// and the command line both run it through convert(), so that the same zone
// and GRIB files give the same files, byte for byte.

#include "decoderrun.h"
#include "outputs.h"
#include "windgrid.h"

#include <cstdint>
#include <functional>
#include <string>

namespace zef {

enum class ConversionStep {
    Decoding,     // the decoder starts
    ReadingTable, // the table's point labels are read, its rows come next
    WritingNav,   // the ".nav" file is written
    WritingXml,   // the XML file is written
};

struct ConversionHooks {
    // Called as each step begins, in the order above.
    std::function<void(ConversionStep)> stepStarted;
    // Called every decoderPollInterval while the decoder runs; returning
    // false cancels the conversion (the decoder is ended).
    KeepDecoding keepDecoding;
    // Called with the wind grid once the table is read, before the result
    // files are written: an error it raises ends the conversion there, with
    // both files as they were.
    std::function<void(const WindGrid &)> tableRead;
    // How the user turns filling on, as the message of a conversion that
    // fills no slot, when filling would, tells it: "Tick ...", "Add ...".
    std::string fillOption = "Turn filling on";
};

struct Conversion {
    // Cancelled while the decoder ran: no table, grid or result file was
    // written, and the files of an earlier conversion are as they were.
    bool cancelled = false;
    WindGrid grid;
    ResultFiles files;
};

// Converts the GRIB files (FILENAME first) at the points of S/temp/pntfile.txt
// into the result files under S. LATLON is the field the table reader orders
// the bounds with; `fill` says whether slot times without a forecast of their
// own are filled from the forecasts either side. Every failure is a
// zef::Error; the result files are then both as they were. A table that
// fills no slot is one: files that held no wind would read as a calm.
// Why a table whose pairs hold `times` filled no slot, and what to do.
std::string noSlotMessage(const TableTimes &times, FillTimes fill, const std::string &fillOption);

Conversion convert(const GribFiles &files, const std::string &S, std::int32_t &LATLON,
                   FillTimes fill = FillTimes::Off, const ConversionHooks &hooks = {});

} // namespace zef
