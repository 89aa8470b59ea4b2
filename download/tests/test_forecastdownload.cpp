// Downloads against a local server that answers as GFS's grib filter and
// ECMWF's open data do, and as they do on a bad day: the URLs asked, the
// fall-back to earlier runs, the file in step order, progress and Cancel,
// and every failure leaving an earlier file as it was.

#include "forecastdownload.h"
#include "localserver.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#ifdef __linux__
#include <sys/resource.h>
#include <csignal>
#endif

using namespace zef::download;
using namespace std::chrono_literals;

// Replaces the normal answer to some requests; nullopt keeps it.
using Misbehaviour = std::function<std::optional<ServedReply>(const ServedRequest &, const QUrl &base)>;
Q_DECLARE_METATYPE(Misbehaviour)
Q_DECLARE_METATYPE(zef::download::Source)

namespace {

// The clock of every test: 11:20 UTC, so GFS's newest cycle is 06z and
// ECMWF's 00z.
QDateTime fixedNow() { return QDateTime(QDate(2026, 12, 30), QTime(11, 20), QTimeZone::utc()); }

const zef::Zone box{.north = 51, .south = 39, .west = -21, .east = -4};

QByteArray gfsTarget(const QString &cycle, int step)
{
    return gfsStepUrl({}, QDateTime::fromString(cycle, QStringLiteral("yyyyMMddHH")).toUTC(), step, box)
        .toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
}

// The grib filter with the runs in `cycles` ("2026123006") complete.
LocalServer::Handler gfsServer(const QStringList &cycles)
{
    return [cycles](const ServedRequest &request) {
        static const QRegularExpression pattern(QStringLiteral("gfs\\.(\\d{8})%2F(\\d\\d)%2F.*\\.f(\\d{3})&"));
        const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(request.target));
        if (!match.hasMatch() || !cycles.contains(match.captured(1) + match.captured(2)))
            return pageReply(404, "data file is not present");
        return ServedReply(200, gfsStepAnswer(match.captured(3).toInt()));
    };
}

// An ECMWF step file: 2t, 10u, 10v and msl, except at step 21, where 2t
// comes between the winds so that they are two ranges.
struct EcmwfStep {
    QByteArray file;
    QByteArray index;
    QByteArray wind; // the wind messages, in file order
};

EcmwfStep ecmwfStep(int step)
{
    struct Part { const char *param; QByteArray bytes; };
    const QByteArray u = gribMessage(60 + step, 'u'), v = gribMessage(70 + step, 'v');
    const QList<Part> parts = step == 21 ? QList<Part>{{"10u", u}, {"2t", gribMessage(50, 't')}, {"10v", v}}
                                         : QList<Part>{{"2t", gribMessage(50, 't')}, {"10u", u}, {"10v", v},
                                                       {"msl", gribMessage(30, 'm')}};
    EcmwfStep made;
    for (const Part &part : parts) {
        made.index += QStringLiteral(R"({"domain": "g", "type": "fc", "step": "%1", "levtype": "sfc", "param": "%2", "_offset": %3, "_length": %4})"
                                     "\n")
                          .arg(step)
                          .arg(QLatin1String(part.param))
                          .arg(made.file.size())
                          .arg(part.bytes.size())
                          .toLatin1();
        made.file += part.bytes;
        if (QByteArray(part.param).startsWith("10"))
            made.wind += part.bytes;
    }
    return made;
}

QByteArray ecmwfTarget(const QString &cycle, int step, bool index = false)
{
    const QDateTime run = QDateTime::fromString(cycle, QStringLiteral("yyyyMMddHH")).toUTC();
    return (index ? ecmwfIndexUrl({}, run, step) : ecmwfStepUrl({}, run, step))
        .toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
}

QHash<QByteArray, QByteArray> ecmwfFiles(const QString &cycle)
{
    QDateTime run = QDateTime::fromString(cycle, QStringLiteral("yyyyMMddHH"));
    run.setTimeZone(QTimeZone::utc());
    QHash<QByteArray, QByteArray> files;
    for (int step : forecastSteps(Source::Ecmwf, run, Steps::EveryThreeHours)) {
        const EcmwfStep made = ecmwfStep(step);
        files.insert(ecmwfTarget(cycle, step), made.file);
        files.insert(ecmwfTarget(cycle, step, true), made.index);
    }
    return files;
}

