#include "errorbox.h"
#include "tform1.h"
#include "windowdriver.h"
#include "windowtest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <stdexcept>

namespace {

// Group boxes place their children in a client area inside the frame and
// below the caption; it begins at this point of the group.
const QPoint groupClientOrigin(2, 16);

// The system colours the window takes, as literals: the test program runs
// with a palette in which each role the window reads has its own colour in
// every colour group, so that a control coloured from the wrong role or the
// wrong group shows another literal.
const QColor activeWindowText(0x08, 0x08, 0x08);
const QColor activeHighlight(0x10, 0x30, 0xa0);
const QColor inactiveHighlight(0x20, 0x40, 0xb0);
const QColor disabledWindowText(0x70, 0x7a, 0x84);
const QColor activeMidlight(0xc0, 0xd0, 0xe0);
const QColor activeToolTipBase(0xff, 0xf0, 0xc0);

QPalette knownPalette()
{
    QPalette palette = QApplication::palette();
    const auto set = [&palette](QPalette::ColorRole role, const QColor &active, const QColor &inactive,
                                const QColor &disabled) {
        palette.setColor(QPalette::Active, role, active);
        palette.setColor(QPalette::Inactive, role, inactive);
        palette.setColor(QPalette::Disabled, role, disabled);
    };
    set(QPalette::Highlight, activeHighlight, inactiveHighlight, QColor(0x30, 0x50, 0xc0));
    set(QPalette::WindowText, activeWindowText, QColor(0x09, 0x09, 0x09), disabledWindowText);
    set(QPalette::Midlight, activeMidlight, QColor(0xc1, 0xd1, 0xe1), QColor(0xc2, 0xd2, 0xe2));
    set(QPalette::ToolTipBase, activeToolTipBase, QColor(0xff, 0xf1, 0xc1), QColor(0xff, 0xf2, 0xc2));
    return palette;
}

QString shownText(QWidget *control)
{
    if (auto *label = qobject_cast<QLabel *>(control))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        return button->text();
    if (auto *group = qobject_cast<QGroupBox *>(control))
        return group->title();
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        return edit->text();
    return QString();
}

} // namespace

class TestWindow : public WindowTest {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() override;
    void controls_data();
    void controls();
    void tabOrder();
    void windowProperties();
    void initialState();
    void stepColoursThroughChooseAndExit();
    void chooseTakesAPathAsTyped();
    void errorBox_data();
    void errorBox();
    void errorBoxAbortEndsTheProgram();

private:
    StepColours stepColours() const { return stepColoursOf(*form); }
    QAbstractButton *button(const char *name) const { return form->findChild<QAbstractButton *>(name); }
    QString chooseTyping(const QString &name);
};


void TestWindow::initTestCase()
{
    // Exit closes the window; the tests go on.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setPalette(knownPalette());
}

void TestWindow::init()
{
    openWindow();
    form->OpenDialog1.setOption(QFileDialog::DontUseNativeDialog);
}

