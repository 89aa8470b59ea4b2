// What a forecast server sends back: an ECMWF index, read and searched for
// the wind of a step, and the bytes of an answer, checked to be whole GRIB
// and quoted as a page. The first byte chooses which; the second, the step.
// Beyond not crashing, each result must keep its promise.

#include "error.h"
#include "gribanswer.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::string_view input(reinterpret_cast<const char *>(data + 2), size - 2);
    if (data[0] % 2 == 0) {
        try {
            const auto wind = zef::download::windMessages(zef::download::readIndex(input), data[1]);
            // Two messages in file order that do not overlap, each where a
            // Range can ask for it.
            if (wind.size() != 2 || wind[0].offset + wind[0].length > wind[1].offset || wind[0].length <= 0)
                std::abort();
        } catch (const zef::Error &) {
        }
        return 0;
    }
    const zef::download::GribMessages found = zef::download::wholeGribMessages(input);
    if (found.problem.empty() && (found.count < 1 || !input.starts_with("GRIB") || !input.ends_with("7777")))
        std::abort();
    if (zef::download::firstTextLine(input).size() > 163)
        std::abort();
    return 0;
}
