#include "controls/uSeparator.h"

#include "common/PropertyBag.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// A shown splitter of the given size in pixels with two panels.
struct Splitter {
    std::unique_ptr<uSeparator> sep = std::make_unique<uSeparator>();
    QWidget* panel1 = new QWidget;
    QWidget* panel2 = new QWidget;
    QWidget* bar = sep->findChild<QWidget*>("picBar");
    double tppX = 1440.0 / sep->logicalDpiX();
    double tppY = 1440.0 / sep->logicalDpiY();

    Splitter(int32_t aspect, int32_t sideMin, QSize px = QSize(400, 300))
    {
        sep->setAspect(aspect);
        sep->setSideMin(sideMin);
        sep->resize(px);
        sep->Initialize(panel1, panel2);
        sep->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sep.get()));
    }
    double widthTwips() const { return sep->width() * tppX; }
    double heightTwips() const { return sep->height() * tppY; }
    int px(double twips, double tpp) const { return static_cast<int>(std::lround(twips / tpp)); }
    // Drags the bar with the left button to pixel `to` along its axis, in bar coordinates.
    void drag(int to)
    {
        const QPoint start(1, 1);
        QTest::mousePress(bar, Qt::LeftButton, {}, start);
        const QPoint end = sep->Aspect() == 1 ? QPoint(to, 1) : QPoint(1, to);
        QTest::mouseMove(bar, end);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, end);
    }
};

} // namespace

TEST(uSeparator, DragStopsAtSideMinFromEitherEnd)
{
    Splitter s(1, 300);
    const double iw = s.widthTwips();
    s.drag(-5000);
    EXPECT_EQ(s.sep->Offset(), 300);
    s.drag(+5000);
    EXPECT_EQ(s.sep->Offset(), std::nearbyint(iw - 300 - 60));
    // The panels follow on release: panel 1 up to the bar, panel 2 after it.
    EXPECT_EQ(s.panel1->geometry(), QRect(0, 0, s.bar->x(), s.sep->height()));
    EXPECT_EQ(s.panel2->x(), s.bar->x() + s.bar->width());
    EXPECT_EQ(s.panel2->x() + s.panel2->width(), s.sep->width());

    // The pointer's position within the bar is added to the bar's own position.
    s.sep->setOffset(3000);
    s.drag(10);
    EXPECT_EQ(s.sep->Offset(), std::nearbyint(3000 + 10 * s.tppX));
}

TEST(uSeparator, DragInATooSmallControlTakesTheUpperBound)
{
    Splitter s(0, 2000, QSize(300, 200)); // 200 px is less than 2 x 2000 + 60 twips at 96 dpi
    const double ih = s.heightTwips();
    ASSERT_LT(ih, 2 * 2000 + 60);
    s.drag(-50);
    EXPECT_EQ(s.sep->Offset(), std::nearbyint(ih - 2000 - 60));
}

