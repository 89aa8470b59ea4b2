#include "workingfolder.h"

#include "workfiles.h"

#include "error.h"
#include "mappedfile.h"
#include "paths.h"
#include "platform/process.h"

#include <cerrno>
#include <span>
#include <string_view>
#include <system_error>

namespace zef {
namespace {

namespace fs = std::filesystem;

void createFolder(const Path &folder)
{
    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    if (fs::is_directory(status))
        return;
    if (fs::exists(status))
        // A file of that name stands where the folder should be.
        throwFileError(EEXIST, folder, false);
    fs::create_directories(folder, ec);
    if (ec)
        throwFileError(ec.value(), folder, false);
}

void copyWhenMissing(const Path &source, const Path &target)
{
    if (fileExists(target))
        return;
    const MappedFile bytes(source);
    const std::span<unsigned char> all = bytes.bytes();
    FileWriter writer(target, FileWriter::Mode::Atomic);
    writer.write(std::string_view(reinterpret_cast<const char *>(all.data()), all.size()));
    writer.commit();
}

} // namespace

Path desktopWorkingFolder(const Path &home)
{
    if (home.empty() || home == home.root_path())
        throw Error("The home folder is not known", displayPath(home));
    return home / "Zeferon";
}

Path installedDataFolder()
{
    return ownProgramFolder() / toPath(ZEFERON_DATA_FROM_BIN);
}

std::optional<std::string> workfile::missingTempFolder(std::string_view S)
{
    const std::string temp = under(S, {"temp"});
    std::error_code ec;
    if (std::filesystem::is_directory(toPath(temp), ec))
        return std::nullopt;
    return "The folder " + temp + " does not exist: Zeferon keeps its work files there. Make it (mkdir \"" + temp
         + "\")";
}

void prepareWorkingFolder(const Path &folder, const Path &dataFolder)
{
    createFolder(folder);
    createFolder(folder / "temp");
    for (std::string_view name : {settingsTemplateName, sampleForecastName})
        copyWhenMissing(dataFolder / name, folder / name);
}

} // namespace zef
