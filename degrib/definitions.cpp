#include "definitions.h"

#include <cstdlib>

namespace degrib {

namespace {

void removeVariable(const char *name)
{
#ifdef _WIN32
    _putenv_s(name, "");
#else
    unsetenv(name);
#endif
}

} // namespace

bool definitionsCompiledIn()
{
#ifdef DEGRIB_DEFINITIONS_COMPILED_IN
    return true;
#else
    return false;
#endif
}

void useOwnDefinitions()
{
    if (!definitionsCompiledIn())
        return;
    static constexpr const char *variables[] = {"ECCODES_DEFINITION_PATH", "ECCODES_EXTRA_DEFINITION_PATH",
                                                "GRIB_DEFINITION_PATH"};
    for (const char *name : variables)
        removeVariable(name);
}

} // namespace degrib
