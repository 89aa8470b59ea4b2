#pragma once

// A program's options in one table, which its parser looks names up in and
// its --help lists, so that an option added to the table is both read and
// shown. Each program keeps its own table and what its values mean.

#include <string>
#include <string_view>
#include <vector>

namespace zef {

enum class OptionValue { None, Required, Optional };

struct CommandOption {
    std::string name; // as typed: "--zone", "-pntFile"
    OptionValue value = OptionValue::None;
    std::string valueName; // as --help shows it after the name: "N,W,S,E", "[MODE]"
    // --help's text, its lines separated by '\n'; an option without one is
    // left to the synopsis.
    std::string help;
};

using OptionTable = std::vector<CommandOption>;

// The row named `name`; none for an unknown option.
const CommandOption *findOption(const OptionTable &table, std::string_view name);

// The table's block of --help: every option with a help text on lines of its
// own, "  NAME VALUE" and its help from `helpColumn` on; a name too long for
// that puts its help on the next line.
std::string optionsHelp(const OptionTable &table, std::size_t helpColumn);

// What every program answers before reading anything else.
enum class StandardRequest { None, Help, Version };
// "--help" or "-h", and "--version".
StandardRequest standardRequest(std::string_view argument);
// Their rows, for the tables that list them.
CommandOption helpOption();
CommandOption versionOption();

} // namespace zef
