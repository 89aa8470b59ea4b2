#include "gribinput.h"

#include "error.h"
#include "paths.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <utility>

// bzlib.h brings in <windows.h> on Windows, whose min and max macros would
// break std::min and std::max. The platform layer's header may have said so
// already.
#if defined(_WIN32) && !defined(NOMINMAX)
#define NOMINMAX
#endif
#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

namespace degrib {
namespace {

constexpr std::size_t mebibyte = std::size_t(1) << 20;
constexpr std::size_t smallestLimit = 256 * mebibyte;
constexpr std::size_t largestLimit = std::size_t(4096) * mebibyte;
constexpr std::size_t limitRatio = 256;

// The decompressed bytes, grown as they come: from four times the input,
// doubled up to one byte beyond the limit, so that reaching that byte tells
// a bomb from a file of exactly the limit.
class Output {
public:
    Output(Compression compression, std::size_t inputSize, std::size_t limit, std::size_t earlier)
        : compression_(compression), limit_(limit), earlier_(earlier)
    {
        bytes_.resize(std::min(limit_ + 1, std::max(inputSize * 4, mebibyte)));
    }
    std::size_t capacity() const { return bytes_.bytes().size(); }

    // Room for more; throws once the limit is passed.
    std::span<unsigned char> room()
    {
        if (used_ == capacity()) {
            if (used_ > limit_)
                tooLarge();
            bytes_.resize(std::min(limit_ + 1, capacity() * 2));
        }
        // The decompressors count in 32 bits.
        return bytes_.bytes().subspan(used_, std::min(capacity() - used_, std::size_t(UINT_MAX)));
    }
    void wrote(std::size_t count) { used_ += count; }

    DecompressedBytes take()
    {
        if (used_ > limit_)
            tooLarge();
        bytes_.resize(used_);
        return std::move(bytes_);
    }

private:
    [[noreturn]] void tooLarge() const
    {
        const std::string what = "the " + std::string(compressionName(compression_)) + "-compressed file grows beyond ";
        const std::string why = " when decompressed (a decompression bomb, or no forecast)";
        if (earlier_ == 0)
            throw zef::Error(what + std::to_string(limit_ / mebibyte) + " MB" + why);
        throw zef::Error(what + "the " + std::to_string(limit_ / mebibyte) + " MB left of the "
                         + std::to_string((limit_ + earlier_) / mebibyte)
                         + " MB that the run's compressed files may take together" + why);
    }

