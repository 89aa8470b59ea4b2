// degrib's input files: compressed ones told by their first bytes and
// decompressed whole, or refused clearly; and the choice of the wind fields
// that several files give.

#include "error.h"
#include "fatalexit.h"
#include "fieldheader.h"
#include "gribfixture.h"
#include "gribinput.h"
#include "paths.h"
#include "testutil.h"
#include "windselection.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

using degrib::Compression;

Q_DECLARE_METATYPE(Compression)
Q_DECLARE_METATYPE(gribfixture::Keys)

namespace {

constexpr std::size_t mebibyte = std::size_t(1) << 20;

// 1.5 MiB that compress as GRIB values do: a few times, not a thousand.
const std::string &payload()
{
    static const std::string bytes = [] {
        std::mt19937 random(7);
        std::string made;
        while (made.size() < 3 * mebibyte / 2)
            made += "GRIB" + std::string(random() % 64, char(random() % 4)) + char(random());
        return made;
    }();
    return bytes;
}

// The payload compressed, once for each kind.
const std::string &compressedPayload(Compression compression)
{
    static std::map<Compression, std::string> made;
    auto found = made.find(compression);
    if (found == made.end())
        found = made.emplace(compression, gribfixture::compressed(compression, payload())).first;
    return found->second;
}

std::vector<unsigned char> asBytes(const std::string &text)
{
    return {text.begin(), text.end()};
}

} // namespace

class TestDegribInput : public QObject {
    Q_OBJECT
private slots:
    void decompressed_data();
    void decompressed();
    void limits();
    void severalFilesChooseTheirWinds();
    void fileChangedWhileRead();
    void headersAsEcCodesReadThem_data();
    void headersAsEcCodesReadThem();
};

void TestDegribInput::decompressed_data()
{
    QTest::addColumn<Compression>("compression");
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("error"); // empty: the payload comes back
    const std::pair<Compression, const char *> kinds[] = {
        {Compression::Gzip, "gzip"}, {Compression::Bzip2, "bzip2"}, {Compression::Xz, "xz"}};
    for (const auto &[kind, name] : kinds) {
        const QString what = QString::fromLatin1(name);
        QTest::addRow("%s whole", name) << kind << "whole" << "";
        QTest::addRow("%s two streams", name) << kind << "two streams" << "";
        QTest::addRow("%s at the limit", name) << kind << "at the limit" << "";
        QTest::addRow("%s beyond the limit", name)
            << kind << "beyond the limit"
            << "the " + what + "-compressed file grows beyond 1 MB when decompressed (a decompression bomb, or no forecast)";
        QTest::addRow("%s last bytes cut", name)
            << kind << "last bytes cut" << "the " + what + "-compressed file ends early (truncated download?)";
        QTest::addRow("%s cut in half", name)
            << kind << "cut in half" << "the " + what + "-compressed file ends early (truncated download?)";
        QTest::addRow("%s junk after", name)
            << kind << "junk after"
            << "the " + what + "-compressed file is damaged (18 stray bytes after the end of its data)";
        // Too few to be a stream's header: they once read as a truncation.
        QTest::addRow("%s a few stray bytes", name)
            << kind << "a few stray bytes"
            << "the " + what + "-compressed file is damaged (3 stray bytes after the end of its data)";
    }
    QTest::newRow("xz stream padding") << Compression::Xz << "padding" << "";
    QTest::newRow("xz padding not of four") << Compression::Xz << "odd padding"
                                            << "the xz-compressed file is damaged (3 stray bytes after the end of its data)";
    QTest::newRow("bzip2 a byte changed") << Compression::Bzip2 << "a byte changed"
                                          << "the bzip2-compressed file is damaged (its data is corrupt)";
}

void TestDegribInput::decompressed()
{
    QFETCH(Compression, compression);
    QFETCH(QString, shape);
    QFETCH(QString, error);
    const std::string &plain = payload();
    std::string data = compressedPayload(compression);
    QCOMPARE(degrib::compressionOf(asBytes(data)), compression);
    std::string expected = plain;
    std::size_t limit = 4 * mebibyte;
    if (shape == "two streams") {
        data += gribfixture::compressed(compression, "GRIB, the second half");
        expected += "GRIB, the second half";
    } else if (shape == "at the limit") {
        limit = plain.size();
    } else if (shape == "beyond the limit") {
        limit = mebibyte;
    } else if (shape == "last bytes cut") {
        data.resize(data.size() - 10);
    } else if (shape == "cut in half") {
        data.resize(data.size() / 2);
    } else if (shape == "junk after") {
        data += "7777 and then some";
    } else if (shape == "a few stray bytes") {
        data += "abc";
    } else if (shape == "padding") {
        data += std::string(8, '\0');
    } else if (shape == "odd padding") {
        data += std::string(3, '\0');
    } else if (shape == "a byte changed") {
        data[data.size() / 2] = char(data[data.size() / 2] ^ 0x55);
    }
    degrib::DecompressedBytes result;
    const QString message = testutil::errorOf([&] { result = degrib::decompress(compression, asBytes(data), limit); });
    if (error.isEmpty()) {
        QCOMPARE(message, QStringLiteral("no error"));
        QVERIFY(std::ranges::equal(result.bytes(), asBytes(expected)));
    } else {
        QCOMPARE(message, error);
    }
}