// Today's 00z run, made once.
const QHash<QByteArray, QByteArray> &ecmwf00z()
{
    static const QHash<QByteArray, QByteArray> files = ecmwfFiles(QStringLiteral("2026123000"));
    return files;
}

struct Outcome {
    QString path;
    QString error;
    QString errorPath;
    bool cancelled = false;
    bool ended = false;
};

// Starts the download and waits for its end.
Outcome waitForEnd(ForecastDownload &download, const std::function<void()> &begin)
{
    Outcome outcome;
    QObject::connect(&download, &ForecastDownload::finished, &download, [&outcome](const QString &path) {
        outcome.path = path;
        outcome.ended = true;
    });
    QObject::connect(&download, &ForecastDownload::failed, &download,
                     [&outcome](const QString &message, const QString &path) {
                         outcome.error = message;
                         outcome.errorPath = path;
                         outcome.ended = true;
                     });
    QObject::connect(&download, &ForecastDownload::cancelled, &download, [&outcome] {
        outcome.cancelled = true;
        outcome.ended = true;
    });
    begin();
    if (!QTest::qWaitFor([&outcome] { return outcome.ended; }, 30000))
        outcome.error = QStringLiteral("(the download did not end)");
    return outcome;
}

QByteArray slurp(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

// Rules that give up at once, and quickly.
NetworkRules quickRules()
{
    NetworkRules rules;
    rules.retries = 0;
    rules.backoff = 10ms;
    rules.stallTimeout = 2s;
    rules.connectTimeout = 2s;
    return rules;
}

// A working folder whose temp/ holds an earlier file of the target's name.
struct Folder {
    QTemporaryDir dir;
    QString S() const { return dir.path(); }
    QString temp() const { return dir.filePath(QStringLiteral("temp")); }
    QString plant(const QString &name)
    {
        QDir(dir.path()).mkdir(QStringLiteral("temp"));
        const QString path = temp() + u'/' + name;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("the earlier file");
        return path;
    }
    QStringList entries() const { return QDir(temp()).entryList(QDir::Files | QDir::Hidden | QDir::System); }
};

DownloadOrder orderFor(Source source, const Folder &folder, const QUrl &base)
{
    DownloadOrder order;
    order.source = source;
    order.box = box;
    order.S = QDir::toNativeSeparators(folder.S()).toStdString();
    order.base = base;
    return order;
}

QList<QByteArray> gfsSteps(const QString &cycle, const QList<int> &steps)
{
    QList<QByteArray> targets;
    for (int step : steps)
        targets.append(gfsTarget(cycle, step));
    return targets;
}

QList<int> slotSteps(int first, int count)
{
    QList<int> steps;
    for (int k = 0; k < count; ++k)
        steps.append(first + 12 * k);
    return steps;
}

} // namespace

class TestForecastDownload : public QObject {
    Q_OBJECT

private slots:
    void gfsAsksEachStepAndWritesThemInOrder();
    void gfsFallsBackPastMissingAndHalfPublishedRuns();
    void ecmwfFetchesOnlyTheWindByRange();
    void progressThenCancel();
    void retriesServerErrorsButNot4xx();
    void failuresLeaveTheEarlierFile_data();
    void failuresLeaveTheEarlierFile();
    void httpsIsThere();
    void unreachableServers_data();
    void unreachableServers();
#ifdef __linux__
    void fullDiskLeavesTheEarlierFile();
#endif
};

