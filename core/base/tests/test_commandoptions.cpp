#include "commandoptions.h"

#include <QTest>

using zef::CommandOption;
using zef::OptionValue;

Q_DECLARE_METATYPE(zef::OptionTable)

class TestCommandOptions : public QObject {
    Q_OBJECT
private slots:
    void help_data();
    void help();
    void lookup();
    void standardRequests();
};

void TestCommandOptions::help_data()
{
    QTest::addColumn<zef::OptionTable>("table");
    QTest::addColumn<QString>("expected");
    // The help column is 12 throughout: "  " + name and value, at least two
    // blanks, then the help.
    QTest::newRow("a flag, one line")
        << zef::OptionTable{{"--fill", OptionValue::None, {}, "fill them"}}
        << "  --fill    fill them\n";
    QTest::newRow("lines after the first under the first")
        << zef::OptionTable{{"-a", OptionValue::None, {}, "one\ntwo"}}
        << "  -a        one\n            two\n";
    QTest::newRow("a value, and exactly two blanks left")
        << zef::OptionTable{{"--abcd", OptionValue::Required, "X", "fits"}}
        << "  --abcd X  fits\n";
    QTest::newRow("too long a name: help on the next line")
        << zef::OptionTable{{"--abcde", OptionValue::Required, "X", "below\nand more"}}
        << "  --abcde X\n            below\n            and more\n";
    QTest::newRow("no help: left to the synopsis")
        << zef::OptionTable{{"-P", OptionValue::None, {}, {}}, {"-b", OptionValue::None, {}, "shown"}}
        << "  -b        shown\n";
}

void TestCommandOptions::help()
{
    QFETCH(zef::OptionTable, table);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(zef::optionsHelp(table, 12)), expected);
}

void TestCommandOptions::lookup()
{
    const zef::OptionTable table{{"--zone", OptionValue::Required, "Z", "the zone"}, zef::helpOption()};
    QCOMPARE(zef::findOption(table, "--zone"), &table[0]);
    QCOMPARE(zef::findOption(table, "--help"), &table[1]);
    // Whole names only: neither a prefix nor a longer name is the option.
    QCOMPARE(zef::findOption(table, "--zon"), nullptr);
    QCOMPARE(zef::findOption(table, "--zones"), nullptr);
}

void TestCommandOptions::standardRequests()
{
    using zef::StandardRequest;
    QCOMPARE(zef::standardRequest("--help"), StandardRequest::Help);
    QCOMPARE(zef::standardRequest("-h"), StandardRequest::Help);
    QCOMPARE(zef::standardRequest("--version"), StandardRequest::Version);
    QCOMPARE(zef::standardRequest("-help"), StandardRequest::None);
    QCOMPARE(zef::standardRequest("--versions"), StandardRequest::None);
    QCOMPARE(zef::standardRequest("-V"), StandardRequest::None);
}

QTEST_GUILESS_MAIN(TestCommandOptions)
#include "test_commandoptions.moc"
