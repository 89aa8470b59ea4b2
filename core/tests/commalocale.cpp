// Linked into the test programs that CTest runs a second time in a comma
// locale (zeferon_add_qttest(... COMMA_LOCALE)). Before main it takes the
// locale of the environment, as the window does at start, so that tests
// without an application object run in it too; in the comma run it stops
// the program at once when that locale did not take, since the run would
// then prove nothing.

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const bool environmentLocaleTaken = [] {
    const char *taken = std::setlocale(LC_ALL, "");
    if (std::getenv("ZEFERON_COMMA_LOCALE") == nullptr)
        return true;
    if (taken == nullptr || std::strcmp(std::localeconv()->decimal_point, ",") != 0) {
        const auto variable = [](const char *name) {
            const char *value = std::getenv(name);
            return value ? value : "not set";
        };
        std::fprintf(stderr, "the comma locale %s did not take (LOCPATH %s)\n", variable("LC_ALL"),
                     variable("LOCPATH"));
        std::exit(1);
    }
    return true;
}();

} // namespace
