// degrib's input layer on outside bytes: a compressed file decompressed
// (within a small bound, as a bomb would be refused), and the section
// headers read raw, which must never read past the message and must give
// times that are dates.

#include "error.h"
#include "fieldheader.h"
#include "gribinput.h"

#include <cstdlib>
#include <span>

namespace {

bool isTime(const std::string &text)
{
    return text.size() == 12 && text.find_first_not_of("0123456789") == std::string::npos;
}

void readHeader(std::span<const unsigned char> bytes)
{
    const std::optional<degrib::RawHeader> header = degrib::readRawHeader(bytes);
    if (header && header->wind && (!isTime(header->ref) || !isTime(header->valid)))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::span<const unsigned char> bytes(data, size);
    readHeader(bytes);
    const degrib::Compression compression = degrib::compressionOf(bytes);
    if (compression == degrib::Compression::None)
        return 0;
    try {
        constexpr std::size_t limit = std::size_t(16) << 20;
        const degrib::DecompressedBytes plain = degrib::decompress(compression, bytes, limit);
        if (plain.bytes().size() > limit)
            std::abort();
        readHeader(plain.bytes());
    } catch (const zef::Error &) {
    }
    return 0;
}
