#include "decoderrun.h"
#include "paths.h"

#include <QTest>

class TestDecoderRun : public QObject {
    Q_OBJECT
private slots:
    void arguments();
    void commandLine_data();
    void commandLine();
};

void TestDecoderRun::arguments()
{
    const std::string S = "/home/sea/My Work";
    const std::string FILENAME = "C:\\My Gribs\\file.grb";
    const std::vector<std::string> expected = {
        "degrib", FILENAME, "-P", "-pntFile", zef::under(S, {"temp", "pntfile.txt"}),
        "-Separator", ";", "-Decimal", "2", "-out", zef::under(S, {"temp", "test.txt"}),
    };
    QCOMPARE(zef::decoderArguments(FILENAME, S), expected);
}

void TestDecoderRun::commandLine_data()
{
    QTest::addColumn<QString>("FILENAME");
    QTest::addColumn<QString>("S");
    QTest::addColumn<QString>("CDLI");
    const QString sep(zef::separator);
    QTest::newRow("blank and quote in the paths kept whole")
        << "C:\\My \"Gribs\"\\file.grb" << "/home/sea/My Work"
        << "degrib \"C:\\My \"Gribs\"\\file.grb\" -P -pntFile \"/home/sea/My Work" + sep + "temp" + sep
               + "pntfile.txt\" -Separator ; -Decimal 2 -out \"/home/sea/My Work" + sep + "temp" + sep
               + "test.txt\"";
    QTest::newRow("nothing chosen, OK never pressed")
        << "" << ""
        << "degrib \"\" -P -pntFile \"" + sep + "temp" + sep + "pntfile.txt\" -Separator ; -Decimal 2 -out \""
               + sep + "temp" + sep + "test.txt\"";
}

void TestDecoderRun::commandLine()
{
    QFETCH(QString, FILENAME);
    QFETCH(QString, S);
    QFETCH(QString, CDLI);
    QCOMPARE(QString::fromStdString(
                 zef::commandLineText(zef::decoderArguments(FILENAME.toStdString(), S.toStdString()))),
             CDLI);
}

QTEST_APPLESS_MAIN(TestDecoderRun)
#include "test_decoderrun.moc"