void TestDegribInput::limits()
{
    QCOMPARE(degrib::decompressionLimit(0), 256 * mebibyte);
    QCOMPARE(degrib::decompressionLimit(mebibyte), 256 * mebibyte);
    QCOMPARE(degrib::decompressionLimit(3 * mebibyte), 768 * mebibyte);
    QCOMPARE(degrib::decompressionLimit(100 * mebibyte), 4096 * mebibyte);
    QCOMPARE(degrib::decompressionLimit(std::size_t(-1)), 4096 * mebibyte);
    // One budget over a run's files: the first file has the limit it has
    // alone, the later ones what is left of the limit of all of them.
    degrib::DecompressionBudget budget;
    QCOMPARE(budget.limitFor(351 * 1024), 256 * mebibyte);
    budget.spend(351 * 1024, 250 * mebibyte);
    QCOMPARE(budget.limitFor(351 * 1024), 6 * mebibyte);
    budget.spend(351 * 1024, 6 * mebibyte);
    // A third file brings 256 times its size beyond the 256 MB.
    QCOMPARE(budget.limitFor(351 * 1024), 351 * 1024 * 256 * 3 - 256 * mebibyte);
    QCOMPARE(budget.limitFor(2 * mebibyte), 512 * mebibyte + 351 * 1024 * 256 * 2 - 256 * mebibyte);
    QCOMPARE(testutil::errorOf([] {
                 degrib::decompress(Compression::Gzip, asBytes(compressedPayload(Compression::Gzip)), 0,
                                    250 * mebibyte);
             }),
             QString("the gzip-compressed file grows beyond the 0 MB left of the 250 MB that the run's compressed"
                     " files may take together when decompressed (a decompression bomb, or no forecast)"));
    // Magic bytes, not names: a plain GRIB file, and a "BZh" that is no bzip2.
    QCOMPARE(degrib::compressionOf(asBytes("GRIB")), Compression::None);
    QCOMPARE(degrib::compressionOf(asBytes("BZhX")), Compression::None);
    QCOMPARE(degrib::compressionOf(asBytes("BZh9")), Compression::Bzip2);
}

// U and V of three times from two files, some given twice: the newest run
// that gives both components wins with both, within one run the field read
// first; the order is valid time, U before V. A newer run with V alone does
// not pair its V with an older run's U; with no run giving both, each
// component comes from its newest run.
void TestDegribInput::severalFilesChooseTheirWinds()
{
    using degrib::WindComponent;
    const std::vector<degrib::WindFieldKey> fields = {
        {WindComponent::V, "202612290000", "202612291200"}, // 0: file 1
        {WindComponent::U, "202612290000", "202612291200"}, // 1
        {WindComponent::U, "202612290000", "202612290600"}, // 2
        {WindComponent::U, "202612281200", "202612291200"}, // 3: file 2, an older run
        {WindComponent::V, "202612291200", "202612291200"}, // 4: a newer run, V alone
        {WindComponent::U, "202612290000", "202612290600"}, // 5: the same run as 2
        {WindComponent::V, "202612290000", "202612290600"}, // 6
        {WindComponent::U, "202612291200", "202612300000"}, // 7: no run gives both
        {WindComponent::V, "202612290000", "202612300000"}, // 8
        {WindComponent::U, "202612281200", "202612300000"}, // 9
    };
    const degrib::WindSelection selection = degrib::selectWindFields(fields);
    QCOMPARE(selection.order, (std::vector<std::size_t>{2, 6, 1, 0, 7, 8}));
    QCOMPARE(selection.replacedBy,
             (std::vector<std::optional<std::size_t>>{{}, {}, {}, 1, 0, 2, {}, {}, {}, 7}));
}

