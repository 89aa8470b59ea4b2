#pragma once

// The wind window: the picture of one forecast slot of the last conversion,
// the GRIB file it came from, a slider over its filled slots with the
// previous and next slot beside it and the valid time, the values of the
// point under the pointer as the XML file holds them (the point marked on
// the picture), and "Save as PNG...". Not modal and resizable; the picture
// is redrawn at the window's size; Escape closes it.

#include "windchart.h"
#include "windgrid.h"

#include <QFileDialog>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QSlider;
class QToolButton;

// One conversion's wind, as the window shows it.
struct ConvertedWind {
    zef::WindGrid grid;
    std::string S;                      // the working folder of its result files
    std::vector<std::string> gribFiles; // what it was converted from
    std::string model;                  // "NCEP GFS", "" when the inventory did not say
};

class WindWindow : public QWidget {
    Q_OBJECT

public:
    explicit WindWindow(QWidget *owner);

    // Shows a conversion. The slot shown stays when the new grid has it.
    void showWind(std::shared_ptr<const ConvertedWind> wind);
    // Shows a conversion as the window opens: at the slot nearest to `now`
    // (minutes since 1970 UTC) while the run is current, else at slot 0.
    void openAt(std::shared_ptr<const ConvertedWind> wind, std::int64_t now);

    int slot() const;
    // The picture as drawn, without the pointer's marker.
    const QImage &picture() const { return picture_; }
    // Where the picture's points stand; empty while nothing is drawn.
    const std::optional<zef::picture::WindChart> &chart() const { return chart_; }
    // The point under the pointer, marked on the picture.
    const std::optional<zef::picture::GridPoint> &markedPoint() const { return marked_; }

    // Asks where "Save as PNG..." writes.
    QFileDialog SaveDialog;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SlotSliderChange();
    void SaveClick();
    void redraw();
    void showValuesAt(QPointF pixel);
    void showPicture();
    QString slotCaption() const;
    QString defaultSaveName() const;

    std::shared_ptr<const ConvertedWind> wind_;
    std::optional<zef::picture::WindChart> chart_;
    std::optional<zef::picture::GridPoint> marked_;
    QImage picture_;
    QTimer redrawSoon_;

    QLabel *source_;
    QLabel *pictureView_;
    QToolButton *previous_;
    QSlider *slotSlider_;
    QToolButton *next_;
    QLabel *slotTime_;
    QLabel *values_;
    QLabel *saved_;
    QPushButton *save_;
};
