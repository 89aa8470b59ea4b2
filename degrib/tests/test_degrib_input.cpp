// degrib's input files: compressed ones told by their first bytes and
// decompressed whole, or refused clearly; and the choice of the wind fields
// that several files give.

#include "error.h"
#include "gribfixture.h"
#include "gribinput.h"
#include "testutil.h"
#include "windselection.h"

#include <QTest>

#include <map>
#include <random>

using degrib::Compression;

Q_DECLARE_METATYPE(Compression)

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
        QTest::addRow("%s junk after", name) << kind << "junk after" << "the " + what + "-compressed file is damaged";
    }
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
    }
    std::vector<unsigned char> result;
    const QString message = testutil::errorOf([&] { result = degrib::decompress(compression, asBytes(data), limit); });
    if (error.isEmpty()) {
        QCOMPARE(message, QStringLiteral("no error"));
        QVERIFY(result == asBytes(expected));
    } else {
        QVERIFY2(message.startsWith(error), qPrintable(message));
    }
}

void TestDegribInput::limits()
{
    QCOMPARE(degrib::decompressionLimit(0), 256 * mebibyte);
    QCOMPARE(degrib::decompressionLimit(mebibyte), 256 * mebibyte);
    QCOMPARE(degrib::decompressionLimit(3 * mebibyte), 768 * mebibyte);
    QCOMPARE(degrib::decompressionLimit(100 * mebibyte), 4096 * mebibyte);
    QCOMPARE(degrib::decompressionLimit(std::size_t(-1)), 4096 * mebibyte);
    // Magic bytes, not names: a plain GRIB file, and a "BZh" that is no bzip2.
    QCOMPARE(degrib::compressionOf(asBytes("GRIB")), Compression::None);
    QCOMPARE(degrib::compressionOf(asBytes("BZhX")), Compression::None);
    QCOMPARE(degrib::compressionOf(asBytes("BZh9")), Compression::Bzip2);
}

// U and V of three times from two files, some given twice: the newer run
// wins, within one run the field read first; the order is valid time, U
// before V.
void TestDegribInput::severalFilesChooseTheirWinds()
{
    using degrib::WindComponent;
    const std::vector<degrib::WindFieldKey> fields = {
        {WindComponent::V, "202612290000", "202612291200"}, // 0: file 1
        {WindComponent::U, "202612290000", "202612291200"}, // 1
        {WindComponent::U, "202612290000", "202612290600"}, // 2
        {WindComponent::U, "202612281200", "202612291200"}, // 3: file 2, an older run
        {WindComponent::V, "202612291200", "202612291200"}, // 4: a newer run
        {WindComponent::U, "202612290000", "202612290600"}, // 5: the same run as 2
        {WindComponent::V, "202612290000", "202612290600"}, // 6
    };
    const degrib::WindSelection selection = degrib::selectWindFields(fields);
    QCOMPARE(selection.order, (std::vector<std::size_t>{2, 6, 1, 4}));
    QCOMPARE(selection.replacedBy, (std::vector<std::optional<std::size_t>>{4, {}, {}, 1, {}, 2, {}}));
}

QTEST_APPLESS_MAIN(TestDegribInput)
#include "test_degrib_input.moc"
