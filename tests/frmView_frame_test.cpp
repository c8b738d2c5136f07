/*
 * Starts the real main window on a fixture's ini file and database, drives it with keys, menu
 * actions and window states, and checks what shows, what is stored and what is freed. The ini text
 * has to be written before the window starts, because layout, options and find history are taken
 * from it then. Closing writes the layout back, so several tests close, inspect the text and start
 * again to prove the round trip. Message boxes are recorded in a list instead of stopping the run.
 * A finished close leaves no window instance and no open database, which is how the tests tell a
 * completed shutdown from a postponed one.
 */
#include "common/CIniFile.h"
#include "controls/CMRUCombo.h"
#include "controls/CTray.h"
#include "controls/uSeparator.h"
#include "controls/uSpinButton.h"
#include "engine/CBBSProperty.h"
#include "engine/mdlMain.h"
#include "mainwindow/frmView.h"
#include "mainwindow/mdlFormVariable.h"
#include "mainwindow/MessageListModel.h"
#include "support/OtherProgram.h"
#include "support/ReaderFixture.h"

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QComboBox>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTreeView>

#include <optional>

using namespace mdlFormVariable;

using FrameTest = ReaderFixture;

TEST_F(FrameTest, WindowComesUpWithItsMenusAndPanels)
{
    frmView* w = StartWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(frmView::Instance(), w);
    QStringList menus;
    // Hidden top-level entries are left out, so the comparison covers what the user sees, in menu
    // bar order.
    for (QAction* a : w->menuBar()->actions())
        if (a->isVisible())
            menus << a->text();
    EXPECT_EQ(menus, QStringList({"ファイル(&F)", "掲示板(&B)", "メッセージ(&M)", "ツール(&T)", "ヘルプ(&H)"}));
    EXPECT_EQ(w->StatusBarPanels.size(), 6);
    // The key name is mere text after the tab, which Qt draws in the shortcut column. No key
    // sequence is registered, so Del arrives as an ordinary key press, unlike F5 on the load
    // entry.
    EXPECT_EQ(w->mnuMsgDelete->text(), QStringLiteral("削除(&D)\tDel"));
    EXPECT_TRUE(w->mnuMsgDelete->shortcut().isEmpty());
    EXPECT_EQ(w->mnuBBSLoad->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_TRUE(boxes->msgBoxes().empty());
    CloseWindow(w);
    EXPECT_EQ(frmView::Instance(), nullptr);
    EXPECT_FALSE(mdlMain::gDB);
}

namespace {

// Cuts one section out of the ini text, from its header up to the line break before the next
// header. For "[A]\r\nx=1\r\n[B]" and A, at is 0 and end is 8, which gives "[A]\r\nx=1". The last
// line of a section that another one follows therefore has no line end, and checks on such a line
// must not ask for one. A section that is not found gives an empty string.
QString section(const QString& ini, const QString& name)
{
    const int at = ini.indexOf(QStringLiteral("[") + name + QStringLiteral("]"));
    if (at < 0)
        return QString();
    // No later header gives -1, and mid() with -1 runs to the end of the text.
    const int end = ini.indexOf(QStringLiteral("\r\n["), at + 1);
    return ini.mid(at, end < 0 ? -1 : end - at);
}

} // namespace

// Two starts in a row: the first reads a handwritten file, changes the layout and stores it on
// closing, the second must show the same from the stored file alone.
TEST_F(FrameTest, LayoutAndFindHistorySurviveARestart)
{
    // Twelve find texts in the file: the first ten stay, in file order, whatever the keys.
    // A column of width 0 is a hidden one.
    QByteArray ini = "[Position]\r\nListItem4=0\r\n[FindText]\r\n";
    for (int i = 1; i <= 12; ++i)
        ini += "k" + QByteArray::number(i) + "=word" + QByteArray::number(i) + "\r\n";
    writeIni(ini);

    frmView* w = StartWindow();
    ASSERT_NE(w, nullptr);
    QStringList expected;
    for (int i = 1; i <= 10; ++i)
        expected << QStringLiteral("word%1").arg(i);
    EXPECT_EQ(w->m_MRU->MRUList(), expected);

    // The file holds twips, 1440 to the inch, while these are pixels. At 96 dpi a width of 700 is
    // stored as 10500, and converting back must land on 700 again.
    w->setGeometry(40, 50, 700, 500);
    w->sep->setOffset(2400);
    QHeaderView* header = w->lsvMsgList[0]->header();
    // The keys count columns from 1 and the header counts sections from 0, so ListItem4 is section
    // 3.
    EXPECT_TRUE(header->isSectionHidden(3));
    header->resizeSection(0, 30);
    header->resizeSection(5, 200); // shown by design (Mail, 4, is not)
    CloseWindow(w);

    const QString text = iniText();
    const QString find = section(text, QStringLiteral("FindText"));
    // The line end matters: without it the text would also be found inside "11=word11".
    EXPECT_TRUE(find.contains(QStringLiteral("1=word1\r\n")));
    EXPECT_TRUE(find.contains(QStringLiteral("10=word10")));
    EXPECT_FALSE(find.contains(QStringLiteral("word11")));
    // The old key names must be gone. Storing replaces the section with keys numbered from 1;
    // merging into it would leave k1 to k12 beside the new ones.
    EXPECT_FALSE(find.contains(QStringLiteral("k1=")));
    const QString pos = section(text, QStringLiteral("Position"));
    EXPECT_TRUE(pos.contains(QStringLiteral("WindowState=0\r\n"))) << pos.toStdString();
    EXPECT_TRUE(pos.contains(QStringLiteral("ListItem4=0\r\n"))) << pos.toStdString();
    // Keys in the order of writing.
    EXPECT_LT(pos.indexOf(QStringLiteral("WindowState=")), pos.indexOf(QStringLiteral("Left=")));
    EXPECT_LT(pos.indexOf(QStringLiteral("Height=")), pos.indexOf(QStringLiteral("Separator=")));
    EXPECT_LT(pos.indexOf(QStringLiteral("Separator=")), pos.indexOf(QStringLiteral("ListItem1=")));

    w = StartWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->m_MRU->MRUList(), expected);
    EXPECT_EQ(w->normalGeometry().size(), QSize(700, 500));
    EXPECT_EQ(w->normalGeometry().topLeft(), QPoint(40, 50));
    EXPECT_EQ(w->sep->Offset(), 2400);
    header = w->lsvMsgList[0]->header();
    EXPECT_TRUE(header->isSectionHidden(3));
    EXPECT_EQ(header->sectionSize(5), 200);
    EXPECT_EQ(header->sectionSize(0), 30);
}

