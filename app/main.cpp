#include "error.h"
#include "errorbox.h"
#include "paths.h"
#include "platform/commandline.h"
#include "startoptions.h"
#include "tform1.h"
#include "workingfolder.h"

#include <QApplication>
#include <QDir>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

constexpr const char *programName = "zeferon";

// Prints what --help and --version ask for; false for a start of the window.
bool answered(const zef::start::StartOptions &options)
{
    using Action = zef::start::StartOptions::Action;
    if (options.action == Action::Help)
        std::fputs(zef::start::usageText().c_str(), stdout);
    else if (options.action == Action::Version)
        std::printf("%s %s\n", programName, ZEFERON_VERSION);
    return options.action != Action::Run;
}

// A start from the desktop menu comes with the home folder as its current
// folder: it moves into its own prepared folder, where OK then takes it as S.
void enterDesktopWorkingFolder()
{
    const zef::Path folder = zef::desktopWorkingFolder(zef::toPath(QDir::homePath().toStdString()));
    zef::prepareWorkingFolder(folder, zef::installedDataFolder());
    std::error_code ec;
    std::filesystem::current_path(folder, ec);
    if (ec)
        throw zef::Error(ec.message(), zef::displayPath(folder));
}

} // namespace

int main(int argc, char *argv[])
{
    // Help and version are answered before Qt starts, so that they need no
    // display (the manual pages are made from them at build time). Until Qt
    // has taken out its own options the arguments may not read yet; but a
    // start that can reach no window system would only end inside Qt, so
    // its error is told now.
    const std::vector<std::string> given = zef::utf8Arguments(argc, argv);
    try {
        if (answered(zef::start::parseStartOptions(given)))
            return 0;
    } catch (const zef::UsageError &error) {
        if (!zef::start::windowSystemReachable(given, [](const char *name) -> const char * { return std::getenv(name); })) {
            zef::printErrorLine(programName, error);
            std::fprintf(stderr, "Try '%s --help'.\n", programName);
            return 2;
        }
    }

    Q_INIT_RESOURCE(zeferon);
    QApplication application(argc, argv);
    zef::start::StartOptions options;
    try {
        QStringList left = QCoreApplication::arguments();
        left.removeFirst();
        std::vector<std::string> arguments;
        for (const QString &argument : left)
            arguments.push_back(argument.toStdString());
        options = zef::start::parseStartOptions(arguments);
    } catch (const zef::UsageError &error) {
        zef::printErrorLine(programName, error);
        std::fprintf(stderr, "Try '%s --help'.\n", programName);
        return 2;
    }
    if (answered(options))
        return 0;

    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icon/zeferon-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    // Wayland finds the window's icon and name through its desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(ZEFERON_APP_ID));

    const std::vector<std::string> files = zef::start::absoluteFiles(options.files, zef::currentFolder());
    if (options.desktop) {
        // Without its folder the window could write nothing: the error is
        // shown, also on stderr for the session's log, and the start ends.
        try {
            enterDesktopWorkingFolder();
        } catch (const zef::Error &error) {
            zef::printErrorLine(programName, error);
            zef::showErrorBox(nullptr, error.what(), error.path());
            return 1;
        }
    }

    TForm1 Form1;
    if (!options.sourceUrl.empty())
        Form1.setDownloadSource(QUrl(QString::fromStdString(options.sourceUrl)));
    Form1.show();
    if (!files.empty())
        Form1.openGribFiles(files);
    return QApplication::exec();
}