void TestForecastDownload::gfsAsksEachStepAndWritesThemInOrder()
{
    LocalServer server(gfsServer({QStringLiteral("2026123006")}));
    Folder folder;
    const QString earlier = folder.plant(QStringLiteral("gfs-20261230-06z.grb2"));
    ForecastDownload download(orderFor(Source::Gfs, folder, server.base()), fixedNow, quickRules());
    QSignalSpy found(&download, &ForecastDownload::runFound);
    const Outcome outcome = waitForEnd(download, [&] { download.start(); });
    QCOMPARE(outcome.error, QString());
    QCOMPARE(QDir::fromNativeSeparators(outcome.path), earlier);
    QCOMPARE(found.size(), 1);
    QCOMPARE(runCaption(download.run().value()), QStringLiteral("GFS run of Wed 30 Dec 2026 06:00 UTC"));

    // The last step first, to see that the run is complete; it is not asked again.
    const QList<int> steps = slotSteps(3, 15);
    QCOMPARE(server.targets(), gfsSteps(QStringLiteral("2026123006"), QList<int>{171} + steps.mid(0, 14)));
    QCOMPARE(server.targets().first(),
             QByteArray("/cgi-bin/filter_gfs_0p25.pl?dir=%2Fgfs.20261230%2F06%2Fatmos&file=gfs.t06z.pgrb2.0p25.f171"
                        "&var_UGRD=on&var_VGRD=on&lev_10_m_above_ground=on&subregion=&toplat=51&leftlon=-21"
                        "&rightlon=-4&bottomlat=39"));
    QByteArray expected;
    for (int step : steps)
        expected += gfsStepAnswer(step);
    QCOMPARE(slurp(earlier), expected);
    QCOMPARE(folder.entries(), QStringList{QStringLiteral("gfs-20261230-06z.grb2")});
}

void TestForecastDownload::gfsFallsBackPastMissingAndHalfPublishedRuns()
{
    // 06z is not there (404); of 00z the filter answers with a page, as it
    // does while a cycle is still being published; 18z of the day before is
    // complete. Every 3 hours this time.
    LocalServer server([](const ServedRequest &request) {
        if (request.target.contains("gfs.20261230%2F00"))
            return pageReply(200, "<b>data file is not present</b>: gfs.t00z.pgrb2.0p25.f177");
        return gfsServer({QStringLiteral("2026122918")})(request);
    });
    Folder folder;
    QDir(folder.S()).mkdir(QStringLiteral("temp"));
    DownloadOrder order = orderFor(Source::Gfs, folder, server.base());
    order.steps = Steps::EveryThreeHours;
    ForecastDownload download(order, fixedNow, quickRules());
    const Outcome outcome = waitForEnd(download, [&] { download.start(); });
    QCOMPARE(outcome.error, QString());
    QCOMPARE(QDir::fromNativeSeparators(outcome.path), folder.temp() + QStringLiteral("/gfs-20261229-18z.grb2"));
    QList<int> steps;
    for (int step = 0; step <= 171; step += 3)
        steps.append(step);
    const QList<QByteArray> asked = QList<QByteArray>{gfsTarget(QStringLiteral("2026123006"), 171),
                                                      gfsTarget(QStringLiteral("2026123000"), 177)}
                                  + gfsSteps(QStringLiteral("2026122918"), QList<int>{171} + steps.mid(0, steps.size() - 1));
    QCOMPARE(server.targets(), asked);
    QByteArray expected;
    for (int step : steps)
        expected += gfsStepAnswer(step);
    QCOMPARE(slurp(outcome.path), expected);
}

