#include "tform1.h"

#include "placement.h"
#include "inventorypanel.h"
#include "ui_tform1.h"
#include "windwindow.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLayout>
#include <QPushButton>
#include <QScreen>

// "Show the wind" joins the StepA group: at the end of its layout when it
// has one, otherwise in its lower left corner.
void TForm1::setUpWindView()
{
    ShowWind = new QPushButton(QStringLiteral("Show the wind"), ui->GroupBox6);
    ShowWind->setObjectName(QStringLiteral("ShowWind"));
    ShowWind->setToolTip(QStringLiteral("See the wind of the last conversion on a chart of the zone"));
    ShowWind->setEnabled(false);
    if (auto *actions = ui->GroupBox6->findChild<QHBoxLayout *>(QStringLiteral("StepAActions"))) {
        actions->insertWidget(0, ShowWind);
        // Tab goes along the row from it.
        setTabOrder(ui->GribFiles, ShowWind);
        setTabOrder(ShowWind, ui->AddGribFiles);
    } else if (QLayout *layout = ui->GroupBox6->layout()) {
        layout->addWidget(ShowWind);
        layout->setAlignment(ShowWind, Qt::AlignLeft);
    } else {
        ShowWind->resize(ShowWind->sizeHint().expandedTo(QSize(100, 25)));
        ShowWind->move(8, ui->GroupBox6->height() - ShowWind->height() - 8);
    }
    bindClick(ShowWind, &TForm1::ShowWindClick);
}

// After a conversion: its grid, with the folder and the GRIB file it came
// from, is kept for the wind window, which follows at once if it is open.
void TForm1::keepWind(const zef::WindGrid &grid)
{
    const zef::InventorySummary *summary = inventoryPanel->summaryOf(gribFiles());
    lastWind = std::make_shared<const ConvertedWind>(
        ConvertedWind{grid, S, gribFiles(), summary ? zef::forecastModel(*summary) : std::string()});
    ShowWind->setEnabled(grid.INIDATE > 0);
    if (windWindow && windWindow->isVisible())
        windWindow->showWind(lastWind);
}

void TForm1::ShowWindClick()
{
    if (!lastWind)
        return;
    if (!windWindow) {
        windWindow = new WindWindow(this);
        placeWindWindow();
    }
    const bool opening = !windWindow->isVisible();
    windWindow->show();
    if (opening)
        windWindow->openAt(lastWind, clock ? clock() : QDateTime::currentSecsSinceEpoch() / 60);
    else
        windWindow->showWind(lastWind);
    windWindow->raise();
    windWindow->activateWindow();
}

void TForm1::placeWindWindow()
{
    const QScreen *screen = this->screen();
    if (!screen)
        return;
    // The wind window's frame is not known before it shows: it is taken to
    // be as wide as this window's.
    const QMargins frame(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                         frameGeometry().right() - geometry().right(),
                         frameGeometry().bottom() - geometry().bottom());
    const QRect steps(ui->GroupBox1->mapToGlobal(QPoint(0, 0)),
                      ui->GroupBox5->mapToGlobal(QPoint(ui->GroupBox5->width() - 1, ui->GroupBox5->height() - 1)));
    // On a small screen the window may be made smaller than its picture's
    // least size; the picture is then cut at its edges rather than the window.
    const QSize room = screen->availableGeometry().size().shrunkBy(frame);
    windWindow->setMinimumSize(windWindow->minimumSize().boundedTo(room));
    if (auto *picture = windWindow->findChild<QWidget *>(QStringLiteral("picture")))
        picture->setMinimumSize(picture->minimumSize().boundedTo(room / 2));
    const QRect placed = placeBeside(screen->availableGeometry(), frameGeometry(), steps,
                                     windWindow->size().grownBy(frame));
    windWindow->resize(placed.size().shrunkBy(frame));
    windWindow->move(placed.topLeft());
}
