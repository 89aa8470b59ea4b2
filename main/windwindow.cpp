#include "windwindow.h"

#include "errorbox.h"
#include "filedialog.h"
#include "outputs.h"
#include "paths.h"
#include "qtext.h"
#include "windpicture.h"

#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton *stepButton(Qt::ArrowType arrow, const char *name, const char *tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setArrowType(arrow);
    button->setToolTip(QString::fromLatin1(tip));
    button->setAutoRepeat(true);
    return button;
}

// A ring around the point under the pointer, dark inside a light halo so
// that it shows on every Beaufort colour, land and barb.
void drawMarker(QImage &image, QPointF at)
{
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 4));
    painter.drawEllipse(at, 8, 8);
    painter.setPen(QPen(Qt::black, 1.6));
    painter.drawEllipse(at, 8, 8);
}

} // namespace

WindWindow::WindWindow(QWidget *owner)
    : QWidget(owner, Qt::Window), SaveDialog(this), source_(new QLabel(this)), pictureView_(new QLabel(this)),
      previous_(stepButton(Qt::LeftArrow, "previousSlot", "The slot before", this)),
      slotSlider_(new QSlider(Qt::Horizontal, this)),
      next_(stepButton(Qt::RightArrow, "nextSlot", "The slot after", this)), slotTime_(new QLabel(this)),
      values_(new QLabel(this)), saved_(new QLabel(this)),
      save_(new QPushButton(QStringLiteral("Save as PNG..."), this))
{
    setObjectName(QStringLiteral("WindWindow"));
    setWindowTitle(QStringLiteral("Zeferon: wind"));
    setMinimumSize(zef::picture::WindChart::smallestSize + QSize(24, 120));
    resize(1000, 760);

    source_->setObjectName(QStringLiteral("gribFile"));
    source_->setTextFormat(Qt::PlainText);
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
    slotTime_->setMinimumWidth(320);
    values_->setObjectName(QStringLiteral("pointValues"));
    values_->setTextFormat(Qt::PlainText);
    saved_->setObjectName(QStringLiteral("savedTo"));
    saved_->setTextFormat(Qt::PlainText);
    save_->setObjectName(QStringLiteral("SavePng"));
    save_->setShortcut(QKeySequence::Save);

    SaveDialog.setObjectName(QStringLiteral("SaveDialog"));
    SaveDialog.setWindowTitle(QStringLiteral("Save the wind picture"));
    SaveDialog.setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog.setNameFilter(QStringLiteral("PNG pictures (*.png)"));
    SaveDialog.setDefaultSuffix(QStringLiteral("png"));

    auto *slotRow = new QHBoxLayout;
    slotRow->addWidget(new QLabel(QStringLiteral("Forecast:"), this));
    slotRow->addWidget(previous_);
    slotRow->addWidget(slotSlider_, 1);
    slotRow->addWidget(next_);
    slotRow->addWidget(slotTime_);
    auto *valueRow = new QHBoxLayout;
    valueRow->addWidget(values_, 1);
    valueRow->addWidget(saved_);
    valueRow->addWidget(save_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(source_);
    layout->addWidget(pictureView_, 1);
    layout->addLayout(slotRow);
    layout->addLayout(valueRow);

    // Resizing redraws once the size has settled, not at every step.
    redrawSoon_.setSingleShot(true);
    redrawSoon_.setInterval(40);
    connect(&redrawSoon_, &QTimer::timeout, this, [this] { zef::guarded(this, [this] { redraw(); }); });
    connect(slotSlider_, &QSlider::valueChanged, this, [this] { zef::guarded(this, [this] { SlotSliderChange(); }); });
    connect(previous_, &QToolButton::clicked, this, [this] { slotSlider_->setValue(slot() - 1); });
    connect(next_, &QToolButton::clicked, this, [this] { slotSlider_->setValue(slot() + 1); });
    connect(save_, &QPushButton::clicked, this, [this] { zef::guarded(this, [this] { SaveClick(); }); });
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
}

void WindWindow::showWind(std::shared_ptr<const ConvertedWind> wind)
{
    wind_ = std::move(wind);
    const int filled = wind_ ? wind_->grid.INIDATE : 0;
    QStringList names, paths;
    for (const std::string &file : wind_ ? wind_->gribFiles : std::vector<std::string>()) {
        names << QFileInfo(qt(file)).fileName();
        paths << QDir::toNativeSeparators(qt(file));
    }
    source_->setText(names.isEmpty() ? QStringLiteral("Wind of the last Convert")
                                     : QStringLiteral("Wind of the last Convert, from ") + names.join(u", "));
    source_->setToolTip(paths.join(u'\n'));
    saved_->clear();
    const QSignalBlocker quiet(slotSlider_);
    slotSlider_->setRange(0, std::max(0, filled - 1));
    slotSlider_->setEnabled(filled > 1);
    save_->setEnabled(filled > 0);
    redraw();
}

void WindWindow::openAt(std::shared_ptr<const ConvertedWind> wind, std::int64_t now)
{
    const int start = wind ? wind->grid.slotNearest(now) : 0;
    {
        const QSignalBlocker quiet(slotSlider_);
        slotSlider_->setRange(0, std::max(0, start));
        slotSlider_->setValue(start);
    }
    showWind(std::move(wind));
}

int WindWindow::slot() const
{
    return slotSlider_->value();
}

void WindWindow::SlotSliderChange()
{
    redraw();
}

// A slot filled from the forecasts either side says so.
QString WindWindow::slotCaption() const
{
    const std::size_t d = std::size_t(slot());
    return QStringLiteral("Slot %1: %2%3")
        .arg(slot())
        .arg(qt(zef::picture::slotTimeText(wind_->grid, d)),
             wind_->grid.interpolated[d] ? QStringLiteral(" (filled)") : QString());
}

void WindWindow::redraw()
{
    const int filled = wind_ ? wind_->grid.INIDATE : 0;
    previous_->setEnabled(slot() > 0);
    next_->setEnabled(slot() + 1 < filled);
    marked_.reset();
    values_->clear();
    if (filled == 0) {
        chart_.reset();
        picture_ = QImage();
        pictureView_->setText(QStringLiteral("The last conversion kept no forecast time."));
        setWindowTitle(QStringLiteral("Zeferon: wind"));
        slotTime_->clear();
        return;
    }
    const zef::WindGrid &grid = wind_->grid;
    const QSize size = pictureView_->size().expandedTo(zef::picture::WindChart::smallestSize);
    chart_.emplace(grid, size);
    picture_ = zef::picture::drawWindPicture(grid, slot(), size, devicePixelRatioF(), wind_->model);
    const std::string run = zef::picture::runText(grid, std::size_t(slot()), wind_->model);
    setWindowTitle(QStringLiteral("Zeferon: wind") + (run.empty() ? QString() : QStringLiteral(", ") + qt(run)));
    slotTime_->setText(slotCaption());
    if (pictureView_->underMouse())
        showValuesAt(pictureView_->mapFromGlobal(QCursor::pos()));
    else
        showPicture();
}

// The point under the pointer, with its speed and direction written as the
// XML file writes them and its force as the picture colours its cell.
void WindWindow::showValuesAt(QPointF pixel)
{
    const std::optional<zef::picture::GridPoint> point = chart_ ? chart_->pointAt(pixel) : std::nullopt;
    if (point != marked_) {
        marked_ = point;
        showPicture();
    }
    if (!point) {
        values_->clear();
        return;
    }
    const std::size_t d = std::size_t(slot());
    const float knots = wind_->grid.knots(d, point->b, point->a);
    values_->setText(QStringLiteral("%1: %2 kn, Beaufort %3, from %4\u00b0")
                         .arg(zef::picture::pointText(point->latitude, point->longitude),
                              qt(zef::speedText(knots)))
                         .arg(zef::picture::beaufortForce(static_cast<float>(zef::writtenKnots(knots))))
                         .arg(wind_->grid.direction(d, point->b, point->a)));
}

void WindWindow::showPicture()
{
    if (picture_.isNull())
        return;
    if (!marked_) {
        pictureView_->setPixmap(QPixmap::fromImage(picture_));
        return;
    }
    QImage marked = picture_;
    drawMarker(marked, chart_->toPixel(marked_->latitude, marked_->longitude));
    pictureView_->setPixmap(QPixmap::fromImage(marked));
}

// The slot's own picture beside the result files: their name with the
// slot's valid time.
QString WindWindow::defaultSaveName() const
{
    return qt(wind_->S + zef::outputBaseName(wind_->grid, std::size_t(slot())) + ".png");
}

void WindWindow::SaveClick()
{
    if (picture_.isNull())
        return;
    const QString name = defaultSaveName();
    SaveDialog.setDirectory(QFileInfo(name).absolutePath());
    SaveDialog.selectFile(QFileInfo(name).fileName());
    if (runFileDialog(SaveDialog) != QDialog::Accepted || SaveDialog.selectedFiles().isEmpty())
        return;
    const QString chosen = QDir::toNativeSeparators(SaveDialog.selectedFiles().constFirst());
    saved_->clear();
    zef::picture::writePng(zef::toPath(chosen.toStdString()), picture_);
    saved_->setText(QStringLiteral("Saved as ") + chosen);
}

bool WindWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == pictureView_) {
        if (event->type() == QEvent::MouseMove) {
            showValuesAt(static_cast<QMouseEvent *>(event)->position());
        } else if (event->type() == QEvent::Leave) {
            values_->clear();
            marked_.reset();
            showPicture();
        } else if (event->type() == QEvent::Resize && wind_) {
            redrawSoon_.start();
        }
    }
    return QWidget::eventFilter(watched, event);
}
