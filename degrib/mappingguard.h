#pragma once

// A GRIB file is mapped into memory, not read: cut short by another program
// while degrib reads it (a download starting again over the same name, a
// copy that truncates first), the pages past its new end raise SIGBUS, and
// degrib died of it. While a guard stands, a fault inside its bytes ends
// degrib through fatalExit() with the error line "the file changed while it
// was read" for that file. On Windows a mapped file cannot be cut short, and
// the guard does nothing.

#include <span>
#include <string>

namespace degrib {

inline constexpr const char *fileChangedMessage = "the file changed while it was read";

class MappingGuard {
public:
    MappingGuard(std::span<const unsigned char> bytes, const std::string &path);
    ~MappingGuard();
    MappingGuard(const MappingGuard &) = delete;
    MappingGuard &operator=(const MappingGuard &) = delete;

private:
    int slot_ = -1;
};

} // namespace degrib
