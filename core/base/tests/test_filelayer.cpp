#include "error.h"
#include "mappedfile.h"
#include "platform/interruption.h"
#include "testutil.h"
#include "textfile.h"

#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace testutil;

class TestFileLayer : public QObject {
    Q_OBJECT
private slots:
    void init();
    void readsCrLfAndLfLines();
    void readsLinesLongerThanTheBuffer();
    void peekAndSkipAgreeWithReadLine();
    void openFailures_data();
    void openFailures();
    void mappedFileKeepsItsBytes();
    void errorCarriesThePath();
    void writesCrLf();
    void directWriterEmptiesTheTarget();
    void atomicWriterKeepsTheOldFileUntilCommit();
    void atomicWriterLeavesNothingOnError();
    void diskFull();
    void temporaryNamesStayShort_data();
    void temporaryNamesStayShort();
    void pairReplacedTogether();
    void pairKeptWhenTheSecondCannotBeReplaced_data();
    void pairKeptWhenTheSecondCannotBeReplaced();
    void renameNeverReplaces();
    void fileExistsCountsFilesOnly();
    void stopRemovesOpenTemporaries();
    void newTemporariesOfAnotherProgram();

private:
    std::unique_ptr<QTemporaryDir> tmp;
    fs::path dir;
};

void TestFileLayer::init()
{
    tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp->isValid());
    dir = fs::path(tmp->path().toStdString());
}

void TestFileLayer::readsCrLfAndLfLines()
{
    spit(dir / "t.txt", "one\r\ntwo\nthree\r\n\r\nlast");
    zef::TextReader reader(dir / "t.txt");
    std::vector<std::string> lines;
    std::string line;
    while (!reader.atEnd()) {
        reader.readLine(line);
        lines.push_back(line);
    }
    reader.close();
    QCOMPARE(lines, (std::vector<std::string>{"one", "two", "three", "", "last"}));
    // Past the end a read gives an empty line, as the table reader expects of
    // a missing V row.
    reader.readLine(line);
    QCOMPARE(line, std::string());
}

void TestFileLayer::readsLinesLongerThanTheBuffer()
{
    std::string longLine(3 * 1024 * 1024 + 17, 'x');
    spit(dir / "long.txt", longLine + "\r\nend\r\n");
    zef::TextReader reader(dir / "long.txt");
    std::string line;
    reader.readLine(line);
    QCOMPARE(line.size(), longLine.size());
    reader.readLine(line);
    QCOMPARE(line, std::string("end"));
    QVERIFY(reader.atEnd());
}

void TestFileLayer::peekAndSkipAgreeWithReadLine()
{
    // Heads that straddle the 1 MiB buffer's end, CRs inside, before and after
    // a head, and a last line ended by a lone CR.
    const std::string text = std::string(1024 * 1024 - 3, 'a') + "\r\nbcdefg\r\nbc\r\n\r\n\nx\ry\nabcd\r\nabc\r\r\n"
                             + std::string(2 * 1024 * 1024, 'z') + "\nlast\r";
    spit(dir / "t.txt", text);
    std::vector<std::string> expected;
    {
        zef::TextReader reader(dir / "t.txt");
        std::string line;
        while (!reader.atEnd()) {
            reader.readLine(line);
            expected.push_back(line);
        }
    }
    QCOMPARE(expected.size(), std::size_t(10));
    zef::TextReader reader(dir / "t.txt");
    std::string line;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QVERIFY(!reader.atEnd());
        for (std::size_t count : {0, 1, 2, 3, 4, 5, 40})
            QCOMPARE(std::string(reader.peekLine(count)), expected[i].substr(0, count));
        if (i % 2 == 0) {
            reader.skipLine();
        } else {
            reader.readLine(line);
            QCOMPARE(line, expected[i]);
        }
    }
    QVERIFY(reader.atEnd());
    QCOMPARE(std::string(reader.peekLine(4)), std::string());
}

