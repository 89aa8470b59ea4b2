// The road of Convert in the core, with a stand-in decoder on PATH: the
// steps in order and the files they leave, a cancelled decoder, and an old
// table that cannot be removed.

#include "conversion.h"
#include "outputs.h"
#include "probetablereader.h"
#include "testutil.h"
#include "workfiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <memory>

#ifdef __linux__
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

Q_DECLARE_METATYPE(zef::FillTimes)

namespace fs = std::filesystem;
using namespace testutil;

namespace {

#ifdef __linux__
// Sets or clears the immutable flag, which even root cannot delete past.
bool setImmutable(const fs::path &path, bool on)
{
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}
#endif

const char *const stepNames[] = {"decoding", "reading table", "writing nav", "writing xml"};

} // namespace

class TestConversion : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void stepsInOrderAndTheSameFiles();
    void cancelEndsTheDecoderAndWritesNothing();
    void oldTableThatCannotBeRemoved();
    void noSlotWritesNeitherFile_data();
    void noSlotWritesNeitherFile();

private:
    zef::Conversion convert(const zef::KeepDecoding &keepDecoding = {}, zef::FillTimes fill = zef::FillTimes::Off);

    QByteArray originalPath;
    std::unique_ptr<QTemporaryDir> tmp;
    fs::path root;
    std::string S;
    std::int32_t LATLON = 0;
    QStringList steps;
};

void TestConversion::initTestCase()
{
    originalPath = qgetenv("PATH");
}

void TestConversion::init()
{
    tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp->isValid());
    root = fs::path(tmp->path().toStdString());
    S = zef::displayPath(root / "work");
    fs::create_directories(root / "work" / "temp");
    fs::create_directories(root / "bin");
    const fs::path decoder = root / "bin" / ("degrib" + testutil::programExtension);
    fs::copy_file(FAKE_DEGRIB, decoder);
    fs::permissions(decoder, fs::perms::owner_all);
    qputenv("PATH", testutil::pathWithFirst(testutil::shown(root / "bin"), originalPath));
    qputenv("FAKE_DEGRIB_RECORD", testutil::shown(root / "arguments.txt").toLocal8Bit());
    qputenv("FAKE_DEGRIB_TABLE", ZEF_TEST_DATA "/example2x2.prb");
    steps.clear();
}

void TestConversion::cleanup()
{
    qputenv("PATH", originalPath);
    for (const char *name : {"FAKE_DEGRIB_RECORD", "FAKE_DEGRIB_TABLE", "FAKE_DEGRIB_STATUS"})
        qunsetenv(name);
    tmp.reset();
}

zef::Conversion TestConversion::convert(const zef::KeepDecoding &keepDecoding, zef::FillTimes fill)
{
    zef::ConversionHooks hooks;
    hooks.stepStarted = [this](zef::ConversionStep step) { steps << stepNames[int(step)]; };
    hooks.keepDecoding = keepDecoding;
    return zef::convert({"/gribs/a file.grb"}, S, LATLON, fill, hooks);
}

void TestConversion::stepsInOrderAndTheSameFiles()
{
    int polls = 0;
    const zef::Conversion done = convert([&] { return ++polls > 0; });
    QVERIFY(!done.cancelled);
    QCOMPARE(steps, (QStringList{"decoding", "reading table", "writing nav", "writing xml"}));
    const fs::path temp = root / "work" / "temp";
    QCOMPARE(done.files.nav, temp / "200811090900_46N2W45N1W.nav");
    QCOMPARE(done.files.xml, temp / "200811090900_46N2W45N1W.XML");
    QCOMPARE(LATLON, 46);

    // The same bytes as each writer on its own gives for the table's grid.
    std::int32_t latlon = 0;
    const zef::WindGrid grid = zef::readProbeTable(S, latlon);
    zef::writeNavFile(root / "alone.nav", grid);
    zef::writeXmlFile(root / "alone.XML", grid);
    QCOMPARE(slurp(done.files.nav), slurp(root / "alone.nav"));
    QCOMPARE(slurp(done.files.xml), slurp(root / "alone.XML"));
    QCOMPARE(done.grid.INIDATE, grid.INIDATE);
    // Nothing but the table, the check files and the pair in temp.
    QCOMPARE(entriesIn(temp), std::size_t(5));
}

void TestConversion::cancelEndsTheDecoderAndWritesNothing()
{
#ifndef __linux__
    QSKIP("the stand-in decoder is a shell script");
#else
    // A first conversion leaves a pair that the cancelled one must not touch.
    const zef::Conversion first = convert();
    const std::string nav = slurp(first.files.nav);
    const std::string xml = slurp(first.files.xml);
    fs::remove(root / "work" / "temp" / "Wind_XMLtest.txt");
    fs::remove(root / "work" / "temp" / "Wind_XMLvalue.txt");
    steps.clear();

    qputenv("FAKE_DEGRIB_STATUS", "hang");
    const fs::path childFile = root / "arguments.txt.child";
    pid_t child = 0;
    int pollsAfterChild = 0;
    const zef::Conversion done = convert([&] {
        // Hung, with a child of its own: let it hang a little, then cancel.
        if (child == 0 && !slurp(childFile).empty())
            child = static_cast<pid_t>(std::stol(slurp(childFile)));
        return child == 0 || ++pollsAfterChild < 4;
    });
    QVERIFY(done.cancelled);
    QCOMPARE(steps, QStringList{"decoding"});
    QVERIFY(child > 0);
    QTRY_VERIFY_WITH_TIMEOUT(processGone(child), 5000);
    // The table it had begun is gone; the earlier pair is untouched.
    QVERIFY(!fs::exists(root / "work" / "temp" / "test.prb"));
    QVERIFY(!fs::exists(root / "work" / "temp" / "Wind_XMLtest.txt"));
    QCOMPARE(slurp(first.files.nav), nav);
    QCOMPARE(slurp(first.files.xml), xml);
    QCOMPARE(entriesIn(root / "work" / "temp"), std::size_t(2));
#endif
}

