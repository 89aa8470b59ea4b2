#pragma once

// Ugrib set-up for a zone: Ugrib's settings file is built from the template
// in the working folder S, with its download folder pointed at S's temp
// folder and its area set to the zone widened by five degrees, and Ugrib is
// started. Every failure throws zef::Error.

#include "zone.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zef {

// The area written into Ugrib's settings: the zone widened by five degrees.
inline Zone ugribBox(const Zone &zone) { return widened(zone, 5); }

// "    <DownloadPath>" S "\temp\" "</DownloadPath>", S as it comes.
std::string downloadPathLine(const std::string &S);
// "        <box>west;north;east;south</box>"
std::string boxLine(const Zone &box);

// The settings to write: the template's lines up to its first empty line,
// every line that begins with "    <Down" replaced by the DownloadPath line and
// every line that begins with "        <box>" by the box line, then one empty
// line. Lines after the first empty one are dropped.
std::vector<std::string> rewriteSettings(const std::vector<std::string> &templateLines,
                                         const std::string &S, const Zone &zone);

// The lines of the template S\settings.xml, however many there are.
std::vector<std::string> readSettingsTemplate(const std::string &S);

// The Ugrib folder stored in S\pathugrib.txt (its first line), or nothing
// when there is none. A stored folder shorter than 10 bytes is discarded and
// its path file deleted.
std::optional<std::string> storedUgribFolder(const std::string &S);
// Writes S\pathugrib.txt with the folder as its only line.
void storeUgribFolder(const std::string &S, const std::string &folder);

// Keeps Ugrib's own settings before they are first replaced: settings.xml
// becomes settings.xmlold and then Ugrib.exe.config becomes
// Ugrib.exe.configold, only when settings.xml is there. A rename never
// replaces a file; one that fails is ignored.
void keepUgribBackups(const std::string &folder);

// Replaces folder\settings.xml with the lines, each ended by CR LF. The file
// is replaced only once it is complete, so a failure leaves the old one.
void writeUgribSettings(const std::string &folder, const std::vector<std::string> &lines);

inline constexpr std::string_view ugribLaunchMessage =
    "Launching Ugrib, Choose \"Zeferon\" for \"load sector parameters\", THINK to DECHECK the pressure";

// The whole Ugrib step of OK: reads the template, finds the Ugrib folder (in
// the path file, or from askUgribFolder(), which gives "" only when no folder
// was ever chosen, and stores it), writes the new settings after keeping the
// backups, shows the message and launches folder\Ugrib.exe. An empty folder
// ends the step with "No Ugrib folder chosen".
void runUgribStep(const std::string &S, const Zone &zone,
                  const std::function<std::string()> &askUgribFolder,
                  const std::function<void(const std::string &)> &showMessage,
                  const std::function<void(const std::filesystem::path &)> &launch);

} // namespace zef
