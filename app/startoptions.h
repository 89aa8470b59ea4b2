#pragma once

// The options of the window program. A plain start takes none and works in
// the current folder; the desktop menu's entry passes --desktop.

#include "commandoptions.h"

#include <string>
#include <vector>

namespace zef::start {

struct StartOptions {
    enum class Action { Run, Help, Version };
    Action action = Action::Run;
    // Work in the prepared folder ~/Zeferon instead of the current folder.
    bool desktop = false;

    friend bool operator==(const StartOptions &, const StartOptions &) = default;
};

// `arguments` without the program's name and without Qt's own options, which
// QApplication takes out (-platform NAME, -style NAME, ...). --help and
// --version end the reading; anything unknown is a zef::UsageError.
StartOptions parseStartOptions(const std::vector<std::string> &arguments);

// The options, as the parser reads them and --help lists them.
const OptionTable &options();

std::string usageText();

} // namespace zef::start
