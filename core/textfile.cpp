#include "textfile.h"

#include "error.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

namespace zef {
namespace {

constexpr std::size_t bufferSize = 1 << 20;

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

Path temporaryBeside(const Path &target, unsigned attempt)
{
    static std::atomic<unsigned> counter{0};
    static const unsigned salt = std::random_device{}();
    Path temp = target;
    temp += ".part" + std::to_string(salt) + "-" + std::to_string(counter++) + "-"
            + std::to_string(attempt);
    return temp;
}

} // namespace

std::string displayPath(const Path &path)
{
    // UTF-8, as every text the user reads: string() would give the ANSI code
    // page on Windows, which cannot hold every file name.
    Path shown = path;
    shown.make_preferred();
    const std::u8string text = shown.u8string();
    return std::string(text.begin(), text.end());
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
    buffer_.resize(bufferSize);
}

TextReader::~TextReader()
{
    if (file_)
        std::fclose(file_);
}

bool TextReader::fill()
{
    if (!file_)
        return false;
    begin_ = 0;
    errno = 0;
    end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    if (end_ == 0 && std::ferror(file_))
        raise(errno ? errno : EIO, path_, true);
    return end_ > 0;
}

bool TextReader::atEnd()
{
    return begin_ >= end_ && !fill();
}

void TextReader::readLine(std::string &line)
{
    line.clear();
    while (begin_ < end_ || fill()) {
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

void TextReader::close()
{
    if (!file_)
        return;
    std::FILE *file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0)
        raise(errno, path_, true);
}

// ---- TextWriter ----------------------------------------------------------

TextWriter::TextWriter(const Path &path, Mode mode) : target_(path), mode_(mode)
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
            written_ = temporaryBeside(path, attempt);
            errno = 0;
            file_ = openFile(written_, "wbx");
            if (!file_ && (errno != EEXIST || attempt > 100))
                raise(errno, path, false);
        }
    }
    std::setvbuf(file_, nullptr, _IONBF, 0);
    buffer_.reserve(bufferSize);
}

TextWriter::~TextWriter()
{
    if (!file_)
        return;
    std::fclose(file_);
    if (mode_ == Mode::Atomic) {
        std::error_code ec;
        std::filesystem::remove(written_, ec);
    }
}

void TextWriter::write(std::string_view text)
{
    if (buffer_.size() + text.size() > bufferSize)
        flush();
    if (text.size() > bufferSize) {
        errno = 0;
        if (std::fwrite(text.data(), 1, text.size(), file_) != text.size())
            raise(errno ? errno : EIO, target_, false);
        return;
    }
    buffer_.append(text);
}

void TextWriter::writeLine(std::string_view text)
{
    write(text);
    write("\r\n");
}

void TextWriter::flush()
{
    if (buffer_.empty())
        return;
    errno = 0;
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
        raise(errno ? errno : EIO, target_, false);
    buffer_.clear();
}

void TextWriter::commit()
{
    if (!file_)
        return;
    flush();
    std::FILE *file = file_;
    file_ = nullptr;
    errno = 0;
    if (std::fclose(file) != 0) {
        int err = errno ? errno : EIO;
        if (mode_ == Mode::Atomic) {
            std::error_code ec;
            std::filesystem::remove(written_, ec);
        }
        raise(err, target_, false);
    }
    if (mode_ == Mode::Atomic) {
        std::error_code ec;
        std::filesystem::rename(written_, target_, ec);
        if (ec) {
            std::error_code ignored;
            std::filesystem::remove(written_, ignored);
            raise(ec.value(), target_, false);
        }
    }
}

} // namespace zef
