#include "pointlist.h"
#include "testutil.h"

#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
using testutil::crlf;
using testutil::slurp;
using testutil::spit;

Q_DECLARE_METATYPE(zef::Zone)

class TestPointList : public QObject {
    Q_OBJECT
private slots:
    void init();
    void downloadBox_data();
    void downloadBox();
    void pointList_data();
    void pointList();
    void largestZone();
    void replacesThePreviousList();
    void openedBeforeTheFirstLine();
    void missingTempFolder();
    void readOnlyListIsKept();

private:
    std::unique_ptr<QTemporaryDir> tmp;
    std::string S;
    fs::path temp;
};

void TestPointList::init()
{
    tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp->isValid());
    S = tmp->path().toStdString();
    temp = fs::path(S) / "temp";
    fs::create_directory(temp);
}

void TestPointList::downloadBox_data()
{
    QTest::addColumn<zef::Zone>("zone");
    QTest::addColumn<zef::Zone>("box");
    //                                   north south west east
    QTest::newRow("2x2 zone") << zef::Zone{46, 45, -2, -1} << zef::Zone{47, 44, -3, 0};
    QTest::newRow("no zone drawn") << zef::Zone{0, 0, 0, 0} << zef::Zone{1, -1, -1, 1};
    QTest::newRow("longitudes limited, latitudes not")
        << zef::Zone{70, -70, -180, 180} << zef::Zone{71, -71, -180, 180};
    QTest::newRow("one short of the limits")
        << zef::Zone{10, 5, -179, 179} << zef::Zone{11, 4, -180, 180};
}

void TestPointList::downloadBox()
{
    QFETCH(zef::Zone, zone);
    QFETCH(zef::Zone, box);
    QCOMPARE(zef::downloadBox(zone), box);
}

void TestPointList::pointList_data()
{
    QTest::addColumn<zef::Zone>("zone");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("2x2 zone, north to south, west to east")
        << zef::Zone{46, 45, -2, -1}
        << QByteArray::fromStdString(crlf({"46/-2,46,-2", "46/-1,46,-1", "45/-2,45,-2", "45/-1,45,-1"}));
    QTest::newRow("single point") << zef::Zone{45, 45, -10, -10}
                                  << QByteArray::fromStdString(crlf({"45/-10,45,-10"}));
    QTest::newRow("no zone drawn") << zef::Zone{0, 0, 0, 0} << QByteArray::fromStdString(crlf({"0/0,0,0"}));
    QTest::newRow("latitudes inverted") << zef::Zone{45, 46, -2, -1} << QByteArray();
    QTest::newRow("longitudes inverted") << zef::Zone{46, 45, -1, -2} << QByteArray();
}

void TestPointList::pointList()
{
    QFETCH(zef::Zone, zone);
    QFETCH(QByteArray, bytes);
    zef::writePointList(S, zone);
    QCOMPARE(QByteArray::fromStdString(slurp(temp / "pntfile.txt")), bytes);
}

void TestPointList::largestZone()
{
    zef::writePointList(S, zef::Zone{70, -70, -180, 180});
    const QList<QByteArray> lines = QByteArray::fromStdString(slurp(temp / "pntfile.txt")).split('\n');
    QCOMPARE(lines.size(), 141 * 361 + 1); // the last line end leaves an empty piece
    QCOMPARE(lines.first(), QByteArray("70/-180,70,-180\r"));
    QCOMPARE(lines.at(lines.size() - 2), QByteArray("-70/180,-70,180\r"));
}

void TestPointList::replacesThePreviousList()
{
    spit(temp / "pntfile.txt", std::string(1000, 'x'));
    zef::writePointList(S, zef::Zone{5, 5, 5, 6});
    const std::string first = slurp(temp / "pntfile.txt");
    QCOMPARE(first, crlf({"5/5,5,5", "5/6,5,6"}));
    zef::writePointList(S, zef::Zone{5, 5, 5, 6});
    QCOMPARE(slurp(temp / "pntfile.txt"), first);
    QCOMPARE(testutil::entriesIn(temp), std::size_t(1));
}

void TestPointList::openedBeforeTheFirstLine()
{
    spit(temp / "pntfile.txt", "old\r\n");
    int calls = 0;
    std::string seenWhenOpened;
    zef::writePointList(S, zef::Zone{5, 5, 5, 6}, [&] {
        ++calls;
        seenWhenOpened = slurp(temp / "pntfile.txt");
    });
    QCOMPARE(calls, 1);
    // The previous list stands until the new one is complete.
    QCOMPARE(seenWhenOpened, std::string("old\r\n"));
    QCOMPARE(slurp(temp / "pntfile.txt"), crlf({"5/5,5,5", "5/6,5,6"}));
}

void TestPointList::missingTempFolder()
{
    fs::remove(temp);
    bool opened = false;
    QCOMPARE(testutil::errorOf([&] { zef::writePointList(S, zef::Zone{}, [&] { opened = true; }); }),
             QString("Invalid filename"));
    QVERIFY(!opened);
}

void TestPointList::readOnlyListIsKept()
{
    spit(temp / "pntfile.txt", "old\r\n");
    fs::permissions(temp / "pntfile.txt", fs::perms::owner_read | fs::perms::group_read);
    bool opened = false;
    QCOMPARE(testutil::errorOf([&] { zef::writePointList(S, zef::Zone{46, 45, -2, -1}, [&] { opened = true; }); }),
             QString("Access denied"));
    QVERIFY(!opened);
    QCOMPARE(slurp(temp / "pntfile.txt"), std::string("old\r\n"));
    QCOMPARE(testutil::entriesIn(temp), std::size_t(1));
}

QTEST_APPLESS_MAIN(TestPointList)
#include "test_pointlist.moc"
