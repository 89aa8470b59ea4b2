#pragma once

// The working folder of a start from the desktop menu. Such a start has the
// home folder as its current folder, which holds no temp folder: the program
// then works in a folder of its own below home, prepared on first start as
// scripts/start.sh prepares a checkout's work/.

#include "textfile.h"

#include <string_view>

namespace zef {

// The files a fresh working folder gets from the installed data: the Ugrib
// settings template that OK reads and a sample forecast to try Convert on.
inline constexpr std::string_view settingsTemplateName = "settings.xml";
inline constexpr std::string_view sampleForecastName = "sample-natlantic.grb2";

// `home`/Zeferon. Throws zef::Error for a home that is no folder of a user's:
// empty or the root, which is what a start without HOME gets, and where the
// program would otherwise make a Zeferon folder of the whole system's.
Path desktopWorkingFolder(const Path &home);

// The installed data (the template and the sample): share/zeferon beside the
// folder the programs lie in on Linux, the programs' own folder on Windows,
// as in an installed tree and in the build tree.
Path installedDataFolder();

// Makes `folder` ready for the window: creates it and its temp folder where
// missing, and copies the settings template and the sample forecast from
// `dataFolder` where they are missing. Files already there are kept, so that
// a user's own settings survive every start; a copy is written under a
// temporary name and renamed into place, so that a failed copy never leaves
// half a file that later starts would keep. Throws zef::Error with the path.
void prepareWorkingFolder(const Path &folder, const Path &dataFolder);

} // namespace zef
