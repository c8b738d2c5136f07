/*
 * Tests the clickable label with simulated mouse events on a real, active window. LabelForm builds
 * that window with the pointer outside the label, BoxRecorder holds the requests to open
 * something, and signal spies count what the control raises. The mode decides the outcome: 0
 * raises Click, 1 opens web addresses, 2 opens mail addresses, and other values open nothing. The
 * later tests cover hovering, the label's edges, window activation and stored properties.
 */
#include "controls/uClickableLabel.h"

#include "common/PropertyBag.h"
#include "support/BoxRecorder.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A shown, active form holding one label with a text, the pointer parked outside it.
struct LabelForm {
    std::unique_ptr<QWidget> form = std::make_unique<QWidget>();
    // Owned by form as its child, so it is not deleted separately.
    uClickableLabel* ucl = new uClickableLabel(form.get());

    explicit LabelForm(int32_t mode, const QString& text = QStringLiteral("https://example.org/"))
    {
        form->resize(400, 100);
        ucl->setGeometry(10, 10, 300, 30);
        ucl->setClickableMode(mode);
        ucl->Label()->setText(text);
        form->show();
        form->activateWindow();
        // Hovering counts only in an active window, so the tests cannot start before this.
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        // The point lies right of the control, which ends at x = 310, so the first move onto the
        // label is a true entry.
        pointTo(QPoint(390, 90));
    }
    void pointTo(QPoint inForm)
    {
        QTest::mouseMove(form.get(), inForm);
        // Lets the control handle the move before the test looks at it.
        QApplication::processEvents();
    }
    void pointAtLabel(QPoint inLabel = QPoint(3, 3))
    {
        // Takes label coordinates, so the tests do not depend on where the label lies in the form.
        pointTo(ucl->Label()->mapTo(form.get(), inLabel));
    }
    bool underlined() const { return ucl->Label()->font().underline(); }
    QColor color() const { return ucl->Label()->palette().color(QPalette::WindowText); }
};

void click(uClickableLabel* ucl)
{
    QTest::mouseClick(ucl->Label(), Qt::LeftButton, {}, QPoint(3, 3));
}

} // namespace

// Mode 1 passes http and https addresses unchanged and refuses all other text in the table. Mode 2
// puts "mailto:" in front unless the text already contains it, in lower case, at any place.
TEST(uClickableLabel, ClickOpensByMode)
{
    struct Case {
        int32_t mode;
        const char* text;
        const char* opened; // nullptr: nothing opened
    } cases[] = {
        {1, "https://example.org/a?b=1", "https://example.org/a?b=1"},
        {2, "someone@example.org", "mailto:someone@example.org"},
        {2, "mailto:someone@example.org", "mailto:someone@example.org"},
        {2, "https://example.org/?to=mailto:a", "https://example.org/?to=mailto:a"}, // anywhere
        {2, "MAILTO:someone@example.org", "mailto:MAILTO:someone@example.org"}, // case counts
        {1, "javascript:alert(1)", nullptr}, // received text never runs anything
        {1, "http://example.org/~user/", "http://example.org/~user/"},
        {1, "/etc/passwd", nullptr}, // a board's home page is never a local file
        {1, "file:///etc/passwd", nullptr},
        {1, "mailto:someone@example.org", nullptr},
        {0, "https://example.org/", nullptr},
        {3, "https://example.org/", nullptr},
        {-1, "https://example.org/", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new recorder for each case, so requests of earlier cases are not counted.
        BoxRecorder rec;
        LabelForm f(c.mode, QString::fromUtf8(c.text));
        QSignalSpy clicks(f.ucl, &uClickableLabel::Click);
        click(f.ucl);
        const auto opened = rec.shellRequests();
        if (c.opened) {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0].verb, "open");
            EXPECT_EQ(opened[0].file, QString::fromUtf8(c.opened));
            EXPECT_TRUE(opened[0].parameters.isEmpty());
        } else {
            EXPECT_TRUE(opened.empty());
        }
        // Click belongs to mode 0 alone; a link mode does not raise it even when it refuses the
        // text.
        EXPECT_EQ(clicks.count(), c.mode == 0 ? 1 : 0);
    }
}

