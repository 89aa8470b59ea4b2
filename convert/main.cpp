// zeferon-convert: what OK and Convert do in the window, from the command
// line, through the same core functions: the point list, the decoder run,
// the table reader and the result files; optionally the wind picture of one
// slot, drawn offscreen, its title naming the model as the window's does.

#include "convertoptions.h"
#include "conversion.h"
#include "decoderrun.h"
#include "emailrequest.h"
#include "forecastdownload.h"
#include "inventoryrun.h"
#include "error.h"
#include "inventoryreport.h"
#include "paths.h"
#include "platform/commandline.h"
#include "platform/interruption.h"
#include "pointlist.h"
#include "windpicture.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr const char *programName = "zeferon-convert";

// The working folder as the window takes it: absolute, without a trailing
// separator, so that S + "\temp\..." names the files below it.
// A folder that is not there is refused before anything is written: only
// its temp/ is made when missing.
std::string workingFolder(const std::optional<std::string> &given)
{
    if (!given)
        return zef::currentFolder();
    std::filesystem::path folder = std::filesystem::absolute(zef::toPath(*given)).lexically_normal();
    if (!folder.has_filename() && folder.has_relative_path())
        folder = folder.parent_path();
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        throw zef::Error(std::filesystem::exists(folder, ec) ? "The working folder is not a folder"
                                                              : "The working folder does not exist",
                         zef::displayPath(folder));
    return zef::fromPath(folder);
}

// Qt's own notes (an unset XDG_RUNTIME_DIR, fonts, ...) are not this
// program's messages: standard error keeps to its own error or warning.
void dropQtNotes(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::cerr << programName << ": " << message.toStdString() << '\n';
}

void printPath(const zef::Path &path)
{
    std::cout << zef::displayPath(path) << '\n';
}

// Thrown between the steps of a run once a request to stop has come: what
// is under way is dropped, and the program exits as the request asks.
struct Interrupted {};

// How far a run has come, for the line that tells an interruption.
enum class Progress { Downloading, Converting, ResultFilesWritten };

std::string interruptedLine(Progress progress)
{
    switch (progress) {
    case Progress::Downloading:
        return "interrupted: the download was ended, no result written";
    case Progress::Converting:
        return "interrupted: the decoder was ended, no result written";
    case Progress::ResultFilesWritten:
        break;
    }
    return "interrupted: the result files were written, the picture was not";
}

// Everything the run needs from outside is there before the first file is
// written: the GRIB files, said by name rather than in the decoder's words,
// and the folder the picture goes into.
void requireInputs(const zef::cli::Request &request)
{
    std::error_code ec;
    for (const std::string &file : request.gribFiles)
        if (!std::filesystem::exists(zef::toPath(file), ec))
            throw zef::Error("File not found", zef::displayPath(zef::toPath(file)));
    if (!request.picture)
        return;
    const zef::Path folder = zef::toPath(request.picture->file).parent_path();
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec))
        throw zef::Error("Invalid filename", zef::displayPath(zef::toPath(request.picture->file)));
}

// S/temp, made when missing; one that cannot be made is named, with why.
void makeTempFolder(const std::string &S)
{
    const zef::Path temp = zef::toPath(zef::under(S, {"temp"}));
    std::error_code ec;
    if (std::filesystem::is_directory(temp, ec))
        return;
    const std::string why = std::filesystem::exists(temp, ec) ? "a file of that name is in the way"
                            : std::filesystem::create_directory(temp, ec) ? std::string()
                                                                          : ec.message();
    if (!why.empty())
        throw zef::Error("The folder for the work files cannot be made (" + why + ")", zef::displayPath(temp));
}

void stopIfInterrupted()
{
    if (zef::interruptionStatus() != 0)
        throw Interrupted{};
}

// The decoder ended at the time limit: the error names the GRIB file, or
// every one of several.
zef::Error overTimeLimit(std::chrono::seconds limit, const std::vector<std::string> &gribFiles)
{
    std::string message = "The decoder ran longer than the time limit of " + std::to_string(limit.count()) + " s";
    if (gribFiles.size() == 1)
        return zef::Error(message + " and was ended", gribFiles.front());
    message += " over";
    for (std::size_t k = 0; k < gribFiles.size(); ++k)
        message += (k == 0 ? " " : ", ") + gribFiles[k];
    return zef::Error(message + " and was ended");
}

// Until a request to stop comes, or the run begun at `started` reaches the
// time limit, which `outOfTime` then tells.
zef::KeepDecoding keepRunning(const zef::cli::Request &request, const std::chrono::steady_clock::time_point &started,
                              bool &outOfTime)
{
    return [&request, &started, &outOfTime] {
        if (zef::interruptionStatus() != 0)
            return false;
        outOfTime = request.timeLimit && std::chrono::steady_clock::now() - started >= *request.timeLimit;
        return !outOfTime;
    };
}

