#include "conversion.h"

#include "probetablereader.h"

namespace zef {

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
    done.grid = readProbeTable(S, LATLON, fill, [&] { started(ConversionStep::ReadingTable); });
    if (hooks.tableRead)
        hooks.tableRead(done.grid);
    done.files = resultFiles(S, done.grid);
    started(ConversionStep::WritingNav);
    writeResultFiles(done.files, done.grid, [&] { started(ConversionStep::WritingXml); });
    return done;
}

} // namespace zef
