#include "error.h"
#include "testutil.h"
#include "paths.h"
#include "platform/process.h"
#include "textfile.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#ifndef _WIN32
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace testutil;

namespace zef {
char *toString(const ProcessResult &result)
{
    return QTest::toString(QString("{exitedNormally %1, status %2, stderrTail \"%3\"}")
                               .arg(result.exitedNormally)
                               .arg(result.status)
                               .arg(QString::fromStdString(result.stderrTail)));
}
} // namespace zef

Q_DECLARE_METATYPE(zef::ProcessResult)
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

const char *const fakeProgram = FAKEPROGRAM;

void makeFile(const fs::path &path, fs::perms permissions)
{
    std::ofstream(path, std::ios::binary) << "#!/bin/sh\n";
    fs::permissions(path, permissions);
}

// The recorded arguments: each one ended by a NUL.
std::vector<std::string> recordedArguments(const fs::path &record)
{
    std::vector<std::string> arguments;
    std::string bytes = slurp(record);
    for (std::size_t begin = 0; begin < bytes.size();) {
        std::size_t end = bytes.find('\0', begin);
        arguments.push_back(bytes.substr(begin, end - begin));
        begin = end + 1;
    }
    return arguments;
}

// What fakeprogram writes on stderr for FAKEPROGRAM_STDERR_LINES/WIDTH.
std::string stderrLines(int from, int to, std::size_t width)
{
    std::string text;
    for (int i = from; i <= to; ++i) {
        std::string line = "stderr line " + std::to_string(i);
        if (line.size() < width)
            line.append(width - line.size(), 'x');
        text += line + "\n";
    }
    return text;
}

const char *const fakeVariables[] = {
    "FAKEPROGRAM_RECORD", "FAKEPROGRAM_STDERR_LINES", "FAKEPROGRAM_STDERR_WIDTH", "FAKEPROGRAM_STDERR_CRLF",
    "FAKEPROGRAM_SLEEP_MS", "FAKEPROGRAM_LINGER_MS", "FAKEPROGRAM_WAIT_FOR", "FAKEPROGRAM_MARKER",
    "FAKEPROGRAM_SESSION", "FAKEPROGRAM_CHILD_PID", "FAKEPROGRAM_ABORT", "FAKEPROGRAM_CRASH", "FAKEPROGRAM_EXIT",
    "FAKEPROGRAM_DEAF",
};

#ifndef _WIN32
// After a detached start nothing may be left for us to wait for.
bool noChildLeft()
{
    int status = 0;
    return ::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

void onAlarm(int) {}
#endif

} // namespace

class TestProcess : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowsCommandLine_data();
    void windowsCommandLine();
    void ownProgramFolder();
    void findProgram_data();
    void findProgram();
    void passesArgumentsUnchanged();
    void exitStatusAndSignal_data();
    void exitStatusAndSignal();
    void keepsTheStderrTail_data();
    void keepsTheStderrTail();
    void waitsThroughSignals();
    void pollsWithoutWaiting();
    void waitForTimesOut();
    void pollKeepsTheStderrFlowing();
    void endEndsTheChildrenToo();
    void endEndsAProgramThatDoesNotAnswer();
    void destructorEndsARunningProgram();
    void failedToExecute_data();
    void failedToExecute();
    void launchDetachedDoesNotWait();
    void launchDetachedIgnoresAMissingProgram();

private:
    std::unique_ptr<QTemporaryDir> tmp;
    fs::path dir;
    QByteArray originalPath;
    fs::path originalFolder;
};

void TestProcess::initTestCase()
{
    originalPath = qgetenv("PATH");
    originalFolder = fs::current_path();
}

void TestProcess::init()
{
    tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp->isValid());
    dir = fs::path(tmp->path().toStdString());
}

void TestProcess::cleanup()
{
    for (const char *name : fakeVariables)
        qunsetenv(name);
    qputenv("PATH", originalPath);
    fs::current_path(originalFolder);
}