// The state, the size and the place are judged separately: a Left or Separator that is no number
// is passed over while Width and Height from the same section still apply. A state of "02" does
// not count as 2 and gives a normal window.
TEST_F(FrameTest, PositionValuesThatDoNotConvertAreIgnored)
{
    struct Case {
        const char* windowState;
        Qt::WindowStates expected;
    };
    const Case cases[] = {{"2", Qt::WindowMaximized}, {"1", Qt::WindowMinimized}, {"02", Qt::WindowNoState},
                          {"3", Qt::WindowNoState},   {"", Qt::WindowNoState}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windowState);
        writeIni(QByteArray("[Position]\r\nWindowState=") + c.windowState +
                 "\r\nWidth=9000\r\nHeight=6000\r\nLeft=abc\r\nSeparator=x\r\n");
        frmView* w = StartWindow(false);
        ASSERT_NE(w, nullptr);
        // The mask drops other bits such as the active one, which depends on the platform and not
        // on the file.
        EXPECT_EQ(w->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized), c.expected);
        // Twips per pixel: at 96 dpi this is 15, so a stored width of 9000 becomes 600 pixels.
        const double tx = 1440.0 / w->logicalDpiX();
        EXPECT_EQ(w->normalGeometry().width(), qRound(9000 / tx));
        // Left not given: centred on the screen with the width just read.
        const QRect screen = w->screen()->geometry();
        // On a screen 1920 pixels wide, a 600 pixel window starts at 660. One pixel of slack
        // covers rounding.
        EXPECT_NEAR(w->normalGeometry().x(), (screen.width() - w->normalGeometry().width()) / 2, 1);
        // Closing stores a layout of its own, so the next case may write its file only after this.
        CloseWindow(w);
    }
}

