#include "tform1.h"

#include "errorbox.h"
#include "mapview.h"
#include "mapzone.h"
#include "numbers.h"
#include "ui_tform1.h"

#include <QMouseEvent>

#include <algorithm>

namespace {

QString degrees(std::int32_t value)
{
    return QString::fromStdString(zef::intText(value));
}

// The window system gives the pressed widget the pointer whatever the button;
// the map keeps it only while the left button is held, so the moves and the
// release of another button outside the map are not its own.
bool outsideWithoutLeftButton(const QWidget *map, const QMouseEvent *mouse)
{
    return !(mouse->buttons() & Qt::LeftButton) && mouse->button() != Qt::LeftButton
        && !map->rect().contains(mouse->position().toPoint());
}

} // namespace

bool TForm1::mapEvent(QEvent *event)
{
    const QEvent::Type type = event->type();
    // The second press of a double click is a press like any other.
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    if (!press && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (!press && outsideWithoutLeftButton(ui->Image1, mouse))
        return true;
    const QPoint at = mouse->position().toPoint();
    zef::guarded(this, [&] {
        if (press)
            Image1MouseDown(mouse->button(), mouse->buttons(), at.x(), at.y());
        else if (type == QEvent::MouseMove)
            Image1MouseMove(mouse->buttons(), at.x(), at.y());
        else
            Image1MouseUp(mouse->button(), mouse->buttons(), at.x(), at.y());
    });
    return true;
}

const QImage &TForm1::mapSurface() const
{
    return ui->Image1->surface();
}

void TForm1::Image1MouseDown(Qt::MouseButton, Qt::MouseButtons, std::int32_t X, std::int32_t Y)
{
    ui->Image1->restorePicture();
    // The whole form at once; it lies in the scroll area, which a repaint
    // of the window alone leaves to later.
    formArea->repaint();
    XD = X;
    YD = Y;
    ui->decode->setText(QString());
    ui->readtxt->setText(QString());
    ui->writenav->setText(QString());
    ui->writexml->setText(QString());
}

void TForm1::Image1MouseMove(Qt::MouseButtons Shift, std::int32_t X, std::int32_t Y)
{
    if (Shift & Qt::LeftButton) {
        ui->Image1->drawZoneRectangle(MapView::Mix::Xor, XD, YD, X0, Y0);
        ui->Image1->drawZoneRectangle(MapView::Mix::Xor, XD, YD, X, Y);
        LONGE = zef::clampLon(zef::lonOfX(X));
        LONGW = zef::clampLon(zef::lonOfX(XD));
        LATN = zef::clampLat(zef::latOfY(YD));
        LATS = zef::clampLat(zef::latOfY(Y));
        zef::orderBounds(LONGW, LONGE, LATLON);
        zef::orderBounds(LATS, LATN, LATLON);
        ui->East->setText(degrees(LONGE));
        ui->West->setText(degrees(LONGW));
        ui->North->setText(degrees(LATN));
        ui->South->setText(degrees(LATS));
    }
    X0 = X;
    Y0 = Y;
}

void TForm1::Image1MouseUp(Qt::MouseButton, Qt::MouseButtons, std::int32_t X, std::int32_t Y)
{
    ui->Image1->drawZoneRectangle(MapView::Mix::NotXor, XD, YD, X, Y);
    ui->East->setText(degrees(LONGE));
}
