#include "ugribsettings.h"

#include "error.h"
#include "numbers.h"
#include "paths.h"
#include "textfile.h"

namespace zef {
namespace {

constexpr std::string_view downloadPathPrefix = "    <Down";
constexpr std::string_view boxPrefix = "        <box>";

// The shortest folder a path file may hold; a shorter one is asked for again.
constexpr std::size_t shortestStoredFolder = 10;

Path pathFileOf(const std::string &S)
{
    return toPath(under(S, {"pathugrib.txt"}));
}

Path ugribFile(const std::string &folder, std::string_view name)
{
    return toPath(under(folder, {name}));
}

} // namespace

std::string downloadPathLine(const std::string &S)
{
    return "    <DownloadPath>" + under(S, {"temp", ""}) + "</DownloadPath>";
}

std::string boxLine(const Zone &box)
{
    std::string line(boxPrefix);
    appendInt(line, box.west);
    line += ';';
    appendInt(line, box.north);
    line += ';';
    appendInt(line, box.east);
    line += ';';
    appendInt(line, box.south);
    line += "</box>";
    return line;
}

std::vector<std::string> rewriteSettings(const std::vector<std::string> &templateLines,
                                         const std::string &S, const Zone &zone)
{
    std::vector<std::string> lines;
    for (const std::string &line : templateLines) {
        if (line.empty())
            break;
        if (line.starts_with(downloadPathPrefix))
            lines.push_back(downloadPathLine(S));
        else if (line.starts_with(boxPrefix))
            lines.push_back(boxLine(ugribBox(zone)));
        else
            lines.push_back(line);
    }
    lines.emplace_back();
    return lines;
}

std::vector<std::string> readSettingsTemplate(const std::string &S)
{
    TextReader reader(toPath(under(S, {"settings.xml"})));
    std::vector<std::string> lines;
    while (!reader.atEnd()) {
        reader.readLine(lines.emplace_back());
    }
    reader.close();
    return lines;
}

std::optional<std::string> storedUgribFolder(const std::string &S)
{
    Path pathFile = pathFileOf(S);
    if (!fileExists(pathFile))
        return std::nullopt;
    std::string folder;
    TextReader reader(pathFile);
    reader.readLine(folder);
    reader.close();
    // Its result is ignored on purpose: a path file that could not be
    // deleted still counts, as the test below finds.
    if (folder.size() < shortestStoredFolder)
        static_cast<void>(removeFile(pathFile));
    if (!fileExists(pathFile))
        return std::nullopt;
    return folder;
}

void storeUgribFolder(const std::string &S, const std::string &folder)
{
    FileWriter writer(pathFileOf(S));
    writer.writeLine(folder);
    writer.commit();
}

void keepUgribBackups(const std::string &folder)
{
    if (!fileExists(ugribFile(folder, "settings.xml")))
        return;
    // Their results are ignored on purpose: a rename that fails (an old
    // backup is there already) keeps that older backup, and the settings
    // written next replace settings.xml atomically either way.
    static_cast<void>(renameNoReplace(ugribFile(folder, "settings.xml"), ugribFile(folder, "settings.xmlold")));
    if (fileExists(ugribFile(folder, "Ugrib.exe.config")))
        static_cast<void>(renameNoReplace(ugribFile(folder, "Ugrib.exe.config"), ugribFile(folder, "Ugrib.exe.configold")));
}

void writeUgribSettings(const std::string &folder, const std::vector<std::string> &lines)
{
    FileWriter writer(ugribFile(folder, "settings.xml"), FileWriter::Mode::Atomic);
    for (const std::string &line : lines)
        writer.writeLine(line);
    writer.commit();
}

void runUgribStep(const std::string &S, const Zone &zone,
                  const std::function<std::string()> &askUgribFolder,
                  const std::function<void(const std::string &)> &showMessage,
                  const std::function<void(const std::filesystem::path &)> &launch)
{
    std::vector<std::string> templateLines = readSettingsTemplate(S);

    std::optional<std::string> stored = storedUgribFolder(S);
    std::string folder = stored ? *stored : askUgribFolder();
    // Without a folder the Ugrib files would land at the root of the drive.
    if (folder.empty())
        throw Error("No Ugrib folder chosen");
    if (!stored)
        storeUgribFolder(S, folder);

    std::vector<std::string> settings = rewriteSettings(templateLines, S, zone);
    keepUgribBackups(folder);
    writeUgribSettings(folder, settings);

    showMessage(std::string(ugribLaunchMessage));
    launch(ugribFile(folder, "Ugrib.exe"));
}

} // namespace zef
