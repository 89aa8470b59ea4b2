// The window program's options, and the program itself as the desktop menu
// starts it (--desktop, from the home folder) and as a terminal starts it (in
// the folder it is in): where it works, and what the first start prepares.

#include "error.h"
#include "startoptions.h"
#include "paths.h"
#include "testutil.h"
#include "workingfolder.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testutil::shown;
using testutil::slurp;
using testutil::spit;
using zef::start::StartOptions;

Q_DECLARE_METATYPE(StartOptions)

namespace {

StartOptions options(StartOptions::Action action, bool desktop, std::vector<std::string> files = {})
{
    StartOptions result;
    result.action = action;
    result.desktop = desktop;
    result.files = std::move(files);
    return result;
}

// The program, started in `folder` with `home` as the home folder; `display`:
// on the offscreen platform, else with no display at all.
struct Started {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();

    Started(const QStringList &arguments, const fs::path &folder, const fs::path &home, bool display)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        if (display)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), shown(home));
        // Qt's note about a missing one would come before the program's own lines.
        const fs::path runtime = home.parent_path() / "runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), shown(runtime));
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(shown(folder));
        process->start(QStringLiteral(ZEFERON), arguments);
    }
    ~Started()
    {
        process->kill();
        process->waitForFinished();
    }

    // Where it works now, as the system sees it.
    fs::path currentFolder() const
    {
        std::error_code ec;
        return fs::read_symlink("/proc/" + std::to_string(process->processId()) + "/cwd", ec);
    }
};

// The program's runs read its current folder from /proc, and a home folder
// of the test's own is $HOME on Linux only.
#ifdef __linux__
#define PROGRAM_RUNS_HERE()
#else
#define PROGRAM_RUNS_HERE() QSKIP("runs the program on Linux only")
#endif

} // namespace

class TestStart : public QObject {
    Q_OBJECT
private slots:
    void init();
    void parse_data();
    void parse();
    void unknownArguments_data();
    void unknownArguments();
    void absoluteFiles_data();
    void absoluteFiles();
    void badSourceUrls();
    void helpAndVersionNeedNoDisplay();
    void unknownArgumentEndsTheStart();
    void desktopStartWorksInItsOwnFolder();
    void terminalStartWorksWhereItIs();
    void desktopFolderThatCannotBeMade();

private:
    std::unique_ptr<QTemporaryDir> tmp;
    fs::path home;
    fs::path here;
};

void TestStart::init()
{
    tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp->isValid());
    const fs::path root = zef::toPath(tmp->path().toStdString());
    home = root / "home";
    here = root / "here";
    fs::create_directories(home);
    fs::create_directories(here / "temp");
}

void TestStart::parse_data()
{
    using Action = StartOptions::Action;
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<StartOptions>("expected");
    QTest::newRow("none: the window in the current folder") << QStringList{} << options(Action::Run, false);
    QTest::newRow("desktop") << QStringList{"--desktop"} << options(Action::Run, true);
    QTest::newRow("help") << QStringList{"--help"} << options(Action::Help, false);
    QTest::newRow("short help") << QStringList{"-h"} << options(Action::Help, false);
    QTest::newRow("version") << QStringList{"--version"} << options(Action::Version, false);
    QTest::newRow("help ends the reading") << QStringList{"--help", "--bogus"} << options(Action::Help, false);
    QTest::newRow("files, in their order, around an option")
        << QStringList{"b.grb2", "--desktop", "a.grb2"} << options(Action::Run, true, {"b.grb2", "a.grb2"});
    QTest::newRow("after --, options are files")
        << QStringList{"--", "--desktop", "-h"} << options(Action::Run, false, {"--desktop", "-h"});
    QTest::newRow("a lone dash is a file; an empty argument names none")
        << QStringList{"-", ""} << options(Action::Run, false, {"-"});
    StartOptions mirror = options(Action::Run, true);
    mirror.sourceUrl = "http://127.0.0.1:8080/mirror";
    QTest::newRow("source url") << QStringList{"--source-url", "http://127.0.0.1:8080/mirror", "--desktop"} << mirror;
    QTest::newRow("source url with =") << QStringList{"--desktop", "--source-url=http://127.0.0.1:8080/mirror"}
                                       << mirror;
}