// A minimised window is stored with state 0 and the size it had before. Storing the minimised
// state would bring the next start up out of sight.
TEST_F(FrameTest, ClosingWhileMinimisedStoresANormalWindow)
{
    frmView* w = StartWindow();
    ASSERT_NE(w, nullptr);
    // Under a window manager: the window placed before its new size is asked for.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->setGeometry(60, 70, 640, 480);
    // A window manager may apply the size later. Minimising before it has arrived could store the
    // old size as the normal one.
    QTRY_COMPARE(w->geometry().size(), QSize(640, 480));
    w->showMinimized();
    Settle();
    CloseWindow(w);
    const QString pos = section(iniText(), QStringLiteral("Position"));
    EXPECT_TRUE(pos.contains(QStringLiteral("WindowState=0\r\n")));
    w = StartWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->isMinimized());
    EXPECT_EQ(w->normalGeometry().size(), QSize(640, 480)) << pos.toStdString();
}

// Startup fails after the settings are available but before a window has come up. The shutdown
// that follows must not save a layout, or the user's values would be overwritten with those of a
// window never shown.
TEST_F(FrameTest, NoListedBoardEndsTheProgramWithoutTouchingTheLayout)
{
    const QByteArray userLayout = "[Position]\r\nWindowState=2\r\nLeft=1500\r\nTop=1500\r\nWidth=9000\r\n"
                                  "Height=7000\r\n[FindText]\r\n1=keep me\r\n";
    writeIni(userLayout);
    // The database has to be open before StartWindow, so that the boards can be taken off the list
    // before loading looks for one.
    OpenProgram();
    mdlMain::gDB->Execute(QStringLiteral("UPDATE BBS SET ListOrder = -1"));
    frmView* w = StartWindow();
    EXPECT_EQ(w, nullptr);
    ASSERT_EQ(boxes->msgBoxes().size(), 1u);
    const BoxRecorder::Box box = boxes->msgBoxes()[0];
    EXPECT_EQ(box.prompt, QStringLiteral("表示すべき掲示板が見当たりませんので終わっちゃいます。\r\n"
                                         "log.mdbのBBS.ListOrderあたりをチェックしてね♪\r\n全部-1だと表示されないぞ。"));
    EXPECT_EQ(box.icon, Interaction::vbCritical);
    EXPECT_FALSE(mdlMain::gDB); // the program has ended
    const QString text = iniText();
    // The five lines are compared as one block, so a rewrite that changed their order or a value
    // would be noticed. ListItem1 further down is a key that storing the layout would add.
    EXPECT_TRUE(text.contains(QStringLiteral("WindowState=2\r\nLeft=1500\r\nTop=1500\r\nWidth=9000\r\nHeight=7000")));
    EXPECT_TRUE(text.contains(QStringLiteral("1=keep me")));
    EXPECT_FALSE(text.contains(QStringLiteral("ListItem1")));
    EXPECT_EQ(frmView::Instance(), nullptr);
}