// A mapped file cut short or rewritten while degrib reads it: after the run
// its size or time of change tells; during it, a page past the new end
// raises SIGBUS, which ends degrib with the error line for that file and
// removes the table's temporary.
void TestDegribInput::fileChangedWhileRead()
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("f.grb2").toStdString();
    gribfixture::Field field;
    field.area = gribfixture::LatLonArea{200, 100, 60, -30, 40, 10}; // pages beyond the first 100 bytes
    field.parameter = gribfixture::windU10();
    field.value = [](double lat, double) { return lat / 10; };
    const std::string grib = gribfixture::encode(field);
    const auto write = [&path](const std::string &bytes) {
        std::ofstream(zef::toPath(path), std::ios::binary) << bytes;
    };
    write(grib);
    const QString changed = QString::fromLatin1(degrib::fileChangedMessage);
#ifndef _WIN32
    // Windows does not let a mapped file be cut short.
    {
        degrib::GribInput input(path);
        QCOMPARE(testutil::errorOf([&] { input.checkUnchanged(); }), QString("no error"));
        std::filesystem::resize_file(zef::toPath(path), 100);
        QCOMPARE(testutil::errorOf([&] { input.checkUnchanged(); }), changed);
    }
    write(grib);
#endif
    {
        degrib::GribInput input(path);
        QCOMPARE(testutil::errorOf([&] { input.checkUnchanged(); }), QString("no error"));
        std::filesystem::last_write_time(zef::toPath(path),
                                         std::filesystem::last_write_time(zef::toPath(path)) + std::chrono::seconds(5));
        QCOMPARE(testutil::errorOf([&] { input.checkUnchanged(); }), changed);
    }
#ifndef _WIN32
    write(grib);
    const std::string temporary = dir.filePath("~table").toStdString();
    std::ofstream(temporary) << "half a table";
    int errors[2];
    QCOMPARE(pipe(errors), 0);
    const pid_t child = fork();
    if (child == 0) {
        dup2(errors[1], 2);
        degrib::GribInput input(path);
        degrib::removeOnFatalExit(temporary);
        std::filesystem::resize_file(zef::toPath(path), 100);
        volatile unsigned char last = input.bytes().back();
        (void)last;
        _exit(0);
    }
    close(errors[1]);
    char line[4096] = {};
    const ssize_t length = read(errors[0], line, sizeof line - 1);
    close(errors[0]);
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 1);
    QCOMPARE(QString::fromUtf8(line, length < 0 ? 0 : length), "degrib: " + changed + ": " + QString::fromStdString(path) + "\n");
    QVERIFY(!std::filesystem::exists(temporary));
#endif
}

