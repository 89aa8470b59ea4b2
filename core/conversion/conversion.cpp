#include "conversion.h"

#include "error.h"
#include "probetablereader.h"

namespace zef {

std::string noSlotMessage(const TableTimes &times, FillTimes fill, const std::string &fillOption)
{
    std::string text =
        "Convert filled no forecast slot, so it wrote neither result file: those of an earlier Convert are as "
        "they were.\n";
    if (times.first.empty())
        return text + "The decoder's table holds no 10 m wind.";
    text += "The forecast's valid times run from " + timeText(times.first) + " to " + timeText(times.last)
          + " UTC, with none at 09:00 or 21:00 UTC";
    if (fill == FillTimes::On)
        text += " nor any either side of one at most 12 hours apart";
    if (fill == FillTimes::Off && times.slotsWhenFilled > 0)
        return text + ".\n" + fillOption + " to fill " + std::to_string(times.slotsWhenFilled)
             + (times.slotsWhenFilled == 1 ? " slot" : " slots") + " from the forecasts either side.";
    return text + ".\nChoose a forecast with times at 09:00 and 21:00 UTC, or every 12 hours or less.";
}

Conversion convert(const GribFiles &files, const std::string &S, std::int32_t &LATLON, FillTimes fill,
                   const ConversionHooks &hooks)
{
    const auto started = [&hooks](ConversionStep step) {
        if (hooks.stepStarted)
            hooks.stepStarted(step);
    };
    Conversion done;
    started(ConversionStep::Decoding);
    if (runDecoder(files, S, hooks.keepDecoding) == DecoderRun::Cancelled) {
        done.cancelled = true;
        return done;
    }
    // The result files are made while the table is read, in temporaries
    // that replace the targets only once the table is read whole.
    ResultWriter results(S);
    done.grid = readProbeTable(S, LATLON, fill, [&] { started(ConversionStep::ReadingTable); }, 0, &results);
    if (done.grid.INIDATE == 0)
        throw Error(noSlotMessage(done.grid.tableTimes, fill, hooks.fillOption));
    if (hooks.tableRead)
        hooks.tableRead(done.grid);
    started(ConversionStep::WritingNav);
    started(ConversionStep::WritingXml);
    done.files = results.commit();
    return done;
}

} // namespace zef
