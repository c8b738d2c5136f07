/*
 * Checks window helpers against real widgets: caption and class name, the list of top-level
 * windows, activation, and the normal rectangle in twips. Activation takes effect only after
 * events have been processed, so the tests wait until a window is really active before they go on.
 * To prove that a call activates a window, another one is made active first.
 */
#include "controls/mdlWindow.h"

#include <QMainWindow>
#include <QMenu>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class frmSample : public QMainWindow {
    Q_OBJECT
public:
    using QMainWindow::QMainWindow;
};

} // namespace

TEST(mdlWindow, CaptionAndClassName)
{
    frmSample form;
    form.setWindowTitle("受信中 - Quillet Ver.0.50");
    QWidget plain;
    EXPECT_EQ(mdlWindow::GetWindowCaption(&form), "受信中 - Quillet Ver.0.50");
    EXPECT_EQ(mdlWindow::GetWindowClassName(&form), "frmSample");
    // A plain widget gives its Qt class name, so the prefix of a form's class tells the two apart.
    EXPECT_EQ(mdlWindow::GetWindowClassName(&plain), "QWidget");
    EXPECT_TRUE(mdlWindow::GetWindowCaption(nullptr).isEmpty());
}

TEST(mdlWindow, TopLevelWindowsActiveFirstThenMostRecent)
{
    // Called before the windows are activated, since the expected order depends on every
    // activation below.
    mdlWindow::TrackActivation();
    frmSample a, b, c;
    QMenu menu; // a pop-up is no window of the list
    QWidget child(&a);
    for (QWidget* w : {&a, &b, &c}) {
        w->show();
        w->activateWindow();
        // Each window must really become active before the next is asked for, or the order would
        // not be settled.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w, 2000));
    }
    b.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&b, 2000));

    const QList<QWidget*> list = mdlWindow::GetTopLevelWindows();
    // One null entry and the three forms; the menu and the child widget are not counted.
    // Activation ran a, b, c and then b again, which gives b, c, a.
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0], nullptr);
    EXPECT_EQ(list[1], &b);
    EXPECT_EQ(list[2], &c);
    EXPECT_EQ(list[3], &a);
    EXPECT_TRUE(mdlWindow::IsForegroundWindow(&b));
    EXPECT_FALSE(mdlWindow::IsForegroundWindow(&a));
    EXPECT_FALSE(mdlWindow::IsForegroundWindow(&child));

    // A hidden window stays in the list; a destroyed one leaves it.
    c.hide();
    {
        frmSample gone;
        gone.show();
        gone.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&gone, 2000));
    }
    const QList<QWidget*> again = mdlWindow::GetTopLevelWindows();
    // The null entry, a, b and the hidden c; gone was destroyed at the end of its block.
    EXPECT_EQ(again.size(), 4);
    EXPECT_TRUE(again.contains(&c));
    EXPECT_EQ(again[0], nullptr);
}

TEST(mdlWindow, ActivateWindowRestoresButKeepsMaximised)
{
    frmSample other;
    other.show();
    frmSample minimised;
    minimised.showMinimized();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 2000));
    EXPECT_TRUE(mdlWindow::ActivateWindow(&minimised));
    EXPECT_FALSE(minimised.isMinimized());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&minimised, 2000));

    frmSample maximised;
    maximised.showMaximized();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 2000));
    EXPECT_TRUE(mdlWindow::ActivateWindow(&maximised, 1234));
    EXPECT_TRUE(maximised.isMaximized());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&maximised, 2000));
    EXPECT_TRUE(mdlWindow::IsForegroundWindow(&maximised));

    // A window hidden in the tray comes back.
    frmSample hidden;
    hidden.show();
    hidden.hide();
    EXPECT_TRUE(mdlWindow::ActivateWindow(&hidden));
    EXPECT_TRUE(hidden.isVisible());
    // A null window counts as success, not as an error.
    EXPECT_TRUE(mdlWindow::ActivateWindow(nullptr));
}

TEST(mdlWindow, NormalRectInTwips)
{
    frmSample form;
    form.setGeometry(100, 60, 320, 200);
    form.show();
    // A twip is 1/1440 inch, so at 96 dpi a pixel is 15 twips: the width of 320 becomes 4800 and
    // the height of 200 becomes 3000. Each axis has its own factor because the resolutions may
    // differ.
    const double tx = 1440.0 / form.logicalDpiX();
    const double ty = 1440.0 / form.logicalDpiY();
    auto expectRect = [&](const QRect& g) {
        const mdlWindow::NormalRect r = mdlWindow::GetWindowNormalRect(&form);
        EXPECT_FLOAT_EQ(r.Left, static_cast<float>(g.x() * tx));
        EXPECT_FLOAT_EQ(r.Top, static_cast<float>(g.y() * ty));
        EXPECT_FLOAT_EQ(r.Width, static_cast<float>(g.width() * tx));
        EXPECT_FLOAT_EQ(r.Height, static_cast<float>(g.height() * ty));
    };
    // Read back after showing, because the window system may have placed the form elsewhere; only
    // the size is required to be as set.
    const QRect normal = form.geometry();
    expectRect(normal);
    EXPECT_EQ(normal.size(), QSize(320, 200));
    // Maximised, the rectangle is still the restored one.
    form.showMaximized();
    QTest::qWait(10);
    ASSERT_TRUE(form.isMaximized());
    // The form's current geometry belongs to the maximised state now, so the saved rectangle is
    // what must come back.
    expectRect(normal);
}

#include "mdlWindow_test.moc"