// The raw header reader says what ecCodes says, wherever it answers: wind
// or not, reference and valid time, across units, month and year ends,
// GRIB1 and GRIB2; where it does not answer, ecCodes is asked.
void TestDegribInput::headersAsEcCodesReadThem_data()
{
    using gribfixture::Keys;
    QTest::addColumn<QString>("sample");
    QTest::addColumn<Keys>("parameter");
    QTest::addColumn<long>("date");
    QTest::addColumn<long>("time");
    QTest::addColumn<long>("stepHours");
    QTest::addColumn<Keys>("extra");
    QTest::addColumn<bool>("raw"); // the raw reader answers
    const QString grib2 = "regular_ll_sfc_grib2";
    const QString grib1 = "regular_ll_sfc_grib1";
    QTest::newRow("U, analysis") << grib2 << gribfixture::windU10() << 20261229L << 0L << 0L << Keys{} << true;
    QTest::newRow("V, 3 h") << grib2 << gribfixture::windV10() << 20261229L << 1200L << 3L << Keys{} << true;
    QTest::newRow("U, 384 h across the year") << grib2 << gribfixture::windU10() << 20261220L << 1800L << 384L
                                              << Keys{} << true;
    QTest::newRow("U, leap day") << grib2 << gribfixture::windU10() << 20280228L << 1830L << 30L << Keys{} << true;
    QTest::newRow("U, 90 minutes") << grib2 << gribfixture::windU10() << 20261229L << 0L << 0L
                                   << Keys{{"indicatorOfUnitOfTimeRange", 0}, {"forecastTime", 90}} << true;
    QTest::newRow("V, 3 days") << grib2 << gribfixture::windV10() << 20261231L << 600L << 0L
                               << Keys{{"indicatorOfUnitOfTimeRange", 2}, {"forecastTime", 3}} << true;
    QTest::newRow("U, 6-hour units") << grib2 << gribfixture::windU10() << 20261229L << 0L << 0L
                                     << Keys{{"indicatorOfUnitOfTimeRange", 11}, {"forecastTime", 5}} << true;
    QTest::newRow("U, seconds: ecCodes") << grib2 << gribfixture::windU10() << 20261229L << 0L << 0L
                                         << Keys{{"indicatorOfUnitOfTimeRange", 13}, {"forecastTime", 7200}}
                                         << false;
    QTest::newRow("V, an ensemble member") << grib2 << gribfixture::windV10() << 20261229L << 0L << 6L
                                           << Keys{{"productDefinitionTemplateNumber", 1}, {"perturbationNumber", 3}}
                                           << true;
    QTest::newRow("V at 10 m as 100 dm") << grib2 << gribfixture::grib2(0, 2, 3, 103, 100) << 20261229L << 0L << 6L
                                         << Keys{{"scaleFactorOfFirstFixedSurface", 1}} << true;
    QTest::newRow("U at 100 m") << grib2 << gribfixture::grib2(0, 2, 2, 103, 100) << 20261229L << 0L << 6L
                                << Keys{} << true;
    QTest::newRow("wind speed") << grib2 << gribfixture::grib2(0, 2, 1, 103, 10) << 20261229L << 0L << 6L
                                << Keys{} << true;
    QTest::newRow("pressure") << grib2 << gribfixture::meanSeaLevelPressure() << 20261229L << 0L << 6L << Keys{}
                              << true;
    QTest::newRow("an ocean current") << grib2 << gribfixture::grib2(10, 1, 2, 160, 0) << 20261229L << 0L << 6L
                                      << Keys{} << true;
    QTest::newRow("GRIB1 U, WMO table") << grib1 << gribfixture::grib1(7, 2, 33, 105, 10) << 20261229L << 0L
                                        << 9L << Keys{} << true;
    QTest::newRow("GRIB1 V, ECMWF table") << grib1 << gribfixture::grib1(98, 128, 166, 1, 0) << 20261231L
                                          << 1200L << 21L << Keys{} << true;
    QTest::newRow("GRIB1 U, 3-hour units") << grib1 << gribfixture::grib1(7, 2, 33, 105, 10) << 20261229L << 0L
                                           << 0L << Keys{{"indicatorOfUnitOfTimeRange", 10}, {"P1", 4}} << true;
    QTest::newRow("GRIB1 U, P1 in two octets") << grib1 << gribfixture::grib1(7, 2, 33, 105, 10) << 20261229L
                                               << 0L << 0L
                                               << Keys{{"timeRangeIndicator", 10}, {"P1", 1}, {"P2", 44}} << true;
    QTest::newRow("GRIB1 U, an average: ecCodes") << grib1 << gribfixture::grib1(7, 2, 33, 105, 10) << 20261229L
                                                  << 0L << 0L
                                                  << Keys{{"timeRangeIndicator", 3}, {"P1", 0}, {"P2", 6}} << false;
    QTest::newRow("GRIB1 temperature at 2 m") << grib1 << gribfixture::grib1(7, 2, 11, 105, 2) << 20261229L << 0L
                                              << 3L << Keys{} << true;
    QTest::newRow("GRIB1 U at 850 hPa") << grib1 << gribfixture::grib1(7, 2, 33, 100, 850) << 20261229L << 0L
                                        << 3L << Keys{} << true;
    QTest::newRow("GRIB1 local table 129") << grib1 << gribfixture::grib1(98, 129, 165, 1, 0) << 20261229L << 0L
                                           << 3L << Keys{} << true;
}

void TestDegribInput::headersAsEcCodesReadThem()
{
    using gribfixture::Keys;
    QFETCH(QString, sample);
    QFETCH(Keys, parameter);
    QFETCH(long, date);
    QFETCH(long, time);
    QFETCH(long, stepHours);
    QFETCH(Keys, extra);
    QFETCH(bool, raw);
    gribfixture::Field field;
    field.sample = sample.toStdString();
    field.area = gribfixture::LatLonArea{3, 3, 47, -3, 45, -1};
    field.parameter = parameter;
    field.date = date;
    field.time = time;
    field.stepHours = stepHours;
    field.extra = extra;
    field.value = [](double, double) { return 1.0; };
    const std::string message = gribfixture::encode(field);
    const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char *>(message.data()), message.size());

    degrib::Handle handle(codes_handle_new_from_message(nullptr, message.data(), message.size()));
    QVERIFY(handle);
    const std::optional<degrib::WindFieldKey> byEcCodes = degrib::windKeyOf(handle.get(), "test");
    const std::optional<degrib::RawHeader> header = degrib::readRawHeader(bytes);
    QCOMPARE(header.has_value(), raw);
    if (!header)
        return;
    QCOMPARE(header->wind, byEcCodes ? std::optional(byEcCodes->component) : std::nullopt);
    if (byEcCodes) {
        QCOMPARE(QString::fromStdString(header->ref), QString::fromStdString(byEcCodes->ref));
        QCOMPARE(QString::fromStdString(header->valid), QString::fromStdString(byEcCodes->valid));
    }
}

QTEST_APPLESS_MAIN(TestDegribInput)
#include "test_degrib_input.moc"