void TestWindow::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parent");
    // Position in the parent's client area; the size as the row gives it.
    QTest::addColumn<QRect>("geometry");
    // Sized to its text: the width is the text's, the height at least the row's.
    QTest::addColumn<bool>("fitsText");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hint");
    // An invalid colour: no background of its own (transparent) or the default text colour.
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("textColour");
    QTest::newRow("GroupBox1") << "GroupBox1" << "QGroupBox" << "TForm1" << QRect(0, 0, 200, 200) << false
        << "Step 1"
        << QString()
        << activeHighlight << QColor();
    QTest::newRow("Step1") << "Step1" << "QLabel" << "GroupBox1" << QRect(-2, 8, 179, 27) << true
        << "Draw the zone you want to \"Decode\"\n  Then Click on \"OK\""
        << "Draw the zone you want to decode.\n....\nPay attention the map is not completely accurate."
        << clOlive << clWhite;
    QTest::newRow("NorthLabel") << "NorthLabel" << "QLabel" << "GroupBox1" << QRect(77, 39, 32, 14) << true
        << "North"
        << QString()
        << clRed << QColor();
    QTest::newRow("North") << "North" << "QLineEdit" << "GroupBox1" << QRect(77, 56, 32, 23) << false
        << ""
        << QString()
        << QColor() << QColor();
    QTest::newRow("WestLabel") << "WestLabel" << "QLabel" << "GroupBox1" << QRect(6, 63, 32, 14) << true
        << "West"
        << QString()
        << clRed << QColor();
    QTest::newRow("West") << "West" << "QLineEdit" << "GroupBox1" << QRect(6, 80, 32, 23) << false
        << ""
        << QString()
        << QColor() << QColor();
    QTest::newRow("EastLabel") << "EastLabel" << "QLabel" << "GroupBox1" << QRect(148, 63, 32, 14) << true
        << "East"
        << QString()
        << clRed << QColor();
    QTest::newRow("East") << "East" << "QLineEdit" << "GroupBox1" << QRect(148, 80, 32, 23) << false
        << ""
        << QString()
        << QColor() << QColor();
    QTest::newRow("SouthLabel") << "SouthLabel" << "QLabel" << "GroupBox1" << QRect(77, 95, 32, 14) << true
        << "South"
        << QString()
        << clRed << QColor();
    QTest::newRow("South") << "South" << "QLineEdit" << "GroupBox1" << QRect(77, 112, 32, 23) << false
        << ""
        << QString()
        << QColor() << QColor();
    QTest::newRow("Label12") << "Label12" << "QLabel" << "GroupBox1" << QRect(6, 136, 190, 14) << false
        << ""
        << QString()
        << QColor() << QColor();
    QTest::newRow("OK") << "OK" << "QPushButton" << "GroupBox1" << QRect(125, 160, 68, 25) << false
        << "OK"
        << "Push the \"OK\" button generates the list of points to be decoded.\nYou have to download the grib file separately"
        << QColor() << QColor();
    QTest::newRow("Checkbox3") << "Checkbox3" << "QCheckBox" << "GroupBox1" << QRect(1, 160, 96, 17) << true
        << "UGRIB_Settings"
        << "If you check:\n   1/ you will be requested to give your Ugrib folder,\n   2/ a Ugrib setting file will be created, (if an old one exist,\n        it will be renamed to \"settingsold..xml\"\n   3/ Ugrib will be lauched,\n   4a/ Inside Ugrib, click on  \"Load "
        << QColor() << QColor();
    QTest::newRow("GroupBox2") << "GroupBox2" << "QGroupBox" << "TForm1" << QRect(0, 200, 200, 169) << false
        << "Step2"
        << QString()
        << inactiveHighlight << QColor();
    QTest::newRow("Step2") << "Step2" << "QLabel" << "GroupBox2" << QRect(1, 0, 155, 14) << true
        << "Download a grib file larger than:"
        << "Download, from a GRIB download service, a GRIB file with the right specifications\n...\nPay attention some grib files cannot be decoded (I.E. from ZYGrib)"
        << clBlue << clWhite;
    QTest::newRow("North1Label") << "North1Label" << "QLabel" << "GroupBox2" << QRect(77, 39, 32, 14) << true
        << "North"
        << QString()
        << clRed << QColor();
    QTest::newRow("North1") << "North1" << "QLineEdit" << "GroupBox2" << QRect(77, 56, 32, 23) << false
        << ""
        << QString()
        << QColor() << QColor();
    QTest::newRow("South1Label") << "South1Label" << "QLabel" << "GroupBox2" << QRect(78, 111, 31, 14) << true
        << "South"
        << QString()
        << clRed << QColor();
    QTest::newRow("South1") << "South1" << "QLineEdit" << "GroupBox2" << QRect(78, 128, 31, 23) << false
        << ""
        << QString()
        << QColor() << QColor();
    QTest::newRow("West1Label") << "West1Label" << "QLabel" << "GroupBox2" << QRect(6, 71, 32, 14) << true
        << "West"
        << QString()
        << clRed << QColor();
    QTest::newRow("West1") << "West1" << "QLineEdit" << "GroupBox2" << QRect(6, 88, 32, 23) << false
        << ""
        << QString()
        << QColor() << QColor();
    QTest::newRow("East1Label") << "East1Label" << "QLabel" << "GroupBox2" << QRect(150, 71, 32, 14) << true
        << "East"
        << QString()
        << clRed << QColor();
    QTest::newRow("East1") << "East1" << "QLineEdit" << "GroupBox2" << QRect(150, 88, 32, 23) << false
        << ""
        << QString()
        << QColor() << QColor();
    QTest::newRow("GroupBox3") << "GroupBox3" << "QGroupBox" << "TForm1" << QRect(0, 368, 200, 160) << false
        << "Step3"
        << QString()
        << disabledWindowText << QColor();
    QTest::newRow("Step3") << "Step3" << "QLabel" << "GroupBox3" << QRect(1, 0, 202, 14) << true
        << "Choose the GRIB file (path with no space)"
        << "Choose a grib file.\n......\nPay attention you MUST have no space in the path!"
        << clBlue << clWhite;
    QTest::newRow("Label10") << "Label10" << "QLabel" << "GroupBox3" << QRect(1, 16, 181, 53) << true
        << "Specifications of the Grib file:\n    - 00:00h or 12:00h time reference,\n    - Only WIND values\n    - Step 3 hours"
        << QString()
        << QColor() << QColor();
    QTest::newRow("Label7") << "Label7" << "QLabel" << "GroupBox3" << QRect(1, 88, 114, 14) << true
        << "Check the file to output"
        << "Check the file you want to output.\n....\nNot yet implemented"
        << clBlue << clWhite;
    QTest::newRow("CheckBox1") << "CheckBox1" << "QCheckBox" << "GroupBox3" << QRect(6, 104, 69, 17) << true
        << "\".NAV\" file"
        << "Check here to have a \".Nav\" file"
        << QColor() << QColor();
    QTest::newRow("CheckBox2") << "CheckBox2" << "QCheckBox" << "GroupBox3" << QRect(6, 120, 69, 17) << true
        << "\".XML\" file"
        << "Check here to have a \".XML\" file "
        << QColor() << QColor();
    QTest::newRow("Choose") << "Choose" << "QPushButton" << "GroupBox3" << QRect(125, 120, 68, 24) << false
        << "Choose"
        << "Pay attention, the path of the grib file MUST not have space(s)!!!!!"
        << QColor() << QColor();
    QTest::newRow("GroupBox4") << "GroupBox4" << "QGroupBox" << "TForm1" << QRect(0, 528, 200, 152) << false
        << "Step4"
        << QString()
        << activeMidlight << QColor();
    QTest::newRow("Step4") << "Step4" << "QLabel" << "GroupBox4" << QRect(1, 8, 103, 14) << true
        << "Convert the GRIB file"
        << "Convert, It's all!!"
        << clBlue << clWhite;
    QTest::newRow("decode") << "decode" << "QLabel" << "GroupBox4" << QRect(22, 32, 174, 14) << false
        << ""
        << QString()
        << QColor() << QColor();
    QTest::newRow("readtxt") << "readtxt" << "QLabel" << "GroupBox4" << QRect(22, 48, 174, 14) << false
        << ""
        << QString()
        << QColor() << QColor();
    QTest::newRow("writenav") << "writenav" << "QLabel" << "GroupBox4" << QRect(21, 64, 175, 14) << false
        << ""
        << QString()
        << QColor() << QColor();
    QTest::newRow("writexml") << "writexml" << "QLabel" << "GroupBox4" << QRect(22, 80, 174, 14) << false
        << ""
        << QString()
        << QColor() << QColor();
    QTest::newRow("Convert") << "Convert" << "QPushButton" << "GroupBox4" << QRect(125, 104, 68, 25) << false
        << "Convert"
        << "Push the Convert Button:\n    1/ Decode the grib file for the zone you have choosen to a text file,\n    2/ Read the text file data for extraction the understable data,\n    3/ Generate the \".nav\" and \".XML\" files"
        << QColor() << QColor();
    QTest::newRow("GroupBox5") << "GroupBox5" << "QGroupBox" << "TForm1" << QRect(0, 680, 200, 120) << false
        << "Step5"
        << QString()
        << QColor() << QColor();
    QTest::newRow("Step5") << "Step5" << "QLabel" << "GroupBox5" << QRect(1, 0, 163, 40) << true
        << "Exit When finish, \nBut you can decode another zone\n(inside the grib file borders)"
        << "You can decode another zone if you want......"
        << clBlue << clWhite;
    QTest::newRow("Label2") << "Label2" << "QLabel" << "GroupBox5" << QRect(1, 48, 199, 53) << true
        << "Some extra (not necessary in final) files\nare generated for beta test.Don't forget \nto clean periodically \n your \"temp\" folder!!!!"
        << QString()
        << activeToolTipBase << QColor();
    QTest::newRow("Exit") << "Exit" << "QPushButton" << "GroupBox5" << QRect(125, 80, 68, 25) << false
        << "Exit"
        << QString()
        << QColor() << QColor();
    QTest::newRow("GroupBox6") << "GroupBox6" << "QGroupBox" << "TForm1" << QRect(204, 0, 795, 185) << false
        << "StepA"
        << "If I have time some simple routing calculations,\nThrought a \".Nav\" file, can be used by VRTools,"
        << QColor() << QColor();
    QTest::newRow("Label11") << "Label11" << "QLabel" << "TForm1" << QRect(216, 184, 228, 14) << true
        << "Note: The map may be not completely accurate"
        << "The coordinates are not completely exact...."
        << QColor() << activeHighlight;
    QTest::newRow("Label9") << "Label9" << "QLabel" << "TForm1" << QRect(760, 184, 80, 14) << true
        << "V0.041109:00"
        << "This version has the \"no space\" for the grib path limitations.\nThe output file choice is not yet implemented"
        << QColor() << QColor();
    QTest::newRow("Image1") << "Image1" << "MapView" << "TForm1" << QRect(199, 200, 800, 600) << false
        << QString()
        << "Draw the zone to be decoded"
        << QColor() << QColor();

}

