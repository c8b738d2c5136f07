/*
 * Drives the main window through its menus, toolbar and window icon and checks captions, enabled
 * states and images against rows placed in the database. Data comes first: board and message rows
 * are changed after OpenProgram and before StartWindow, so that the window builds its menus from
 * them. The page and board position live in globals such as gBBS_ID, MinListedID and ListMode,
 * which some tests set directly and others read back after an action.
 */
#include "dialogs/mdlResource.h"
#include "engine/mdlMain.h"
#include "mainwindow/frmView.h"
#include "mainwindow/mdlFormVariable.h"
#include "platform/dao/Database.h"
#include "support/ReaderFixture.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QTreeView>

using namespace mdlFormVariable;

namespace {

class MenusTest : public ReaderFixture {
protected:
    // Replaces the boards by ones with these list orders (names "板1", "板2", ...).
    void setBoards(const std::vector<int32_t>& listOrders)
    {
        // The database must be open before its rows can be replaced, and StartWindow has to come
        // after this call, or the menus would be built from the old boards.
        OpenProgram();
        mdlMain::gDB->Execute(QStringLiteral("DELETE FROM BBS"));
        int32_t id = 1;
        for (int32_t order : listOrders) {
            // The four parameters are the board number, the name, the list order and the ident;
            // numbering runs from 1 whatever the orders are, so board numbers follow the position
            // in listOrders.
            mdlMain::gDB->Execute(
                QStringLiteral("INSERT INTO BBS VALUES(?, ?, 'S', 'http://127.0.0.1:9/b.cgi', 'http://127.0.0.1:9/h.html', 100, -1, True, ?, '', ?)"),
                dao::dbFailOnError, {id, QStringLiteral("板%1").arg(id), order, QStringLiteral("ident%1").arg(id)});
            ++id;
        }
        // The earlier current board may just have been deleted. Number 1 exists whenever
        // listOrders is not empty.
        mdlMain::gBBS_ID = 1;
    }

    // "B" for a board entry, "-" for a separator, in the order of the list.
    static QString shape(const std::vector<QAction*>& menu)
    {
        QString s;
        // Starts at 1 to leave out the placeholder in element 0; an empty vector gives an empty
        // string.
        for (size_t i = 1; i < menu.size(); ++i)
            s += menu[i]->isSeparator() ? QLatin1Char('-') : QLatin1Char('B');
        return s;
    }
};

} // namespace

