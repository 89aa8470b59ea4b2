#include "tform1.h"

#include "conversion.h"
#include "ui_tform1.h"

#include <QLabel>
#include <QPushButton>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressDialog>

namespace {

// The wait cursor over the window for as long as the conversion runs,
// however it ends. It is the window's own, so that the decoding dialog and
// its Cancel keep the arrow.
class WaitCursor {
public:
    explicit WaitCursor(QWidget *window) : window_(window) { window_->setCursor(Qt::WaitCursor); }
    ~WaitCursor() { window_->unsetCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

private:
    QWidget *window_;
};

// "Decoding the GRIB file..." with a busy indicator, the time elapsed and
// Cancel, while the decoder runs in its own process. keepDecoding() runs the
// window's events between two looks at the decoder, so that the window
// repaints meanwhile. The dialog shows only once the decoder has run for a
// moment, so that a quick run does not flash it; until then the window takes
// no input, and from then on the dialog keeps it from the window.
class DecodingDialog {
public:
    static constexpr qint64 showAfterMs = 400;

    explicit DecodingDialog(QWidget *window) : dialog_(window)
    {
        dialog_.setObjectName(QStringLiteral("DecodingDialog"));
        dialog_.setWindowTitle(window->windowTitle());
        dialog_.setWindowModality(Qt::WindowModal);
        dialog_.setRange(0, 0); // no measure of progress: a busy indicator
        dialog_.setMinimumDuration(int(showAfterMs));
        dialog_.setAutoReset(false);
        dialog_.setAutoClose(false);
        showElapsed(0);
        clock_.start();
    }

    bool keepDecoding()
    {
        const qint64 elapsed = clock_.elapsed();
        if (!dialog_.isVisible() && !dialog_.wasCanceled() && elapsed >= showAfterMs)
            dialog_.show();
        if (elapsed / 1000 != shownSeconds_)
            showElapsed(elapsed / 1000);
        QCoreApplication::processEvents(dialog_.isVisible() ? QEventLoop::AllEvents
                                                            : QEventLoop::ExcludeUserInputEvents);
        return !dialog_.wasCanceled();
    }

    void close() { dialog_.hide(); }

private:
    void showElapsed(qint64 seconds)
    {
        shownSeconds_ = seconds;
        const QString time = seconds >= 3600
                                 ? QStringLiteral("%1:%2:%3")
                                       .arg(seconds / 3600)
                                       .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                                       .arg(seconds % 60, 2, 10, QLatin1Char('0'))
                                 : QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
        dialog_.setLabelText(QStringLiteral("Decoding the GRIB file...\nElapsed time: %1").arg(time));
    }

    QProgressDialog dialog_;
    QElapsedTimer clock_;
    qint64 shownSeconds_ = -1;
};

} // namespace

// Convert: the decoder run, the probe table into the wind grid, then the
// result files, all in this press. While the decoder runs the window stays
// responsive and the run can be cancelled, which writes nothing; the steps
// after it block the window until they are done.
void TForm1::ConvertClick()
{
    // Convert reads the point list under the folder OK takes; before the
    // first OK there is neither.
    if (S.empty()) {
        showWarningBox(QStringLiteral("pressOkFirstBox"),
                       QStringLiteral("Press OK first: it writes the point list that Convert reads"));
        return;
    }
    ResultFiles->clear();
    OpenFolder->hide();
    zef::Conversion done;
    {
        WaitCursor wait(this);
        DecodingDialog decoding(this);
        const auto stepStarted = [&](zef::ConversionStep step) {
            if (step == zef::ConversionStep::Decoding) {
                ui->decode->setText(QStringLiteral("- Decode grib2TXT file"));
            } else if (step == zef::ConversionStep::ReadingTable) {
                decoding.close();
                ui->readtxt->setText(QStringLiteral("- Read txt file"));
            } else {
                showOutputStep(step);
            }
        };
        zef::ConversionHooks hooks;
        hooks.stepStarted = stepStarted;
        hooks.keepDecoding = [&] { return decoding.keepDecoding(); };
        hooks.fillOption = "Tick \"" + ui->FillTimesBox->text().toStdString() + "\"";
        done = zef::convert(gribFiles(), S, LATLON, fillTimes(), hooks);
    }
    if (done.cancelled) {
        ShowMessage(QStringLiteral("Convert cancelled"));
        return;
    }
    resultsWritten(done);
}
