#include "textfile.h"

#include "error.h"
#include "paths.h"
#include "platform/writeback.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <system_error>

namespace zef {
namespace {

constexpr std::size_t readBufferSize = 1 << 20;

std::FILE *openFile(const Path &path, const char *mode)
{
#ifdef _WIN32
    std::wstring wideMode(mode, mode + std::strlen(mode));
    return _wfopen(path.c_str(), wideMode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

bool folderExists(const Path &path)
{
    std::error_code ec;
    Path folder = path.parent_path();
    return folder.empty() || std::filesystem::is_directory(folder, ec);
}

// The runtime's texts for the failures a user can meet.
std::string messageFor(int err, const Path &path, bool reading)
{
    switch (err) {
    case ENOENT:
        return reading && folderExists(path) ? "File not found" : "Invalid filename";
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
        return "Invalid filename";
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EBUSY:
#ifdef ETXTBSY
    case ETXTBSY:
#endif
        return "Access denied";
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG:
        return "Disk full";
    default:
        return std::generic_category().message(err);
    }
}

[[noreturn]] void raise(int err, const Path &path, bool reading)
{
    throw Error(messageFor(err, path, reading), displayPath(path));
}

// A folder, or a file that carries no write permission at all, is refused as
// Windows refuses a read-only file, whoever runs the program.
void checkWritableTarget(const Path &path)
{
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status))
        return;
    using std::filesystem::perms;
    if (std::filesystem::is_directory(status)
        || (status.permissions() & (perms::owner_write | perms::group_write | perms::others_write))
               == perms::none)
        raise(EACCES, path, false);
}

// A fresh name in the target's folder, eight characters long ("~" and seven
// random letters or digits): a target whose path is legal keeps a legal
// temporary however long its own name is, and a name that is taken is
// simply drawn again.
Path temporaryBeside(const Path &target)
{
    static std::mutex guard;
    static std::mt19937_64 random{std::random_device{}()};
    constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string name = "~";
    {
        std::lock_guard<std::mutex> lock(guard);
        std::uint64_t bits = random();
        for (int i = 0; i < 7; ++i, bits /= 36)
            name += digits[bits % 36];
    }
    return target.parent_path() / name;
}

// The atomic temporaries open in this process, in fixed slots that a
// handler of a request to stop reads without a lock or an allocation.
struct OpenTemporary {
    std::atomic<bool> taken{false};
    std::atomic<bool> named{false}; // `name` is complete
    Path::value_type name[1024];
};
std::array<OpenTemporary, 16> openTemporaries;

// The slot now holding `path`, or -1 when none is free or the path too long
// (the temporary then stays after a stop).
int noteTemporary(const Path &path)
{
    const Path::string_type &name = path.native();
    if (name.size() >= std::size(openTemporaries[0].name))
        return -1;
    for (std::size_t k = 0; k < openTemporaries.size(); ++k) {
        OpenTemporary &slot = openTemporaries[k];
        if (slot.taken.exchange(true))
            continue;
        std::copy(name.begin(), name.end(), slot.name);
        slot.name[name.size()] = 0;
        slot.named.store(true);
        return int(k);
    }
    return -1;
}

void forgetTemporary(int &slot)
{
    if (slot < 0)
        return;
    openTemporaries[std::size_t(slot)].named.store(false);
    openTemporaries[std::size_t(slot)].taken.store(false);
    slot = -1;
}

// A second name for `file` that keeps its present content whatever happens
// to `file`: a hard link, or a copy where the file system has none.
Path keepCopy(const Path &file)
{
    for (unsigned attempt = 0;; ++attempt) {
        Path copy = temporaryBeside(file);
        std::error_code ec;
        std::filesystem::create_hard_link(file, copy, ec);
        if (ec && ec != std::errc::file_exists) {
            ec.clear();
            std::filesystem::copy_file(file, copy, ec);
        }
        if (!ec)
            return copy;
        if (ec != std::errc::file_exists || attempt > 100)
            raise(ec.value(), file, false);
    }
}

} // namespace

void throwFileError(int err, const Path &path, bool reading)
{
    raise(err, path, reading);
}

std::string displayPath(const Path &path)
{
    // UTF-8, as every text the user reads: string() would give the ANSI code
    // page on Windows, which cannot hold every file name.
    Path shown = path;
    shown.make_preferred();
    return fromPath(shown);
}

bool fileExists(const Path &path)
{
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

bool removeFile(const Path &path)
{
    std::error_code ec;
    return fileExists(path) && std::filesystem::remove(path, ec);
}

void removeExisting(const Path &path)
{
    if (!fileExists(path))
        return;
    std::error_code ec;
    if (!std::filesystem::remove(path, ec) && ec && ec != std::errc::no_such_file_or_directory)
        raise(ec.value(), path, false);
}

bool renameNoReplace(const Path &from, const Path &to)
{
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(to, ec)))
        return false;
    std::filesystem::rename(from, to, ec);
    return !ec;
}

