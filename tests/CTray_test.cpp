/*
 * Drives a tray icon without a real desktop click and checks what its owner gets to see.
 * Activations are emitted on the inner QSystemTrayIcon, pass through the hook that AddIcon puts on
 * a window, and come out as mouse events, which the fixture writes down as strings. Other tests
 * follow icon, hook and Visible() through adding, hiding, moving, restart and destruction, since
 * these have to change together. The rest cover the tooltip limit and the pop-up menu.
 */
#include "controls/CTray.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

QIcon anIcon(Qt::GlobalColor c = Qt::red)
{
    QPixmap p(16, 16);
    p.fill(c);
    return QIcon(p);
}

// A tray icon shown for a window, with its events written down in order.
struct TrayFixture {
    std::unique_ptr<QWidget> form = std::make_unique<QWidget>();
    std::unique_ptr<CTray> tray = std::make_unique<CTray>();
    // Found by object name among the children of the tray, so renaming that child breaks the
    // tests. The initializer uses tray, which therefore has to be declared first.
    QSystemTrayIcon* icon = tray->findChild<QSystemTrayIcon*>("trayIcon");
    QStringList events;

    TrayFixture()
    {
        CTray* t = tray.get();
        QObject::connect(t, &CTray::Click, [this] { events << "Click"; });
        QObject::connect(t, &CTray::DblClick, [this] { events << "DblClick"; });
        QObject::connect(t, &CTray::MouseDown,
                         [this](int16_t b) { events << QString("MouseDown(%1)").arg(b); });
        QObject::connect(t, &CTray::MouseUp,
                         [this](int16_t b) { events << QString("MouseUp(%1)").arg(b); });
        QObject::connect(t, &CTray::MouseMove, [this] { events << "MouseMove"; });
    }
    // Emits the signal that Qt sends on a real click, so the tests need no mouse and no particular
    // desktop.
    void activate(QSystemTrayIcon::ActivationReason r) { emit icon->activated(r); }
};

} // namespace