TEST_F(MenusTest, FourBoardListsWithASeparatorForEveryUnusedPosition)
{
    // Position 3 is unused and becomes a separator. The two boards with order 4 fill positions 4
    // and 5, so just position 6 is left open before 7: BBB-BB-B, with two separators and not
    // three.
    setBoards({0, 1, 2, 4, 4, 7});
    frmView* w = StartWindow();
    ASSERT_NE(w, nullptr);
    const QString expected = QStringLiteral("BBB-BB-B");
    EXPECT_EQ(shape(w->mnuBBSMoveSub), expected);
    EXPECT_EQ(shape(w->mnuTrayBBSSub), expected);
    EXPECT_EQ(shape(w->mnuTrayNewSub), expected);
    QString drop;
    QStringList tags, keys;
    // The drop-down list has no placeholder, so it is read from its first element; an empty Key
    // marks a separator here.
    for (const frmView::ButtonMenu& m : w->BBSListButtonMenus) {
        drop += m.Key.isEmpty() ? QLatin1Char('-') : QLatin1Char('B');
        tags << m.Tag;
        keys << m.Key;
    }
    EXPECT_EQ(drop, expected);
    EXPECT_EQ(tags, QStringList({"&1. 板1", "&2. 板2", "&3. 板3", "[区切り線]", "&4. 板4", "&5. 板5",
                                 "[区切り線]", "&6. 板6"}));
    EXPECT_EQ(keys, QStringList({"#001", "#002", "#003", "", "#004", "#005", "", "#006"}));
    // Element 0 is the hidden placeholder; the menu elements carry the board number.
    EXPECT_FALSE(w->mnuBBSMoveSub[0]->isVisible());
    // Elements 1 to 3 are boards and 4 is a separator, so element 5 is board 4. Separators take up
    // an index but no board number or access digit.
    EXPECT_EQ(w->mnuBBSMoveSub[5]->data().toString(), QStringLiteral("4"));
    EXPECT_TRUE(w->mnuTrayNewSub[8]->text().startsWith(QStringLiteral("&6. 板6")));

    // A separator is a line only: no text, and no taller than the menus' own separators.
    QAction* plain = nullptr;
    // The first separator of the board menu itself gives the height that the generated ones must
    // match.
    for (QAction* a : w->mnuBBS->actions())
        if (a->isSeparator() && !plain)
            plain = a;
    ASSERT_NE(plain, nullptr);
    const int lineHeight = w->mnuBBS->actionGeometry(plain).height();
    struct List {
        const char* name;
        QMenu* menu;
    } const lists[] = {{"board menu and F4", w->mnuBBSMove},
                       {"tray boards", w->mnuTrayBBS},
                       {"tray new post", w->mnuTrayNew},
                       {"toolbar drop-down", w->BBSListMenu}};
    for (const List& l : lists) {
        SCOPED_TRACE(l.name);
        int separators = 0;
        for (QAction* a : l.menu->actions()) {
            if (!a->isSeparator())
                continue;
            ++separators;
            EXPECT_TRUE(a->text().isEmpty()) << a->text().toStdString();
            EXPECT_EQ(l.menu->actionGeometry(a).height(), lineHeight);
        }
        EXPECT_EQ(separators, 2);
    }
}