void TestFileLayer::openFailures_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("message");
    QTest::newRow("read missing file") << "read missing" << "File not found";
    QTest::newRow("read in missing folder") << "read nofolder" << "Invalid filename";
    QTest::newRow("read a folder") << "read folder" << "Access denied";
    QTest::newRow("map missing file") << "map missing" << "File not found";
    QTest::newRow("map in missing folder") << "map nofolder" << "Invalid filename";
    QTest::newRow("map a folder") << "map folder" << "Access denied";
    QTest::newRow("write in missing folder") << "write nofolder" << "Invalid filename";
    QTest::newRow("write read-only file") << "write readonly" << "Access denied";
    QTest::newRow("atomic write read-only file") << "atomic readonly" << "Access denied";
    QTest::newRow("write over a folder") << "write folder" << "Access denied";
}

void TestFileLayer::openFailures()
{
    QFETCH(QString, what);
    QFETCH(QString, message);
    spit(dir / "ro.txt", "keep\r\n");
    fs::permissions(dir / "ro.txt", fs::perms::owner_read | fs::perms::group_read);
    fs::create_directory(dir / "sub");

    const std::map<QString, std::function<void()>> actions = {
        {"read missing", [&] { zef::TextReader r(dir / "nothing.txt"); }},
        {"read nofolder", [&] { zef::TextReader r(dir / "nofolder" / "x.txt"); }},
        {"read folder", [&] { zef::TextReader r(dir / "sub"); }},
        {"map missing", [&] { zef::MappedFile m(dir / "nothing.grb"); }},
        {"map nofolder", [&] { zef::MappedFile m(dir / "nofolder" / "x.grb"); }},
        {"map folder", [&] { zef::MappedFile m(dir / "sub"); }},
        {"write nofolder", [&] { zef::FileWriter w(dir / "nofolder" / "x.txt"); }},
        {"write readonly", [&] { zef::FileWriter w(dir / "ro.txt"); }},
        {"atomic readonly",
         [&] { zef::FileWriter w(dir / "ro.txt", zef::FileWriter::Mode::Atomic); }},
        {"write folder", [&] { zef::FileWriter w(dir / "sub"); }},
    };
    QCOMPARE((errorOf(actions.at(what))), message);
    QCOMPARE(slurp(dir / "ro.txt"), std::string("keep\r\n"));
}