void TestWindow::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(bool, fitsText);
    QFETCH(QString, text);
    QFETCH(QString, hint);
    QFETCH(QColor, background);
    QFETCH(QColor, textColour);

    auto *control = form->findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), kind);
    QCOMPARE(control->parentWidget()->objectName(), parent);

    QRect inClient = control->geometry();
    if (qobject_cast<QGroupBox *>(control->parentWidget()))
        inClient.translate(-groupClientOrigin);
    QCOMPARE(inClient.topLeft(), geometry.topLeft());
    if (fitsText) {
        const QSize hinted = control->sizeHint();
        QCOMPARE(inClient.size(), QSize(hinted.width(), std::max(hinted.height(), geometry.height())));
        // A label's text takes about the width its row gives it, so that it
        // does not run under the group's frame or the controls beside it.
        if (qobject_cast<QLabel *>(control))
            QVERIFY2(inClient.width() <= geometry.width() + geometry.width() / 32,
                     qPrintable(QStringLiteral("%1 pixels wide").arg(inClient.width())));
    } else {
        QCOMPARE(inClient.size(), geometry.size());
    }

    QCOMPARE(shownText(control), text);
    QCOMPARE(control->toolTip(), hint);
    if (background.isValid()) {
        QVERIFY(control->autoFillBackground());
        QCOMPARE(control->palette().color(QPalette::Window), background);
    } else {
        QVERIFY(!control->autoFillBackground());
    }
    const QColor expectedText = textColour.isValid() ? textColour : activeWindowText;
    QCOMPARE(control->palette().color(QPalette::WindowText), expectedText);
}

