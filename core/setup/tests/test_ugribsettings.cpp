#include "error.h"
#include "testutil.h"
#include "paths.h"
#include "ugribsettings.h"

#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <filesystem>
#include <memory>

#ifdef __linux__
#include <sys/resource.h>
#endif

namespace fs = std::filesystem;
using namespace testutil;

Q_DECLARE_METATYPE(zef::Zone)
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

// Every file of a folder as "name: content", sorted.
QStringList filesIn(const fs::path &folder)
{
    QStringList files;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder))
        files << QString::fromStdString(entry.path().filename().string() + ": " + slurp(entry.path()));
    files.sort();
    return files;
}

const zef::Zone zone{50, 40, -10, 5}; // north, south, west, east

// A small template with LF line ends; the settings always get CR LF.
const std::string smallTemplate =
    "<settings>\n    <DownloadPath>C:\\old\\</DownloadPath>\n        <box>0;0;0;0</box>\n</settings>\n";

// The folder dialog and the message box of the window, answered and recorded.
struct Window {
    std::string answer;
    QStringList log;

    void pressOK(const std::string &S, const zef::Zone &pressZone = zone)
    {
        zef::runUgribStep(
            S, pressZone,
            [this] {
                log << "ask";
                return answer;
            },
            [this](const std::string &message) { log << QString::fromStdString("message " + message); },
            [this](const fs::path &program) { log << QString::fromStdString("launch " + program.string()); });
    }
};

const QString message = QString::fromStdString("message " + std::string(zef::ugribLaunchMessage));

} // namespace

class TestUgribSettings : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void box_data();
    void box();
    void downloadPathLine();
    void templateShapes_data();
    void templateShapes();
    void shippedTemplate();
    void firstAndSecondPress();
    void configLeftAloneWithoutSettings();
    void storedFolder_data();
    void storedFolder();
    void staleFolderFailsEveryPress();
    void missingTemplateTouchesNothing();
    void cancelledFirstDialog();
    void failedWriteKeepsTheOldSettings();

private:
    // What the small template becomes.
    std::string settingsFor(const zef::Zone &settingsZone = zone) const
    {
        return "<settings>\r\n" + zef::downloadPathLine(S) + "\r\n" + zef::boxLine(zef::ugribBox(settingsZone))
               + "\r\n</settings>\r\n\r\n";
    }

    std::unique_ptr<QTemporaryDir> tmp;
    fs::path dir;
    std::string S;      // the working folder, holding the template
    fs::path ugrib;     // the Ugrib folder
    fs::path pathFile;  // S/pathugrib.txt
    fs::path originalFolder;
};

void TestUgribSettings::init()
{
    tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp->isValid());
    dir = fs::path(tmp->path().toStdString());
    S = (dir / "work").string();
    ugrib = dir / "Ugrib folder";
    pathFile = dir / "work" / "pathugrib.txt";
    fs::create_directories(S);
    fs::create_directories(ugrib);
    spit(fs::path(S) / "settings.xml", smallTemplate);
    originalFolder = fs::current_path();
}

void TestUgribSettings::cleanup()
{
    fs::current_path(originalFolder);
}

void TestUgribSettings::box_data()
{
    QTest::addColumn<zef::Zone>("zoneDrawn");
    QTest::addColumn<QString>("expected");
    //                                      north south west east
    QTest::newRow("widened by 5") << zef::Zone{50, 40, -10, 5} << "        <box>-15;55;10;35</box>";
    QTest::newRow("west held at -180") << zef::Zone{10, 0, -178, -170} << "        <box>-180;15;-165;-5</box>";
    QTest::newRow("east held at 180") << zef::Zone{10, 0, 170, 177} << "        <box>165;15;180;-5</box>";
    QTest::newRow("latitudes unlimited") << zef::Zone{70, -70, -180, 180} << "        <box>-180;75;180;-75</box>";
    QTest::newRow("no zone drawn") << zef::Zone{} << "        <box>-5;5;5;-5</box>";
}

void TestUgribSettings::box()
{
    QFETCH(zef::Zone, zoneDrawn);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(zef::boxLine(zef::ugribBox(zoneDrawn))), expected);
}

void TestUgribSettings::downloadPathLine()
{
    // The folder goes in as it is: no escaping of XML characters.
    const std::string sep(1, zef::separator);
    QCOMPARE(zef::downloadPathLine("/my work & <gribs>"),
             "    <DownloadPath>/my work & <gribs>" + sep + "temp" + sep + "</DownloadPath>");
}

