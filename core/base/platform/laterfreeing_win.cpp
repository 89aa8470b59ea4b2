#include "platform/laterfreeing.h"

#include "textfile.h"

namespace zef {

LaterFreeing::~LaterFreeing() = default;

// An open file cannot be removed here: it is removed at once.
void LaterFreeing::remove(const std::filesystem::path &path)
{
    removeExisting(path);
}

void LaterFreeing::startFreeing() {}

} // namespace zef