void TestForecastDownload::ecmwfFetchesOnlyTheWindByRange()
{
    // Today's 00z has no index yet: yesterday's 12z is taken.
    const QHash<QByteArray, QByteArray> files = ecmwfFiles(QStringLiteral("2026122912"));
    LocalServer server([&files](const ServedRequest &request) { return fromFiles(files, request); });
    Folder folder;
    const QString earlier = folder.plant(QStringLiteral("ecmwf-20261229-12z.grb2"));
    ForecastDownload download(orderFor(Source::Ecmwf, folder, server.base()), fixedNow, quickRules());
    const Outcome outcome = waitForEnd(download, [&] { download.start(); });
    QCOMPARE(outcome.error, QString());
    QCOMPARE(QDir::fromNativeSeparators(outcome.path), earlier);

    const QString run = QStringLiteral("2026122912");
    QList<ServedRequest> expected{{ecmwfTarget(QStringLiteral("2026123000"), 141, true), {}},
                                  {ecmwfTarget(run, 141, true), {}}};
    QByteArray bytes;
    for (int step : slotSteps(9, 12)) {
        if (step != 141)
            expected.append({ecmwfTarget(run, step, true), {}});
        // 10u and 10v side by side come in one Range; at step 21 in two.
        const EcmwfStep made = ecmwfStep(step);
        const qint64 u = 60 + step, v = 70 + step;
        if (step == 21) {
            expected.append({ecmwfTarget(run, step), "bytes=0-" + QByteArray::number(u - 1)});
            expected.append({ecmwfTarget(run, step), "bytes=" + QByteArray::number(u + 50) + '-'
                                                         + QByteArray::number(u + 50 + v - 1)});
        } else {
            expected.append({ecmwfTarget(run, step), "bytes=50-" + QByteArray::number(50 + u + v - 1)});
        }
        bytes += made.wind;
    }
    QCOMPARE(server.requests(), expected);
    QCOMPARE(server.requests().at(2).target,
             QByteArray("/forecasts/20261229/12z/ifs/0p25/oper/20261229120000-9h-oper-fc.grib2.index"));
    QCOMPARE(slurp(earlier), bytes);
}

void TestForecastDownload::progressThenCancel()
{
    // Step 27 never comes: Cancel ends the wait.
    LocalServer server([](const ServedRequest &request) {
        ServedReply reply = gfsServer({QStringLiteral("2026123006")})(request);
        if (request.target.contains(".f027&"))
            reply.stallAfter = 10;
        return reply;
    });
    Folder folder;
    const QString earlier = folder.plant(QStringLiteral("gfs-20261230-06z.grb2"));
    NetworkRules rules = quickRules();
    rules.stallTimeout = 60s;
    ForecastDownload download(orderFor(Source::Gfs, folder, server.base()), fixedNow, rules);
    QList<QPair<int, qint64>> seen;
    int otherTotals = 0;
    connect(&download, &ForecastDownload::progress, this, [&](int done, int total, qint64 bytes) {
        otherTotals += total != 15;
        seen.append({done, bytes});
        if (done == 2 && bytes == gfsStepAnswer(3).size() + gfsStepAnswer(15).size() + 10)
            download.cancel();
    });
    const Outcome outcome = waitForEnd(download, [&] { download.start(); });
    QVERIFY(outcome.cancelled);
    QCOMPARE(outcome.error, QString());
    QCOMPARE(otherTotals, 0);
    // Step 3 and 15 written (with the bytes of the last step, fetched first,
    // counted only once it is written), then 10 bytes of step 27.
    const qint64 two = gfsStepAnswer(3).size() + gfsStepAnswer(15).size();
    QCOMPARE(seen.first(), (QPair<int, qint64>{0, 0}));
    QVERIFY(seen.contains(QPair<int, qint64>{1, gfsStepAnswer(3).size()}));
    QCOMPARE(seen.last(), (QPair<int, qint64>{2, two + 10}));
    QCOMPARE(slurp(earlier), QByteArray("the earlier file"));
    QCOMPARE(folder.entries(), QStringList{QStringLiteral("gfs-20261230-06z.grb2")});
}

void TestForecastDownload::retriesServerErrorsButNot4xx()
{
    int asked = 0;
    int failWith = 503;
    LocalServer server([&](const ServedRequest &request) {
        if (request.target.contains(".f015&") && ++asked <= 2)
            return pageReply(failWith, "busy");
        return gfsServer({QStringLiteral("2026123006")})(request);
    });
    Folder folder;
    QDir(folder.S()).mkdir(QStringLiteral("temp"));
    NetworkRules rules = quickRules();
    rules.retries = 3;
    {
        ForecastDownload download(orderFor(Source::Gfs, folder, server.base()), fixedNow, rules);
        const Outcome outcome = waitForEnd(download, [&] { download.start(); });
        QCOMPARE(outcome.error, QString());
        QCOMPARE(asked, 3);
    }
    asked = 0;
    failWith = 400;
    ForecastDownload download(orderFor(Source::Gfs, folder, server.base()), fixedNow, rules);
    const Outcome outcome = waitForEnd(download, [&] { download.start(); });
    QCOMPARE(outcome.error, QStringLiteral("%1 answered HTTP 400 for step 15 of the GFS run of Wed 30 Dec 2026 06:00 "
                                           "UTC. Try again later, or choose the other source")
                                .arg(server.base().authority()));
    QCOMPARE(asked, 1);
}

