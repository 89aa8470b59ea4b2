#include "decoderrun.h"
#include "gribinventory.h"
#include "paths.h"

#include <QTest>

class TestDecoderRun : public QObject {
    Q_OBJECT
private slots:
    void arguments();
    void commandLine_data();
    void commandLine();
    void complaint_data();
    void complaint();
};

void TestDecoderRun::arguments()
{
    const std::string S = "/home/sea/My Work";
    const std::string FILENAME = "C:\\My Gribs\\file.grb";
    const std::vector<std::string> expected = {
        "degrib", FILENAME, "-P", "-pntFile", zef::under(S, {"temp", "pntfile.txt"}),
        "-Separator", ";", "-Decimal", "2", "-out", zef::under(S, {"temp", "test.txt"}),
    };
    QCOMPARE(zef::decoderArguments({FILENAME}, S), expected);

    // Further files follow FILENAME, in the order given; the rest is the same.
    std::vector<std::string> two = expected;
    two.insert(two.begin() + 2, "/gribs/second half.grb2.bz2");
    QCOMPARE(zef::decoderArguments({FILENAME, "/gribs/second half.grb2.bz2"}, S), two);

    // A relative file whose name begins with "-" reaches the decoder as a
    // file, not as one of its options; so does it in the inventory's run.
    const std::string dashed = std::string(".") + zef::separator + "-out";
    std::vector<std::string> dash = expected;
    dash[1] = dashed;
    QCOMPARE(zef::decoderArguments({"-out"}, S), dash);
    const std::vector<std::string> inventory = {"degrib", dashed, "-I", "-out", "list.txt"};
    QCOMPARE(zef::inventoryArguments({"-out"}, "list.txt"), inventory);
}

void TestDecoderRun::commandLine_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("S");
    QTest::addColumn<QString>("CDLI");
    const QString sep(zef::separator);
    QTest::newRow("blank and quote in the paths kept whole")
        << QStringList{"C:\\My \"Gribs\"\\file.grb"} << "/home/sea/My Work"
        << "degrib \"C:\\My \"Gribs\"\\file.grb\" -P -pntFile \"/home/sea/My Work" + sep + "temp" + sep
               + "pntfile.txt\" -Separator ; -Decimal 2 -out \"/home/sea/My Work" + sep + "temp" + sep
               + "test.txt\"";
    QTest::newRow("nothing chosen, OK never pressed")
        << QStringList{""} << ""
        << "degrib \"\" -P -pntFile \"" + sep + "temp" + sep + "pntfile.txt\" -Separator ; -Decimal 2 -out \""
               + sep + "temp" + sep + "test.txt\"";
    QTest::newRow("three files, each quoted")
        << QStringList{"/g/a b.grb", "/g/c.grb.gz", "/g/-P"} << "/w"
        << "degrib \"/g/a b.grb\" \"/g/c.grb.gz\" \"/g/-P\" -P -pntFile \"/w" + sep + "temp" + sep
               + "pntfile.txt\" -Separator ; -Decimal 2 -out \"/w" + sep + "temp" + sep + "test.txt\"";
}

void TestDecoderRun::commandLine()
{
    QFETCH(QStringList, files);
    QFETCH(QString, S);
    QFETCH(QString, CDLI);
    zef::GribFiles gribFiles;
    for (const QString &file : files)
        gribFiles.push_back(file.toStdString());
    QCOMPARE(QString::fromStdString(zef::commandLineText(zef::decoderArguments(gribFiles, S.toStdString()))),
             CDLI);
}

void TestDecoderRun::complaint_data()
{
    QTest::addColumn<QString>("stderrTail");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("path");
    // The paths the decoder was given: /gribs/a b.grb2 and /w/temp/pntfile.txt.
    QTest::newRow("the GRIB file apart") << "degrib: GRIB message 1 at offset 0: no 10 m wind: /gribs/a b.grb2\n"
                                         << "degrib: GRIB message 1 at offset 0: no 10 m wind" << "/gribs/a b.grb2";
    QTest::newRow("the point list apart, earlier lines kept")
        << "ecCodes note\r\ndegrib: Malformed point on line 3: /w/temp/pntfile.txt\r\n"
        << "ecCodes note\r\ndegrib: Malformed point on line 3" << "/w/temp/pntfile.txt";
    QTest::newRow("a path it was not given stays") << "degrib: cannot open: /other.grb2"
                                                   << "degrib: cannot open: /other.grb2" << "";
    QTest::newRow("the path in an earlier line stays")
        << "degrib: x: /gribs/a b.grb2\nSegmentation fault" << "degrib: x: /gribs/a b.grb2\nSegmentation fault" << "";
    QTest::newRow("nothing but the path") << ": /gribs/a b.grb2" << ": /gribs/a b.grb2" << "";
    QTest::newRow("silent") << "\n" << "" << "";
}

void TestDecoderRun::complaint()
{
    QFETCH(QString, stderrTail);
    QFETCH(QString, text);
    QFETCH(QString, path);
    const zef::DecoderComplaint expected{text.toStdString(), path.toStdString()};
    QCOMPARE(zef::decoderComplaint(stderrTail.toStdString(), {"/gribs/a b.grb2", "/w/temp/pntfile.txt"}), expected);
}

QTEST_APPLESS_MAIN(TestDecoderRun)
#include "test_decoderrun.moc"
