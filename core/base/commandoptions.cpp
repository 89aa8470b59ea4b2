#include "commandoptions.h"

#include <algorithm>

namespace zef {

const CommandOption *findOption(const OptionTable &table, std::string_view name)
{
    const auto found = std::find_if(table.begin(), table.end(),
                                    [name](const CommandOption &option) { return option.name == name; });
    return found == table.end() ? nullptr : &*found;
}

std::string optionsHelp(const OptionTable &table, std::size_t helpColumn)
{
    std::string text;
    for (const CommandOption &option : table) {
        if (option.help.empty())
            continue;
        std::string line = "  " + option.name;
        if (!option.valueName.empty())
            line += ' ' + option.valueName;
        // At least two blanks between the name and its help.
        if (line.size() + 2 > helpColumn) {
            text += line + '\n';
            line.clear();
        }
        std::string_view help = option.help;
        while (true) {
            line.resize(helpColumn, ' ');
            const std::size_t end = help.find('\n');
            text += line;
            text += help.substr(0, end);
            text += '\n';
            if (end == std::string_view::npos)
                break;
            help.remove_prefix(end + 1);
            line.clear();
        }
    }
    return text;
}

StandardRequest standardRequest(std::string_view argument)
{
    if (argument == "--help" || argument == "-h")
        return StandardRequest::Help;
    if (argument == "--version")
        return StandardRequest::Version;
    return StandardRequest::None;
}

CommandOption helpOption()
{
    return {"--help", OptionValue::None, {}, "show this help and exit"};
}

CommandOption versionOption()
{
    return {"--version", OptionValue::None, {}, "show the version and exit"};
}

} // namespace zef
