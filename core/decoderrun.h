#pragma once

// The decoder's command: its arguments, and the command line shown when it
// cannot be started. The decoder is always run with the argument list, never
// through a shell, so the display text is never parsed.

#include <string>
#include <vector>

namespace zef {

// "degrib" FILENAME -P -pntFile S/temp/pntfile.txt -Separator ; -Decimal 2
// -out S/temp/test.txt: eleven arguments, the program name first.
std::vector<std::string> decoderArguments(const std::string &FILENAME, const std::string &S);

// CDLI: the arguments joined by single blanks, the three paths (arguments 2,
// 5 and 11) in double quotes. For "Failed to execute %s : %d" only.
std::string commandLineText(const std::vector<std::string> &args);

} // namespace zef