void TestProcess::windowsCommandLine_data()
{
    QTest::addColumn<std::vector<std::string>>("arguments");
    QTest::addColumn<QString>("expected");
    // Each argument must come back from the C runtime's parser unchanged.
    QTest::newRow("plain") << std::vector<std::string>{"-P", "2"} << R"(degrib -P 2)";
    QTest::newRow("blank") << std::vector<std::string>{"C:\\My Gribs\\a.grb"}
                           << R"(degrib "C:\My Gribs\a.grb")";
    QTest::newRow("empty") << std::vector<std::string>{""} << R"(degrib "")";
    QTest::newRow("quote") << std::vector<std::string>{"a\"b"} << R"(degrib "a\"b")";
    QTest::newRow("backslashes alone stay") << std::vector<std::string>{"C:\\x\\"} << R"(degrib C:\x\)";
    QTest::newRow("backslashes before a quote") << std::vector<std::string>{"a\\\\\"b"}
                                                << R"(degrib "a\\\\\"b")";
    QTest::newRow("backslash before the closing quote") << std::vector<std::string>{"C:\\temp dir\\"}
                                                        << R"(degrib "C:\temp dir\\")";
    QTest::newRow("tab") << std::vector<std::string>{"a\tb"} << "degrib \"a\tb\"";
    QTest::newRow("shell characters stay") << std::vector<std::string>{"$HOME;*", "%PATH%&|"}
                                           << R"(degrib $HOME;* %PATH%&|)";
}

void TestProcess::windowsCommandLine()
{
    QFETCH(std::vector<std::string>, arguments);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(zef::windowsCommandLine("degrib", arguments)), expected);
}

void TestProcess::ownProgramFolder()
{
    QCOMPARE(zef::ownProgramFolder(), fs::path(QCoreApplication::applicationDirPath().toStdString()));
}

void TestProcess::findProgram_data()
{
    // Folders below the temporary one: first, second, here (the current
    // folder). In PATH and in the expected path "{tmp}" stands for it, "{own}"
    // for this test's folder, "|" for the list separator and "{exe}" for the
    // extension that Windows adds to a bare name.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("own folder before PATH") << "{tmp}/first" << "fakeprogram" << "{own}/fakeprogram{exe}";
    QTest::newRow("on PATH") << "{tmp}/first|{tmp}/second" << "zef-second" << "{tmp}/second/zef-second{exe}";
    QTest::newRow("not a folder") << "{tmp}/first|{tmp}/second" << "zef-folder" << "";
    QTest::newRow("not the current folder") << "{tmp}/first" << "zef-here" << "";
    QTest::newRow("empty PATH entries") << "|{tmp}/first||" << "zef-here" << "";
    QTest::newRow("relative PATH entries") << ".|first|../here" << "zef-here" << "";
    QTest::newRow("nowhere") << "{tmp}/first" << "zef-nowhere" << "";
    QTest::newRow("with a folder, as given") << "" << "{tmp}/second/zef-second{exe}"
                                             << "{tmp}/second/zef-second{exe}";
#ifdef _WIN32
    // Any file counts as a program; PATH entries may be quoted.
    QTest::newRow("quoted PATH entries") << "\"{tmp}/first\"|\"{tmp}/second\"" << "zef-second"
                                         << "{tmp}/second/zef-second.exe";
    QTest::newRow("with its extension") << "{tmp}/second" << "zef-second.exe" << "{tmp}/second/zef-second.exe";
    QTest::newRow("another extension is kept") << "{tmp}/second" << "zef-second.com" << "";
#else
    QTest::newRow("executable files only") << "{tmp}/first|{tmp}/second" << "zef-both"
                                           << "{tmp}/second/zef-both";
#endif
}

void TestProcess::findProgram()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, expected);
#ifdef _WIN32
    const QString exe = ".exe";
    const QString listSeparator = ";";
#else
    const QString exe = "";
    const QString listSeparator = ":";
