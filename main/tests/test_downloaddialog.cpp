// Step 2's Download and Request by e-mail in the real window, against a
// local server in place of GFS's grib filter: the dialog's lines, the
// progress and Cancel with the window live, the error box, and the file
// that then waits for Convert.

#include "downloaddialog.h"
#include "emailrequestdialog.h"
#include "localserver.h"
#include "windowdriver.h"
#include "windowtest.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {

// The clock of these tests, 11:20 UTC on 30 December 2026: GFS's newest
// cycle is 06z.
constexpr std::int64_t nowMinutes = 1'798'629'600 / 60;

int stepOf(const ServedRequest &request)
{
    static const QRegularExpression step(QStringLiteral("gfs\\.20261230%2F06%2F.*\\.f(\\d{3})&"));
    const QRegularExpressionMatch match = step.match(QString::fromLatin1(request.target));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

ServedReply gfs06z(const ServedRequest &request)
{
    const int step = stepOf(request);
    return step < 0 ? pageReply(404, "data file is not present") : ServedReply(200, gfsStepAnswer(step));
}

// Waits for what the test then checks; the check says what did not come.
template <class F>
void waitUntil(F done)
{
    if (!QTest::qWaitFor(done, 20000))
        qWarning("still waiting after 20 s");
}

template <class T>
T *child(QWidget *dialog, const char *name)
{
    T *found = dialog->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

QString textOf(QWidget *dialog, const char *name) { return child<QLabel>(dialog, name)->text(); }

// Catches what "Open in mail program" hands the desktop.
class MailCatcher : public QObject {
    Q_OBJECT
public:
    QUrl opened;
public slots:
    void open(const QUrl &url) { opened = url; }
};

} // namespace

class TestDownloadDialog : public WindowTest {
    Q_OBJECT

private slots:
    void init()
    {
        openWindow();
        form->setClock([] { return nowMinutes; });
    }
    void cleanup() { closeWindow(); }
    void buttonsWaitForOK();
    void downloadBecomesTheFileToConvert();
    void progressAndCancel();
    void failureShowsTheErrorBox();
    void emailRequest();

private:
    // OK on the zone 50..40 N, 20..5 W: its download box is 51..39 N, 21..4 W.
    void pressOK()
    {
        form->LATN = 50;
        form->LATS = 40;
        form->LONGW = -20;
        form->LONGE = -5;
        QTest::mouseClick(control<QPushButton>(*form, "OK"), Qt::LeftButton);
    }
};

void TestDownloadDialog::buttonsWaitForOK()
{
    QVERIFY(!control<QPushButton>(*form, "Download")->isEnabled());
    QVERIFY(!control<QPushButton>(*form, "RequestByEmail")->isEnabled());
    pressOK();
    QVERIFY(control<QPushButton>(*form, "Download")->isEnabled());
    QVERIFY(control<QPushButton>(*form, "RequestByEmail")->isEnabled());
}

void TestDownloadDialog::downloadBecomesTheFileToConvert()
{
    LocalServer server(gfs06z);
    form->setDownloadSource(server.base());
    pressOK();
    QStringList seen;
    ModalAnswer<DownloadDialog> answer([&](DownloadDialog *dialog) {
        waitUntil([&] { return child<QPushButton>(dialog, "StartDownload")->isEnabled(); });
        seen = {textOf(dialog, "Run"), textOf(dialog, "Area"), textOf(dialog, "Estimate"),
                child<QRadioButton>(dialog, "SourceGfs")->text(), child<QRadioButton>(dialog, "SourceEcmwf")->text()};
        QTest::mouseClick(child<QPushButton>(dialog, "StartDownload"), Qt::LeftButton);
    });
    QTest::mouseClick(control<QPushButton>(*form, "Download"), Qt::LeftButton);
    QVERIFY(answer.answered());
    QCOMPARE(seen, (QStringList{"GFS run of Wed 30 Dec 2026 06:00 UTC",
                                "51°N to 39°N, 21°W to 4°W (the download box of Step 2)", "15 requests, about 81.5 kB",
                                "NOAA GFS 0.25° (15 slots)", "ECMWF IFS 0.25° (open data) (12 slots, 15 with every 3 hours)"}));

    const QString file = testutil::shown(work / "temp" / "gfs-20261230-06z.grb2");
    QCOMPARE(QString::fromStdString(form->FILENAME), file);
    QByteArray expected;
    for (int step = 3; step <= 171; step += 12)
        expected += gfsStepAnswer(step);
    QCOMPARE(QByteArray::fromStdString(testutil::slurp(work / "temp" / "gfs-20261230-06z.grb2")), expected);
    // As after Choose: Convert is due.
    QCOMPARE(stepColoursOf(*form), (StepColours{clBlue, clBlue, clBlue, clOlive, clBlue}));
}

void TestDownloadDialog::progressAndCancel()
{
    // Step 27 stops half-way, until Cancel.
    LocalServer server([](const ServedRequest &request) {
        ServedReply reply = gfs06z(request);
        return stepOf(request) == 27 ? reply.stalledAfter(10) : reply;
    });
    form->setDownloadSource(server.base());
    pressOK();
    QString during, afterCancel, cancelButton;
    bool windowLive = false;
    ModalAnswer<DownloadDialog> answer([&](DownloadDialog *dialog) {
        waitUntil([&] { return child<QPushButton>(dialog, "StartDownload")->isEnabled(); });
        QTest::mouseClick(child<QPushButton>(dialog, "StartDownload"), Qt::LeftButton);
        auto *progress = child<QProgressBar>(dialog, "Progress");
        // Steps 3 and 15 written, 10 bytes of 27 in.
        const QString twoAndABit =
            QStringLiteral("2 of 15 files, %1 bytes").arg(gfsStepAnswer(3).size() + gfsStepAnswer(15).size() + 10);
        waitUntil([&] { return progress->text() == twoAndABit; });
        // The window below still paints and takes events while it waits.
        QTimer tick;
        tick.setSingleShot(true);
        connect(&tick, &QTimer::timeout, this, [&] { windowLive = form->isVisible(); });
        tick.start(0);
        waitUntil([&] { return windowLive; });
        during = progress->text();
        QTest::mouseClick(child<QPushButton>(dialog, "CancelDownload"), Qt::LeftButton);
        waitUntil([&] { return !textOf(dialog, "Status").startsWith(QStringLiteral("Downloading")); });
        afterCancel = textOf(dialog, "Status");
        cancelButton = child<QPushButton>(dialog, "CancelDownload")->text();
        QTest::mouseClick(child<QPushButton>(dialog, "CancelDownload"), Qt::LeftButton);
    });
    QTest::mouseClick(control<QPushButton>(*form, "Download"), Qt::LeftButton);
    QVERIFY(answer.answered());
    QVERIFY(windowLive);
    QCOMPARE(during, QStringLiteral("2 of 15 files, %1 bytes").arg(gfsStepAnswer(3).size() + gfsStepAnswer(15).size() + 10));
    QCOMPARE(afterCancel, QStringLiteral("Cancelled: no file was written."));
    QCOMPARE(cancelButton, QStringLiteral("Close"));
    QCOMPARE(form->FILENAME, std::string());
    QCOMPARE(testutil::entriesIn(work / "temp"), std::size_t(1)); // the point list alone
    QCOMPARE(stepColoursOf(*form), (StepColours{clBlue, clOlive, clOlive, clBlue, clBlue}));
}

void TestDownloadDialog::failureShowsTheErrorBox()
{
    LocalServer server([](const ServedRequest &request) {
        return stepOf(request) == 15 ? pageReply(429, "slow down") : gfs06z(request);
    });
    form->setDownloadSource(server.base());
    pressOK();
    QString error, status;
    ModalAnswer<DownloadDialog> answer([&](DownloadDialog *dialog) {
        waitUntil([&] { return child<QPushButton>(dialog, "StartDownload")->isEnabled(); });
        ModalAnswer<QMessageBox> box([&](QMessageBox *shown) {
            error = shown->text();
            shown->button(QMessageBox::Ok)->click();
        });
        QTest::mouseClick(child<QPushButton>(dialog, "StartDownload"), Qt::LeftButton);
        waitUntil([&] { return box.answered(); });
        status = textOf(dialog, "Status");
        child<QPushButton>(dialog, "CancelDownload")->click();
    });
    QTest::mouseClick(control<QPushButton>(*form, "Download"), Qt::LeftButton);
    QVERIFY(answer.answered());
    QCOMPARE(error, QStringLiteral("%1 refused the request (HTTP 429): it has been asked too often. Try again later")
                        .arg(server.base().authority()));
    QCOMPARE(status, QStringLiteral("The download failed: no file was written."));
    QCOMPARE(testutil::entriesIn(work / "temp"), std::size_t(1));
}

void TestDownloadDialog::emailRequest()
{
    pressOK();
    MailCatcher mail;
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &mail, "open");
    QString request;
    ModalAnswer<EmailRequestDialog> answer([&](EmailRequestDialog *dialog) {
        request = child<QLineEdit>(dialog, "Request")->text();
        QTest::mouseClick(child<QPushButton>(dialog, "CopyRequest"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(dialog, "OpenMail"), Qt::LeftButton);
        dialog->reject();
    });
    QTest::mouseClick(control<QPushButton>(*form, "RequestByEmail"), Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    QVERIFY(answer.answered());
    QCOMPARE(request, QStringLiteral("send gfs:51N,39N,21W,4W|0.25,0.25|0,3..192|WIND"));
    QCOMPARE(QGuiApplication::clipboard()->text(), request);
    QCOMPARE(mail.opened.scheme() + u':' + mail.opened.path(), QStringLiteral("mailto:query@saildocs.com"));
    QCOMPARE(QUrlQuery(mail.opened).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), request);
}

QTEST_MAIN(TestDownloadDialog)
#include "test_downloaddialog.moc"
