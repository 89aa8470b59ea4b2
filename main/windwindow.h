#pragma once

// The wind window: the picture of one forecast slot of the last conversion,
// a slider over its filled slots with their valid times, the values of the
// point under the pointer as the XML file holds them, and "Save as PNG...".
// Not modal and resizable; the picture is redrawn at the window's size.

#include "windchart.h"
#include "windgrid.h"

#include <QFileDialog>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QSlider;

class WindWindow : public QWidget {
    Q_OBJECT

public:
    explicit WindWindow(QWidget *owner);

    // Shows a conversion: its wind grid and the base name of its result
    // files (S + NAMEFILE). The slot shown stays when the new grid has it.
    void showWind(std::shared_ptr<const zef::WindGrid> grid, std::string baseName);

    int slot() const;
    const QImage &picture() const { return picture_; }
    // Where the picture's points stand; empty while nothing is drawn.
    const std::optional<zef::picture::WindChart> &chart() const { return chart_; }

    // Asks where "Save as PNG..." writes.
    QFileDialog SaveDialog;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SlotSliderChange();
    void SaveClick();
    void redraw();
    void showValuesAt(QPointF pixel);
    QString defaultSaveName() const;

    std::shared_ptr<const zef::WindGrid> grid_;
    std::string baseName_;
    std::optional<zef::picture::WindChart> chart_;
    QImage picture_;
    QTimer redrawSoon_;

    QLabel *pictureView_;
    QSlider *slotSlider_;
    QLabel *slotTime_;
    QLabel *values_;
    QPushButton *save_;
};