    Compression compression_;
    std::size_t limit_;
    std::size_t earlier_;
    DecompressedBytes bytes_;
    std::size_t used_ = 0;
};

[[noreturn]] void damaged(Compression compression, const std::string &why)
{
    throw zef::Error("the " + std::string(compressionName(compression)) + "-compressed file is damaged ("
                     + why + ")");
}

// What follows the end of a compressed stream that is no next stream.
[[noreturn]] void strayBytes(Compression compression, std::size_t count)
{
    damaged(compression, std::to_string(count) + (count == 1 ? " stray byte" : " stray bytes")
                             + " after the end of its data");
}

bool startsWith(std::span<const unsigned char> data, std::size_t at, std::initializer_list<unsigned char> magic)
{
    return data.size() - at >= magic.size() && std::equal(magic.begin(), magic.end(), data.begin() + std::ptrdiff_t(at));
}

constexpr std::initializer_list<unsigned char> gzipMagic = {0x1f, 0x8b};
constexpr std::initializer_list<unsigned char> xzMagic = {0xfd, '7', 'z', 'X', 'Z', 0x00};

bool bzip2StartsAt(std::span<const unsigned char> data, std::size_t at)
{
    return startsWith(data, at, {'B', 'Z', 'h'}) && data.size() - at >= 4 && data[at + 3] >= '1' && data[at + 3] <= '9';
}

[[noreturn]] void endsEarly(Compression compression)
{
    throw zef::Error("the " + std::string(compressionName(compression))
                     + "-compressed file ends early (truncated download?)");
}

DecompressedBytes inflateGzip(std::span<const unsigned char> data, std::size_t limit, std::size_t earlier)
{
    Output output(Compression::Gzip, data.size(), limit, earlier);
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        throw zef::Error("zlib could not start");
    struct End {
        z_stream &stream;
        ~End() { inflateEnd(&stream); }
    } end{stream};
    std::size_t at = 0;
    for (;;) {
        const std::size_t chunk = std::min(data.size() - at, std::size_t(UINT_MAX));
        stream.next_in = const_cast<unsigned char *>(data.data() + at);
        stream.avail_in = unsigned(chunk);
        const std::span<unsigned char> room = output.room();
        stream.next_out = room.data();
        stream.avail_out = unsigned(room.size());
        const int status = inflate(&stream, Z_NO_FLUSH);
        at += chunk - stream.avail_in;
        output.wrote(room.size() - stream.avail_out);
        if (status == Z_STREAM_END) {
            if (at == data.size())
                return output.take();
            if (!startsWith(data, at, gzipMagic))
                strayBytes(Compression::Gzip, data.size() - at);
            // Another gzip member follows.
            inflateReset(&stream);
            continue;
        }
        if (status == Z_BUF_ERROR && at == data.size() && stream.avail_out > 0)
            endsEarly(Compression::Gzip);
        if (status != Z_OK && status != Z_BUF_ERROR)
            damaged(Compression::Gzip, stream.msg ? stream.msg : "zlib error " + std::to_string(status));
    }
}

// libbz2's errors in words.
std::string bzip2Error(int status)
{
    switch (status) {
    case BZ_DATA_ERROR:
        return "its data is corrupt";
    case BZ_DATA_ERROR_MAGIC:
        return "not the bzip2 format";
    default:
        return "libbz2 error " + std::to_string(status);
    }
}

DecompressedBytes decompressBzip2(std::span<const unsigned char> data, std::size_t limit, std::size_t earlier)
{
    Output output(Compression::Bzip2, data.size(), limit, earlier);
    std::size_t at = 0;
    while (at < data.size()) {
        if (at > 0 && !bzip2StartsAt(data, at))
            strayBytes(Compression::Bzip2, data.size() - at);
        // One stream; a file may hold several one after the other.
        bz_stream stream{};
        if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK)
            throw zef::Error("libbz2 could not start");
        struct End {
            bz_stream &stream;
            ~End() { BZ2_bzDecompressEnd(&stream); }
        } end{stream};
        for (;;) {
            const std::size_t chunk = std::min(data.size() - at, std::size_t(UINT_MAX));
            stream.next_in = reinterpret_cast<char *>(const_cast<unsigned char *>(data.data() + at));
            stream.avail_in = unsigned(chunk);
            const std::span<unsigned char> room = output.room();
            stream.next_out = reinterpret_cast<char *>(room.data());
            stream.avail_out = unsigned(room.size());
            const int status = BZ2_bzDecompress(&stream);
            at += chunk - stream.avail_in;
            output.wrote(room.size() - stream.avail_out);
            if (status == BZ_STREAM_END)
                break;
            if (status == BZ_MEM_ERROR)
                throw std::bad_alloc();
            if (status != BZ_OK)
                damaged(Compression::Bzip2, bzip2Error(status));
            if (at == data.size() && stream.avail_out > 0)
                endsEarly(Compression::Bzip2);
        }
    }
    return output.take();
}

DecompressedBytes decompressXz(std::span<const unsigned char> data, std::size_t limit, std::size_t earlier)
{
    Output output(Compression::Xz, data.size(), limit, earlier);
    lzma_stream stream = LZMA_STREAM_INIT;
    struct End {
        lzma_stream &stream;
        ~End() { lzma_end(&stream); }
    } end{stream};
    // One stream at a time, so that what follows the last one is known:
    // stream padding (zeros, four at a time), another stream or stray bytes.
    std::size_t at = 0;
    while (at < data.size()) {
        if (at > 0) {
            std::size_t padding = at;
            while (padding < data.size() && data[padding] == 0)
                ++padding;
            if (padding == data.size() && (padding - at) % 4 == 0)
                break;
            if ((padding - at) % 4 != 0 || !startsWith(data, padding, xzMagic))
                strayBytes(Compression::Xz, data.size() - at);
            at = padding;
        }
        // The dictionary a stream asks for is memory too; xz -9 needs 65 MiB.
        constexpr std::uint64_t decoderMemory = 512 * mebibyte;
        if (lzma_stream_decoder(&stream, decoderMemory, 0) != LZMA_OK)
            throw zef::Error("liblzma could not start");
        stream.next_in = data.data() + at;
        stream.avail_in = data.size() - at;
        for (;;) {
            const std::span<unsigned char> room = output.room();
            stream.next_out = room.data();
            stream.avail_out = room.size();
            const lzma_ret status = lzma_code(&stream, LZMA_FINISH);
            output.wrote(room.size() - stream.avail_out);
            if (status == LZMA_STREAM_END)
                break;
            if (status == LZMA_BUF_ERROR)
                endsEarly(Compression::Xz);
            if (status == LZMA_MEM_ERROR)
                throw std::bad_alloc();
            if (status != LZMA_OK)
                damaged(Compression::Xz, status == LZMA_DATA_ERROR     ? "corrupt data"
                                         : status == LZMA_FORMAT_ERROR ? "not the xz format"
                                         : status == LZMA_OPTIONS_ERROR ? "unsupported options"
                                         : status == LZMA_MEMLIMIT_ERROR ? "it asks for more than 512 MB to decompress"
                                                                        : "liblzma error " + std::to_string(int(status)));
        }
        at = data.size() - stream.avail_in;
    }
    return output.take();
}

} // namespace

std::string_view compressionName(Compression compression)
{
    switch (compression) {
    case Compression::Gzip:
        return "gzip";
    case Compression::Bzip2:
        return "bzip2";
    case Compression::Xz:
        return "xz";
    case Compression::None:
        break;
    }
    return "none";
}