TEST_F(MenusTest, CaptionsCarryAccessDigitsAndLiteralAmpersands)
{
    frmView* w = StartWindow();
    ASSERT_NE(w, nullptr);
    // The fixture's own data has three boards, and the second has an ampersand in its name. Qt
    // takes a single & as the access key mark, so a literal one must be doubled.
    ASSERT_EQ(w->BBSListButtonMenus.size(), 3u);
    EXPECT_EQ(w->BBSListButtonMenus[1].Tag, QStringLiteral("&2. 技術&&質問"));
    EXPECT_TRUE(w->mnuBBSMoveSub[2]->text().startsWith(QStringLiteral("&2. 技術&&質問")));
    CloseWindow(w);

    setBoards({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    w = StartWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->BBSListButtonMenus.size(), 12u);
    // The ninth entry still gets its own digit; from the tenth on they share 0, as index 9 and
    // index 11 show.
    EXPECT_EQ(w->BBSListButtonMenus[8].Tag, QStringLiteral("&9. 板9"));
    EXPECT_EQ(w->BBSListButtonMenus[9].Tag, QStringLiteral("&0. 板10"));
    EXPECT_EQ(w->BBSListButtonMenus[11].Tag, QStringLiteral("&0. 板12"));

    // A rebuild starts the lists again rather than adding to them.
    ASSERT_TRUE(w->MakeBBSMenu());
    EXPECT_EQ(w->BBSListButtonMenus.size(), 12u);
    // Twelve boards and the placeholder make 13, both in the vector and in the menu.
    EXPECT_EQ(w->mnuBBSMoveSub.size(), 13u);
    EXPECT_EQ(w->mnuBBSMove->actions().size(), 13);
}

TEST_F(MenusTest, BoardIconsFromTheIconFolderElseTheGenericOne)
{
    QImage red(16, 16, QImage::Format_RGB32);
    red.fill(Qt::red);
    // The number in the file name is the board number. The file has to be there before the window
    // starts and fills ImageList.
    ASSERT_TRUE(red.save(tmp.file(QStringLiteral("image/board2.bmp")), "BMP"));
    frmView* w = StartWindow();
    ASSERT_NE(w, nullptr);
    const QImage own = w->ImageList.value(QStringLiteral("#2")).pixmap(16, 16).toImage();
    EXPECT_EQ(own.pixelColor(8, 8), QColor(Qt::red));
    // Equal cache keys mean that both entries share one icon, so board 1, without a file, uses the
    // generic image itself.
    EXPECT_EQ(w->ImageList.value(QStringLiteral("#1")).cacheKey(),
              w->ImageList.value(QStringLiteral("BBSList")).cacheKey());
    // In the result list the board button shows the close image.
    w->ChangeViewMode(1);
    EXPECT_EQ(w->Button(QStringLiteral("BBSList"))->icon().cacheKey(),
              w->ImageList.value(QStringLiteral("Close")).cacheKey());
    w->Toolbar_ButtonClick(QStringLiteral("BBSList"));
    EXPECT_EQ(ListMode, 0);
}

TEST_F(MenusTest, ViewMenuCaptionsCountWhatThePageWouldShow)
{
    OpenProgram();
    // Board 3 keeps 30 messages; board 2 none.
    mdlMain::gDB->Execute(QStringLiteral("DELETE FROM Message WHERE BBS_ID = 3 AND ID > 30"));
    mdlMain::gDB->Execute(QStringLiteral("DELETE FROM Message WHERE BBS_ID = 2"));
    frmView* w = StartWindow();
    ASSERT_NE(w, nullptr);
    // The full-page captions below contain 100, so they hold for this page size alone.
    ASSERT_EQ(mdlMain::AddMax, 100);

    struct Case {
        int32_t board, minListed, maxListed;
        QString newest, newer, older;
        bool newestOn, newerOn, olderOn;
    };
    // With 21 to 120 listed, the older page has just IDs 1 to 20 left, hence 20. Where a page
    // would be empty, the caption falls back to 100 and the item is disabled, as for the newer
    // page once 3000 is listed.
    const Case cases[] = {
        // Nothing listed: the older page is empty, the newer one counts the newest messages.
        {1, 0, 0, "最新の100件(&T)", "前の100件(&P)", "次の100件(&N)", true, true, false},
        {1, 2901, 3000, "最新の100件(&T)", "前の100件(&P)", "次の100件(&N)", true, false, true},
        {1, 21, 120, "最新の100件(&T)", "前の100件(&P)", "次の20件(&N)", true, true, true},
        {3, 0, 0, "最新の30件(&T)", "前の30件(&P)", "次の100件(&N)", true, true, false},
        {2, 0, 0, "最新の100件(&T)", "前の100件(&P)", "次の100件(&N)", false, false, false},
    };
    for (const Case& c : cases) {
        // Board and lowest ID in one number identify the failing row: 12901 is board 1 from 2901.
        SCOPED_TRACE(c.board * 10000 + c.minListed);
        // The listed range is set by hand, so the captions are computed from these globals without
        // loading a page.
        mdlMain::gBBS_ID = c.board;
        MinListedID = c.minListed;
        MaxListedID = c.maxListed;
        w->ChangeBBSViewMenu();
        EXPECT_EQ(w->mnuBBSViewSub[0]->text(), c.newest);
        EXPECT_EQ(w->mnuBBSViewSub[1]->text(), c.newer);
        EXPECT_EQ(w->mnuBBSViewSub[2]->text(), c.older);
        EXPECT_EQ(w->mnuBBSViewSub[0]->isEnabled(), c.newestOn);
        EXPECT_EQ(w->mnuBBSViewSub[1]->isEnabled(), c.newerOn);
        EXPECT_EQ(w->mnuBBSViewSub[2]->isEnabled(), c.olderOn);
        EXPECT_EQ(w->Button(QStringLiteral("Back"))->isEnabled(), c.newerOn);
        EXPECT_EQ(w->Button(QStringLiteral("Forword"))->isEnabled(), c.olderOn);
        QString older = c.older;
        // The tool tip is the menu caption with the function key in place of the access key:
        // 次の20件(&N) becomes 次の20件(F8).
        older.replace(QStringLiteral("(&N)"), QStringLiteral("(F8)"));
        EXPECT_EQ(w->Button(QStringLiteral("Forword"))->toolTip(), older);
    }
}

TEST_F(MenusTest, ReceiveCommandsOffDuringARunAndOnAfterIt)
{
    frmView* w = StartWindow();
    ASSERT_NE(w, nullptr);
    // True means that a run is in progress, so it switches the receive commands off; false
    // switches them on again.
    w->ChangeMenuEnabled(true);
    for (QAction* a : {w->mnuBBSLoad, w->mnuBBSVisitLoad, w->mnuBBSViewSub[3], w->mnuToolCompDB, w->mnuTrayLoad,
                       w->Button(QStringLiteral("Load"))})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    // Changing boards and the thread command stay available during a run.
    EXPECT_TRUE(w->mnuBBSMove->menuAction()->isEnabled());
    EXPECT_TRUE(w->mnuBBSThread->isEnabled());
    w->ChangeMenuEnabled(false);
    for (QAction* a : {w->mnuBBSLoad, w->mnuBBSVisitLoad, w->mnuBBSViewSub[3], w->mnuBBSViewSub[2],
                       w->mnuToolCompDB, w->mnuTrayLoad, w->Button(QStringLiteral("Load"))})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
}

TEST_F(MenusTest, ADisabledItemsAcceleratorDoesNothing)
{
    frmView* w = StartWindow();
    ASSERT_NE(w, nullptr);
    w->activateWindow();
    // Shortcuts reach the window only while it is active, so the key presses must wait for that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    int threads = 0;
    QObject::connect(w->mnuBBSThread, &QAction::triggered, w, [&] { ++threads; });
    w->lsvMsgList[0]->setFocus();
    QTest::keyClick(w->lsvMsgList[0], Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(threads, 1);
    w->mnuBBSThread->setEnabled(false);
    QTest::keyClick(w->lsvMsgList[0], Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(threads, 1);
}

TEST_F(MenusTest, IconBlinksThroughItsFourFramesAndRestsOnTheFourth)
{
    frmView* w = StartWindow();
    ASSERT_NE(w, nullptr);
    auto frameShown = [w]() {
        // Both images are brought to one size and format so that the comparison depends on the
        // pixels; 0 means that no frame matched.
        const QImage shown = w->windowIcon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        for (int f = 1; f <= 4; ++f) {
            const QImage img = mdlResource::LoadResIcon(QStringLiteral("SMALLICON%1").arg(f))
                                   .pixmap(16, 16)
                                   .toImage()
                                   .convertToFormat(QImage::Format_ARGB32);
            if (img == shown)
                return f;
        }
        return 0;
    };
    EXPECT_EQ(frameShown(), 4);
    w->StartBlinkIcon();
    EXPECT_TRUE(w->tmrBlinkIcon->isActive());
    // StartBlinkIcon already shows frame 1. The handler is then called directly instead of waiting
    // for the timer, and five calls give 2, 3, 4, 1, 2.
    std::vector<int> seen{frameShown()};
    for (int i = 0; i < 5; ++i) {
        w->tmrBlinkIcon_Timer();
        seen.push_back(frameShown());
    }
    EXPECT_EQ(seen, std::vector<int>({1, 2, 3, 4, 1, 2}));
    w->EndBlinkIcon();
    EXPECT_FALSE(w->tmrBlinkIcon->isActive());
    EXPECT_EQ(frameShown(), 4);
    // At rest the counter stands at 5, one past the last frame, although the icon shown is the
    // fourth.
    EXPECT_EQ(w->BlinkFrame(), 5);
}
