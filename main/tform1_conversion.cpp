#include "tform1.h"

#include "decoderrun.h"
#include "probetablereader.h"
#include "ui_tform1.h"

#include <QApplication>

namespace {

// The wait cursor for as long as the decoder runs, however the run ends.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace

// Convert: the decoder run, the probe table into the wind grid, then the
// result files. The window stays blocked until it is all done.
void TForm1::ConvertClick()
{
    ui->decode->setText(QStringLiteral("- Decode grib2TXT file"));
    {
        WaitCursor wait;
        zef::runDecoder(FILENAME, S);
    }
    const zef::WindGrid grid =
        zef::readProbeTable(S, LATLON, [this] { ui->readtxt->setText(QStringLiteral("- Read txt file")); });
    writeResults(grid);
}