// A board's and a mark's row with Nulls (another program wrote them; no column is required):
// the board still comes up with its messages, its numbers at 0, and the marked message listed.
TEST_F(FrameTest, NullsInTheBoardAndMarkRowsStillStart)
{
    // The change is made before the window starts, so the Nulls are met by the loading code
    // itself.
    ASSERT_EQ(OtherProgramRuns(tmp.file(QStringLiteral("log.mdb")),
                               QStringLiteral("UPDATE BBS SET ShortName = NULL, MaxCount = NULL, Hitokoto = NULL, "
                                              "VisitLoad = NULL, DefaultLogFile = NULL WHERE BBS_ID = 1;"
                                              "UPDATE Mark SET Name = NULL, ForeColor = NULL, BackColor = NULL WHERE ID = 1;")),
              QString());
    frmView* w = StartWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(boxes->msgBoxes().empty()) << boxes->prompts().join(u'|').toStdString();
    EXPECT_EQ(mdlMain::gBBS_ID, 1);
    EXPECT_EQ(gCurBBS->Name, QStringLiteral("雑談掲示板"));
    EXPECT_TRUE(gCurBBS->ShortName.isEmpty());
    EXPECT_EQ(gCurBBS->MaxCount, 0);
    EXPECT_EQ(gCurBBS->Hitokoto, 0);
    EXPECT_FALSE(gCurBBS->VisitLoad);
    MessageListModel* m = w->ListModel(0);
    EXPECT_EQ(m->count(), 100);
    // A key is the board in three digits and the message number in at least six: board 1, message
    // 3000. A negative row means not found, hence the check before the row is used.
    const int marked = m->rowOfKey(QStringLiteral("#001003000")); // mark 1
    ASSERT_GE(marked, 0);
    EXPECT_EQ(m->subItem(marked, MessageListModel::colMark), QStringLiteral("1"));
    CloseWindow(w);
}

// The board's page cannot be read at loading (here a Message table that lost its Mark column to
// another program): the error is told, and the window comes up with its board list empty and
// in sight.
TEST_F(FrameTest, ABoardThatCannotBeReadAtLoadingIsToldAndTheWindowComesUp)
{
    // The table is rebuilt without Mark: rows copied to m2, the old table dropped, m2 given its
    // name. Table and other columns stay, so the error expected below is about an item missing
    // from a collection, not about a missing table.
    ASSERT_EQ(OtherProgramRuns(tmp.file(QStringLiteral("log.mdb")),
                               QStringLiteral("CREATE TABLE m2 (BBS_ID INTEGER, ID INTEGER, Read BOOLEAN, Subject TEXT(255), "
                                              "Homepage TEXT(255), Mail TEXT(255), PostName TEXT(255), PostDate DATETIME, "
                                              "InReplyTo INTEGER, Body LONGTEXT, RootThread INTEGER);"
                                              "INSERT INTO m2 SELECT BBS_ID, ID, Read, Subject, Homepage, Mail, PostName, "
                                              "PostDate, InReplyTo, Body, RootThread FROM Message;"
                                              "DROP TABLE Message; ALTER TABLE m2 RENAME TO Message;")),
              QString());
    frmView* w = StartWindow();
    ASSERT_NE(w, nullptr);
    // Exactly one box: the error is told once for the page, not once for each row.
    ASSERT_EQ(boxes->msgBoxes().size(), 1u) << boxes->prompts().join(u'|').toStdString();
    EXPECT_TRUE(boxes->msgBoxes()[0].prompt.contains(QStringLiteral("コレクションにアイテムが見つかりません。")))
        << boxes->msgBoxes()[0].prompt.toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->lsvMsgList[0]->isVisible());
    EXPECT_EQ(w->ListModel(0)->count(), 0);
    CloseWindow(w);
    EXPECT_FALSE(mdlMain::gDB);
}

namespace {

// Counts the key presses a control itself receives.
class KeyCounter : public QObject {
public:
    // The number is what the tests compare; the key codes in keys serve the failure text.
    int presses = 0;
    QList<int> keys;
    bool eventFilter(QObject*, QEvent* e) override
    {
        // Events other than key presses count as key 0 and are skipped.
        const int key = e->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(e)->key() : 0;
        // QTest presses the modifier keys themselves too.
        if (key && key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt) {
            ++presses;
            keys << static_cast<QKeyEvent*>(e)->key();
        }
        // False lets the event go on, so the control behaves as it would without the counter.
        return false;
    }
};

} // namespace

