#include "mappingguard.h"

namespace degrib {

// Windows refuses to cut short a file that is mapped (ERROR_USER_MAPPED_FILE).
MappingGuard::MappingGuard(std::span<const unsigned char>, const std::string &) {}

MappingGuard::~MappingGuard() = default;

} // namespace degrib