void TestForecastDownload::failuresLeaveTheEarlierFile_data()
{
    QTest::addColumn<Source>("source");
    QTest::addColumn<Misbehaviour>("misbehaviour");
    QTest::addColumn<int>("retries");
    QTest::addColumn<qint64>("responseCap");
    QTest::addColumn<QString>("error"); // %1: the local server, %2: GFS's or ECMWF's run
    const auto onStep15 = [](std::function<ServedReply(const QUrl &)> reply) {
        return Misbehaviour([reply](const ServedRequest &request, const QUrl &base) -> std::optional<ServedReply> {
            if (request.target.contains(".f015&"))
                return reply(base);
            return std::nullopt;
        });
    };
    const auto replyOf = [](ServedReply reply) { return [reply](const QUrl &) { return reply; }; };
    const qint64 noCap = qint64{64} << 20;

    QTest::newRow("429 asked too often")
        << Source::Gfs << onStep15(replyOf(pageReply(429, "slow down"))) << 3 << noCap
        << "%1 refused the request (HTTP 429): it has been asked too often. Try again later";
    QTest::newRow("403 while finding the run")
        << Source::Gfs << Misbehaviour([](const ServedRequest &, const QUrl &) { return pageReply(403, "no"); }) << 3
        << noCap << "%1 refused the request (HTTP 403): it has been asked too often. Try again later";
    QTest::newRow("a page in place of a step")
        << Source::Gfs
        << onStep15(replyOf(pageReply(200, "\n<h1>data file is not present: /gfs.20261230/06/atmos</h1>")))
        << 3 << noCap
        << "%1 sent a page in place of step 15 of the %2: \"data file is not present: /gfs.20261230/06/atmos\". "
           "Try again later";
    QTest::newRow("a step that is not whole GRIB")
        << Source::Gfs << onStep15(replyOf(ServedReply(200, gfsStepAnswer(15).chopped(30)))) << 0 << noCap
        << "%1 sent step 15 of the %2, which is not whole GRIB: it ends early: a message of 55 bytes has only 25. "
           "Try again";
    QTest::newRow("cut off, retried")
        << Source::Gfs
        << onStep15(replyOf(ServedReply(200, gfsStepAnswer(15)).cutAfter(40)))
        << 2 << noCap << "The answer of %1 ended early, after 40 of 110 bytes (tried 3 times)";
    QTest::newRow("a stall")
        << Source::Gfs << onStep15(replyOf(ServedReply(200, gfsStepAnswer(15)).stalledAfter(12))) << 0
        << noCap << "%1 stopped sending for 0.3 s in the middle of an answer";
    QTest::newRow("no answer at all")
        << Source::Gfs << onStep15(replyOf(ServedReply(200, gfsStepAnswer(15)).stalledAfter(0))) << 0
        << noCap << "%1 did not answer within 0.3 s";
    QTest::newRow("a huge body, announced")
        << Source::Gfs << onStep15(replyOf(ServedReply(200, QByteArray(5000, 'x')))) << 3 << qint64{4000}
        << "%1 announced an answer of 5000 bytes, more than the 4000 bytes allowed: refused";
    QTest::newRow("a huge body, unannounced")
        << Source::Gfs
        << onStep15(replyOf(ServedReply(200, QByteArray(5000, 'x')).endedByClose())) << 3
        << qint64{4000} << "%1 sent more than the 4000 bytes allowed for one answer: refused";
    QTest::newRow("a redirect to http")
        << Source::Gfs << onStep15([](const QUrl &base) {
               return ServedReply(302, {}, {{"Location", base.toEncoded() + "/elsewhere"}});
           })
        << 3 << noCap
        << "%1 sent the download on to http://%1/elsewhere, which is not https: refused. The address may be wrong, "
           "or something on the network changes the answers";
    QTest::newRow("5xx until the retries are spent")
        << Source::Gfs << onStep15(replyOf(pageReply(503, "down"))) << 2 << noCap
        << "%1 answered HTTP 503 (Service Unavailable): the server has trouble, try again later (tried 3 times)";
    QTest::newRow("no run in 24 hours")
        << Source::Gfs << Misbehaviour([](const ServedRequest &, const QUrl &) { return pageReply(404, "Not Found"); })
        << 3 << noCap
        << "%1 has no GFS run of the last 24 hours with all the steps needed: the newest, the %2, is not there yet "
           "(HTTP 404). Try again later";
    const auto onRange = [](std::function<ServedReply(const ServedRequest &)> reply) {
        return Misbehaviour([reply](const ServedRequest &request, const QUrl &) -> std::optional<ServedReply> {
            if (!request.range.isEmpty() && request.target.contains("-21h-"))
                return reply(request);
            return std::nullopt;
        });
    };
    QTest::newRow("ecmwf: a range that is not one message")
        << Source::Ecmwf << onRange([](const ServedRequest &request) {
               ServedReply reply = fromFiles(ecmwf00z(), request);
               reply.body[reply.body.size() - 1] = '8';
               return reply;
           })
        << 3 << noCap
        << "%1 sent bytes 0 to 80 of step 21 of the %2, where the index puts the 10u message, and they are not one "
           "whole GRIB message: the range has a message that does not end with \"7777\". Try again later";
    QTest::newRow("ecmwf: a server that ignores Range")
        << Source::Ecmwf << onRange([](const ServedRequest &request) {
               return ServedReply(200, ecmwf00z().value(request.target));
           })
        << 3 << noCap
        << "%1 sent a whole file where bytes 0 to 80 of step 21 of the %2 were asked: it does not answer Range "
           "requests. Choose a server that does";
    QTest::newRow("ecmwf: other bytes than asked")
        << Source::Ecmwf << onRange([](const ServedRequest &request) {
               ServedReply reply = fromFiles(ecmwf00z(), request);
               reply.headers = {{"Content-Range", "bytes 1-81/400"}};
               return reply;
           })
        << 3 << noCap
        << "%1 sent other bytes than bytes 0 to 80 of step 21 of the %2 (Content-Range \"bytes 1-81/400\", 81 bytes). "
           "Try again";
    QTest::newRow("ecmwf: an index that is a page")
        << Source::Ecmwf << Misbehaviour([](const ServedRequest &request, const QUrl &) -> std::optional<ServedReply> {
               if (request.target.contains("-33h-oper-fc.grib2.index"))
                   return pageReply(200, "Maintenance");
               return std::nullopt;
           })
        << 3 << noCap
        << "%1 sent a page in place of the index of step 33 of the %2: \"Maintenance\". Try again later";
}