void TestStart::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(StartOptions, expected);
    std::vector<std::string> given;
    for (const QString &argument : arguments)
        given.push_back(argument.toStdString());
    QCOMPARE(zef::start::parseStartOptions(given), expected);
}

void TestStart::unknownArguments_data()
{
    QTest::addColumn<QString>("argument");
    QTest::newRow("unknown option") << "--bogus";
    QTest::newRow("an option of zeferon-convert") << "--zone";
    QTest::newRow("Qt's option, once Qt has taken its own out") << "-platform";
}

void TestStart::unknownArguments()
{
    QFETCH(QString, argument);
    try {
        zef::start::parseStartOptions({"--desktop", argument.toStdString()});
        QFAIL("no usage error");
    } catch (const zef::UsageError &error) {
        QCOMPARE(QString::fromStdString(error.what()), "unknown option " + argument);
    }
}

void TestStart::absoluteFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");
#ifdef _WIN32
    QTest::newRow("relative") << "gfs.grb2" << "C:\\Users\\sailor\\Downloads\\gfs.grb2";
    QTest::newRow("relative, up a folder") << "..\\mail\\gfs.grb2" << "C:\\Users\\sailor\\mail\\gfs.grb2";
    QTest::newRow("absolute stays") << "D:\\gribs\\gfs.grb2" << "D:\\gribs\\gfs.grb2";
    QTest::newRow("forward slashes become the system's") << "D:/gribs/gfs.grb2" << "D:\\gribs\\gfs.grb2";
#else
    QTest::newRow("relative") << "gfs.grb2" << "/home/sailor/Downloads/gfs.grb2";
    QTest::newRow("relative, up a folder") << "../mail/./gfs.grb2" << "/home/sailor/mail/gfs.grb2";
    QTest::newRow("absolute stays") << "/srv/gribs/gfs.grb2" << "/srv/gribs/gfs.grb2";
    QTest::newRow("a dash") << "-" << "/home/sailor/Downloads/-";
#endif
}

// The files keep naming what they named in the folder the program was
// started in, whatever folder it then works in.
void TestStart::absoluteFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);
#ifdef _WIN32
    const std::string start = "C:\\Users\\sailor\\Downloads";
#else
    const std::string start = "/home/sailor/Downloads";
#endif
    QCOMPARE(zef::start::absoluteFiles({file.toStdString()}, start), std::vector<std::string>{expected.toStdString()});
}

void TestStart::badSourceUrls()
{
    const auto refusal = [](std::vector<std::string> arguments) {
        try {
            zef::start::parseStartOptions(arguments);
        } catch (const zef::UsageError &error) {
            return QString::fromStdString(error.what());
        }
        return QString();
    };
    QCOMPARE(refusal({"--source-url"}), QStringLiteral("--source-url wants a value"));
    QCOMPARE(refusal({"--source-url", "mirror.example"}),
             QStringLiteral("--source-url wants an http or https address such as https://mirror.example, not "
                            "\"mirror.example\""));
    QCOMPARE(refusal({"--source-url=https://a.example", "--source-url=https://b.example"}),
             QStringLiteral("--source-url is given twice"));
}

// The manual pages are made from these at build time, where no display is.
void TestStart::helpAndVersionNeedNoDisplay()
{
    PROGRAM_RUNS_HERE();
    Started help({"--help"}, here, home, false);
    QVERIFY(help.process->waitForFinished(30000));
    QCOMPARE(help.process->exitCode(), 0);
    QVERIFY(QString::fromUtf8(help.process->readAllStandardOutput()).startsWith("Usage: zeferon [--desktop] [--source-url URL] [FILE...]\n"));

    Started version({"--version"}, here, home, false);
    QVERIFY(version.process->waitForFinished(30000));
    QCOMPARE(version.process->exitCode(), 0);
    QCOMPARE(QString::fromUtf8(version.process->readAllStandardOutput()),
             QStringLiteral("zeferon %1\n").arg(ZEFERON_VERSION));
}

