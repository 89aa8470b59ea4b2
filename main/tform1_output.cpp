#include "tform1.h"

#include "conversion.h"
#include "ui_tform1.h"

// The captions of the steps that write the result files.
void TForm1::showOutputStep(zef::ConversionStep step)
{
    if (step == zef::ConversionStep::WritingNav)
        ui->writenav->setText(QStringLiteral("- Create .nav file"));
    else if (step == zef::ConversionStep::WritingXml)
        ui->writexml->setText(QStringLiteral("- Create .xml file"));
}

// The step colours that end a conversion, and its wind for the wind window.
void TForm1::resultsWritten(const zef::Conversion &done)
{
    setStepColour(ui->Step4, clBlue);
    setStepColour(ui->Step5, clOlive);
    keepWind(done.grid);
    warnIfZoneNotConverted(done);
}