void TestUgribSettings::templateShapes_data()
{
    // "DL" and "BOX" in the expected lines stand for the two new lines.
    QTest::addColumn<QByteArray>("templateText");
    QTest::addColumn<std::vector<std::string>>("expected");
    QTest::newRow("both lines replaced, the rest as it is")
        << QByteArray("<s>\r\n    <DownloadPath>C:\\old\\</DownloadPath>\r\n  <x>1</x>\r\n"
                      "        <box>1;2;3;4</box>\r\n</s>\r\n")
        << std::vector<std::string>{"<s>", "DL", "  <x>1</x>", "BOX", "</s>", ""};
    QTest::newRow("whatever follows the prefix")
        << QByteArray("    <Down\n    <DownUnder/>\n        <box>\n        <box>junk\n")
        << std::vector<std::string>{"DL", "DL", "BOX", "BOX", ""};
    QTest::newRow("near misses stay")
        << QByteArray("\t<DownloadPath>a</DownloadPath>\n   <DownloadPath>a\n     <DownloadPath>a\n"
                      "    <downloadPath>a\n    <Dow\n\t\t<box>1</box>\n       <box>1</box>\n"
                      "        <Box>1</Box>\n        <box\n")
        << std::vector<std::string>{"\t<DownloadPath>a</DownloadPath>", "   <DownloadPath>a", "     <DownloadPath>a",
                                    "    <downloadPath>a", "    <Dow", "\t\t<box>1</box>", "       <box>1</box>",
                                    "        <Box>1</Box>", "        <box", ""};
    QTest::newRow("no line end at the end") << QByteArray("<a>\n</a>") << std::vector<std::string>{"<a>", "</a>", ""};
    QTest::newRow("empty template") << QByteArray() << std::vector<std::string>{""};
    QTest::newRow("an empty line ends it")
        << QByteArray("<a>\r\n\r\n        <box>1</box>\r\n</a>\r\n") << std::vector<std::string>{"<a>", ""};

    QByteArray sixty;
    std::vector<std::string> sixtyKept;
    for (int i = 1; i <= 60; ++i) {
        sixty += "<line" + QByteArray::number(i) + "/>\r\n";
        sixtyKept.push_back("<line" + std::to_string(i) + "/>");
    }
    sixtyKept.emplace_back();
    QTest::newRow("more than 51 lines, none lost") << sixty << sixtyKept;

    QByteArray emptyAt56 = sixty;
    emptyAt56.replace("<line56/>", "");
    std::vector<std::string> first55(sixtyKept.begin(), sixtyKept.begin() + 55);
    first55.emplace_back();
    QTest::newRow("more than 51 lines, empty line 56") << emptyAt56 << first55;
}

void TestUgribSettings::templateShapes()
{
    QFETCH(QByteArray, templateText);
    QFETCH(std::vector<std::string>, expected);
    spit(fs::path(S) / "settings.xml", templateText.toStdString());
    for (std::string &line : expected) {
        if (line == "DL")
            line = zef::downloadPathLine(S);
        else if (line == "BOX")
            line = zef::boxLine(zef::ugribBox(zone));
    }
    QCOMPARE(zef::rewriteSettings(zef::readSettingsTemplate(S), S, zone), expected);
}

void TestUgribSettings::shippedTemplate()
{
    const std::string bytes = slurp(SETTINGS_TEMPLATE);
    QVERIFY(bytes.ends_with("\r\n"));
    QCOMPARE(std::count(bytes.begin(), bytes.end(), '\n'), std::count(bytes.begin(), bytes.end(), '\r'));
    spit(fs::path(S) / "settings.xml", bytes);

    std::vector<std::string> lines = zef::readSettingsTemplate(S);
    QVERIFY(lines.size() < 50);
    QCOMPARE(std::count(lines.begin(), lines.end(), std::string()), 0);
    auto downloadPath = std::find(lines.begin(), lines.end(), "    <DownloadPath>C:\\Ugrib\\Download\\</DownloadPath>");
    auto box = std::find(lines.begin(), lines.end(), "        <box>-10;50;5;40</box>");
    QVERIFY(downloadPath != lines.end());
    QVERIFY(box != lines.end());

    std::vector<std::string> expected = lines;
    expected[downloadPath - lines.begin()] = zef::downloadPathLine(S);
    expected[box - lines.begin()] = zef::boxLine(zef::ugribBox(zone));
    expected.emplace_back();
    QCOMPARE(zef::rewriteSettings(lines, S, zone), expected);
}

void TestUgribSettings::firstAndSecondPress()
{
    spit(ugrib / "settings.xml", "ugrib's settings");
    spit(ugrib / "Ugrib.exe.config", "ugrib's config");
    Window window{ugrib.string(), {}};
    window.pressOK(S);
    const QString launch = QString::fromStdString("launch " + (ugrib / "Ugrib.exe").string());
    QCOMPARE(window.log, (QStringList{"ask", message, launch}));
    QCOMPARE(slurp(pathFile), ugrib.string() + "\r\n");
    QCOMPARE(filesIn(ugrib), (QStringList{"Ugrib.exe.configold: ugrib's config",
                                          QString::fromStdString("settings.xml: " + settingsFor()),
                                          "settings.xmlold: ugrib's settings"}));

    // Ugrib has since written its own files again; the backups of the first
    // press stay, and only settings.xml is replaced.
    spit(ugrib / "settings.xml", "changed by ugrib");
    spit(ugrib / "Ugrib.exe.config", "new config");
    window.log.clear();
    const zef::Zone other{20, 10, 0, 10};
    window.pressOK(S, other);
    QCOMPARE(window.log, (QStringList{message, launch}));
    QCOMPARE(filesIn(ugrib), (QStringList{"Ugrib.exe.config: new config", "Ugrib.exe.configold: ugrib's config",
                                          QString::fromStdString("settings.xml: " + settingsFor(other)),
                                          "settings.xmlold: ugrib's settings"}));
}

