#pragma once

// The checked file layer. Every text file the programs open is read and
// written through these classes; a failure throws zef::Error with the runtime's
// text ("File not found", "Invalid filename", "Access denied", "Disk full")
// and the full path.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zef {

using Path = std::filesystem::path;

// Reads 8-bit text line by line. A line ends at LF; a CR right before it is
// dropped. The last line needs no line end.
class TextReader {
public:
    explicit TextReader(const Path &path);
    ~TextReader();
    TextReader(const TextReader &) = delete;
    TextReader &operator=(const TextReader &) = delete;

    // True once every byte has been read.
    bool atEnd();
    // Replaces `line` with the next line; at the end it gives an empty line.
    // `line` keeps its capacity, so a reused buffer allocates only to grow.
    void readLine(std::string &line);
    // The first `count` characters of the next line (all of it if it is
    // shorter, without its line end), left unread. The view lasts until the
    // next call. `count` is small: a line's head, not the line.
    std::string_view peekLine(std::size_t count);
    // Passes over the next line without copying it.
    void skipLine();
    // Replaces `text` with the rest of the file as it is, line ends and all.
    void readAll(std::string &text);
    void close();

    const Path &path() const { return path_; }

private:
    // Moves the unread bytes to the front of the buffer and reads more after
    // them; false when the file gave nothing more.
    bool refill();

    Path path_;
    std::FILE *file_ = nullptr;
    std::string buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

// Writes a file's bytes (text, or a picture's PNG bytes) through one large
// buffer. A Direct writer creates or empties the target at once. An Atomic
// writer writes a temporary file beside the target, under a short name of its
// own, and renames it over the target in commit(), so an error never leaves a
// truncated file and never destroys the previous one; a read-only target
// still fails with "Access denied" at construction.
//
// The hot writers format straight into the buffer: cursor() gives room for
// `slack` characters and advance() says how many were used, so a value costs
// no allocation and no copy.
class FileWriter {
public:
    enum class Mode { Direct, Atomic };

    // Room for the longest piece formatted at cursor() in one go (a speed
    // text of a nonsense float).
    static constexpr std::size_t slack = 512;

    explicit FileWriter(const Path &path, Mode mode = Mode::Direct);
    ~FileWriter(); // without commit(): closes, and drops an atomic temporary
    FileWriter(const FileWriter &) = delete;
    FileWriter &operator=(const FileWriter &) = delete;

    void write(std::string_view text)
    {
        if (text.size() > slack)
            return writeLong(text);
        // std::copy, not memcpy: an empty view may have no data at all.
        end_ = std::copy(text.begin(), text.end(), cursor());
    }
    void writeLine(std::string_view text); // text, then CR LF
    void putInt(long long value)
    {
        char *out = cursor();
        end_ = std::to_chars(out, out + slack, value).ptr;
    }
    char *cursor()
    {
        if (static_cast<std::size_t>(end_ - buffer_.get()) >= bufferSize)
            flush();
        return end_;
    }
    void advance(char *newEnd) { end_ = newEnd; }
    // Flushes and closes; an atomic writer then replaces the target.
    void commit();
    // Commits two atomic writers as one: both files are completed first and
    // the targets replaced only then, so that after an error both targets
    // hold what they held before (both new or both old).
    friend void commitTogether(FileWriter &first, FileWriter &second);

    // How many bytes have gone from the buffer to the file.
    std::uint64_t handedOver() const { return handedOver_; }
    // Starts writing bytes [from, to) of those to the disk, without waiting
    // (startWriteback): for another thread, while this one writes on, until
    // commit().
    void startWriteback(std::uint64_t from, std::uint64_t to) const;

    const Path &path() const { return target_; }
    // Where the bytes go: an atomic writer's temporary until commit().
    const Path &writtenPath() const { return written_; }

private:
    static constexpr std::size_t bufferSize = 1 << 20;

    void writeLong(std::string_view text);
    void flush();
    void finish();        // flushes and closes; an atomic temporary stays
    void replaceTarget(); // renames an atomic temporary over the target
    void dropTemporary();

    Path target_;
    Path written_; // the target itself, or the temporary beside it until renamed
    int temporarySlot_ = -1; // where visitOpenTemporaries finds written_
    Mode mode_;
    std::FILE *file_ = nullptr;
    std::unique_ptr<char[]> buffer_; // bufferSize + slack
    char *end_ = nullptr;
    std::uint64_t handedOver_ = 0;
};

void commitTogether(FileWriter &first, FileWriter &second);

// Calls `visit` with the native name of every atomic temporary this process
// has open: for a handler of a request to stop, which removes them. Safe in
// a signal handler (no lock, no allocation).
void visitOpenTemporaries(void (*visit)(const Path::value_type *name)) noexcept;
// Whether a file name is one of an atomic writer's temporaries: "~" and
// seven letters or digits.
bool isTemporaryName(const Path &name);

// The temporaries that a program started after this was made leaves in
// `folder`, when it was ended before it could remove them itself.
class NewTemporaries {
public:
    explicit NewTemporaries(Path folder);
    // Removes those not there before; one that cannot be removed stays.
    void remove() const;

private:
    std::vector<Path> present() const;

    Path folder_;
    std::vector<Path> before_;
};

// A regular file of that name exists (a folder does not count).
bool fileExists(const Path &path);
// Deletes and renames report by their result only, which the handlers
// ignore: what follows them checks what is there. A rename never replaces
// an existing file.
[[nodiscard]] bool removeFile(const Path &path);
// Deletes the file if there is one; a file that stays is an error ("Access
// denied" and its path).
void removeExisting(const Path &path);
[[nodiscard]] bool renameNoReplace(const Path &from, const Path &to);

// A path in the user's terms, for messages.
std::string displayPath(const Path &path);

// Throws the layer's error for a failed open or read (err: an errno value),
// for the layer's other ways into a file.
[[noreturn]] void throwFileError(int err, const Path &path, bool reading);

} // namespace zef
