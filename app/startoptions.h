#pragma once

// The options of the window program. A plain start takes none and works in
// the current folder; the desktop menu's entry passes --desktop, and the
// files a user opens with the program follow it.

#include "commandoptions.h"

#include <string>
#include <vector>

namespace zef::start {

struct StartOptions {
    enum class Action { Run, Help, Version };
    Action action = Action::Run;
    // Work in the prepared folder ~/Zeferon instead of the current folder.
    bool desktop = false;
    // The GRIB files to open, as given: the first becomes FILENAME, the
    // others are added to it.
    std::vector<std::string> files;
    // Replaces the forecast servers' address in Step 2's download (a mirror,
    // or a test server); empty for the real servers.
    std::string sourceUrl;

    friend bool operator==(const StartOptions &, const StartOptions &) = default;
};

// `arguments` without the program's name and without Qt's own options, which
// QApplication takes out (-platform NAME, -style NAME, ...). --help and
// --version end the reading; an argument that is no option is a file, and so
// is every argument after "--"; an unknown option is a zef::UsageError.
StartOptions parseStartOptions(const std::vector<std::string> &arguments);

// Whether Qt can reach a window system for a start with `arguments`, the
// environment read through `variable`: on Linux it needs a display, or a
// platform named by QT_QPA_PLATFORM or -platform (offscreen needs none).
bool windowSystemReachable(const std::vector<std::string> &arguments, const char *(*variable)(const char *));

// The options, as the parser reads them and --help lists them.
const OptionTable &options();

std::string usageText();

// The files as absolute paths, a relative one taken in `startFolder`: they
// must still name the same files once --desktop has moved the program into
// a folder of its own.
std::vector<std::string> absoluteFiles(const std::vector<std::string> &files, const std::string &startFolder);

} // namespace zef::start
