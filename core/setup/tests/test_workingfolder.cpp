// The working folder of a start from the desktop menu: what the first start
// creates, what later starts keep, and the failures that end the start.

#include "paths.h"
#include "testutil.h"
#include "workingfolder.h"

#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using testutil::slurp;
using testutil::spit;

Q_DECLARE_METATYPE(std::optional<std::string>)

namespace {

// Binary bytes: a copy that went through a text conversion would differ.
const std::string dataSettings = "<settings>\r\n</settings>\r\n";
const std::string dataSample = std::string("GRIB\0\r\n\x1a", 8) + "7777";

} // namespace

class TestWorkingFolder : public QObject {
    Q_OBJECT
private slots:
    void init();
    void prepares_data();
    void prepares();
    void desktopFolderIsBelowHome();
    void fileWhereTheFolderShouldBe();
    void missingData();
    void failedCopyLeavesNoHalfFile();
    void buildTreeHoldsTheData();

private:
    std::unique_ptr<QTemporaryDir> tmp;
    fs::path data;
    fs::path folder;
};

void TestWorkingFolder::init()
{
    tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp->isValid());
    const fs::path root = zef::toPath(tmp->path().toStdString());
    data = root / "share";
    folder = root / "home" / "Zeferon";
    fs::create_directories(data);
    spit(data / zef::settingsTemplateName, dataSettings);
    spit(data / zef::sampleForecastName, dataSample);
}

void TestWorkingFolder::prepares_data()
{
    QTest::addColumn<bool>("folderThere");
    QTest::addColumn<bool>("tempThere");
    QTest::addColumn<std::optional<std::string>>("settingsThere");
    QTest::addColumn<std::optional<std::string>>("sampleThere");
    const std::optional<std::string> none;
    //                                   folder  temp   settings.xml        sample
    QTest::newRow("first start") << false << false << none << none;
    QTest::newRow("everything there") << true << true << std::optional<std::string>("mine") << std::optional<std::string>("my sample");
    QTest::newRow("temp removed since") << true << false << std::optional<std::string>("mine") << std::optional<std::string>("my sample");
    QTest::newRow("template removed since") << true << true << none << std::optional<std::string>("my sample");
    QTest::newRow("empty folder of the user's") << true << false << none << none;
}

// Files already there are the user's and stay as they are; what is missing
// comes from the data folder, and nothing else is added.
void TestWorkingFolder::prepares()
{
    QFETCH(bool, folderThere);
    QFETCH(bool, tempThere);
    QFETCH(std::optional<std::string>, settingsThere);
    QFETCH(std::optional<std::string>, sampleThere);
    if (folderThere)
        fs::create_directories(folder);
    if (tempThere)
        fs::create_directory(folder / "temp");
    if (settingsThere)
        spit(folder / zef::settingsTemplateName, *settingsThere);
    if (sampleThere)
        spit(folder / zef::sampleForecastName, *sampleThere);

    zef::prepareWorkingFolder(folder, data);

    QVERIFY(fs::is_directory(folder / "temp"));
    QCOMPARE(slurp(folder / zef::settingsTemplateName), settingsThere.value_or(dataSettings));
    QCOMPARE(slurp(folder / zef::sampleForecastName), sampleThere.value_or(dataSample));
    QCOMPARE(testutil::entriesIn(folder), std::size_t{3});

    zef::prepareWorkingFolder(folder, data);
    QCOMPARE(slurp(folder / zef::settingsTemplateName), settingsThere.value_or(dataSettings));
    QCOMPARE(testutil::entriesIn(folder), std::size_t{3});
}

void TestWorkingFolder::desktopFolderIsBelowHome()
{
    QCOMPARE(zef::desktopWorkingFolder(fs::path("/home/sailor")), fs::path("/home/sailor/Zeferon"));

    // Without HOME the home is the root: no Zeferon folder is made there.
    for (const fs::path &home : {fs::path(), fs::current_path().root_path()}) {
        const testutil::Raised raised = testutil::raisedBy([&] { zef::desktopWorkingFolder(home); });
        QCOMPARE(raised.message, QStringLiteral("The home folder is not known"));
    }
}

void TestWorkingFolder::fileWhereTheFolderShouldBe()
{
    fs::create_directories(folder.parent_path());
    spit(folder, "a file");
    const testutil::Raised raised = testutil::raisedBy([&] { zef::prepareWorkingFolder(folder, data); });
    QCOMPARE(raised.message, QStringLiteral("File exists"));
    QCOMPARE(raised.path, zef::displayPath(folder));
    QCOMPARE(slurp(folder), std::string("a file"));
}

void TestWorkingFolder::missingData()
{
    fs::remove(data / zef::sampleForecastName);
    const testutil::Raised raised = testutil::raisedBy([&] { zef::prepareWorkingFolder(folder, data); });
    QCOMPARE(raised.message, QStringLiteral("File not found"));
    QCOMPARE(raised.path, zef::displayPath(data / zef::sampleForecastName));
    QVERIFY(!fs::exists(folder / zef::sampleForecastName));
}

// A copy that fails half-way leaves no part of the file, which later starts
// would keep as the user's own.
void TestWorkingFolder::failedCopyLeavesNoHalfFile()
{
#ifdef __linux__
    fs::create_directories(folder);
    spit(folder / zef::settingsTemplateName, "mine");
    const QString error = testutil::errorWithFileSizeLimit(4, [&] { zef::prepareWorkingFolder(folder, data); });
    QCOMPARE(error, QStringLiteral("Disk full"));
    QVERIFY(!fs::exists(folder / zef::sampleForecastName));
    QCOMPARE(testutil::entriesIn(folder), std::size_t{2}); // temp and the settings
#else
    QSKIP("needs a file size limit");
#endif
}

// The tests run from the build tree, whose data mirrors the installed one,
// so that the program finds its data there too.
void TestWorkingFolder::buildTreeHoldsTheData()
{
    const fs::path installed = zef::installedDataFolder();
    QCOMPARE(slurp(installed / zef::settingsTemplateName), slurp(SETTINGS_TEMPLATE));
    QCOMPARE(slurp(installed / zef::sampleForecastName), slurp(SAMPLE_GRIB));
}

QTEST_GUILESS_MAIN(TestWorkingFolder)
#include "test_workingfolder.moc"
