// The window on a laptop's screen of 1366 x 768, smaller than the form: the
// form keeps its size and its controls their places, the window fits the
// screen, and every control can be scrolled to and used.

#include "tform1.h"
#include "windowdriver.h"

#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>

class TestSmallScreen : public QObject {
    Q_OBJECT
private slots:
    void formScrollsOnTheScreen();
};

void TestSmallScreen::formScrollsOnTheScreen()
{
    auto form = std::make_unique<TForm1>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    const QRect screen = form->screen()->availableGeometry();
    QCOMPARE(screen.size(), QSize(1366, 768));
    QVERIFY2(screen.contains(form->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                    .arg(form->frameGeometry().x())
                                                                    .arg(form->frameGeometry().y())
                                                                    .arg(form->frameGeometry().width())
                                                                    .arg(form->frameGeometry().height())));
    QCOMPARE(control(*form, "TForm1")->size(), TForm1::formSize);
    QCOMPARE(control(*form, "Exit")->geometry().topLeft(), QPoint(125, 80) + QPoint(2, 16));

    // Exit lies below the screen's edge until the form is scrolled to it.
    auto *scroller = control<QScrollArea>(*form, "FormScroller");
    auto *exit = control<QPushButton>(*form, "Exit");
    // Its middle, which a click takes (the stored Exit runs a pixel past its group).
    const auto inView = [&](QWidget *widget) {
        return scroller->viewport()->rect().contains(widget->mapTo(scroller->viewport(), widget->rect().center()));
    };
    QVERIFY(!inView(exit));
    QVERIFY(scroller->verticalScrollBar()->isVisible());
    QVERIFY(!scroller->horizontalScrollBar()->isVisible());
    scroller->ensureWidgetVisible(exit);
    QVERIFY(inView(exit));
    QVERIFY(inView(control(*form, "Convert")));
    QTest::mouseClick(exit, Qt::LeftButton);
    QVERIFY(!form->isVisible());
}

QTEST_MAIN(TestSmallScreen)
#include "test_smallscreen.moc"
