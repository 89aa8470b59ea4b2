#pragma once

// The arguments of zeferon-convert, read strictly: every mistake is a usage
// error, found before anything is written.

#include "commandoptions.h"
#include "error.h"
#include "forecastsource.h"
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
    // Request: print the e-mail request for the zone's download box.
    enum class Action { Convert, Request, Help, Version };
    Action action = Action::Convert;
    Zone zone;
    std::optional<std::string> folder; // the current folder when not given
    FillTimes fill = FillTimes::Off;
    std::optional<PictureRequest> picture;
    std::optional<std::chrono::seconds> timeLimit; // of the decoder run; none when not given
    // Download the forecast of the download box into S/temp first and
    // convert it; with fill, every 3 hours.
    std::optional<download::Source> download;
    std::optional<std::string> sourceUrl; // replaces the download server's address
    std::vector<std::string> gribFiles; // at least one unless downloading, in the order given
};

// The options, as the parser reads them and --help lists them.
const OptionTable &options();

// `arguments` without the program's name. Options may come in any order, as
// "--name value" or "--name=value"; "--" ends them. Throws UsageError.
Request parseArguments(const std::vector<std::string> &arguments);

std::string usageText();

} // namespace zef::cli
