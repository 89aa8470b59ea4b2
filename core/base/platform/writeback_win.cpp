#include "platform/writeback.h"

namespace zef {

void startWriteback(std::FILE *, std::uint64_t, std::uint64_t) noexcept {}

} // namespace zef