#endif
    const fs::perms executable = fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read
                                 | fs::perms::group_exec | fs::perms::others_exec;
    const fs::perms plain = fs::perms::owner_read | fs::perms::owner_write;
    for (const char *folder : {"first", "second", "here"})
        fs::create_directories(dir / folder);
    fs::create_directories(dir / "second" / zef::toPath("zef-folder" + exe.toStdString()));
    const auto program = [&](const char *folder, const char *file) {
        return dir / folder / zef::toPath(file + exe.toStdString());
    };
    makeFile(program("first", "fakeprogram"), executable);
    makeFile(program("second", "zef-second"), executable);
    makeFile(program("first", "zef-both"), plain);
    makeFile(program("second", "zef-both"), executable);
    makeFile(program("here", "zef-here"), executable);
    fs::current_path(dir / "here");

    auto expand = [&](QString text) {
        return text.replace("{tmp}", QString::fromStdString(zef::displayPath(dir)))
            .replace("{own}", QCoreApplication::applicationDirPath())
            .replace("{exe}", exe)
            .replace("|", listSeparator);
    };
    qputenv("PATH", expand(path).toLocal8Bit());
    std::optional<fs::path> found = zef::findProgram(expand(name).toStdString());
    // Compared as the user reads them, with the platform's own separators.
    const auto shown = [](const QString &text) {
        return text.isEmpty() ? text : QString::fromStdString(zef::displayPath(zef::toPath(text.toStdString())));
    };
    QCOMPARE(found ? QString::fromStdString(zef::displayPath(*found)) : QString(), shown(expand(expected)));
}

void TestProcess::passesArgumentsUnchanged()
{
    // A relative record file shows that the current folder is passed on; the
    // variable itself, that the environment is.
    fs::current_path(dir);
    qputenv("FAKEPROGRAM_RECORD", "record.bin");
    const std::vector<std::string> arguments{
        "C:\\My Gribs\\file.grb", "two  blanks", "\"quoted\"", "say \"hi\"", "$HOME", "a;b", "*",
        "back\\slash\\", "\\\\\"", "", "-P", "'single'", "`echo x`", "a|b>c", "ümlaut",
    };
    std::vector<std::string> argv{fakeProgram};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    zef::ProcessResult result = zef::runAndWait(argv);
    QCOMPARE(result, (zef::ProcessResult{true, 0, ""}));
    QCOMPARE(recordedArguments(dir / "record.bin"), arguments);
}

void TestProcess::exitStatusAndSignal_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<zef::ProcessResult>("expected");
    QTest::newRow("success") << QByteArray("FAKEPROGRAM_EXIT") << QByteArray("0")
                             << zef::ProcessResult{true, 0, ""};
    QTest::newRow("failure") << QByteArray("FAKEPROGRAM_EXIT") << QByteArray("3")
                             << zef::ProcessResult{true, 3, ""};
    QTest::newRow("status 255") << QByteArray("FAKEPROGRAM_EXIT") << QByteArray("255")
                                << zef::ProcessResult{true, 255, ""};
#ifdef _WIN32
    // An access violation ends the program with its exception code; abort()
    // is a normal exit with status 3 on Windows, no crash.
    QTest::newRow("crash") << QByteArray("FAKEPROGRAM_CRASH") << QByteArray("1")
                           << zef::ProcessResult{false, static_cast<int>(0xC0000005u), ""};
#else
    QTest::newRow("crash") << QByteArray("FAKEPROGRAM_CRASH") << QByteArray("1")
                           << zef::ProcessResult{false, SIGSEGV, ""};
    QTest::newRow("abort") << QByteArray("FAKEPROGRAM_ABORT") << QByteArray("1")
                           << zef::ProcessResult{false, SIGABRT, ""};
#endif
}

void TestProcess::exitStatusAndSignal()
{
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    QFETCH(zef::ProcessResult, expected);
    qputenv(variable.constData(), value);
    // Named without a folder: found beside this test.
    QCOMPARE(zef::runAndWait({"fakeprogram"}), expected);
}