void TestForecastDownload::failuresLeaveTheEarlierFile()
{
    QFETCH(Source, source);
    QFETCH(Misbehaviour, misbehaviour);
    QFETCH(int, retries);
    QFETCH(qint64, responseCap);
    QFETCH(QString, error);

    const QHash<QByteArray, QByteArray> &ecmwf = ecmwf00z();
    QUrl base;
    LocalServer server([&](const ServedRequest &request) {
        if (std::optional<ServedReply> bad = misbehaviour(request, base))
            return *bad;
        return source == Source::Gfs ? gfsServer({QStringLiteral("2026123006")})(request) : fromFiles(ecmwf, request);
    });
    base = server.base();
    Folder folder;
    const ForecastRun run{source, source == Source::Gfs ? QDateTime(QDate(2026, 12, 30), QTime(6, 0), QTimeZone::utc())
                                                        : QDateTime(QDate(2026, 12, 30), QTime(0, 0), QTimeZone::utc())};
    const QString earlier = folder.plant(downloadFileName(run));
    NetworkRules rules = quickRules();
    rules.retries = retries;
    rules.responseCap = responseCap;
    // Short where the wait is the point, long enough elsewhere for a slow machine.
    const QByteArray row = QTest::currentDataTag();
    rules.stallTimeout = row == "a stall" || row == "no answer at all" ? 300ms : 10s;
    ForecastDownload download(orderFor(source, folder, base), fixedNow, rules);
    const Outcome outcome = waitForEnd(download, [&] { download.start(); });
    QCOMPARE(outcome.error, error.replace(QStringLiteral("%1"), base.authority()).replace(QStringLiteral("%2"), runCaption(run)));
    QVERIFY(!outcome.cancelled);
    QCOMPARE(slurp(earlier), QByteArray("the earlier file"));
    QCOMPARE(folder.entries(), QStringList{downloadFileName(run)});
}