// ---- TextReader ----------------------------------------------------------

TextReader::TextReader(const Path &path) : path_(path)
{
    errno = 0;
    file_ = openFile(path, "rb");
    if (!file_)
        raise(errno, path, true);
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        std::fclose(file_);
        file_ = nullptr;
        raise(EISDIR, path, true);
    }
    std::setvbuf(file_, nullptr, _IONBF, 0);
    buffer_.resize(readBufferSize);
}

TextReader::~TextReader()
{
    if (file_)
        std::fclose(file_);
}

bool TextReader::refill()
{
    if (!file_)
        return false;
    const std::size_t unread = end_ - begin_;
    std::memmove(buffer_.data(), buffer_.data() + begin_, unread);
    begin_ = 0;
    end_ = unread;
    errno = 0;
    const std::size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
    if (got == 0 && std::ferror(file_))
        raise(errno ? errno : EIO, path_, true);
    end_ += got;
    return got > 0;
}

bool TextReader::atEnd()
{
    return begin_ >= end_ && !refill();
}

void TextReader::readLine(std::string &line)
{
    line.clear();
    while (begin_ < end_ || refill()) {
        const char *start = buffer_.data() + begin_;
        const void *newline = std::memchr(start, '\n', end_ - begin_);
        if (newline) {
            std::size_t length = static_cast<const char *>(newline) - start;
            line.append(start, length);
            begin_ += length + 1;
            break;
        }
        line.append(start, end_ - begin_);
        begin_ = end_;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
}

std::string_view TextReader::peekLine(std::size_t count)
{
    // count + 2 bytes show whether the line ends within the first count
    // characters, a CR LF included.
    const std::size_t wanted = count + 2;
    while (end_ - begin_ < wanted && !std::memchr(buffer_.data() + begin_, '\n', end_ - begin_) && refill()) {
    }
    const std::string_view unread(buffer_.data() + begin_, end_ - begin_);
    std::size_t length = unread.find('\n');
    if (length == std::string_view::npos)
        length = unread.size(); // the last line, or longer than wanted
    if (length > 0 && length <= count && unread[length - 1] == '\r')
        --length;
    return unread.substr(0, std::min(count, length));
}

void TextReader::skipLine()
{
    while (begin_ < end_ || refill()) {
        const char *start = buffer_.data() + begin_;
        if (const void *newline = std::memchr(start, '\n', end_ - begin_)) {
            begin_ += static_cast<std::size_t>(static_cast<const char *>(newline) - start) + 1;
            return;
        }
        begin_ = end_;
    }
}

void TextReader::readAll(std::string &text)
{
    text.assign(buffer_, begin_, end_ - begin_);
    begin_ = end_;
    while (refill()) {
        text.append(buffer_, 0, end_);
        begin_ = end_;
    }
}

void TextReader::close()
{
    if (!file_)
        return;
    std::FILE *file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0)
        raise(errno, path_, true);
}

void visitOpenTemporaries(void (*visit)(const Path::value_type *name)) noexcept
{
    for (OpenTemporary &slot : openTemporaries)
        if (slot.named.load())
            visit(slot.name);
}

bool isTemporaryName(const Path &name)
{
    const Path::string_type text = name.filename().native();
    const auto letterOrDigit = [](Path::value_type c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); };
    return text.size() == 8 && text[0] == '~' && std::all_of(text.begin() + 1, text.end(), letterOrDigit);
}

NewTemporaries::NewTemporaries(Path folder) : folder_(std::move(folder)), before_(present()) {}

std::vector<Path> NewTemporaries::present() const
{
    std::vector<Path> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator entry(folder_, ec), end; !ec && entry != end; entry.increment(ec))
        if (isTemporaryName(entry->path()) && entry->is_regular_file(ec))
            found.push_back(entry->path());
    std::sort(found.begin(), found.end());
    return found;
}