void TestStart::unknownArgumentEndsTheStart()
{
    PROGRAM_RUNS_HERE();
    Started started({"-platform", "offscreen", "--bogus"}, here, home, false);
    QVERIFY(started.process->waitForFinished(30000));
    QCOMPARE(started.process->exitCode(), 2);
    QCOMPARE(QString::fromUtf8(started.process->readAllStandardError()),
             QStringLiteral("zeferon: unknown option --bogus\nTry 'zeferon --help'.\n"));
    // Without a display Qt cannot start: the error comes before it, not a
    // crash inside it.
    Started noDisplay({"--bogus"}, here, home, false);
    QVERIFY(noDisplay.process->waitForFinished(30000));
    QCOMPARE(noDisplay.process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(noDisplay.process->exitCode(), 2);
    QCOMPARE(QString::fromUtf8(noDisplay.process->readAllStandardError()),
             QStringLiteral("zeferon: unknown option --bogus\nTry 'zeferon --help'.\n"));
}

// The menu starts it in the home folder: it works in ~/Zeferon, prepared on
// the first start from the data beside the program; a later start keeps what
// the user changed there.
void TestStart::desktopStartWorksInItsOwnFolder()
{
    PROGRAM_RUNS_HERE();
    const fs::path folder = zef::desktopWorkingFolder(home);
    {
        Started first({"--desktop"}, home, home, true);
        QTRY_COMPARE_WITH_TIMEOUT(first.currentFolder(), folder, 30000);
        QVERIFY(fs::is_directory(folder / "temp"));
        QCOMPARE(slurp(folder / zef::settingsTemplateName), slurp(SETTINGS_TEMPLATE));
        QCOMPARE(slurp(folder / zef::sampleForecastName), slurp(SAMPLE_GRIB));
        QCOMPARE(first.process->state(), QProcess::Running);
    }
    spit(folder / zef::settingsTemplateName, "changed by the user");
    fs::remove(folder / "temp");
    Started second({"--desktop"}, home, home, true);
    QTRY_COMPARE_WITH_TIMEOUT(second.currentFolder(), folder, 30000);
    QVERIFY(fs::is_directory(folder / "temp"));
    QCOMPARE(slurp(folder / zef::settingsTemplateName), std::string("changed by the user"));
}

// A start without --desktop stays in its folder and prepares nothing.
void TestStart::terminalStartWorksWhereItIs()
{
    PROGRAM_RUNS_HERE();
    Started started({}, here, home, true);
    QVERIFY(started.process->waitForStarted(30000));
    QTest::qWait(2000);
    QCOMPARE(started.process->state(), QProcess::Running);
    QCOMPARE(started.currentFolder(), here);
    QVERIFY(!fs::exists(zef::desktopWorkingFolder(home)));
    QCOMPARE(testutil::entriesIn(here), std::size_t{1});
}

// The error goes to stderr, for the session's log, as well as to the box.
void TestStart::desktopFolderThatCannotBeMade()
{
    PROGRAM_RUNS_HERE();
    const fs::path folder = zef::desktopWorkingFolder(home);
    spit(folder, "a file");
    Started started({"--desktop"}, home, home, true);
    const QString expected = QStringLiteral("zeferon: File exists: %1\n").arg(shown(folder));
    QString err;
    QTRY_VERIFY_WITH_TIMEOUT((err += QString::fromUtf8(started.process->readAllStandardError()), err.contains(expected)),
                             30000);
    QCOMPARE(slurp(folder), std::string("a file"));
}

QTEST_GUILESS_MAIN(TestStart)
#include "test_start.moc"
