#include "tform1.h"

#include "errorbox.h"
#include "filedialog.h"
#include "inventorypanel.h"
#include "placement.h"
#include "mapzone.h"
#include "ui_tform1.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFontMetrics>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

TForm1::TForm1(QWidget *parent)
    : QWidget(parent), OpenDialog1(this), AddDialog(this), SelectDirectoryDialog1(this), ui(std::make_unique<Ui::TForm1>())
{
    // The form keeps its stored size and its controls their places; the
    // window shows it through a scroll area, which scrolls only on a screen
    // too small for the whole form.
    formArea = new QWidget;
    ui->setupUi(formArea);
    formArea->setFixedSize(formSize);
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(formArea->windowTitle());
    scroller = new QScrollArea(this);
    scroller->setObjectName(QStringLiteral("FormScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setFocusPolicy(Qt::NoFocus); // the tab key goes through the controls alone
    scroller->setWidget(formArea);
    auto *whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(scroller);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    fitToScreen(QPoint(350, 104));
    applySystemColours();

    // The layout was made for a default font whose line is 13 pixels high and
    // in which the note "Zone reserved for future development" is 186 pixels
    // wide; keep the platform's family at that height and narrow it as far as
    // it runs wider, so that the texts fit their places instead of running
    // under the group frames.
    QFont text = font();
    text.setPixelSize(11);
    const int widthInLayout = 186;
    const QString measure = QStringLiteral("Zone reserved for future development");
    const auto widthHere = [&text, &measure] { return QFontMetrics(text).horizontalAdvance(measure); };
    for (int stretch = 100 * widthInLayout / widthHere(); widthHere() > widthInLayout && stretch >= 50; --stretch)
        text.setStretch(stretch);
    setFont(text);
    // Labels and check boxes size themselves to their text, as the
    // platform's controls do; the empty progress lines keep their width.
    for (QLabel *label : findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            fitToText(label);
    }
    for (QCheckBox *box : findChildren<QCheckBox *>())
        fitToText(box);

    OpenDialog1.setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1.setWindowTitle(QStringLiteral("Open a valid Grib file"));
    // Whatever name the user confirms is taken as it is, as the platform's open
    // dialog does when it is not asked to insist on an existing file.
    OpenDialog1.setFileMode(QFileDialog::AnyFile);
    OpenDialog1.setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1.setNameFilters(gribFileFilters());
    SelectDirectoryDialog1.setObjectName(QStringLiteral("SelectDirectoryDialog1"));
    SelectDirectoryDialog1.setWindowTitle(QStringLiteral("Choose your Ugrib directory"));
    SelectDirectoryDialog1.setFileMode(QFileDialog::Directory);
    SelectDirectoryDialog1.setOption(QFileDialog::ShowDirsOnly);

    bindClick(ui->OK, &TForm1::OKClick);
    bindClick(ui->Choose, &TForm1::ChooseClick);
    bindClick(ui->Convert, &TForm1::ConvertClick);
    bindClick(ui->Exit, &TForm1::ExitClick);
    setUpWindView();
    setUpInventory();
    setUpDownload();
    setUpResultLine();
    // Labels and the map have no click signals: their events are taken here.
    ui->Label2->installEventFilter(this);
    ui->Image1->installEventFilter(this);
}

TForm1::~TForm1() = default;

// Before the window shows, its frame is not known: a title bar and thin
// borders are assumed, and the window fits itself again once the window
// system has framed it.
QMargins TForm1::frameMargins() const
{
    return {geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
            frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom()};
}

void TForm1::fitToScreen(QPoint wanted)
{
    const QScreen *on = screen();
    if (!on)
        return;
    const QMargins frame = frameGeometry() != geometry()
                               ? frameMargins()
                               : QMargins(4, style()->pixelMetric(QStyle::PM_TitleBarHeight) + 4, 4, 4);
    fittedFrame = frame;
    const WindowFit fit = fitOnScreen(on->availableGeometry(), frame, formSize, wanted,
                                      style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    setFixedSize(fit.client);
    move(fit.frameAt);
}

void TForm1::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (isVisible() && frameGeometry() != geometry() && frameMargins() != fittedFrame)
        fitToScreen(frameGeometry().topLeft());
}

// The window's system colours, matched to the nearest palette roles of the
// running style. Qt has no title-bar roles, so:
//   clGradientActiveCaption   -> Active Highlight: the accent colour that the
//                                title bar of the active window is drawn in
//   clGradientInactiveCaption -> Inactive Highlight: the same accent for an
//                                inactive window (some styles give it paler)
//   clInactiveCaptionText     -> Disabled WindowText: the greyed text of a
//                                title bar that is not active
//   cl3DLight                 -> Midlight: the light bevel of 3D elements
//   clInfoBk                  -> ToolTipBase: the background of hints
//   clHighlight               -> Active Highlight: selected items
void TForm1::applySystemColours()
{
    const QPalette system = palette();
    const QColor gradientActiveCaption = system.color(QPalette::Active, QPalette::Highlight);
    const QColor gradientInactiveCaption = system.color(QPalette::Inactive, QPalette::Highlight);
    const QColor inactiveCaptionText = system.color(QPalette::Disabled, QPalette::WindowText);
    const QColor light3D = system.color(QPalette::Midlight);
    const QColor infoBk = system.color(QPalette::ToolTipBase);
    const QColor highlight = system.color(QPalette::Active, QPalette::Highlight);

    const auto background = [](QWidget *widget, const QColor &colour) {
        QPalette own = widget->palette();
        own.setColor(QPalette::Window, colour);
        widget->setPalette(own);
        widget->setAutoFillBackground(true);
    };
    background(ui->GroupBox1, gradientActiveCaption);
    background(ui->GroupBox2, gradientInactiveCaption);
    background(ui->GroupBox3, inactiveCaptionText);
    background(ui->GroupBox4, light3D);
    background(ui->Label2, infoBk);

    QPalette note = ui->Label11->palette();
    note.setColor(QPalette::WindowText, highlight);
    ui->Label11->setPalette(note);
}

// Width of the text, height as stored unless the text needs more.
void TForm1::fitToText(QWidget *control)
{
    const QSize text = control->sizeHint();
    control->resize(text.width(), std::max(text.height(), control->height()));
}

QStringList TForm1::gribFileFilters()
{
    return {QStringLiteral("GRIB files (*.grb *.grb2 *.grib *.grib2 *.gz *.bz2 *.xz)"), QStringLiteral("All files (*)")};
}

void TForm1::bindClick(QPushButton *button, void (TForm1::*handler)())
{
    connect(button, &QPushButton::clicked, this, [this, handler] { zef::guarded(this, [this, handler] { (this->*handler)(); }); });
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->Image1)
        return mapEvent(event);
    if (watched == ui->Label2 && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
        && ui->Label2->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint())) {
        zef::guarded(this, [this] { Label2Click(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::setStepColour(QLabel *label, const QColor &colour)
{
    QPalette own = label->palette();
    own.setColor(QPalette::Window, colour);
    label->setPalette(own);
}

void TForm1::ShowMessage(const QString &text)
{
    QMessageBox box(QMessageBox::Information, windowTitle(), text, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("message"));
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void TForm1::ChooseClick()
{
    const bool confirmed = runFileDialog(OpenDialog1) == QDialog::Accepted && !OpenDialog1.selectedFiles().isEmpty();
    if (confirmed) {
        const QString chosen = QDir::toNativeSeparators(OpenDialog1.selectedFiles().constFirst());
        FILENAME = chosen.toStdString();
        addedFiles.clear();
        inventoryPanel->setFilesLeftOut({});
        ShowMessage(chosen);
    }
    showFileChosen();
    // What the file holds shows in StepA once degrib has listed it.
    if (confirmed)
        gribFilesChanged();
}

// Steps 2 and 3 are done, Convert is due.
void TForm1::showFileChosen()
{
    setStepColour(ui->Step2, clBlue);
    setStepColour(ui->Step3, clBlue);
    setStepColour(ui->Step4, clOlive);
}

void TForm1::ExitClick()
{
    setStepColour(ui->Step1, clOlive);
    close();
}

void TForm1::Label2Click()
{
}