TEST(uSeparator, BarDarkensWhileHeld)
{
    Splitter s(1, 100);
    const QColor face = uSeparator::ColorOf(0x8000000F);
    const QColor shadow = uSeparator::ColorOf(0x80000010);
    ASSERT_NE(face, shadow);
    EXPECT_EQ(s.bar->palette().color(QPalette::Window), face);
    QTest::mousePress(s.bar, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(s.bar->palette().color(QPalette::Window), shadow);
    QTest::mouseRelease(s.bar, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(s.bar->palette().color(QPalette::Window), face);
    EXPECT_EQ(s.bar->cursor().shape(), Qt::SizeHorCursor);
    s.sep->setAspect(0);
    EXPECT_EQ(s.bar->cursor().shape(), Qt::SizeVerCursor);
}

TEST(uSeparator, DoubleClickCollapsesAndRestores)
{
    Splitter s(0, 100);
    s.sep->setOffset(2000);
    QTest::mouseDClick(s.bar, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(s.sep->Offset(), 100);
    EXPECT_EQ(s.panel1->height(), s.px(100, s.tppY));
    QTest::mouseDClick(s.bar, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(s.sep->Offset(), 2000);

    // Dragged down to exactly SideMin with nothing remembered: back to 0.
    Splitter t(0, 100);
    t.drag(-1000);
    ASSERT_EQ(t.sep->Offset(), 100);
    QTest::mouseDClick(t.bar, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(t.sep->Offset(), 0);
}

TEST(uSeparator, ResizeKeepsTheBarInside)
{
    Splitter s(1, 100, QSize(400, 200));
    s.sep->setOffset(5000);
    s.sep->resize(200, 200); // the bar would stick out
    EXPECT_EQ(s.sep->Offset(), std::nearbyint(s.widthTwips() - 60 - 100));
    EXPECT_EQ(s.bar->height(), 200) << "the bar spans the control";
    s.sep->setOffset(30);
    s.sep->resize(210, 200);
    EXPECT_EQ(s.sep->Offset(), 160) << "closer than 60 to the start";
    EXPECT_EQ(s.panel1->width(), s.px(160, s.tppX));

    // Any position is accepted until the next resize corrects it.
    s.sep->setOffset(-500);
    EXPECT_EQ(s.sep->Offset(), -500);
    s.sep->setOffset(99999);
    EXPECT_EQ(s.sep->Offset(), 99999);
}

TEST(uSeparator, PercentPositions)
{
    Splitter s(1, 100, QSize(400, 200));
    const double room = s.widthTwips() - 60;
    s.sep->setParsent(70);
    EXPECT_EQ(s.sep->Offset(), std::nearbyint(room * 0.7));
    EXPECT_NEAR(s.sep->Parsent(), 70, 0.01);
    s.sep->setOffset(0);
    EXPECT_EQ(s.sep->Parsent(), 0);
    s.sep->MoveBar(100);
    EXPECT_EQ(s.sep->Parsent(), 100);
    s.sep->MoveBar(150); // not clamped, but reads back as 50
    EXPECT_EQ(s.sep->Offset(), std::nearbyint(room * 1.5));
    EXPECT_EQ(s.sep->Parsent(), 50);
    s.sep->setOffset(-10);
    EXPECT_EQ(s.sep->Parsent(), 50);

    // A control no wider than its bar.
    Splitter thin(1, 0, QSize(3, 100));
    EXPECT_EQ(thin.sep->Parsent(), 50);
    thin.sep->setOffset(0);
    EXPECT_EQ(thin.sep->Parsent(), 50);
}

TEST(uSeparator, HorizontalLayoutAndOtherAspects)
{
    Splitter s(0, 100, QSize(300, 300));
    s.sep->setOffset(1500);
    EXPECT_EQ(s.panel1->geometry(), QRect(0, 0, 300, s.px(1500, s.tppY)));
    EXPECT_EQ(s.panel2->y(), s.px(1560, s.tppY));
    EXPECT_EQ(s.panel2->y() + s.panel2->height(), 300);

    // Setting Aspect or SideMin re-centres the bar without laying out the panels.
    const QRect before = s.panel1->geometry();
    s.sep->setSideMin(50);
    EXPECT_EQ(s.sep->Offset(), static_cast<int32_t>(std::nearbyint(s.heightTwips())) / 2);
    EXPECT_EQ(s.panel1->geometry(), before);

    // Any other Aspect moves nothing and reads 0.
    s.sep->setAspect(2);
    const QRect bar = s.bar->geometry();
    s.sep->setOffset(700);
    s.sep->MoveBar(20);
    s.sep->resize(250, 250);
    EXPECT_EQ(s.bar->geometry(), bar);
    EXPECT_EQ(s.panel1->geometry(), before);
    EXPECT_EQ(s.sep->Offset(), 0);
    EXPECT_EQ(s.sep->Parsent(), 0);
}

TEST(uSeparator, PropertyBag)
{
    uSeparator fresh;
    EXPECT_EQ(fresh.Aspect(), 0);
    EXPECT_EQ(fresh.SideMin(), 0);

    // An empty bag: the query window's splitter.
    uSeparator sep;
    sep.resize(400, 300);
    sep.ReadProperties(PropertyBag());
    EXPECT_EQ(sep.Aspect(), 1);
    EXPECT_EQ(sep.SideMin(), 100);
    EXPECT_EQ(sep.BackColor(), 0x8000000Fu);
    EXPECT_EQ(sep.Offset(), static_cast<int32_t>(std::nearbyint(400 * 1440.0 / sep.logicalDpiX())) / 2);
    PropertyBag out;
    sep.WriteProperties(out);
    EXPECT_TRUE(out.Values().isEmpty());

    // The main window's: Aspect 0; SideMin is kept under "SizeMin".
    sep.setAspect(0);
    sep.setSideMin(250);
    sep.setBackColor(0x80000005);
    sep.WriteProperties(out);
    EXPECT_EQ(out.Values(), (QVariantMap{{"Aspect", 0}, {"SizeMin", 250}, {"BackColor", 0x80000005u}}));
    uSeparator restored;
    restored.ReadProperties(out);
    EXPECT_EQ(restored.Aspect(), 0);
    EXPECT_EQ(restored.SideMin(), 250);
    EXPECT_EQ(restored.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Base));
}
