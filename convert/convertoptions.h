#pragma once

// The arguments of zeferon-convert, read strictly: every mistake is a usage
// error, found before anything is written.

#include "commandoptions.h"
#include "error.h"
#include "windgrid.h"
#include "zone.h"

#include <QSize>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace zef::cli {

struct PictureRequest {
    std::string file;
    int slot = 0;
    QSize size{1200, 800};
};

struct Request {
    enum class Action { Convert, Help, Version };
    Action action = Action::Convert;
    Zone zone;
    std::optional<std::string> folder; // the current folder when not given
    FillTimes fill = FillTimes::Off;
    std::optional<PictureRequest> picture;
    std::optional<std::chrono::seconds> timeLimit; // of the decoder run; none when not given
    std::vector<std::string> gribFiles; // at least one, in the order given
};

// The options, as the parser reads them and --help lists them.
const OptionTable &options();

// `arguments` without the program's name. Options may come in any order, as
// "--name value" or "--name=value"; "--" ends them. Throws UsageError.
Request parseArguments(const std::vector<std::string> &arguments);

std::string usageText();

} // namespace zef::cli