TEST(CTray, ClicksBecomeTheEventSequences)
{
    using R = QSystemTrayIcon;
    // A double click arrives as Trigger and then DoubleClick. The first already gives a complete
    // click, so the second adds just DblClick and a release, with no second MouseDown.
    struct Case {
        const char* name;
        QList<R::ActivationReason> reasons;
        QStringList events;
    } cases[] = {
        {"single", {R::Trigger}, {"MouseDown(1)", "MouseUp(1)", "Click"}},
        {"double", {R::Trigger, R::DoubleClick},
         {"MouseDown(1)", "MouseUp(1)", "Click", "DblClick", "MouseUp(1)"}},
        {"double then single", {R::Trigger, R::DoubleClick, R::Trigger},
         {"MouseDown(1)", "MouseUp(1)", "Click", "DblClick", "MouseUp(1)", "MouseDown(1)",
          "MouseUp(1)", "Click"}},
        {"right", {R::Context}, {"MouseDown(2)", "MouseUp(2)"}},
        {"middle", {R::MiddleClick}, {"MouseDown(4)", "MouseUp(4)"}},
        {"unknown", {R::Unknown}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrayFixture f;
        f.tray->setIcon(anIcon());
        // Without this the activations would reach no window and the event list would stay empty.
        ASSERT_TRUE(f.tray->AddIcon(f.form.get()));
        for (auto r : c.reasons)
            f.activate(r);
        EXPECT_EQ(f.events, c.events);
    }
}

TEST(CTray, MessageTableOfWindowProc)
{
    TrayFixture f;
    f.tray->setIcon(anIcon());
    f.tray->AddIcon(f.form.get());
    // The result tells handled from unhandled: 518 and 521 return 0 although they raise no event,
    // while 522 returns -1.
    struct Case {
        int32_t lParam;
        int32_t result;
        QStringList events;
    } cases[] = {
        {512, 0, {"MouseMove"}},
        {513, 0, {"MouseDown(1)"}},
        {516, 0, {"MouseDown(2)"}},
        {517, 0, {"MouseUp(2)"}},
        {518, 0, {}},
        {519, 0, {"MouseDown(4)"}},
        {520, 0, {"MouseUp(4)"}},
        {521, 0, {}},
        {522, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lParam);
        // The fixture is shared by all cases, so events of the previous one have to go first.
        f.events.clear();
        mdlSubClass::Message m(CTray::kCallbackMessage, 0, c.lParam);
        EXPECT_EQ(f.tray->WindowProc(f.form.get(), &m), c.result);
        EXPECT_EQ(f.events, c.events);
    }
    // The message number is checked before lParam: 513 gives MouseDown(1) under kCallbackMessage
    // but nothing is handled under 1026. An ordinary Qt event gets -1 as well.
    mdlSubClass::Message other(1026, 0, 513);
    EXPECT_EQ(f.tray->WindowProc(f.form.get(), &other), -1);
    QEvent paint(QEvent::Paint);
    EXPECT_EQ(f.tray->WindowProc(f.form.get(), &paint), -1);
}

TEST(CTray, AddIconNeedsAnIcon)
{
    TrayFixture f;
    // A refused AddIcon must leave no trace: no hook on the window, and no window remembered in
    // hWnd().
    EXPECT_FALSE(f.tray->AddIcon(f.form.get()));
    EXPECT_FALSE(f.tray->Visible());
    EXPECT_FALSE(mdlSubClass::IsHooked(f.form.get()));
    EXPECT_EQ(f.tray->hWnd(), nullptr);

    f.tray->setIcon(anIcon());
    EXPECT_TRUE(f.tray->AddIcon(f.form.get()));
    EXPECT_TRUE(f.tray->Visible());
    EXPECT_TRUE(f.icon->isVisible());
    EXPECT_TRUE(mdlSubClass::IsHooked(f.form.get()));
    EXPECT_NE(f.tray->PreWndProcAddress(), 0);
    EXPECT_EQ(f.tray->hWnd(), f.form.get());

    // Hiding takes the hook away together with the icon, which is why the activation below goes
    // nowhere.
    f.tray->setVisible(false);
    EXPECT_FALSE(f.icon->isVisible());
    EXPECT_FALSE(mdlSubClass::IsHooked(f.form.get()));
    f.activate(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(f.events.isEmpty()) << "no longer hooked";
    f.tray->DeleteIcon(); // again: nothing happens

    f.tray->setVisible(true); // the window of the last AddIcon
    EXPECT_TRUE(mdlSubClass::IsHooked(f.form.get()));
    f.activate(QSystemTrayIcon::Trigger);
    // The three are MouseDown(1), MouseUp(1) and Click of one Trigger.
    EXPECT_EQ(f.events.size(), 3);
}

TEST(CTray, VisibleWithoutAWindowShowsTheIconButDeliversNothing)
{
    TrayFixture f;
    f.tray->setIcon(anIcon());
    // No AddIcon came before, so there is no window to hook. The icon can be shown, but its
    // activations have no way to become events.
    f.tray->setVisible(true);
    EXPECT_TRUE(f.tray->Visible());
    EXPECT_TRUE(f.icon->isVisible());
    f.activate(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(f.events.isEmpty());
    f.tray->setVisible(false);
}

TEST(CTray, IconAndTipChangeInPlace)
{
    TrayFixture f;
    f.tray->setIcon(anIcon(Qt::red));
    f.tray->setTooltipText("Quillet Ver.0.50");
    EXPECT_TRUE(f.icon->toolTip().isEmpty()) << "hidden: the tray is told at AddIcon";
    f.tray->AddIcon(f.form.get());
    EXPECT_EQ(f.icon->toolTip(), "Quillet Ver.0.50");

    const QIcon blue = anIcon(Qt::blue);
    f.tray->setIcon(blue);
    // Copies of a QIcon share their cache key, so equal keys show that this very icon was handed
    // over, not merely a similar one.
    EXPECT_EQ(f.icon->icon().cacheKey(), blue.cacheKey());
    f.tray->setTooltipText("受信中 - Quillet");
    EXPECT_EQ(f.icon->toolTip(), "受信中 - Quillet");

    f.tray->DeleteIcon();
    const QIcon green = anIcon(Qt::green);
    f.tray->setIcon(green);
    // While hidden, a new icon is kept in CTray alone. The inner icon still holds the blue one
    // until the next AddIcon passes the green one on.
    EXPECT_EQ(f.icon->icon().cacheKey(), blue.cacheKey());
    f.tray->AddIcon(f.form.get());
    EXPECT_EQ(f.icon->icon().cacheKey(), green.cacheKey());
}

TEST(CTray, TipIsCutToSixtyFourBytes)
{
    CTray tray;
    EXPECT_EQ(tray.TooltipText(), "");
    // The limit counts encoded bytes, not characters: 40 of the two-byte あ make 80 bytes and are
    // cut to 32, which is 64 bytes. With 63 a's in front, one あ would end at byte 65, so it is
    // dropped whole and 63 bytes remain.
    struct Case {
        QString text, kept;
    } cases[] = {
        {QString(63, 'a'), QString(63, 'a')},
        {QString(64, 'a'), QString(64, 'a')},
        {QString(70, 'a'), QString(64, 'a')},
        {QString(40, u'あ'), QString(32, u'あ')},               // two bytes each
        {QString(63, 'a') + u'あ', QString(63, 'a')},            // never half a character
        {QStringLiteral("ab") + QChar(u'\0') + "cd", "ab"},      // up to the first NUL
    };
    for (const Case& c : cases) {
        tray.setTooltipText(c.text);
        EXPECT_EQ(tray.TooltipText(), c.kept) << c.text.size();
    }
}

TEST(CTray, TrayHostRestartPutsTheIconBack)
{
    TrayFixture f;
    f.tray->setIcon(anIcon());
    f.tray->AddIcon(f.form.get());
    f.icon->hide(); // what a restarted tray host knows of it
    // A static call, as the restart concerns the tray host and not one icon. Trays that count as
    // visible show their icon again; one taken down with DeleteIcon stays down.
    CTray::NotifyTrayHostRestarted();
    EXPECT_TRUE(f.icon->isVisible());
    EXPECT_TRUE(f.tray->Visible());

    f.tray->DeleteIcon();
    CTray::NotifyTrayHostRestarted();
    EXPECT_FALSE(f.icon->isVisible()) << "hidden stays hidden";
    EXPECT_FALSE(f.tray->Visible());
}

TEST(CTray, ReleasedWhileVisibleRemovesIconAndHook)
{
    auto form = std::make_unique<QWidget>();
    auto tray = std::make_unique<CTray>();
    // The count covers all hooks in the process, so it is compared with its value before AddIcon
    // instead of with zero.
    const int before = mdlSubClass::ClientCount();
    tray->setIcon(anIcon());
    tray->AddIcon(form.get());
    EXPECT_EQ(mdlSubClass::ClientCount(), before + 1);
    // Destroyed without DeleteIcon, while the window lives on. A hook left behind would go on
    // pointing at a tray that no longer exists.
    tray.reset();
    EXPECT_EQ(mdlSubClass::ClientCount(), before);
    EXPECT_FALSE(mdlSubClass::IsHooked(form.get()));
}

TEST(CTray, MovingToAnotherWindowLeavesTheOldOneAlone)
{
    TrayFixture f;
    QWidget second;
    f.tray->setIcon(anIcon());
    f.tray->AddIcon(f.form.get());
    f.tray->AddIcon(&second);
    EXPECT_FALSE(mdlSubClass::IsHooked(f.form.get()));
    EXPECT_TRUE(mdlSubClass::IsHooked(&second));
    // One pair of events shows that the activation is delivered once, through the new window.
    f.activate(QSystemTrayIcon::Context);
    EXPECT_EQ(f.events, (QStringList{"MouseDown(2)", "MouseUp(2)"}));
}

TEST(CTray, PopupMenuShowsTheDefaultItem)
{
    TrayFixture f;
    f.form->show();
    QMenu menu;
    QAction* restore = menu.addAction("元のサイズに戻す(&R)");
    menu.addAction("終了(&X)");
    QAction* seenDefault = nullptr;
    bool shown = false;
    // PopupMenu does not return until the menu closes, so the look at the menu has to be queued
    // beforehand. The timer fires inside the menu's own event loop, and without its close() the
    // test would hang.
    QTimer::singleShot(0, &menu, [&] {
        shown = menu.isVisible();
        seenDefault = menu.defaultAction();
        menu.close();
    });
    f.tray->PopupMenu(f.form.get(), &menu, restore);
    EXPECT_TRUE(shown);
    EXPECT_EQ(seenDefault, restore);
    EXPECT_EQ(menu.defaultAction(), nullptr) << "only for that pop-up";
}
