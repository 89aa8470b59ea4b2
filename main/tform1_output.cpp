#include "tform1.h"

#include "outputs.h"
#include "paths.h"
#include "ui_tform1.h"

// The two result files under one base name, then the step colours that end
// a conversion.
void TForm1::writeResults(const zef::WindGrid &grid)
{
    const std::string NAMEFILE = zef::outputBaseName(grid);
    ui->writenav->setText(QStringLiteral("- Create .nav file"));
    zef::writeNavFile(zef::toPath(S + NAMEFILE + ".nav"), grid);
    ui->writexml->setText(QStringLiteral("- Create .xml file"));
    zef::writeXmlFile(zef::toPath(S + NAMEFILE + ".XML"), grid);
    setStepColour(ui->Step4, clBlue);
    setStepColour(ui->Step5, clOlive);
    keepWind(grid, S + NAMEFILE);
}
