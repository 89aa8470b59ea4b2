#pragma once

// The map Image1: the world map picture, unscaled, and the screen surface the
// zone's rubber band is drawn on with the pen mixed into it (XOR, NOT-XOR),
// as the target platform's screen drawing does. A press puts the clean
// picture back: the world map with the chosen file's area outlined. The
// mouse belongs to the window's handlers (Image1MouseDown and its kin).

#include "inventoryreport.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <optional>

class MapView : public QWidget {
    Q_OBJECT

public:
    explicit MapView(QWidget *parent = nullptr);

    // The screen surface: the clean picture with whatever the rubber band
    // has drawn over it since the last press.
    const QImage &surface() const { return surface_; }

    // A press: the surface becomes the clean picture again.
    void restorePicture();

    enum class Mix { Xor, NotXor };
    // A rectangle as the target platform draws one: it covers the columns
    // from the smaller x up to, not including, the larger one (likewise the
    // rows); its outline is drawn with the pen and its inside filled with the
    // brush, both mixed with what is on the surface. Clipped to the map.
    void drawZoneRectangle(Mix mix, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);

    // The file's area (none: no outline) joins the clean picture, and the
    // surface follows without losing the rubber band drawn on it.
    void outlineArea(const std::optional<zef::GribArea> &area);

protected:
    // The map shows its surface; only a press puts the clean picture back,
    // so a repaint never leaves the screen and the XOR drawing out of step.
    void paintEvent(QPaintEvent *event) override;

private:
    QImage worldMap_;
    QImage picture_; // the clean picture a press puts back
    QImage surface_;
};