TEST(uClickableLabel, DoubleClickRaisesDblClickAfterOneClickInEveryMode)
{
    // 5 stands for a mode outside the known ones: it still raises DblClick, but neither raises
    // Click nor opens anything.
    for (int32_t mode : {0, 1, 2, 5}) {
        SCOPED_TRACE(mode);
        BoxRecorder rec;
        LabelForm f(mode);
        QSignalSpy clicks(f.ucl, &uClickableLabel::Click);
        QSignalSpy dbl(f.ucl, &uClickableLabel::DblClick);
        // What a double click delivers: press, release, double-click press, release.
        QLabel* l = f.ucl->Label();
        QTest::mousePress(l, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseRelease(l, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseDClick(l, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseRelease(l, Qt::LeftButton, {}, QPoint(3, 3));
        EXPECT_EQ(dbl.count(), 1);
        // The first release makes the click; the second, after the double-click press, must not
        // add another.
        EXPECT_EQ(clicks.count(), mode == 0 ? 1 : 0);
        EXPECT_EQ(rec.shellRequests().size(), (mode == 1 || mode == 2) ? 1u : 0u);
    }
}

TEST(uClickableLabel, RightClickDoesNothing)
{
    BoxRecorder rec;
    // Mode 1 with a web address, where a left click would open it.
    LabelForm f(1);
    QTest::mouseClick(f.ucl->Label(), Qt::RightButton, {}, QPoint(3, 3));
    EXPECT_TRUE(rec.shellRequests().empty());
}

TEST(uClickableLabel, HoverUnderlinesAndColoursInLinkModes)
{
    // Mode 3 opens nothing, yet it looks like a link in the same way as 1 and 2.
    for (int32_t mode : {1, 2, 3}) {
        SCOPED_TRACE(mode);
        LabelForm f(mode);
        EXPECT_EQ(f.ucl->Label()->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_FALSE(f.underlined());
        // Kept to show that leaving brings back the colour from before the hover.
        const QColor normal = f.color();

        f.pointAtLabel();
        EXPECT_TRUE(f.ucl->IsHovered());
        EXPECT_TRUE(f.underlined());
        EXPECT_EQ(f.color(), QColor(0, 0, 255));
        // The label now takes the size of its text.
        EXPECT_EQ(f.ucl->Label()->size(), f.ucl->Label()->sizeHint());

        f.pointTo(QPoint(390, 90));
        EXPECT_FALSE(f.ucl->IsHovered());
        EXPECT_FALSE(f.underlined());
        EXPECT_EQ(f.color(), QApplication::palette().color(QPalette::WindowText));
        EXPECT_EQ(f.color(), normal);
    }
}

TEST(uClickableLabel, PlainModeReportsEnterAndLeaveInTurnWithoutLookChange)
{
    LabelForm f(0);
    EXPECT_NE(f.ucl->Label()->cursor().shape(), Qt::PointingHandCursor);
    QSignalSpy enter(f.ucl, &uClickableLabel::MouseEnter);
    QSignalSpy leave(f.ucl, &uClickableLabel::MouseLeave);
    QStringList order;
    // The spies count each signal separately; this shared list shows the order between the two.
    QObject::connect(f.ucl, &uClickableLabel::MouseEnter, [&] { order << "enter"; });
    QObject::connect(f.ucl, &uClickableLabel::MouseLeave, [&] { order << "leave"; });

    f.pointAtLabel(QPoint(2, 2));
    f.pointAtLabel(QPoint(5, 4)); // moving inside raises nothing more
    EXPECT_FALSE(f.underlined());
    f.pointTo(QPoint(390, 90));
    f.pointAtLabel(QPoint(2, 2));
    f.pointTo(QPoint(390, 90));
    EXPECT_EQ(order, (QStringList{"enter", "leave", "enter", "leave"}));
    EXPECT_FALSE(f.underlined());
    EXPECT_EQ(f.ucl->Label()->palette().color(QPalette::WindowText),
              QApplication::palette().color(QPalette::WindowText));

    // The position is the pointer's screen position in twips.
    const QPoint global = f.ucl->Label()->mapToGlobal(QPoint(2, 2));
    // An inch has 1440 twips, so at 96 dots per inch a pixel is 15 twips and x = 22 is reported as
    // 330.
    const double tppX = 1440.0 / f.ucl->screen()->logicalDotsPerInchX();
    const double tppY = 1440.0 / f.ucl->screen()->logicalDotsPerInchY();
    ASSERT_GE(enter.count(), 1);
    // The first entry was at (2, 2) in the label, the same point as global.
    EXPECT_EQ(enter.at(0).at(0).toInt(), qRound(global.x() * tppX));
    EXPECT_EQ(enter.at(0).at(1).toInt(), qRound(global.y() * tppY));
}

TEST(uClickableLabel, FarEdgePixelsOfTheLabelCountAsInside)
{
    // A label smaller than the control, as the host may size it: the pixel just past its
    // right and bottom edges is still over the control.
    LabelForm f(0);
    QLabel* l = f.ucl->Label();
    // Valid pixels are now 0 to 99 across and 0 to 19 down, so (100, 20) is one past both edges.
    l->resize(100, 20);
    QStringList order;
    QObject::connect(f.ucl, &uClickableLabel::MouseEnter, [&] { order << "enter"; });
    QObject::connect(f.ucl, &uClickableLabel::MouseLeave, [&] { order << "leave"; });
    f.pointAtLabel(QPoint(5, 5));
    f.pointAtLabel(QPoint(100, 20)); // on the far corner: inside, nothing raised
    EXPECT_EQ(order, QStringList{"enter"});
    EXPECT_TRUE(f.ucl->IsHovered());
    // One pixel further right is outside, although still over the control.
    f.pointAtLabel(QPoint(101, 20));
    EXPECT_EQ(order, (QStringList{"enter", "leave"}));
    // Right edge enters, y = 21 leaves, y = 20 enters again, and the move out of the control
    // leaves: four more entries in the list.
    f.pointAtLabel(QPoint(100, 10));
    f.pointAtLabel(QPoint(50, 21));
    f.pointAtLabel(QPoint(50, 20));
    f.pointTo(QPoint(390, 90)); // out of the control altogether
    EXPECT_EQ(order, (QStringList{"enter", "leave", "enter", "leave", "enter", "leave"}));
}

TEST(uClickableLabel, HoverFollowsThePointerOnlyWhileTheWindowIsActive)
{
    LabelForm f(1);
    QWidget other;
    other.setGeometry(500, 500, 100, 100);
    other.show();
    other.activateWindow();
    // Activation comes from the window system later, so moving the pointer earlier could still
    // find the form active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

    f.pointAtLabel();
    EXPECT_FALSE(f.underlined()) << "another window is active";

    // Underlined when the window lost the foreground: stays so until it is active again and
    // the pointer has left.
    f.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.form.get()));
    f.pointAtLabel();
    ASSERT_TRUE(f.underlined());
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    f.pointTo(QPoint(390, 90));
    // The pointer has left, but the look is not updated while another window is active.
    EXPECT_TRUE(f.underlined());
    f.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.form.get()));
    // No mouse move is sent after activation; the control must notice by itself that the pointer
    // is gone.
    QApplication::processEvents();
    EXPECT_FALSE(f.underlined());
}

