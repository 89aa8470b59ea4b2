#pragma once

// What the window tests share: answering modal dialogs from inside the event
// loop that waits for them, and the five step colours as one value.

#include "tform1.h"
#include "zone.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <utility>

// Answers the next modal widget of type T once it is up, from inside the
// event loop that waits for it. Up means shown and active, as a user sees
// it: the window system activates a new dialog a little after it shows, and
// until then its edits have no focus (a file dialog then takes a file still
// selected from an earlier visit over a typed name). The answer waits for it
// however long the machine takes. A dialog that nobody answers for
// stuckAfterMs is closed, so that a dialog nobody expected fails the test
// instead of hanging it; a progress dialog ends by itself and is left alone.
template <class T>
class ModalAnswer {
public:
    static constexpr qint64 stuckAfterMs = 30000;

    explicit ModalAnswer(std::function<void(T *)> answer) : answer_(std::move(answer))
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { poll(); });
        timer_.start();
    }
    bool answered() const { return answered_; }

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *wanted = qobject_cast<T *>(modal); wanted && wanted->isActiveWindow()) {
            timer_.stop();
            answered_ = true;
            answer_(wanted);
            return;
        }
        if (modal != unanswered_) {
            unanswered_ = modal;
            upSince_.start();
        } else if (modal && !qobject_cast<QProgressDialog *>(modal) && upSince_.elapsed() > stuckAfterMs) {
            timer_.stop();
            modal->close();
        }
    }

    std::function<void(T *)> answer_;
    QTimer timer_;
    QPointer<QWidget> unanswered_;
    QElapsedTimer upSince_;
    bool answered_ = false;
};

// The form's control of type T under its name in tform1.ui. A name that is
// not there ends the test program, with the name, rather than a null pointer.
template <class T = QWidget>
T *control(const TForm1 &form, const char *name)
{
    T *found = form.findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("The window has no %s named %s", T::staticMetaObject.className(), name);
    return found;
}

// Types a name into a file dialog's name field and confirms it with Return.
// On a busy machine the dialog's file model may not yet know the folders of
// a typed path when Return comes; the dialog then goes to the root and keeps
// only the file's name, or (seen under wine) stays in the folder without
// taking the file. The name is typed again then, as a user would.
inline void typeFileName(QFileDialog *dialog, const QString &name)
{
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    edit->setCompleter(nullptr); // its popup would only add noise here
    const QString folder = QFileInfo(name).absolutePath();
    for (int attempt = 0; attempt < 10; ++attempt) {
        // Once the dialog shows the file's folder a whole path is not taken
        // there (Qt 6.4 keeps the dialog open): the file's name is enough.
        const bool inFolder = !QFileInfo(name).isRelative() && dialog->directory().absolutePath() == folder;
        const QString typed = inFolder ? QFileInfo(name).fileName() : name;
        edit->clear();
        // Each character as the text of its key event: keyClicks knows ASCII only.
        for (QChar character : typed)
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(character), Qt::NoModifier);
        QTest::keyClick(edit, Qt::Key_Return);
        if (QApplication::activeModalWidget() != dialog || QFileInfo(name).isRelative()
            || (dialog->directory().absolutePath() == folder && !QFileInfo::exists(name)))
            return;
        QTest::qWait(100);
    }
}

struct StepColours {
    QColor step1, step2, step3, step4, step5;
    friend bool operator==(const StepColours &, const StepColours &) = default;
};

inline char *toString(const StepColours &c)
{
    const auto name = [](const QColor &colour) {
        return colour == clOlive ? QStringLiteral("olive") : colour == clBlue ? QStringLiteral("blue") : colour.name();
    };
    return QTest::toString(QStringList{name(c.step1), name(c.step2), name(c.step3), name(c.step4), name(c.step5)}.join(' '));
}

inline StepColours stepColoursOf(const TForm1 &form)
{
    const auto background = [&form](const char *name) {
        return form.findChild<QLabel *>(name)->palette().color(QPalette::Window);
    };
    return {background("Step1"), background("Step2"), background("Step3"), background("Step4"), background("Step5")};
}

// A mouse event sent straight to the map, as the window system delivers it
// to the widget that has the pointer. QTest::mouseMove carries no button
// state, so moves with a button held are built here.
inline void sendToMap(TForm1 &form, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QWidget *map = control(form, "Image1");
    QMouseEvent event(type, QPointF(at), map->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(map, &event);
}

inline void moveHolding(TForm1 &form, QPoint at, Qt::MouseButtons held = Qt::LeftButton)
{
    sendToMap(form, QEvent::MouseMove, at, Qt::NoButton, held);
}

// A drag with the left button on the map: a move to the start, the press,
// moves half way and to the end with the button held, the release there.
inline void dragOnMap(TForm1 &form, QPoint from, QPoint to)
{
    sendToMap(form, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
    sendToMap(form, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    if (from != to)
        moveHolding(form, (from + to) / 2);
    moveHolding(form, to);
    sendToMap(form, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// The error box that a press on the button brings up, answered with Ok: its
// text and its informative text (the path), or noErrorBox as the text when
// the handler ran through without one.
inline const QString noErrorBox = QStringLiteral("no error box");

struct ErrorBoxSeen {
    QString text;
    QString path;
    friend bool operator==(const ErrorBoxSeen &, const ErrorBoxSeen &) = default;
};

inline char *toString(const ErrorBoxSeen &seen)
{
    return QTest::toString(seen.path.isEmpty() ? seen.text : seen.text + QStringLiteral(" (") + seen.path + ')');
}

inline ErrorBoxSeen errorBoxAfterClick(TForm1 &form, const char *button)
{
    ErrorBoxSeen seen{noErrorBox, QString()};
    ModalAnswer<QMessageBox> answer([&seen](QMessageBox *box) {
        seen = {box->text(), box->informativeText()};
        box->button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(control<QPushButton>(form, button), Qt::LeftButton);
    return seen;
}

// OK then Convert, with the zone set as the map sets it and FILENAME as
// Choose does: the first error box seen. Convert is not pressed when OK fails.
inline ErrorBoxSeen okAndConvert(TForm1 &form, const zef::Zone &zone, const std::string &grib)
{
    form.LATN = zone.north;
    form.LATS = zone.south;
    form.LONGW = zone.west;
    form.LONGE = zone.east;
    form.FILENAME = grib;
    const ErrorBoxSeen afterOK = errorBoxAfterClick(form, "OK");
    return afterOK.text == noErrorBox ? errorBoxAfterClick(form, "Convert") : afterOK;
}