Compression compressionOf(std::span<const unsigned char> start)
{
    const auto startsWith = [&start](std::initializer_list<unsigned char> magic) {
        return start.size() >= magic.size() && std::equal(magic.begin(), magic.end(), start.begin());
    };
    if (startsWith({0x1f, 0x8b}))
        return Compression::Gzip;
    if (startsWith({'B', 'Z', 'h'}) && start.size() >= 4 && start[3] >= '1' && start[3] <= '9')
        return Compression::Bzip2;
    if (startsWith({0xfd, '7', 'z', 'X', 'Z', 0x00}))
        return Compression::Xz;
    return Compression::None;
}

std::size_t decompressionLimit(std::size_t compressedSize)
{
    const std::size_t scaled = compressedSize > largestLimit / limitRatio ? largestLimit : compressedSize * limitRatio;
    return std::clamp(scaled, smallestLimit, largestLimit);
}

DecompressedBytes::DecompressedBytes(DecompressedBytes &&other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0))
{
}

DecompressedBytes &DecompressedBytes::operator=(DecompressedBytes &&other) noexcept
{
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
}

DecompressedBytes::~DecompressedBytes()
{
    std::free(data_);
}

void DecompressedBytes::resize(std::size_t size)
{
    // realloc leaves new memory untouched, and moves a large block by
    // remapping its pages, not by copying them.
    void *resized = std::realloc(data_, std::max(size, std::size_t(1)));
    if (!resized)
        throw std::bad_alloc();
    data_ = static_cast<unsigned char *>(resized);
    size_ = size;
}

std::size_t DecompressionBudget::limitFor(std::size_t compressedSize) const
{
    const std::size_t total = decompressionLimit(compressed_ + compressedSize);
    return total > spent_ ? total - spent_ : 0;
}

void DecompressionBudget::spend(std::size_t compressedSize, std::size_t decompressedSize)
{
    compressed_ += compressedSize;
    spent_ += decompressedSize;
}

DecompressedBytes decompress(Compression compression, std::span<const unsigned char> data, std::size_t limit,
                             std::size_t earlier)
{
    try {
        switch (compression) {
        case Compression::Gzip:
            return inflateGzip(data, limit, earlier);
        case Compression::Bzip2:
            return decompressBzip2(data, limit, earlier);
        case Compression::Xz:
            return decompressXz(data, limit, earlier);
        case Compression::None:
            break;
        }
    } catch (const std::bad_alloc &) {
        throw zef::Error("not enough memory to decompress the " + std::string(compressionName(compression))
                         + "-compressed file");
    }
    DecompressedBytes copy;
    copy.resize(data.size());
    std::copy(data.begin(), data.end(), copy.bytes().begin());
    return copy;
}

namespace {

// Only a regular file is read: opening a FIFO waits for a writer, and a
// folder or a device is no GRIB file. Anything the check cannot see, the
// file layer's open reports.
void requireRegularFile(const std::string &path)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(zef::toPath(path), error);
    if (error || !std::filesystem::exists(status))
        return;
    if (std::filesystem::is_directory(status))
        throw zef::Error("is a folder", path);
    if (!std::filesystem::is_regular_file(status))
        throw zef::Error("not a regular file", path);
}

} // namespace

GribInput::GribInput(const std::string &path, DecompressionBudget *budget) : path_(path)
{
    requireRegularFile(path);
    mapped_.emplace(zef::toPath(path));
    std::error_code unknown;
    changed_ = std::filesystem::last_write_time(zef::toPath(path), unknown);
    const std::span<const unsigned char> file = mapped_->bytes();
    guard_.emplace(file, path_);
    if (file.size() >= 4 && std::memcmp(file.data(), "PK\x03\x04", 4) == 0)
        throw zef::Error("a ZIP archive, not a GRIB file: extract the GRIB file from it first", path_);
    compression_ = compressionOf(file);
    if (compression_ == Compression::None)
        return;
    DecompressionBudget own;
    DecompressionBudget &share = budget ? *budget : own;
    try {
        decompressed_ = decompress(compression_, file, share.limitFor(file.size()), share.spent());
    } catch (const zef::Error &e) {
        throw zef::Error(e.what(), path_);
    }
    share.spend(file.size(), decompressed_.bytes().size());
    guard_.reset();
    mapped_.reset();
}

void GribInput::checkUnchanged() const
{
    if (!mapped_)
        return;
    std::error_code error;
    const std::filesystem::path file = zef::toPath(path_);
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size != mapped_->bytes().size() || std::filesystem::last_write_time(file, error) != changed_
        || error)
        throw zef::Error(fileChangedMessage, path_);
}

std::span<unsigned char> GribInput::bytes() const
{
    return mapped_ ? mapped_->bytes() : decompressed_.bytes();
}

void GribInput::release(std::size_t offset, std::size_t length) const noexcept
{
    if (mapped_)
        mapped_->release(offset, length);
}

} // namespace degrib