TEST(uClickableLabel, PropertyBagKeepsOnlyClickableMode)
{
    uClickableLabel ucl;
    EXPECT_EQ(ucl.ClickableMode(), 1);
    PropertyBag bag;
    ucl.WriteProperties(bag);
    EXPECT_TRUE(bag.Values().isEmpty()) << "the default is not stored";

    ucl.setClickableMode(0);
    // The same bag is used again, now with a value that differs from the default of 1.
    ucl.WriteProperties(bag);
    EXPECT_EQ(bag.Values(), (QVariantMap{{"ClickableMode", 0}}));

    uClickableLabel restored;
    restored.ReadProperties(bag);
    EXPECT_EQ(restored.ClickableMode(), 0);
    EXPECT_NE(restored.Label()->cursor().shape(), Qt::PointingHandCursor);
    // An empty bag must set the default again, not keep the 0 read before, and the cursor must
    // follow.
    restored.ReadProperties(PropertyBag());
    EXPECT_EQ(restored.ClickableMode(), 1);
    EXPECT_EQ(restored.Label()->cursor().shape(), Qt::PointingHandCursor);
}

TEST(uClickableLabel, TextIsPlain)
{
    uClickableLabel ucl;
    // The text is shown as it stands, so markup in it is not rendered by QLabel.
    EXPECT_EQ(ucl.Label()->textFormat(), Qt::PlainText);
}