void NewTemporaries::remove() const
{
    for (const Path &path : present())
        if (!std::binary_search(before_.begin(), before_.end(), path))
            // A temporary that will not go is only clutter in temp/: the
            // run's own failure is what the caller reports.
            static_cast<void>(removeFile(path));
}

// ---- FileWriter ----------------------------------------------------------

FileWriter::FileWriter(const Path &path, Mode mode) : target_(path), mode_(mode)
{
    checkWritableTarget(path);
    if (mode == Mode::Direct) {
        written_ = path;
        errno = 0;
        file_ = openFile(path, "wb");
        if (!file_)
            raise(errno, path, false);
    } else {
        for (unsigned attempt = 0; !file_; ++attempt) {
            written_ = temporaryBeside(path);
            errno = 0;
            file_ = openFile(written_, "wbx");
            if (!file_ && (errno != EEXIST || attempt > 100))
                raise(errno, path, false);
        }
        temporarySlot_ = noteTemporary(written_);
    }
    std::setvbuf(file_, nullptr, _IONBF, 0);
    buffer_ = std::make_unique_for_overwrite<char[]>(bufferSize + slack);
    end_ = buffer_.get();
}

FileWriter::~FileWriter()
{
    if (file_)
        std::fclose(file_);
    dropTemporary();
}

void FileWriter::dropTemporary()
{
    if (mode_ == Mode::Atomic && !written_.empty()) {
        std::error_code ec;
        std::filesystem::remove(written_, ec);
        written_.clear();
    }
    forgetTemporary(temporarySlot_);
}

void FileWriter::writeLong(std::string_view text)
{
    // A block of 64 KiB or more goes to the file as it is, without a copy
    // into the buffer; smaller pieces gather there.
    constexpr std::size_t directSize = 64 * 1024;
    if (text.size() >= directSize || text.size() > bufferSize + slack - static_cast<std::size_t>(end_ - buffer_.get()))
        flush();
    if (text.size() < directSize) {
        end_ = std::copy(text.begin(), text.end(), end_);
        return;
    }
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size())
        raise(errno ? errno : EIO, target_, false);
    handedOver_ += text.size();
}

void FileWriter::writeLine(std::string_view text)
{
    write(text);
    write("\r\n");
}

void FileWriter::flush()
{
    const auto size = static_cast<std::size_t>(end_ - buffer_.get());
    if (size == 0)
        return;
    errno = 0;
    if (std::fwrite(buffer_.get(), 1, size, file_) != size)
        raise(errno ? errno : EIO, target_, false);
    end_ = buffer_.get();
    handedOver_ += size;
}

void FileWriter::startWriteback(std::uint64_t from, std::uint64_t to) const
{
    if (file_ && to > from)
        zef::startWriteback(file_, from, to - from);
}

void FileWriter::finish()
{
    if (!file_)
        return;
    flush();
    std::FILE *file = file_;
    file_ = nullptr;
    errno = 0;
    if (std::fclose(file) != 0) {
        int err = errno ? errno : EIO;
        dropTemporary();
        raise(err, target_, false);
    }
}

void FileWriter::replaceTarget()
{
    if (mode_ != Mode::Atomic || written_.empty())
        return;
    std::error_code ec;
    std::filesystem::rename(written_, target_, ec);
    if (ec) {
        dropTemporary();
        raise(ec.value(), target_, false);
    }
    written_.clear();
    forgetTemporary(temporarySlot_);
}

void FileWriter::commit()
{
    finish();
    replaceTarget();
}

void commitTogether(FileWriter &first, FileWriter &second)
{
    first.finish();
    second.finish();
    // Until the second target is in place, the first one's old content is
    // kept under a second name, to be put back if the second fails.
    Path kept;
    if (fileExists(first.target_))
        kept = keepCopy(first.target_);
    first.replaceTarget();
    try {
        second.replaceTarget();
    } catch (const Error &) {
        std::error_code ec;
        if (kept.empty())
            std::filesystem::remove(first.target_, ec);
        else
            std::filesystem::rename(kept, first.target_, ec);
        throw;
    }
    if (!kept.empty()) {
        std::error_code ec;
        std::filesystem::remove(kept, ec);
    }
}

} // namespace zef