void TestUgribSettings::configLeftAloneWithoutSettings()
{
    spit(ugrib / "Ugrib.exe.config", "ugrib's config");
    Window window{ugrib.string(), {}};
    window.pressOK(S);
    QCOMPARE(filesIn(ugrib), (QStringList{"Ugrib.exe.config: ugrib's config",
                                          QString::fromStdString("settings.xml: " + settingsFor())}));
}

void TestUgribSettings::storedFolder_data()
{
    // Folders relative to the current folder, so that their length is ours.
    QTest::addColumn<QByteArray>("pathFileText");
    QTest::addColumn<QString>("usedFolder");
    QTest::addColumn<bool>("asked");
    QTest::newRow("9 bytes: asked again") << QByteArray("ugribAAAA\r\n") << "ugribChosen" << true;
    QTest::newRow("empty path file: asked again") << QByteArray() << "ugribChosen" << true;
    QTest::newRow("10 bytes: kept") << QByteArray("ugribAAAAA\r\n") << "ugribAAAAA" << false;
    QTest::newRow("9 characters in 10 bytes: kept") << QByteArray("ugrib-\xc3\xbc" "12") << "ugrib-\xc3\xbc" "12"
                                                    << false;
    QTest::newRow("later lines ignored") << QByteArray("ugribAAAAA\nugribChosen\n") << "ugribAAAAA" << false;
}

void TestUgribSettings::storedFolder()
{
    QFETCH(QByteArray, pathFileText);
    QFETCH(QString, usedFolder);
    QFETCH(bool, asked);
    fs::current_path(dir);
    for (const char *folder : {"ugribAAAA", "ugribAAAAA", "ugribChosen", "ugrib-\xc3\xbc" "12"})
        fs::create_directory(zef::toPath(folder));
    spit(pathFile, pathFileText.toStdString());

    Window window{"ugribChosen", {}};
    window.pressOK(S);
    const std::string used = usedFolder.toStdString();
    QStringList expectedLog{message, QString::fromStdString("launch " + zef::under(used, {"Ugrib.exe"}))};
    if (asked)
        expectedLog.prepend("ask");
    QCOMPARE(window.log, expectedLog);
    QCOMPARE(slurp(pathFile), asked ? used + "\r\n" : pathFileText.toStdString());
    QCOMPARE(slurp(zef::toPath(used) / "settings.xml"), settingsFor());
}

void TestUgribSettings::staleFolderFailsEveryPress()
{
    const std::string gone = (dir / "gone folder").string();
    spit(pathFile, gone + "\r\n");
    Window window{ugrib.string(), {}};
    for (int press = 1; press <= 2; ++press) {
        QCOMPARE((errorOf([&] { window.pressOK(S); })), QString("Invalid filename"));
        QCOMPARE(slurp(pathFile), gone + "\r\n");
    }
    QCOMPARE(window.log, QStringList());
    QVERIFY(!fs::exists(gone));
}

void TestUgribSettings::missingTemplateTouchesNothing()
{
    fs::remove(fs::path(S) / "settings.xml");
    spit(ugrib / "settings.xml", "ugrib's settings");
    spit(ugrib / "Ugrib.exe.config", "ugrib's config");
    Window window{ugrib.string(), {}};
    QCOMPARE((errorOf([&] { window.pressOK(S); })), QString("File not found"));
    QCOMPARE(window.log, QStringList());
    QCOMPARE(filesIn(S), QStringList());
    QCOMPARE(filesIn(ugrib), (QStringList{"Ugrib.exe.config: ugrib's config", "settings.xml: ugrib's settings"}));
}

void TestUgribSettings::cancelledFirstDialog()
{
    spit(ugrib / "settings.xml", "ugrib's settings");
    Window window{"", {}};
    QCOMPARE((errorOf([&] { window.pressOK(S); })), QString("No Ugrib folder chosen"));
    QCOMPARE(window.log, QStringList{"ask"});
    QVERIFY(!fs::exists(pathFile));
    QCOMPARE(filesIn(ugrib), QStringList{"settings.xml: ugrib's settings"});
}

void TestUgribSettings::failedWriteKeepsTheOldSettings()
{
#ifndef __linux__
    QSKIP("needs a file size limit to make the write fail");
#else
    // A file size limit makes the write fail half-way, whoever runs the test.
    spit(pathFile, ugrib.string() + "\r\n");
    spit(ugrib / "settings.xml", "ugrib's settings");
    spit(ugrib / "settings.xmlold", "first backup");
    Window window{"", {}};
    const QString error = errorWithFileSizeLimit(8, [&] { window.pressOK(S); });

    QCOMPARE(error, QString("Disk full"));
    QCOMPARE(window.log, QStringList());
    QCOMPARE(filesIn(ugrib), (QStringList{"settings.xml: ugrib's settings", "settings.xmlold: first backup"}));
#endif
}

QTEST_GUILESS_MAIN(TestUgribSettings)
#include "test_ugribsettings.moc"