// Released pages are read again from the file: the bytes stay as they were.
void TestFileLayer::mappedFileKeepsItsBytes()
{
    std::string bytes(3 * 65536 + 123, '\0');
    for (std::size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = char(k * 7 % 251);
    spit(dir / "f.grb", bytes);
    zef::MappedFile file(dir / "f.grb");
    auto mapped = [&] { return std::string(file.bytes().begin(), file.bytes().end()); };
    QCOMPARE(mapped(), bytes);
    file.release(100, 2 * 65536);
    file.release(0, bytes.size());
    QCOMPARE(mapped(), bytes);

    spit(dir / "empty.grb", "");
    QCOMPARE(zef::MappedFile(dir / "empty.grb").bytes().size(), std::size_t(0));
}

void TestFileLayer::errorCarriesThePath()
{
    const testutil::Raised raised = testutil::raisedBy([&] { zef::TextReader reader(dir / "missing.prb"); });
    QCOMPARE(raised.message, QString("File not found"));
    QCOMPARE(raised.path, zef::displayPath(dir / "missing.prb"));
}

void TestFileLayer::writesCrLf()
{
    zef::FileWriter writer(dir / "out.txt");
    writer.writeLine("a");
    writer.write("b");
    writer.writeLine("");
    // An empty view has no characters behind it at all (its data() is null).
    writer.writeLine(std::string_view());
    writer.write(std::string_view());
    writer.commit();
    QCOMPARE(slurp(dir / "out.txt"), std::string("a\r\nb\r\n\r\n"));
}

void TestFileLayer::directWriterEmptiesTheTarget()
{
    spit(dir / "out.txt", "old contents that are longer\r\n");
    zef::FileWriter writer(dir / "out.txt");
    QCOMPARE(slurp(dir / "out.txt"), std::string());
    writer.writeLine("new");
    writer.commit();
    QCOMPARE(slurp(dir / "out.txt"), std::string("new\r\n"));
}

void TestFileLayer::atomicWriterKeepsTheOldFileUntilCommit()
{
    spit(dir / "out.txt", "old\r\n");
    {
        zef::FileWriter writer(dir / "out.txt", zef::FileWriter::Mode::Atomic);
        writer.writeLine(std::string(3 << 20, 'n')); // past the buffer: really on disk
        QCOMPARE(slurp(dir / "out.txt"), std::string("old\r\n"));
        writer.commit();
    }
    QCOMPARE(slurp(dir / "out.txt").size(), std::size_t(3 << 20) + 2);
    QCOMPARE(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

void TestFileLayer::atomicWriterLeavesNothingOnError()
{
    spit(dir / "out.txt", "old\r\n");
    try {
        zef::FileWriter writer(dir / "out.txt", zef::FileWriter::Mode::Atomic);
        writer.writeLine(std::string(3 << 20, 'n'));
        throw std::runtime_error("conversion failed half way");
    } catch (const std::runtime_error &) {
    }
    QCOMPARE(slurp(dir / "out.txt"), std::string("old\r\n"));
    QCOMPARE(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

void TestFileLayer::diskFull()
{
    if (!fs::exists("/dev/full"))
        QSKIP("no /dev/full on this system");
    QCOMPARE((errorOf([] {
                 zef::FileWriter writer("/dev/full");
                 writer.writeLine("x");
                 writer.commit();
             })),
             QString("Disk full"));
}

void TestFileLayer::temporaryNamesStayShort_data()
{
    QTest::addColumn<int>("nameLength");
    QTest::addColumn<int>("pathLength");
    QTest::newRow("the longest name") << 255 << 0;
#ifdef __linux__
    QTest::newRow("the longest path") << 20 << 4095;
#endif
}

void TestFileLayer::temporaryNamesStayShort()
{
    // A target the system accepts must not fail on its temporary's name.
    QFETCH(int, nameLength);
    QFETCH(int, pathLength);
    fs::path folder = dir;
    while (pathLength > 0 && int(folder.string().size()) + 1 + 200 + 1 + nameLength <= pathLength)
        folder /= std::string(200, 'f');
    if (pathLength > 0) {
        const int rest = pathLength - int(folder.string().size()) - 2 - nameLength;
        QVERIFY(rest > 0);
        folder /= std::string(std::size_t(rest), 'g');
    }
    fs::create_directories(folder);
    const fs::path target = folder / std::string(std::size_t(nameLength), 'n');
    if (pathLength > 0)
        QCOMPARE(int(target.string().size()), pathLength);
    zef::FileWriter writer(target, zef::FileWriter::Mode::Atomic);
    writer.writeLine("new");
    writer.commit();
    QCOMPARE(slurp(target), std::string("new\r\n"));
    QCOMPARE(entriesIn(folder), std::size_t(1));
}

void TestFileLayer::pairReplacedTogether()
{
    spit(dir / "a", "old a");
    zef::FileWriter first(dir / "a", zef::FileWriter::Mode::Atomic);
    zef::FileWriter second(dir / "b", zef::FileWriter::Mode::Atomic);
    first.write("new a");
    second.write("new b");
    QCOMPARE(slurp(dir / "a"), std::string("old a"));
    zef::commitTogether(first, second);
    QCOMPARE(slurp(dir / "a"), std::string("new a"));
    QCOMPARE(slurp(dir / "b"), std::string("new b"));
    QCOMPARE(entriesIn(dir), std::size_t(2));
}

void TestFileLayer::pairKeptWhenTheSecondCannotBeReplaced_data()
{
    QTest::addColumn<bool>("firstExisted");
    QTest::newRow("first file there before") << true;
    QTest::newRow("first file new") << false;
}

void TestFileLayer::pairKeptWhenTheSecondCannotBeReplaced()
{
    // The second target turns into a folder after both were opened, so its
    // rename fails once the first one has already been put in place.
    QFETCH(bool, firstExisted);
    if (firstExisted)
        spit(dir / "a", "old a");
    zef::FileWriter first(dir / "a", zef::FileWriter::Mode::Atomic);
    zef::FileWriter second(dir / "b", zef::FileWriter::Mode::Atomic);
    first.write("new a");
    second.write("new b");
    fs::create_directories(dir / "b" / "inside");
    QCOMPARE(errorOf([&] { zef::commitTogether(first, second); }), QString("Access denied"));
    QCOMPARE(zef::fileExists(dir / "a"), firstExisted);
    if (firstExisted)
        QCOMPARE(slurp(dir / "a"), std::string("old a"));
    QCOMPARE(entriesIn(dir), std::size_t(firstExisted ? 2 : 1));
}

void TestFileLayer::renameNeverReplaces()
{
    spit(dir / "a", "a");
    spit(dir / "b", "b");
    QVERIFY(!zef::renameNoReplace(dir / "a", dir / "b"));
    QCOMPARE(slurp(dir / "b"), std::string("b"));
    QVERIFY(zef::renameNoReplace(dir / "a", dir / "c"));
    QCOMPARE(slurp(dir / "c"), std::string("a"));
    QVERIFY(!zef::renameNoReplace(dir / "missing", dir / "d"));
}

void TestFileLayer::fileExistsCountsFilesOnly()
{
    fs::create_directory(dir / "folder");
    spit(dir / "file", "");
    QVERIFY(zef::fileExists(dir / "file"));
    QVERIFY(!zef::fileExists(dir / "folder"));
    QVERIFY(!zef::fileExists(dir / "none"));
    QVERIFY(!zef::removeFile(dir / "folder"));
    QVERIFY(fs::exists(dir / "folder"));
}

// A program asked to stop while it writes (degrib ended by Convert's
// Cancel) removes its half-written temporary and ends by the signal. The
// writer runs in a child of the test, which the signal then ends.
void TestFileLayer::stopRemovesOpenTemporaries()
{
#ifdef _WIN32
    QSKIP("on Windows the program that started it removes them");
#else
    const fs::path marker = dir / "writing";
    const pid_t writer = ::fork();
    if (writer == 0) {
        zef::endOnStopRemovingTemporaries();
        zef::FileWriter first(dir / "table.prb", zef::FileWriter::Mode::Atomic);
        zef::FileWriter second(dir / "list.txt", zef::FileWriter::Mode::Atomic);
        first.write("half");
        second.write("half");
        zef::FileWriter(marker).commit();
        ::pause();
        ::_exit(0);
    }
    QVERIFY(writer > 0);
    QTRY_VERIFY_WITH_TIMEOUT(fs::exists(marker), 10000);
    QCOMPARE(entriesIn(dir), std::size_t(3));
    QCOMPARE(::kill(writer, SIGTERM), 0);
    int status = 0;
    QCOMPARE(::waitpid(writer, &status, 0), writer);
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGTERM);
    QCOMPARE(entriesIn(dir), std::size_t(1)); // the marker alone
#endif
}

// The temporaries that appeared after the snapshot are removed, those of
// before and every other file are kept.
void TestFileLayer::newTemporariesOfAnotherProgram()
{
    for (const char *name : {"~before0", "test.prb"})
        spit(dir / name, "x");
    const zef::NewTemporaries left(dir);
    for (const char *name : {"~after12", "~toolong1", "~UPPER12", "after.txt"})
        spit(dir / name, "x");
    fs::create_directory(dir / "~folder0");
    left.remove();
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    QCOMPARE(names, (std::vector<std::string>{"after.txt", "test.prb", "~UPPER12", "~before0", "~folder0",
                                              "~toolong1"}));
}

QTEST_GUILESS_MAIN(TestFileLayer)
#include "test_filelayer.moc"
