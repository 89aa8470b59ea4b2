#pragma once

// One GRIB file as degrib reads it: mapped into memory as it lies or, when
// it is gzip-, bzip2- or xz-compressed, decompressed into memory once. The
// compression is told by the file's first bytes, never by its name, so a
// compressed file reads the same whatever it is called, and the messages
// are the same bytes as in the plain file.

#include "mappedfile.h"
#include "mappingguard.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace degrib {

enum class Compression { None, Gzip, Bzip2, Xz };

// "none", "gzip", "bzip2", "xz": the inventory's words.
std::string_view compressionName(Compression compression);

// The compression that the first bytes of a file announce.
Compression compressionOf(std::span<const unsigned char> start);

// The most that a compressed file of `compressedSize` bytes may decompress
// to: 256 times its size, at least 256 MiB and never more than 4 GiB. GRIB
// values are packed tightly and compress by a few times at most; a file
// that grows beyond this is a decompression bomb or no forecast, and would
// only exhaust memory.
std::size_t decompressionLimit(std::size_t compressedSize);

// What decompressed files may take over one run, all its files together:
// decompressionLimit() of the compressed bytes read so far. One file has
// the limit it has alone, and many small bombs cannot add up to gigabytes.
class DecompressionBudget {
public:
    // The most that the next file, of `compressedSize` bytes, may take.
    std::size_t limitFor(std::size_t compressedSize) const;
    // The bytes taken by the files so far.
    std::size_t spent() const { return spent_; }
    void spend(std::size_t compressedSize, std::size_t decompressedSize);

private:
    std::size_t compressed_ = 0;
    std::size_t spent_ = 0;
};

// Bytes in memory of their own, grown without being cleared first: memory
// that the decompressor has not written to yet costs nothing, and growing
// or trimming a large block moves no bytes.
class DecompressedBytes {
public:
    DecompressedBytes() = default;
    DecompressedBytes(DecompressedBytes &&other) noexcept;
    DecompressedBytes &operator=(DecompressedBytes &&other) noexcept;
    ~DecompressedBytes();

    std::span<unsigned char> bytes() const { return {data_, size_}; }
    // Keeps the bytes up to `size`; throws std::bad_alloc.
    void resize(std::size_t size);

private:
    unsigned char *data_ = nullptr;
    std::size_t size_ = 0;
};

// The whole decompressed content, every stream of a file made of several
// (as `cat a.gz b.gz` and parallel compressors make them). Throws zef::Error,
// without a path, for data that is damaged, ends early (a truncated
// download), has stray bytes after its last stream or grows beyond
// `limit`, or when the memory runs out first; `earlier` says what files
// before it took of the run's budget.
DecompressedBytes decompress(Compression compression, std::span<const unsigned char> data, std::size_t limit,
                             std::size_t earlier = 0);

class GribInput {
public:
    // Throws the file layer's "File not found", "Invalid filename", "Access
    // denied", "is a folder" or "not a regular file" (a FIFO would block
    // for ever, waiting for a writer), and the errors of decompress(), with
    // the path. A ZIP archive is refused with a word on what to do: it is a
    // folder of files, not one compressed file. A compressed file takes its
    // share of `budget`, or of a budget of its own.
    explicit GribInput(const std::string &path, DecompressionBudget *budget = nullptr);

    // Writable as the mapping is (copy-on-write): ecCodes takes messages
    // through non-const pointers.
    std::span<unsigned char> bytes() const;
    Compression compression() const { return compression_; }
    const std::string &path() const { return path_; }

    // Done with [offset, offset + length): a mapped file hands the pages
    // back to the system; decompressed bytes stay.
    void release(std::size_t offset, std::size_t length) const noexcept;

    // Throws "the file changed while it was read" for a mapped file whose
    // size or time of change is no longer what they were when it was
    // opened: what was read may be part old, part new.
    void checkUnchanged() const;

private:
    std::string path_;
    std::optional<zef::MappedFile> mapped_; // a plain file
    std::optional<MappingGuard> guard_;     // of mapped_, gone before it
    std::filesystem::file_time_type changed_;
    DecompressedBytes decompressed_;
    Compression compression_ = Compression::None;
};

} // namespace degrib