void TestProcess::keepsTheStderrTail_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("crlf");
    QTest::addColumn<QString>("expected");
    // Lines ended by LF reach a Windows pipe as CR LF; either way the tail
    // holds LF alone, and its limits count the text as it comes back.
    for (bool crlf : {false, true}) {
        const char *ends = crlf ? ", CR LF" : ", LF";
        QTest::addRow("a few lines%s", ends) << 3 << 0 << crlf << QString::fromStdString(stderrLines(1, 3, 0));
        QTest::addRow("the last 20 lines%s", ends) << 30 << 0 << crlf << QString::fromStdString(stderrLines(11, 30, 0));
        std::string wide = stderrLines(1, 5, 2000);
        QTest::addRow("the last 4 KiB%s", ends)
            << 5 << 2000 << crlf << QString::fromStdString(wide.substr(wide.size() - zef::stderrTailBytes));
    }
    std::string many = stderrLines(1, 20000, 60);
    QTest::newRow("much more than a pipe holds")
        << 20000 << 60 << false << QString::fromStdString(many.substr(many.size() - 20 * 61));
}

void TestProcess::keepsTheStderrTail()
{
    QFETCH(int, lines);
    QFETCH(int, width);
    QFETCH(bool, crlf);
    QFETCH(QString, expected);
    qputenv("FAKEPROGRAM_STDERR_LINES", QByteArray::number(lines));
    qputenv("FAKEPROGRAM_STDERR_WIDTH", QByteArray::number(width));
    if (crlf)
        qputenv("FAKEPROGRAM_STDERR_CRLF", "1");
    qputenv("FAKEPROGRAM_EXIT", "1");
    QCOMPARE(zef::runAndWait({fakeProgram}), (zef::ProcessResult{true, 1, expected.toStdString()}));
}