// One Esc undoes one step. The first returns to the board list and leaves the editor open, the
// second closes the editor, and the third, with nothing left to leave, minimises.
TEST_F(FrameTest, EscLeavesTheResultListThenTheEditorThenMinimises)
{
    frmView* w = StartWindow();
    ASSERT_NE(w, nullptr);
    w->ChangeViewMode(1);
    w->uspnNoReadPoint->show();
    w->lsvMsgList[1]->setFocus();

    QTest::keyClick(w->lsvMsgList[1], Qt::Key_Escape);
    EXPECT_EQ(ListMode, 0);
    EXPECT_FALSE(w->uspnNoReadPoint->isHidden());
    EXPECT_FALSE(w->isMinimized());
    // isVisibleTo asks whether the list would show inside the window, whatever the state of the
    // window itself.
    EXPECT_TRUE(w->lsvMsgList[0]->isVisibleTo(w));
    EXPECT_FALSE(w->lsvMsgList[1]->isVisibleTo(w));

    w->lsvMsgList[0]->setFocus();
    QTest::keyClick(w->lsvMsgList[0], Qt::Key_Escape);
    EXPECT_TRUE(w->uspnNoReadPoint->isHidden());
    EXPECT_FALSE(w->isMinimized());

    QTest::keyClick(w->lsvMsgList[0], Qt::Key_Escape);
    EXPECT_TRUE(w->windowState() & Qt::WindowMinimized);
    // No tray icon here: minimising never hides the window, or it could not come back.
    EXPECT_FALSE(w->isHidden());
}

