#pragma once

// The arguments a program of ours was started with, as UTF-8 text, the form
// every path of the core is kept in (toPath() reads it back).

#include <string>
#include <vector>

namespace zef {

// argv[1..]. On Windows the C runtime hands main() its arguments in the ANSI
// code page, which cannot hold every file name, so they are taken from the
// wide command line instead; elsewhere argv is used as it is.
std::vector<std::string> utf8Arguments(int argc, char **argv);

} // namespace zef
