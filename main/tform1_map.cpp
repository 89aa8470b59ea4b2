#include "tform1.h"

#include "errorbox.h"
#include "mapzone.h"
#include "numbers.h"
#include "ui_tform1.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// The surface's pen and brush; only the mix mode ever changes.
constexpr QRgb penColour = 0x000000;
constexpr QRgb brushColour = 0xFFFFFF;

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
    if (type == QEvent::Paint) {
        paintMap();
        return true;
    }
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

// The map shows its surface; only a press puts the clean picture back, so a
// repaint never leaves the screen and the XOR drawing out of step.
void TForm1::paintMap()
{
    QPainter painter(ui->Image1);
    painter.drawImage(0, 0, surface);
}

// A rectangle as the target platform draws one: it covers the columns from
// the smaller x up to, not including, the larger one (likewise the rows);
// its outline is drawn with the pen and its inside filled with the brush,
// both mixed with what is on the surface. Clipped to the map.
void TForm1::drawZoneRectangle(Mix mix, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2)
{
    const std::int32_t left = std::min(x1, x2);
    const std::int32_t right = std::max(x1, x2) - 1;
    const std::int32_t top = std::min(y1, y2);
    const std::int32_t bottom = std::max(y1, y2) - 1;
    const auto mixed = [mix](QRgb colour, QRgb screen) -> QRgb {
        const QRgb x = (colour ^ screen) & 0xFFFFFF;
        return 0xFF000000 | (mix == Mix::Xor ? x : ~x & 0xFFFFFF);
    };
    for (std::int32_t y = std::max(top, 0); y <= std::min(bottom, zef::mapHeight - 1); ++y) {
        auto *row = reinterpret_cast<QRgb *>(surface.scanLine(y));
        const bool edgeRow = y == top || y == bottom;
        for (std::int32_t x = std::max(left, 0); x <= std::min(right, zef::mapWidth - 1); ++x) {
            const bool edge = edgeRow || x == left || x == right;
            row[x] = mixed(edge ? penColour : brushColour, row[x]);
        }
    }
    ui->Image1->update();
}

void TForm1::Image1MouseDown(Qt::MouseButton, Qt::MouseButtons, std::int32_t X, std::int32_t Y)
{
    surface = mapPicture;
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
        drawZoneRectangle(Mix::Xor, XD, YD, X0, Y0);
        drawZoneRectangle(Mix::Xor, XD, YD, X, Y);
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
    drawZoneRectangle(Mix::NotXor, XD, YD, X, Y);
    ui->East->setText(degrees(LONGE));
}
