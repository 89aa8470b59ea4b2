#include "windwindow.h"

#include "errorbox.h"
#include "outputs.h"
#include "paths.h"
#include "windpicture.h"

#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

WindWindow::WindWindow(QWidget *owner)
    : QWidget(owner, Qt::Window), SaveDialog(this), pictureView_(new QLabel(this)),
      slotSlider_(new QSlider(Qt::Horizontal, this)), slotTime_(new QLabel(this)), values_(new QLabel(this)),
      save_(new QPushButton(QStringLiteral("Save as PNG..."), this))
{
    setObjectName(QStringLiteral("WindWindow"));
    setWindowTitle(QStringLiteral("Zeferon: wind"));
    setMinimumSize(zef::picture::WindChart::smallestSize + QSize(24, 90));
    resize(1000, 760);

    pictureView_->setObjectName(QStringLiteral("picture"));
    pictureView_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pictureView_->setMinimumSize(zef::picture::WindChart::smallestSize);
    pictureView_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    pictureView_->setMouseTracking(true);
    pictureView_->installEventFilter(this);

    slotSlider_->setObjectName(QStringLiteral("slotSlider"));
    slotSlider_->setTickPosition(QSlider::TicksBelow);
    slotSlider_->setPageStep(1);
    slotTime_->setObjectName(QStringLiteral("slotTime"));
    slotTime_->setMinimumWidth(260);
    values_->setObjectName(QStringLiteral("pointValues"));
    values_->setTextFormat(Qt::PlainText);
    save_->setObjectName(QStringLiteral("SavePng"));
    save_->setShortcut(QKeySequence::Save);

    SaveDialog.setObjectName(QStringLiteral("SaveDialog"));
    SaveDialog.setWindowTitle(QStringLiteral("Save the wind picture"));
    SaveDialog.setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog.setNameFilter(QStringLiteral("PNG pictures (*.png)"));
    SaveDialog.setDefaultSuffix(QStringLiteral("png"));

    auto *slotRow = new QHBoxLayout;
    slotRow->addWidget(new QLabel(QStringLiteral("Forecast:"), this));
    slotRow->addWidget(slotSlider_, 1);
    slotRow->addWidget(slotTime_);
    auto *valueRow = new QHBoxLayout;
    valueRow->addWidget(values_, 1);
    valueRow->addWidget(save_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pictureView_, 1);
    layout->addLayout(slotRow);
    layout->addLayout(valueRow);

    // Resizing redraws once the size has settled, not at every step.
    redrawSoon_.setSingleShot(true);
    redrawSoon_.setInterval(40);
    connect(&redrawSoon_, &QTimer::timeout, this, [this] { zef::guarded(this, [this] { redraw(); }); });
    connect(slotSlider_, &QSlider::valueChanged, this, [this] { zef::guarded(this, [this] { SlotSliderChange(); }); });
    connect(save_, &QPushButton::clicked, this, [this] { zef::guarded(this, [this] { SaveClick(); }); });
}

void WindWindow::showWind(std::shared_ptr<const zef::WindGrid> grid, std::string baseName)
{
    grid_ = std::move(grid);
    baseName_ = std::move(baseName);
    const int filled = grid_ ? grid_->INIDATE : 0;
    const QSignalBlocker quiet(slotSlider_);
    slotSlider_->setRange(0, std::max(0, filled - 1));
    slotSlider_->setEnabled(filled > 1);
    save_->setEnabled(filled > 0);
    redraw();
}

int WindWindow::slot() const
{
    return slotSlider_->value();
}

void WindWindow::SlotSliderChange()
{
    redraw();
}

void WindWindow::redraw()
{
    values_->clear();
    if (!grid_ || grid_->INIDATE == 0) {
        chart_.reset();
        picture_ = QImage();
        pictureView_->setText(QStringLiteral("The last conversion kept no forecast time."));
        slotTime_->clear();
        return;
    }
    const zef::WindGrid &grid = *grid_;
    const QSize size = pictureView_->size().expandedTo(zef::picture::WindChart::smallestSize);
    chart_.emplace(grid, size);
    picture_ = zef::picture::drawWindPicture(grid, slot(), size, devicePixelRatioF());
    pictureView_->setPixmap(QPixmap::fromImage(picture_));
    // A slot filled from the forecasts either side says so.
    const std::size_t d = std::size_t(slot());
    slotTime_->setText(QStringLiteral("Slot %1: %2%3")
                           .arg(slot())
                           .arg(QString::fromStdString(zef::picture::validTimeText(grid.DATE_REF[d])),
                                grid.interpolated[d] ? QStringLiteral(" (filled)") : QString()));
    const QPoint pointer = pictureView_->mapFromGlobal(QCursor::pos());
    if (pictureView_->underMouse())
        showValuesAt(pointer);
}

// The point under the pointer, with its speed and direction written as the
// XML file writes them.
void WindWindow::showValuesAt(QPointF pixel)
{
    const std::optional<zef::picture::GridPoint> point = chart_ ? chart_->pointAt(pixel) : std::nullopt;
    if (!point) {
        values_->clear();
        return;
    }
    const std::size_t d = std::size_t(slot());
    values_->setText(QStringLiteral("LAT %1, LON %2   TWS %3 kn   TWD %4\u00b0")
                         .arg(point->latitude)
                         .arg(point->longitude)
                         .arg(QString::fromStdString(zef::speedText(grid_->knots(d, point->b, point->a))))
                         .arg(grid_->direction(d, point->b, point->a)));
}

QString WindWindow::defaultSaveName() const
{
    return QString::fromStdString(baseName_) + QStringLiteral("_slot%1.png").arg(slot());
}

void WindWindow::SaveClick()
{
    if (picture_.isNull())
        return;
    const QString name = defaultSaveName();
    SaveDialog.setDirectory(QFileInfo(name).absolutePath());
    SaveDialog.selectFile(QFileInfo(name).fileName());
    if (SaveDialog.exec() != QDialog::Accepted || SaveDialog.selectedFiles().isEmpty())
        return;
    const QString chosen = QDir::toNativeSeparators(SaveDialog.selectedFiles().constFirst());
    zef::picture::writePng(zef::toPath(chosen.toStdString()), picture_);
}

bool WindWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == pictureView_) {
        if (event->type() == QEvent::MouseMove)
            showValuesAt(static_cast<QMouseEvent *>(event)->position());
        else if (event->type() == QEvent::Leave)
            values_->clear();
        else if (event->type() == QEvent::Resize && grid_)
            redrawSoon_.start();
    }
    return QWidget::eventFilter(watched, event);
}