void TestProcess::waitsThroughSignals()
{
#ifdef _WIN32
    QSKIP("no signals on Windows");
#else
    // A handler without SA_RESTART makes every blocking call return EINTR.
    // The signals are sent to this thread, not to any thread of the process.
    struct sigaction action {};
    action.sa_handler = onAlarm;
    struct sigaction previous {};
    QCOMPARE(::sigaction(SIGALRM, &action, &previous), 0);
    std::atomic<bool> running{true};
    std::atomic<int> sent{0};
    pthread_t waiter = ::pthread_self();
    std::thread interrupter([&] {
        while (running) {
            ::pthread_kill(waiter, SIGALRM);
            ++sent;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    // Blocked in reading stderr first, then in waiting for the end.
    qputenv("FAKEPROGRAM_SLEEP_MS", "150");
    qputenv("FAKEPROGRAM_LINGER_MS", "150");
    qputenv("FAKEPROGRAM_STDERR_LINES", "1");
    qputenv("FAKEPROGRAM_EXIT", "7");
    zef::ProcessResult result;
    const QString error = errorOf([&] { result = zef::runAndWait({fakeProgram}); });
    running = false;
    interrupter.join();
    ::sigaction(SIGALRM, &previous, nullptr);
    QCOMPARE(error, QStringLiteral("no error"));
    QVERIFY(sent > 10);
    QCOMPARE(result, (zef::ProcessResult{true, 7, "stderr line 1\n"}));
#endif
}

void TestProcess::pollsWithoutWaiting()
{
    qputenv("FAKEPROGRAM_MARKER", QByteArray::fromStdString((dir / "marker").string()));
    qputenv("FAKEPROGRAM_WAIT_FOR", QByteArray::fromStdString((dir / "go").string()));
    qputenv("FAKEPROGRAM_EXIT", "4");
    zef::ChildProcess child({fakeProgram});
    QCOMPARE(child.poll(), std::optional<zef::ProcessResult>());
    QCOMPARE(child.poll(), std::optional<zef::ProcessResult>());
    std::ofstream(dir / "go") << "go\n";
    std::optional<zef::ProcessResult> result;
    QTRY_VERIFY_WITH_TIMEOUT((result = child.poll()).has_value(), 10000);
    QCOMPARE(*result, (zef::ProcessResult{true, 4, ""}));
    QCOMPARE(child.poll(), result);
    QCOMPARE(child.wait(), *result);
    QCOMPARE(QString::fromStdString(slurp(dir / "marker")).section('\n', 0, 0), QString("released"));
}

void TestProcess::waitForTimesOut()
{
    qputenv("FAKEPROGRAM_SLEEP_MS", "300");
    qputenv("FAKEPROGRAM_STDERR_LINES", "1");
    zef::ChildProcess child({fakeProgram});
    const auto start = std::chrono::steady_clock::now();
    QCOMPARE(child.waitFor(std::chrono::milliseconds(50)), std::optional<zef::ProcessResult>());
    QVERIFY(std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(50));
    QCOMPARE(child.waitFor(std::chrono::seconds(20)),
             std::optional<zef::ProcessResult>(zef::ProcessResult{true, 0, "stderr line 1\n"}));
}

void TestProcess::pollKeepsTheStderrFlowing()
{
    // Far more than a pipe holds: a caller that only polls must not leave
    // the program blocked on a full pipe.
    qputenv("FAKEPROGRAM_STDERR_LINES", "20000");
    qputenv("FAKEPROGRAM_STDERR_WIDTH", "60");
    qputenv("FAKEPROGRAM_EXIT", "1");
    zef::ChildProcess child({fakeProgram});
    std::optional<zef::ProcessResult> result;
    QTRY_VERIFY_WITH_TIMEOUT((result = child.poll()).has_value(), 20000);
    std::string many = stderrLines(1, 20000, 60);
    QCOMPARE(*result, (zef::ProcessResult{true, 1, many.substr(many.size() - 20 * 61)}));
}

void TestProcess::endEndsTheChildrenToo()
{
#ifndef __linux__
    QSKIP("the fixture's child is started by fork and looked for in /proc");
#else
    qputenv("FAKEPROGRAM_CHILD_PID", QByteArray::fromStdString((dir / "child").string()));
    qputenv("FAKEPROGRAM_SLEEP_MS", "60000");
    zef::ChildProcess child({fakeProgram});
    QTRY_VERIFY_WITH_TIMEOUT(!slurp(dir / "child").empty(), 10000);
    const pid_t grandchild = static_cast<pid_t>(std::stol(slurp(dir / "child")));
    QVERIFY(!processGone(grandchild));
    const auto start = std::chrono::steady_clock::now();
    child.end();
    QVERIFY(std::chrono::steady_clock::now() - start < zef::stopGrace);
    // Asked to stop, it did.
    QCOMPARE(child.poll(), std::optional<zef::ProcessResult>(zef::ProcessResult{false, SIGTERM, ""}));
    QTRY_VERIFY_WITH_TIMEOUT(processGone(grandchild), 5000);
    child.end();
#endif
}

// A program that does not answer the request to stop is ended once the
// grace has passed, and so is its own child.
void TestProcess::endEndsAProgramThatDoesNotAnswer()
{
#ifndef __linux__
    QSKIP("the fixture's child is started by fork and looked for in /proc");
#else
    qputenv("FAKEPROGRAM_DEAF", "1");
    qputenv("FAKEPROGRAM_CHILD_PID", QByteArray::fromStdString((dir / "child").string()));
    qputenv("FAKEPROGRAM_SLEEP_MS", "60000");
    zef::ChildProcess child({fakeProgram});
    QTRY_VERIFY_WITH_TIMEOUT(!slurp(dir / "child").empty(), 10000);
    const pid_t grandchild = static_cast<pid_t>(std::stol(slurp(dir / "child")));
    const auto start = std::chrono::steady_clock::now();
    child.end();
    const auto took = std::chrono::steady_clock::now() - start;
    QVERIFY(took >= zef::stopGrace);
    QVERIFY(took < zef::stopGrace + std::chrono::seconds(4));
    QCOMPARE(child.poll(), std::optional<zef::ProcessResult>(zef::ProcessResult{false, SIGKILL, ""}));
    QTRY_VERIFY_WITH_TIMEOUT(processGone(grandchild), 5000);
#endif
}

void TestProcess::destructorEndsARunningProgram()
{
#ifndef __linux__
    QSKIP("the fixture's child is started by fork and looked for in /proc");
#else
    qputenv("FAKEPROGRAM_CHILD_PID", QByteArray::fromStdString((dir / "child").string()));
    qputenv("FAKEPROGRAM_SLEEP_MS", "60000");
    pid_t grandchild = 0;
    {
        zef::ChildProcess child({fakeProgram});
        QTRY_VERIFY_WITH_TIMEOUT(!slurp(dir / "child").empty(), 10000);
        grandchild = static_cast<pid_t>(std::stol(slurp(dir / "child")));
    }
    QVERIFY(noChildLeft());
    QTRY_VERIFY_WITH_TIMEOUT(processGone(grandchild), 5000);
#endif
}

void TestProcess::failedToExecute_data()
{
    // Without a command line text of its own, the message shows argv as
    // Windows would be given it.
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("commandLineText");
    QTest::addColumn<QString>("expected");
    QTest::newRow("not found by name")
        << "zef-no-such-program" << "" << R"(Failed to execute zef-no-such-program "a b" -P : 2)";
    QTest::newRow("no such file") << "{tmp}/missing" << R"(missing "a b" -P)"
                                  << R"(Failed to execute missing "a b" -P : 2)";
#ifndef _WIN32
    QTest::newRow("not executable") << "{tmp}/plain" << R"(plain "a b" -P)"
                                    << R"(Failed to execute plain "a b" -P : 13)";
#endif
}

void TestProcess::failedToExecute()
{
    QFETCH(QString, program);
    QFETCH(QString, commandLineText);
    QFETCH(QString, expected);
    std::ofstream(dir / "plain") << "not a program\n";
    const std::vector<std::string> argv{
        program.replace("{tmp}", QString::fromStdString(zef::displayPath(dir))).toStdString(), "a b", "-P"};
    QCOMPARE((errorOf([&] {
                 if (commandLineText.isEmpty())
                     zef::runAndWait(argv);
                 else
                     zef::runAndWait(argv, commandLineText.toStdString());
             })),
             expected);
}

void TestProcess::launchDetachedDoesNotWait()
{
    // The program waits for the go file, which only appears once
    // launchDetached has returned: a launch that waited would time it out.
    qputenv("FAKEPROGRAM_MARKER", QByteArray::fromStdString(zef::displayPath(dir / "marker")));
    qputenv("FAKEPROGRAM_WAIT_FOR", QByteArray::fromStdString(zef::displayPath(dir / "go")));
#ifdef _WIN32
    // Opened through the shell: nothing tells how it was detached.
    const QString released = "released\n";
#else
    qputenv("FAKEPROGRAM_SESSION", QByteArray::number(static_cast<qlonglong>(::getsid(0))));
    const QString released = "released\nsession=own\nstdin=/dev/null\n";
#endif
    zef::launchDetached(fakeProgram);
#ifndef _WIN32
    QVERIFY(noChildLeft());
#endif
    QVERIFY(!fs::exists(dir / "marker"));
    std::ofstream(dir / "go") << "go\n";
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(slurp(dir / "marker")), released, 10000);
}

void TestProcess::launchDetachedIgnoresAMissingProgram()
{
    QCOMPARE((errorOf([this] { zef::launchDetached(dir / "missing"); })),
             QString("no error"));
#ifndef _WIN32
    QVERIFY(noChildLeft());
#endif
}

QTEST_GUILESS_MAIN(TestProcess)
#include "test_process.moc"