void TestConversion::oldTableThatCannotBeRemoved()
{
#ifndef __linux__
    QSKIP("needs the immutable flag or folder permissions of Linux");
#else
    // A stale table that stays would be converted as if the decoder had
    // written it: the run must stop before the decoder.
    const fs::path table = zef::toPath(zef::workfile::probeTable(S));
    fs::copy_file(ZEF_TEST_DATA "/example2x2.prb", table);
    const bool asRoot = ::geteuid() == 0;
    if (asRoot && !setImmutable(table, true))
        QSKIP("this file system has no immutable flag");
    if (!asRoot)
        fs::permissions(table.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    QString message;
    QString path;
    try {
        convert();
    } catch (const zef::Error &e) {
        message = QString::fromStdString(e.what());
        path = QString::fromStdString(e.path());
    }
    if (asRoot)
        setImmutable(table, false);
    else
        fs::permissions(table.parent_path(), fs::perms::owner_all);
    QCOMPARE(message, QString("Access denied"));
    QCOMPARE(path, QString::fromStdString(table.string()));
    QCOMPARE(steps, QStringList{"decoding"});
    QVERIFY(!fs::exists(root / "arguments.txt"));
#endif
}

void TestConversion::noSlotWritesNeitherFile_data()
{
    QTest::addColumn<QStringList>("validTimes");
    QTest::addColumn<zef::FillTimes>("fill");
    QTest::addColumn<QString>("message");
    const QString unchanged = "Convert filled no forecast slot, so it wrote neither result file: those of an earlier "
                              "Convert are as they were.\n";
    const QString choose = "Choose a forecast with times at 09:00 and 21:00 UTC, or every 12 hours or less.";
    using enum zef::FillTimes;
    QTest::newRow("6-hourly")
        << QStringList{"200811090000", "200811090600", "200811091200", "200811091800", "200811100000"} << Off
        << unchanged + "The forecast's valid times run from 2008-11-09 00:00 to 2008-11-10 00:00 UTC, with none at "
                       "09:00 or 21:00 UTC.\nTurn filling on to fill 2 slots from the forecasts either side.";
    QTest::newRow("09:30 and 21:30") << QStringList{"200811090930", "200811092130"} << Off
                                     << unchanged + "The forecast's valid times run from 2008-11-09 09:30 to 2008-11-09 "
                                                    "21:30 UTC, with none at 09:00 or 21:00 UTC.\nTurn filling on to "
                                                    "fill 1 slot from the forecasts either side.";
    QTest::newRow("24-hourly, filling") << QStringList{"200811090000", "200811100000"} << On
                                        << unchanged + "The forecast's valid times run from 2008-11-09 00:00 to "
                                                       "2008-11-10 00:00 UTC, with none at 09:00 or 21:00 UTC nor any "
                                                       "either side of one at most 12 hours apart.\n" + choose;
    QTest::newRow("24-hourly") << QStringList{"200811090000", "200811100000"} << Off
                               << unchanged + "The forecast's valid times run from 2008-11-09 00:00 to 2008-11-10 "
                                              "00:00 UTC, with none at 09:00 or 21:00 UTC.\n" + choose;
    QTest::newRow("no rows") << QStringList{} << Off << unchanged + "The decoder's table holds no 10 m wind.";
}

// Files that held no wind would read as a calm: a table that fills no slot
// is refused before either result file, and the pair of an earlier
// Convert stays as it was. The message says why and what to do.
void TestConversion::noSlotWritesNeitherFile()
{
    QFETCH(QStringList, validTimes);
    QFETCH(zef::FillTimes, fill);
    QFETCH(QString, message);
    const zef::Conversion first = convert();
    const std::string nav = slurp(first.files.nav);
    const std::string xml = slurp(first.files.xml);

    std::string table = "element;unit;refTime;validTime;46/-2;46/-1;45/-2;45/-1\n";
    for (const QString &time : validTimes)
        for (const char *element : {"UGRD", "VGRD"})
            table += std::string(element) + ";[m/s];200811090000;" + time.toStdString() + ";1.00;1.00;1.00;1.00\n";
    spit(root / "no-slot.prb", table);
    qputenv("FAKE_DEGRIB_TABLE", shown(root / "no-slot.prb").toLocal8Bit());
    steps.clear();
    QCOMPARE(errorOf([&] { convert({}, fill); }), message);
    QCOMPARE(steps, (QStringList{"decoding", "reading table"}));
    QCOMPARE(slurp(first.files.nav), nav);
    QCOMPARE(slurp(first.files.xml), xml);
    // The table, the check files and the earlier pair: no pair without a date.
    QCOMPARE(entriesIn(root / "work" / "temp"), std::size_t(5));
}

QTEST_GUILESS_MAIN(TestConversion)
#include "test_conversion.moc"
