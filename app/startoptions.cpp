#include "startoptions.h"

#include "error.h"
#include "forecastsource.h"
#include "paths.h"
#include "textfile.h"

#include <algorithm>

namespace zef::start {

const OptionTable &options()
{
    static const OptionTable table{
        {"--desktop", OptionValue::None, {},
         "work in the folder Zeferon in the home folder instead, as the\n"
         "desktop menu's entry, Windows' Start menu and a GRIB file\n"
         "opened with Zeferon do; the first start creates it with\n"
         "temp, the Ugrib settings template settings.xml and the\n"
         "sample forecast sample-natlantic.grb2, and later starts\n"
         "recreate what is missing and keep what is there"},
        {"--source-url", OptionValue::Required, "URL",
         "the address of the forecast server that Step 2's Download\n"
         "asks, in place of NOAA's and ECMWF's (a mirror, or a test\n"
         "server)"},
        helpOption(),
        versionOption(),
    };
    return table;
}

std::string usageText()
{
    return "Usage: zeferon [--desktop] [--source-url URL] [FILE...]\n"
           "\n"
           "Opens the Zeferon window: draw a sea area on the map, press OK, choose a\n"
           "GRIB file and Convert it into a wind forecast XML file and a .nav track\n"
           "file for a routing tool.\n"
           "\n"
           "Each FILE is opened as if chosen: the first as Choose takes it, the others\n"
           "as \"Add GRIB files...\" adds them, and StepA shows what they hold. A file\n"
           "that is not there, or one of several that holds no GRIB, is named in\n"
           "StepA's warnings and left out. Use -- before a file whose name begins\n"
           "with a dash.\n"
           "\n"
           "Zeferon works in the folder it is started in, which must hold a folder\n"
           "named temp: every intermediate and result file is written there.\n"
           "\n"
           + optionsHelp(options(), 14) +
           "\n"
           "Qt's own options, such as -platform offscreen, are accepted too.\n";
}

StartOptions parseStartOptions(const std::vector<std::string> &arguments)
{
    StartOptions options;
    bool onlyFiles = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        if (argument.empty())
            continue; // names no file
        if (onlyFiles || argument.front() != '-' || argument == "-") {
            options.files.push_back(argument);
            continue;
        }
        if (argument == "--") {
            onlyFiles = true;
            continue;
        }
        switch (standardRequest(argument)) {
        case StandardRequest::Help:
            options.action = StartOptions::Action::Help;
            return options;
        case StandardRequest::Version:
            options.action = StartOptions::Action::Version;
            return options;
        case StandardRequest::None:
            break;
        }
        if (argument == "--desktop") {
            options.desktop = true;
        } else if (argument == "--source-url" || argument.starts_with("--source-url=")) {
            if (!options.sourceUrl.empty())
                throw UsageError("--source-url is given twice");
            std::string value;
            if (argument.size() > 12)
                value = argument.substr(13);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            else
                throw UsageError("--source-url wants a value");
            options.sourceUrl = download::parseSourceUrl(value).toString().toStdString();
        } else {
            throw UsageError("unknown option " + argument);
        }
    }
    return options;
}

bool windowSystemReachable(const std::vector<std::string> &arguments, const char *(*variable)(const char *))
{
#if defined(_WIN32) || defined(__APPLE__)
    (void)arguments;
    (void)variable;
    return true;
#else
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char *value = variable(name); value && *value)
            return true;
    return std::any_of(arguments.begin(), arguments.end(), [](const std::string &argument) {
        return argument == "-platform" || argument == "--platform" || argument.starts_with("-platform=")
            || argument.starts_with("--platform=");
    });
#endif
}

std::vector<std::string> absoluteFiles(const std::vector<std::string> &files, const std::string &startFolder)
{
    std::vector<std::string> absolute;
    for (const std::string &file : files)
        absolute.push_back(displayPath((toPath(startFolder) / toPath(file)).lexically_normal()));
    return absolute;
}

} // namespace zef::start