// The real servers speak only https: OpenSSL's plugin on Linux, Schannel's
// linked into the Windows build as into the programs.
void TestForecastDownload::httpsIsThere()
{
    QVERIFY(QSslSocket::supportsSsl());
    QVERIFY(!QSslSocket::activeBackend().isEmpty());
}

void TestForecastDownload::unreachableServers_data()
{
    QTest::addColumn<QUrl>("base");
    QTest::addColumn<QString>("error");
    // A port nobody listens on any more.
    quint16 closed = 0;
    {
        QTcpServer gone;
        gone.listen(QHostAddress::LocalHost);
        closed = gone.serverPort();
    }
    const QString refused = QStringLiteral("127.0.0.1:%1").arg(closed);
    QTest::newRow("no connection") << QUrl(QStringLiteral("http://") + refused)
                                   << "Could not reach " + refused + " (Connection refused). Check the internet "
                                                                     "connection, then try again (tried 2 times)";
    QTest::newRow("a name that does not resolve")
        << QUrl(QStringLiteral("http://nomads.zeferon.invalid"))
        << "nomads.zeferon.invalid could not be found: the name does not resolve. Check the internet connection, then "
           "try again (tried 2 times)";
}

void TestForecastDownload::unreachableServers()
{
    QFETCH(QUrl, base);
    QFETCH(QString, error);
    Folder folder;
    const QString earlier = folder.plant(QStringLiteral("gfs-20261230-06z.grb2"));
    NetworkRules rules = quickRules();
    rules.retries = 1;
    ForecastDownload download(orderFor(Source::Gfs, folder, base), fixedNow, rules);
    const Outcome outcome = waitForEnd(download, [&] { download.start(); });
    QCOMPARE(outcome.error, error);
    QCOMPARE(slurp(earlier), QByteArray("the earlier file"));
    QCOMPARE(folder.entries(), QStringList{QStringLiteral("gfs-20261230-06z.grb2")});
}

#ifdef __linux__
void TestForecastDownload::fullDiskLeavesTheEarlierFile()
{
    LocalServer server(gfsServer({QStringLiteral("2026123006")}));
    Folder folder;
    const QString earlier = folder.plant(QStringLiteral("gfs-20261230-06z.grb2"));
    ForecastDownload download(orderFor(Source::Gfs, folder, server.base()), fixedNow, quickRules());
    // No file may grow past 200 bytes: the steps' 1.5 kB do not fit.
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    rlimit small = previous;
    small.rlim_cur = 200;
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    const Outcome outcome = waitForEnd(download, [&] { download.start(); });
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    QCOMPARE(outcome.error, QStringLiteral("Disk full"));
    QCOMPARE(outcome.errorPath, QDir::toNativeSeparators(earlier));
    QCOMPARE(slurp(earlier), QByteArray("the earlier file"));
    QCOMPARE(folder.entries(), QStringList{QStringLiteral("gfs-20261230-06z.grb2")});
}
#endif

QTEST_GUILESS_MAIN(TestForecastDownload)
#include "test_forecastdownload.moc"
