#include "tform1.h"

#include "ui_tform1.h"
#include "windwindow.h"

#include <QLayout>
#include <QPushButton>

// "Show the wind" joins the StepA group: at the end of its layout when it
// has one, otherwise in its lower left corner.
void TForm1::setUpWindView()
{
    ShowWind = new QPushButton(QStringLiteral("Show the wind"), ui->GroupBox6);
    ShowWind->setObjectName(QStringLiteral("ShowWind"));
    ShowWind->setToolTip(QStringLiteral("See the wind of the last conversion on a chart of the zone"));
    ShowWind->setEnabled(false);
    if (QLayout *layout = ui->GroupBox6->layout()) {
        layout->addWidget(ShowWind);
        layout->setAlignment(ShowWind, Qt::AlignLeft);
    } else {
        ShowWind->resize(ShowWind->sizeHint().expandedTo(QSize(100, 25)));
        ShowWind->move(8, ui->GroupBox6->height() - ShowWind->height() - 8);
    }
    bindClick(ShowWind, &TForm1::ShowWindClick);
}

// After a conversion: its grid is kept for the wind window, which follows
// at once if it is open.
void TForm1::keepWind(const zef::WindGrid &grid, const std::string &baseName)
{
    lastWind = std::make_shared<const zef::WindGrid>(grid);
    lastWindBaseName = baseName;
    ShowWind->setEnabled(grid.INIDATE > 0);
    if (windWindow && windWindow->isVisible())
        windWindow->showWind(lastWind, lastWindBaseName);
}

void TForm1::ShowWindClick()
{
    if (!lastWind)
        return;
    if (!windWindow)
        windWindow = new WindWindow(this);
    windWindow->show();
    windWindow->showWind(lastWind, lastWindBaseName);
    windWindow->raise();
    windWindow->activateWindow();
}