TEST_F(FrameTest, LetterKeysNavigateInTheListButTypeInTheFindBox)
{
    frmView* w = StartWindow();
    ASSERT_NE(w, nullptr);
    KeyCounter listKeys;
    // Qt runs the filter installed last on an object first. A count of 0 thus means that the keys
    // were taken before they were delivered to the list, not merely by another filter on it.
    w->lsvMsgList[0]->installEventFilter(&listKeys);
    w->lsvMsgList[0]->setFocus();
    for (Qt::Key k : {Qt::Key_K, Qt::Key_J, Qt::Key_Space, Qt::Key_Delete, Qt::Key_Backspace})
        QTest::keyClick(w->lsvMsgList[0], k);
    QTest::keyClick(w->lsvMsgList[0], Qt::Key_Space, Qt::ShiftModifier);
    QTest::keyClick(w->lsvMsgList[0], Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(w->lsvMsgList[0], Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(listKeys.presses, 0) << "the window takes these keys before the list: " << QTest::toString(listKeys.keys);

    // Keys with other modifiers than the table's pass to the control.
    QTest::keyClick(w->lsvMsgList[0], Qt::Key_F4, Qt::ShiftModifier);
    QTest::keyClick(w->lsvMsgList[0], Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(w->lsvMsgList[0], Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    // Shift+F4, Ctrl+Shift+L and Ctrl+Alt+K make three; the modifier presses sent along are not
    // counted. The board menu must stay closed, although F4 and Ctrl+L would open it.
    EXPECT_EQ(listKeys.presses, 3);
    EXPECT_FALSE(w->mnuBBSMove->isVisible());

    // Typed into the find box after a click there: the box's, not the window's.
    w->activateWindow();
    // Without an active window there is no application focus widget, and the lines below type into
    // that widget.
    ASSERT_TRUE(QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }));
    QTest::mouseClick(w->cmbFindText->lineEdit(), Qt::LeftButton);
    // Keys go to whichever widget holds the focus, which in an editable combo box need not be its
    // line edit. "kj m" is typed in full and Backspace removes the m, which leaves "kj " with its
    // space.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("kj m"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    EXPECT_EQ(w->cmbFindText->currentText(), QStringLiteral("kj "));
}

TEST_F(FrameTest, F4AndCtrlLPopUpTheBoardMenu)
{
    frmView* w = StartWindow();
    ASSERT_NE(w, nullptr);
    w->lsvMsgList[0]->setFocus();
    QTest::keyClick(w->lsvMsgList[0], Qt::Key_F4);
    EXPECT_TRUE(w->mnuBBSMove->isVisible());
    // Hidden between the two keys, or the second check would pass on the menu still open from F4.
    // The menu must pop up without blocking, since keyClick has to return while it is open.
    w->mnuBBSMove->hide();
    QTest::keyClick(w->lsvMsgList[0], Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(w->mnuBBSMove->isVisible());
    w->mnuBBSMove->hide();
}

TEST_F(FrameTest, CloseDuringAModalDialogWaitsUntilTheDialogReturns)
{
    frmView* w = StartWindow();
    ASSERT_NE(w, nullptr);
    // Becomes null when the window is deleted, so it can be asked after the close, when w may
    // dangle.
    QPointer<frmView> alive(w);
    bool pendingInside = false, loadedInside = false;
    {
        // The dialog lives on the stack with the window as its parent. It must leave this scope
        // before the window is deleted, as a parent deletes its children.
        QDialog dlg(w);
        // Fires inside the event loop of exec(), which is the only time the dialog is really
        // running.
        QTimer::singleShot(0, &dlg, [&] {
            // The tray's exit arrives while the dialog runs.
            w->mnuTrayExit->trigger();
            pendingInside = w->IsClosePending();
            loadedInside = !w->IsUnloaded() && mdlMain::gDB != nullptr;
            // Gives a wrongly early close the chance to run while the dialog is still open; the
            // state is then looked at a second time.
            Settle();
            loadedInside = loadedInside && alive && !w->IsUnloaded();
            dlg.reject();
        });
        dlg.exec();
    }
    EXPECT_TRUE(pendingInside);
    EXPECT_TRUE(loadedInside) << "nothing is freed while the dialog still runs";
    ASSERT_TRUE(alive);
    // The result is not needed: the checks below look at the pointer themselves, and two seconds
    // is just the limit for waiting.
    QTest::qWaitFor([&] { return !alive; }, 2000);
    Settle();
    EXPECT_FALSE(alive);
    EXPECT_FALSE(mdlMain::gDB);
    // The postponed close stores the layout as a direct one does.
    EXPECT_TRUE(iniText().contains(QStringLiteral("[Position]")));
}

TEST_F(FrameTest, CloseDuringPumpingWorkIsCarriedOutAfterIt)
{
    frmView* w = StartWindow();
    ASSERT_NE(w, nullptr);
    QPointer<frmView> alive(w);
    {
        // While this object lives, the window counts as busy and a close is only noted. The end of
        // the block releases it, and the noted close may then go ahead.
        frmView::NestedWork busy;
        w->close();
        EXPECT_TRUE(w->IsClosePending());
        // Runs the event loop for a while, so a close that did not respect the guard would show up
        // here.
        QTest::qWait(120);
        EXPECT_TRUE(alive);
        EXPECT_FALSE(w->IsUnloaded());
    }
    QTest::qWaitFor([&] { return !alive; }, 2000);
    Settle();
    EXPECT_FALSE(alive);
    EXPECT_FALSE(mdlMain::gDB);
}

// A saved place that no screen shows comes back onto the nearest screen; one a screen shows,
// if only in part, stays.
TEST_F(FrameTest, APositionOffEveryScreenComesBackOntoTheNearestOne)
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect screen = primary->availableGeometry();
    const double tx = 1440.0 / primary->logicalDotsPerInchX(), ty = 1440.0 / primary->logicalDotsPerInchY();
    // At 96 dpi the window is 600 pixels wide, so from here 200 of them are on the screen and 400
    // beyond its right edge; it must not be moved.
    const int rightEdgeLess200 = screen.x() + screen.width() - 200;
    struct Case {
        QByteArray left;
        QByteArray top;
        // Empty means the window must be moved. At 96 dpi a Left of -30000 is -2000 pixels, so a
        // 600 pixel window ends at -1400, left of a screen that starts at 0. The largest 32-bit
        // values also cover sums of place and size that would not fit an int.
        std::optional<QPoint> kept; // where it stays, in pixels
    } const cases[] = {
        {"2147483647", "2147483647", {}},
        {"-2147483647", "-2147483647", {}},
        {"2147483647", "1500", {}},
        {"-30000", "600", {}},
        {"1500", "1200", QPoint(qRound(1500 / tx), qRound(1200 / ty))},
        {QByteArray::number(qRound(rightEdgeLess200 * tx)), "1200", QPoint(rightEdgeLess200, qRound(1200 / ty))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.left + "," + c.top).toStdString());
        writeIni("[Position]\r\nWindowState=0\r\nWidth=9000\r\nHeight=6000\r\nLeft=" + c.left + "\r\nTop=" + c.top +
                 "\r\n");
        frmView* w = StartWindow();
        ASSERT_NE(w, nullptr);
        const QRect g = w->normalGeometry();
        // Bringing the window back changes its place, not its size.
        EXPECT_EQ(g.width(), qRound(9000 / tx));
        if (c.kept)
            EXPECT_EQ(g.topLeft(), *c.kept) << QTest::toString(g) << " on " << QTest::toString(screen);
        else
            EXPECT_TRUE(screen.contains(g)) << QTest::toString(g) << " on " << QTest::toString(screen);
        CloseWindow(w);
    }
}

// Esc minimises a maximised window without dropping its maximised state: brought back from the
// tray, it is maximised again.
TEST_F(FrameTest, EscOnAMaximisedWindowKeepsItMaximisedForItsReturn)
{
    frmView* w = StartWindow(false);
    ASSERT_NE(w, nullptr);
    w->showMaximized();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QTRY_VERIFY(w->windowState() & Qt::WindowMaximized);
    const QRect screen = w->screen()->availableGeometry();
    // The state flag can be set before the window has its new size, so the width is waited for
    // too.
    QTRY_COMPARE(w->frameGeometry().width(), screen.width());
    w->lsvMsgList[0]->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(w->windowState() & Qt::WindowMinimized);
    // Both bits are set at once. Replacing the state with the minimised one alone would lose what
    // the tray entry has to restore below.
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
    w->mnuTrayShow->trigger();
    QTRY_VERIFY(!(w->windowState() & Qt::WindowMinimized));
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(w->isVisible());
    QTRY_COMPARE(w->frameGeometry().width(), screen.width());
    CloseWindow(w);
}

TEST_F(FrameTest, WithoutATrayHostMinimisingNeverHidesTheWindow)
{
    // The offscreen platform has no tray host: the icon is "shown", yet nothing could bring a
    // hidden window back.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::darkBlue);
    // The icon belongs to the whole application, so it is put back at the end for the tests that
    // run later in this process.
    const QIcon before = QApplication::windowIcon();
    QApplication::setWindowIcon(QIcon(pixmap)); // the tray shows no icon without one
    writeIni("[Option]\r\nAddTaskTray=True\r\nHideAtMinimazed=True\r\n");
    frmView* w = StartWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->mTray && w->mTray->Visible());
    // Adds the bit to the present state, as minimising by the user does.
    w->setWindowState(w->windowState() | Qt::WindowMinimized);
    QCoreApplication::processEvents(); // the hide would come from a zero-time timer
    EXPECT_FALSE(w->isHidden()) << "minimised by the user";
    CloseWindow(w);

    // Saved minimised: the window comes up minimised, not hidden.
    writeIni("[Option]\r\nAddTaskTray=True\r\nHideAtMinimazed=True\r\n[Position]\r\nWindowState=1\r\n");
    // Here the program is opened and the window shown in two steps, so its state is looked at
    // after a single round of events.
    OpenProgram();
    ASSERT_TRUE(frmView::ShowMainWindow());
    w = frmView::Instance();
    ASSERT_NE(w, nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->windowState() & Qt::WindowMinimized);
    EXPECT_FALSE(w->isHidden()) << "saved minimised";
    CloseWindow(w);
    QApplication::setWindowIcon(before);
}