// An error on one line: its message, the lines of degrib's output it ends
// with joined by blanks, then its path.
std::string oneLine(const std::exception &error)
{
    std::string text = error.what();
    for (char &c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    const auto *ours = dynamic_cast<const zef::Error *>(&error);
    return !ours || ours->path().empty() ? text : text + ": " + ours->path();
}

// The model the picture's title names, as the window's wind picture names it:
// from the GRIB files' inventory (`degrib -I`, its list in S/temp), run
// under the same request to stop and time limit as the decoder. A title is
// no reason to fail: without the inventory the picture names no model, and
// standard error says why in one line.
std::string pictureModel(const zef::cli::Request &request, const std::string &S)
{
    const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    bool outOfTime = false;
    std::string why;
    try {
        if (const std::optional<zef::Inventory> inventory =
                zef::runInventory(request.gribFiles, S, keepRunning(request, started, outOfTime)))
            return zef::forecastModel(zef::summariseInventory(*inventory));
        stopIfInterrupted();
        why = "it ran longer than the time limit of " + std::to_string(request.timeLimit->count()) +
              " s and was ended";
    } catch (const std::exception &error) {
        // degrib ended by the same request fails: the request ends the run.
        stopIfInterrupted();
        why = oneLine(error);
    }
    std::cerr << programName << ": the picture's title names no model, as the inventory of the GRIB files failed: "
              << why << '\n';
    return {};
}

// The forecast of the zone's download box, downloaded into S/temp: the
// file to convert.
std::string downloadedForecast(const zef::cli::Request &request, const std::string &S)
{
    zef::download::DownloadOrder order;
    order.source = *request.download;
    order.steps = request.fill == zef::FillTimes::On ? zef::download::Steps::EveryThreeHours
                                                     : zef::download::Steps::Slots;
    order.box = zef::downloadBox(request.zone);
    order.S = S;
    if (request.sourceUrl)
        order.base = QUrl(QString::fromStdString(*request.sourceUrl));
    const std::optional<std::string> path =
        zef::download::downloadForecast(order, [] { return zef::interruptionStatus() == 0; });
    if (!path)
        throw Interrupted{};
    printPath(zef::toPath(*path));
    return *path;
}

int run(zef::cli::Request request, int argc, char **argv, Progress &progress)
{
    const std::string S = workingFolder(request.folder);
    requireInputs(request);
    makeTempFolder(S);

    // Qt's application object, before anything needs it: the network for a
    // download, fonts for the picture, which draws offscreen.
    std::unique_ptr<QCoreApplication> application;
    if (request.picture) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(dropQtNotes);
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else if (request.download) {
        qInstallMessageHandler(dropQtNotes);
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    if (request.download) {
        progress = Progress::Downloading;
        request.gribFiles = {downloadedForecast(request, S)};
    }
    progress = Progress::Converting;

    zef::writePointList(S, request.zone);
    std::int32_t LATLON = 0;
    // Before each step and while the decoder runs, a request to stop ends the
    // run, and so does the decoder running beyond the time limit.
    std::chrono::steady_clock::time_point decoderStarted;
    bool outOfTime = false;
    zef::ConversionHooks hooks;
    hooks.stepStarted = [&decoderStarted](zef::ConversionStep step) {
        stopIfInterrupted();
        if (step == zef::ConversionStep::Decoding)
            decoderStarted = std::chrono::steady_clock::now();
    };
    hooks.keepDecoding = keepRunning(request, decoderStarted, outOfTime);
    hooks.fillOption = "Add --fill-times";
    // A slot the table does not fill is refused before any result file.
    hooks.tableRead = [&request](const zef::WindGrid &grid) {
        if (request.picture)
            zef::picture::requireFilledSlot(grid, request.picture->slot);
    };
    const zef::Conversion done = zef::convert(request.gribFiles, S, LATLON, request.fill, hooks);
    if (done.cancelled && outOfTime)
        throw overTimeLimit(*request.timeLimit, request.gribFiles);
    if (done.cancelled)
        throw Interrupted{};
    progress = Progress::ResultFilesWritten;
    printPath(done.files.nav);
    printPath(done.files.xml);

    if (request.picture) {
        const std::string model = pictureModel(request, S);
        const zef::cli::PictureRequest &picture = *request.picture;
        const zef::Path file = zef::toPath(picture.file);
        const QImage image = zef::picture::drawWindPicture(done.grid, picture.slot, picture.size, 1, model);
        stopIfInterrupted();
        zef::picture::writePng(file, image);
        printPath(file);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    zef::cli::Request request;
    try {
        request = zef::cli::parseArguments(zef::utf8Arguments(argc, argv));
    } catch (const zef::UsageError &error) {
        zef::printErrorLine(programName, error);
        std::cerr << "Try '" << programName << " --help'.\n";
        return 2;
    }
    if (request.action == zef::cli::Request::Action::Help) {
        std::cout << zef::cli::usageText();
        return 0;
    }
    if (request.action == zef::cli::Request::Action::Request) {
        std::cout << zef::download::saildocsRequest(zef::downloadBox(request.zone)) << '\n'
                  << "Send it as the body of an e-mail to " << zef::download::saildocsAddress
                  << "; the GRIB file that comes back is converted like any other.\n";
        return 0;
    }
    if (request.action == zef::cli::Request::Action::Version) {
        std::cout << programName << ' ' << ZEFERON_VERSION << '\n';
        return 0;
    }
    // From before the first file is written: a request to stop then ends the
    // decoder and everything it started instead of leaving it running on.
    zef::catchInterruptions();
    Progress progress = Progress::Converting;
    try {
        return run(request, argc, argv, progress);
    } catch (const Interrupted &) {
    } catch (const std::exception &error) {
        // A decoder ended by the same request fails; the request is what
        // ended the run.
        if (zef::interruptionStatus() == 0) {
            zef::printErrorLine(programName, error);
            return 1;
        }
    }
    std::cerr << programName << ": " << interruptedLine(progress) << '\n';
    return zef::interruptionStatus();
}