// The tab key goes through the groups in the order Step 1, 2, 3, 5, 4, A;
// in Step 2 the download's buttons come first, above the box.
void TestWindow::tabOrder()
{
    QStringList order;
    for (QWidget *w = form->nextInFocusChain(); w != form.get(); w = w->nextInFocusChain()) {
        if (w->focusPolicy() & Qt::TabFocus)
            order << w->objectName();
    }
    const QStringList expected{"North", "West", "East", "South", "OK", "Checkbox3",
                               "Download", "RequestByEmail", "North1", "South1", "West1", "East1",
                               "Choose", "CheckBox1", "CheckBox2",
                               "Exit",
                               "Convert",
                               "GribFiles", "ShowWind", "AddGribFiles", "RemoveGribFiles", "FillTimesBox", "OpenFolder"};
    QCOMPARE(order, expected);
}

void TestWindow::windowProperties()
{
    QCOMPARE(form->windowTitle(), QStringLiteral("Zeferon"));
    // Its own meta-object, so that qobject_cast, findChild and tr() know it.
    QCOMPARE(form->metaObject()->className(), "TForm1");
    QCOMPARE(form->pos(), QPoint(350, 104));
    QCOMPARE(form->size(), QSize(999, 800));
    QCOMPARE(form->minimumSize(), QSize(999, 800));
    QCOMPARE(form->maximumSize(), QSize(999, 800));
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(form->findChildren<QMenuBar *>().isEmpty());
    for (const char *name : {"OK", "Choose", "Convert", "Exit"}) {
        auto *push = form->findChild<QPushButton *>(name);
        QVERIFY(!push->isDefault());
        QVERIFY(!push->autoDefault());
    }
    QCOMPARE(form->OpenDialog1.windowTitle(), QStringLiteral("Open a valid Grib file"));
    QCOMPARE(form->OpenDialog1.acceptMode(), QFileDialog::AcceptOpen);
    // GRIB files first, in every form that Convert reads, compressed or not.
    const QStringList filters{"GRIB files (*.grb *.grb2 *.grib *.grib2 *.gz *.bz2 *.xz)", "All files (*)"};
    QCOMPARE(form->OpenDialog1.nameFilters(), filters);
    QCOMPARE(form->AddDialog.nameFilters(), filters);
    QCOMPARE(form->SelectDirectoryDialog1.fileMode(), QFileDialog::Directory);
    QVERIFY(form->SelectDirectoryDialog1.windowTitle().contains(QStringLiteral("Ugrib")));
}

