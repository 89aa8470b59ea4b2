#include "tform1.h"

#include "conversion.h"
#include "ui_tform1.h"

#include <QApplication>

namespace {

// The wait cursor for as long as the conversion runs, however it ends.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace

// Convert: the decoder run, the probe table into the wind grid, then the
// result files, all in this press. The window stays blocked until it is all
// done.
void TForm1::ConvertClick()
{
    const auto stepStarted = [this](zef::ConversionStep step) {
        if (step == zef::ConversionStep::Decoding)
            ui->decode->setText(QStringLiteral("- Decode grib2TXT file"));
        else if (step == zef::ConversionStep::ReadingTable)
            ui->readtxt->setText(QStringLiteral("- Read txt file"));
        else
            showOutputStep(step);
    };
    zef::Conversion done;
    {
        WaitCursor wait;
        done = zef::convert(FILENAME, S, LATLON, {stepStarted, {}});
    }
    resultsWritten(done);
}