void TestWindow::initialState()
{
    for (const char *name : {"North", "West", "East", "South", "North1", "South1", "West1", "East1"}) {
        auto *edit = form->findChild<QLineEdit *>(name);
        QCOMPARE(edit->text(), QString());
        QVERIFY(!edit->isReadOnly());
    }
    QVERIFY(!form->findChild<QCheckBox *>("Checkbox3")->isChecked());
    QVERIFY(form->findChild<QCheckBox *>("CheckBox1")->isChecked());
    QVERIFY(form->findChild<QCheckBox *>("CheckBox2")->isChecked());
    const std::int32_t zone[] = {form->X0, form->Y0, form->XD, form->YD, form->LONGE, form->LONGW,
                                 form->LATN, form->LATS, form->LATLON};
    for (std::int32_t field : zone)
        QCOMPARE(field, 0);
    QCOMPARE(form->FILENAME, std::string());
    QCOMPARE(form->S, std::string());
}

void TestWindow::stepColoursThroughChooseAndExit()
{
    QCOMPARE(stepColours(), (StepColours{clOlive, clBlue, clBlue, clBlue, clBlue}));

    // Choose before any OK, typing a path with a blank into the real dialog.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString grib = QDir(folder.path()).filePath(QStringLiteral("my forecast.grb"));
    QFile file(grib);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QCOMPARE(chooseTyping(grib), QDir::toNativeSeparators(grib));
    QCOMPARE(QString::fromStdString(form->FILENAME), QDir::toNativeSeparators(grib));
    QCOMPARE(stepColours(), (StepColours{clOlive, clBlue, clBlue, clOlive, clBlue}));

    // As after OK on a second pass (Step 5 olive): a cancelled Choose shows
    // nothing, keeps the file and sets only its three labels.
    for (const auto &[label, colour] : {std::pair{"Step1", clBlue}, {"Step2", clOlive}, {"Step3", clOlive},
                                        {"Step4", clBlue}, {"Step5", clOlive}})
        TForm1::setStepColour(form->findChild<QLabel *>(label), colour);
    ModalAnswer<QFileDialog> cancel([](QFileDialog *dialog) { dialog->reject(); });
    bool messageShown = false;
    ModalAnswer<QMessageBox> noMessage([&](QMessageBox *box) {
        messageShown = true;
        box->close();
    });
    QTest::mouseClick(button("Choose"), Qt::LeftButton);
    QVERIFY(cancel.answered());
    QVERIFY(!messageShown);
    QCOMPARE(QString::fromStdString(form->FILENAME), QDir::toNativeSeparators(grib));
    QCOMPARE(stepColours(), (StepColours{clBlue, clBlue, clBlue, clOlive, clOlive}));

    // Label2 answers a click with nothing.
    QTest::mouseClick(form->findChild<QLabel *>("Label2"), Qt::LeftButton);
    QCOMPARE(stepColours(), (StepColours{clBlue, clBlue, clBlue, clOlive, clOlive}));

    QTest::mouseClick(button("Exit"), Qt::LeftButton);
    QCOMPARE(stepColours(), (StepColours{clOlive, clBlue, clBlue, clOlive, clOlive}));
    QVERIFY(!form->isVisible());
    for (const char *name : {"Step1", "Step2", "Step3", "Step4", "Step5"})
        QCOMPARE(form->findChild<QLabel *>(name)->palette().color(QPalette::WindowText), clWhite);
}

// The dialog hands over whatever name the user confirms; nothing tests it.
void TestWindow::chooseTakesAPathAsTyped()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString typed = QDir(folder.path()).filePath(QStringLiteral("not there yet.grb"));
    QCOMPARE(chooseTyping(typed), QDir::toNativeSeparators(typed));
    QCOMPARE(QString::fromStdString(form->FILENAME), QDir::toNativeSeparators(typed));
    QCOMPARE(stepColours(), (StepColours{clOlive, clBlue, clBlue, clOlive, clBlue}));
}

// Choose, typing the name into the real dialog; gives the text of the message
// box that follows ("no message" if none came).
QString TestWindow::chooseTyping(const QString &name)
{
    QString shown = QStringLiteral("no message");
    ModalAnswer<QFileDialog> typeName([&](QFileDialog *dialog) { typeFileName(dialog, name); });
    ModalAnswer<QMessageBox> readMessage([&](QMessageBox *box) {
        shown = box->text();
        box->button(QMessageBox::Ok)->click();
        // A dialog that refused the name is still up behind its own box: it
        // is rejected as soon as its loop runs again. A timer here would
        // outlive this call and could answer the next test's dialog.
        if (form->OpenDialog1.isVisible())
            QMetaObject::invokeMethod(&form->OpenDialog1, &QFileDialog::reject, Qt::QueuedConnection);
    });
    QTest::mouseClick(button("Choose"), Qt::LeftButton);
    if (!typeName.answered())
        return QStringLiteral("no dialog");
    return shown;
}

void TestWindow::errorBox_data()
{
    QTest::addColumn<int>("thrown");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("path");
    QTest::newRow("file error with its path") << 0 << "File not found" << QDir::toNativeSeparators(QDir::tempPath() + "/a folder/test.prb");
    QTest::newRow("conversion error, no path") << 1 << "\"4x\" is an invalid integer" << QString();
    QTest::newRow("other exception") << 2 << "bad allocation" << QString();
    QTest::newRow("anything else") << 3 << "Unknown error" << QString();
}

void TestWindow::errorBox()
{
    QFETCH(int, thrown);
    QFETCH(QString, message);
    QFETCH(QString, path);

    QString title, text, informative, objectName;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QStringList buttonTexts;
    ModalAnswer<QMessageBox> goOn([&](QMessageBox *box) {
        title = box->windowTitle();
        text = box->text();
        informative = box->informativeText();
        objectName = box->objectName();
        icon = box->icon();
        buttons = box->standardButtons();
        buttonTexts = {box->button(QMessageBox::Ok)->text(), box->button(QMessageBox::Abort)->text()};
        box->button(QMessageBox::Ok)->click();
    });
    bool handlerEnded = true;
    zef::guarded(form.get(), [&] {
        switch (thrown) {
        case 0: throw zef::Error(message.toStdString(), QDir::fromNativeSeparators(path).toStdString());
        case 1: throw zef::Error(message.toStdString());
        case 2: throw std::runtime_error(message.toStdString());
        default: throw 42;
        }
        handlerEnded = false;
    });
    QVERIFY(goOn.answered());
    QVERIFY(handlerEnded);
    QCOMPARE(objectName, QStringLiteral("errorBox"));
    QCOMPARE(title, QStringLiteral("Zeferon"));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(text, message);
    QCOMPARE(informative, path);
    QCOMPARE(buttons, QMessageBox::Ok | QMessageBox::Abort);
    QCOMPARE(buttonTexts, (QStringList{"Continue", "Quit Zeferon"}));
    QVERIFY(form->isVisible());

    // The window still answers its handlers.
    QTest::mouseClick(button("Exit"), Qt::LeftButton);
    QVERIFY(!form->isVisible());
}

// "Quit Zeferon" in the error box ends the event loop, and so the program.
void TestWindow::errorBoxAbortEndsTheProgram()
{
    ModalAnswer<QMessageBox> abort([](QMessageBox *box) { box->button(QMessageBox::Abort)->click(); });
    QTimer::singleShot(0, form.get(), [this] { zef::guarded(form.get(), [] { throw zef::Error("Access denied"); }); });
    // Tied to the window, so that it cannot fire in a later test.
    QTimer::singleShot(5000, form.get(), [] { QCoreApplication::exit(1); });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(abort.answered());
}

QTEST_MAIN(TestWindow)
#include "test_window.moc"
