// The properties dialog: both faces' tabs, the leave checks by mouse and keys, the board row and
// cookie pages, the patrol and display-order pages, OK with the folder check.
#include "frmProperty_fixture.h"

#include "support/InputMethod.h"

#include "controls/uSpinButton.h"
#include "platform/CookieStore.h"
#include "platform/dao/Connection.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <set>
#include <string>

using namespace Interaction;

namespace {

// Adds direct access to the cookie file in the temporary folder, so a test can place a board's
// cookie before the dialog opens and read what was written after it closed. Both helpers build a
// new CookieStore per call and share nothing but the file, so a value seen by cookieOf() has gone
// through it.
class frmPropertyTest : public frmPropertyFixture {
protected:
    // The stored cookie value of a board (without its name), "" when it has none.
    QString cookieOf(int32_t id) const
    {
        // The board's address serves both as the place the cookie belongs to and as the cookie's
        // name. It has to match the address the dialog uses for the same board, or the two would
        // look at different cookies.
        const QString url = QStringLiteral("http://bbs.example.jp/cgi-bin/b%1.cgi").arg(id);
        QString text;
        CookieStore(tmp.file("cookies.txt")).GetCookie(url, url, &text);
        // The text comes back as the name, one separating character and the value. For board 1 the
        // name has 36 characters, so the value starts at position 37. A missing cookie returns
        // early as an empty string.
        return text.isEmpty() ? QString() : text.mid(url.size() + 1);
    }
    void storeCookie(int32_t id, const QString& value) const
    {
        const QString url = QStringLiteral("http://bbs.example.jp/cgi-bin/b%1.cgi").arg(id);
        // The far expiry date makes this a lasting cookie instead of one for the session. The
        // ASSERT needs a void function and leaves only this helper when it fails: the calling test
        // is marked failed but runs on.
        ASSERT_TRUE(CookieStore(tmp.file("cookies.txt"))
                        .SetCookie(url, url, value + QStringLiteral("; expires=Fri, 01-Jan-2100 00:00:00 GMT")));
    }
};

TEST_F(frmPropertyTest, EachFaceShowsItsTabsAndHandsBackTheTabItClosedOn)
{
    // One row per face: the captions in tab order, the caption expected for start position 3, and
    // the window title.
    struct Case {
        Face face;
        QStringList captions;
        QString third;
        QString title;
    } cases[] = {
        {BoardFace, {"全般", "クッキーの情報", "巡回受信", "表示順"}, "巡回受信",
         QStringLiteral("雑談のプロパティ - ") + mdlApp::GetAppTitle()},
        {OptionFace, {"全般", "送受信", "検索", "WebSearch", "巡回受信", "表示順"}, "検索",
         QStringLiteral("設定 - ") + mdlApp::GetAppTitle()},
    };
    for (const Case& c : cases) {
        // A fresh icon in each round has its own cache key, so the comparison below can match only
        // when the dialog took over the owner's icon, not when it has none.
        owner->setWindowIcon(QIcon(QPixmap(16, 16)));
        // The position counts from 1 and goes both ways: 3 opens the tab with index 2, and on
        // return it holds the tab the dialog was closed on.
        int32_t tab = 3;
        QStringList captions;
        QString shown, title;
        bool iconTaken = false;
        const bool ok = open(
            c.face,
            [&](frmProperty& f) {
                captions = tabCaptions(f);
                shown = f.TabStrip->tabText(f.TabStrip->currentIndex());
                title = f.windowTitle();
                iconTaken = f.windowIcon().cacheKey() == owner->windowIcon().cacheKey();
                f.TabStrip->setCurrentIndex(f.TabStrip->count() - 1);
                f.cmdCancel->click();
            },
            tab);
        EXPECT_FALSE(ok);
        EXPECT_EQ(captions, c.captions);
        EXPECT_EQ(shown, c.third);
        EXPECT_EQ(title, c.title);
        EXPECT_TRUE(iconTaken);
        // Index count - 1 was selected, so the position handed back equals the number of captions:
        // 4 for the board face, 6 for the options.
        EXPECT_EQ(tab, c.captions.size()) << "the last tab, also after Cancel";
    }
    // A position the face lacks opens the first tab.
    int32_t tab = 9;
    // No action is passed: only the correction of the position matters here, from 9 on a face with
    // 4 tabs to 1.
    open(BoardFace, {}, tab);
    EXPECT_EQ(tab, 1);
}

TEST_F(frmPropertyTest, ABlankRequiredBoxKeepsTheTabAgainstMouseAndKeys)
{
    // Each entry tries to leave the first tab by another route. All have to pass the same leave
    // check, including the last one, where no click or key announces the change and the strip has
    // already moved.
    std::vector<std::function<void(frmProperty&)>> ways = {
        [](frmProperty& f) { clickTab(f, 1); },
        [](frmProperty& f) { key(f, Qt::Key_Tab, Qt::ControlModifier); },
        [](frmProperty& f) { key(f, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier); },
        [](frmProperty& f) { key(f, Qt::Key_PageDown, Qt::ControlModifier); },
        [](frmProperty& f) { key(f, Qt::Key_PageUp, Qt::ControlModifier); },
        [](frmProperty& f) { f.TabStrip->setCurrentIndex(2); }, // the strip changing by itself
    };
    int way = 0;
    for (const auto& change : ways) {
        // The recorded boxes outlive a round. Without clearing them the count of exactly one
        // message would fail from the second way on.
        boxes->clear();
        int current = -1;
        QWidget* focus = nullptr;
        open(BoardFace, [&](frmProperty& f) {
            // Spaces alone count as blank. The short name is emptied too, yet one message about
            // the name is all that may appear.
            f.txtName->setText(QStringLiteral("   "));
            f.txtShortName->clear();
            // The focus starts away from the name box, so finding it there afterwards shows that
            // the refused change put it there.
            f.cmdOK->setFocus();
            change(f);
            current = f.TabStrip->currentIndex();
            focus = f.focusWidget();
            // Pages have numbers of their own, unrelated to the tab index: on the board face index
            // 0 shows page 1, index 2 page 6 and index 3 page 7. The page is checked besides the
            // index because the strip and the visible page could disagree.
            EXPECT_TRUE(f.fraTabStrip(1)->isVisibleTo(&f)) << way;
            EXPECT_EQ(focus, f.txtName) << way;
        });
        EXPECT_EQ(current, 0) << way;
        EXPECT_EQ(boxes->prompts(), QStringList{"掲示板の名前が入っていません。"}) << way;
        ASSERT_EQ(boxes->msgBoxes().size(), 1u) << way;
        EXPECT_EQ(boxes->msgBoxes()[0].icon, vbInformation);
        EXPECT_EQ(boxes->msgBoxes()[0].title, mdlApp::GetAppTitle());
        ++way;
    }
}

TEST_F(frmPropertyTest, TabKeysWrapAroundAndCtrlAltTabChangesNothing)
{
    open(BoardFace, [&](frmProperty& f) {
        f.cmdOK->setFocus();
        // Backwards from index 0 wraps to the last tab, 3, and the next key wraps forward from 3
        // to 0.
        key(f, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(f.TabStrip->currentIndex(), 3);
        EXPECT_TRUE(f.fraTabStrip(7)->isVisibleTo(&f));
        key(f, Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(f.TabStrip->currentIndex(), 0);
        // The extra Alt makes it another key combination, so the strip has to stay on 0.
        key(f, Qt::Key_Tab, Qt::ControlModifier | Qt::AltModifier);
        EXPECT_EQ(f.TabStrip->currentIndex(), 0);
        clickTab(f, 2);
        EXPECT_EQ(f.TabStrip->currentIndex(), 2);
        EXPECT_TRUE(f.fraTabStrip(6)->isVisibleTo(&f));
    });
    EXPECT_TRUE(boxes->prompts().isEmpty());
}

TEST_F(frmPropertyTest, BoardRowIsEditedInTheObjectAndNamesStopAt255Characters)
{
    QString shownName;
    const bool ok = open(BoardFace, [&](frmProperty& f) {
        EXPECT_EQ(f.txtURL->text(), "http://bbs.example.jp/cgi-bin/b1.cgi");
        EXPECT_TRUE(f.optHitokoto[0]->isChecked());
        EXPECT_TRUE(f.chkVisitLoad->isChecked());
        f.txtName->clear();
        // One character more than the limit is inserted, so 256 come in and 255 stay.
        f.txtName->insert(QString(256, QChar(u'板')));
        shownName = f.txtName->text();
        f.txtShortName->setText(QStringLiteral(" 短 "));
        f.uspnMaxCount->setValue(1000);
        // The button index is the stored value plus one: button 2 stands for Hitokoto 1, and
        // button 0, checked at the start, for -1.
        f.optHitokoto[2]->setChecked(true);
        f.cmdOK->click();
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(shownName.size(), 255);
    EXPECT_EQ(board.Name, QString(255, QChar(u'板')));
    EXPECT_EQ(board.ShortName, " 短 ") << "saved as typed";
    EXPECT_EQ(board.MaxCount, 1000);
    EXPECT_EQ(board.Hitokoto, 1);
    EXPECT_EQ(board.ListOrder, 0);
    // OK has put the edits into the object; the row is written here explicitly and then read into
    // a fresh object, so the length checked below comes from the database and not from memory.
    ASSERT_TRUE(frmProperty::WriteBoardRow(board));
    CBBSProperty reread;
    reread.GetProperty(1, mdlMain::gDB);
    EXPECT_EQ(reread.Name.size(), 255);
    EXPECT_TRUE(boxes->prompts().isEmpty());
}

TEST_F(frmPropertyTest, WriteBoardRowShowsADatabaseErrorInsteadOfThrowing)
{
    board.Name.clear(); // the column refuses empty text
    // Starts as true so that the false expected below can only come from the call.
    bool written = true;
    EXPECT_NO_THROW(written = frmProperty::WriteBoardRow(board));
    EXPECT_FALSE(written);
    ASSERT_EQ(boxes->msgBoxes().size(), 1u);
    // Only the start of the message is compared, as the error number and text after it depend on
    // the database.
    EXPECT_TRUE(boxes->prompts()[0].startsWith("実行時エラー '")) << boxes->prompts()[0].toStdString();
}

TEST_F(frmPropertyTest, HitokotoAndOutOfRangeNumbersRoundTripUntouched)
{
    // A stored value, the button it checks, and the limit as stored and as shown. The last row has
    // values the page can't express: Hitokoto 2 has no button and 1500 is shown as 1000, yet both
    // must survive OK.
    struct Case {
        int32_t hitokoto;
        int checkedButton; // -1: none
        int32_t maxCount, shownMax;
    } cases[] = {{-1, 0, 0, 0}, {0, 1, 400, 400}, {1, 2, 1000, 1000}, {2, -1, 1500, 1000}};
    for (const Case& c : cases) {
        board.Hitokoto = c.hitokoto;
        board.MaxCount = c.maxCount;
        // -2 means the action never ran, -1 that it ran and found no button checked; the last case
        // expects -1, so the two must differ.
        int checked = -2;
        int32_t shownMax = -1;
        ASSERT_TRUE(open(BoardFace, [&](frmProperty& f) {
            checked = -1;
            for (int i = 0; i < 3; ++i)
                if (f.optHitokoto[i]->isChecked())
                    checked = i;
            shownMax = f.uspnMaxCount->Value();
            f.cmdOK->click();
        }));
        EXPECT_EQ(checked, c.checkedButton) << c.hitokoto;
        EXPECT_EQ(shownMax, c.shownMax) << c.hitokoto;
        EXPECT_EQ(board.Hitokoto, c.hitokoto);
        EXPECT_EQ(board.MaxCount, c.maxCount) << "untouched, saved as it was";
    }
    // A changed number is saved as shown.
    board.MaxCount = 1500;
    ASSERT_TRUE(open(BoardFace, [](frmProperty& f) {
        // The box shows 1000 for the stored 1500. Once it is changed the shown number wins, so 999
        // is saved and the 1500 is gone.
        f.uspnMaxCount->setValue(999);
        f.cmdOK->click();
    }));
    EXPECT_EQ(board.MaxCount, 999);
}

TEST_F(frmPropertyTest, CookiePageShowsClampedNumbersAndKeepsWhatWasNotTouched)
{
    // The fields are separated by commas. Field 3 is the password, 4 the view count, 5 the view
    // order, 6 the unread choice and 8 the download count. The nine-character password, 80, 2 and
    // 7 all lie outside what the page can show.
    storeCookie(1, QStringLiteral("太郎,taro@example.jp,http://taro.example.jp/,secret123,80,2,7,1234,30"));
    QString password;
    int32_t shownView = 0;
    // Each flag starts as the opposite of what is expected, so an action that never ran can't
    // pass.
    bool orderChosen = true, unreadChosen = true, applyEnabled = true;
    ASSERT_TRUE(open(BoardFace, [&](frmProperty& f) {
        EXPECT_EQ(f.txtPostName->text(), "太郎");
        EXPECT_EQ(f.txtPassword->echoMode(), QLineEdit::Password);
        EXPECT_EQ(f.txtPassword->maxLength(), 8);
        EXPECT_FALSE(f.txtPassword->testAttribute(Qt::WA_InputMethodEnabled));
        EXPECT_EQ(f.txtPassword->displayText(), QStringLiteral("********"));
        password = f.txtPassword->text();
        shownView = f.uspnViewCount->Value();
        orderChosen = f.optViewOrder[0]->isChecked() || f.optViewOrder[1]->isChecked();
        unreadChosen = f.optNoReadView[1]->isChecked();
        applyEnabled = f.cmdAllBBS->isEnabled();
        // The only box touched. In the cookie just the last field goes from 30 to 40, while the
        // password keeps its ninth character and the view count stays 80 although the page showed
        // secret12 and 50.
        f.uspnDownloadCount->setValue(40);
        f.cmdOK->click();
    }));
    EXPECT_EQ(password, "secret12");
    EXPECT_EQ(shownView, 50);
    EXPECT_FALSE(orderChosen) << "ViewOrder 2 has no button";
    EXPECT_FALSE(unreadChosen) << "NoReadView 7 has no button";
    EXPECT_FALSE(applyEnabled);
    EXPECT_EQ(cookieOf(1), "太郎,taro@example.jp,http://taro.example.jp/,secret123,80,2,7,1234,40");

    // A typed password of more than 8 characters stops at 8.
    ASSERT_TRUE(open(BoardFace, [&](frmProperty& f) {
        f.txtPassword->clear();
        // Typed key by key, as a user would: of eleven characters the first eight are taken. Now
        // that the password and the view order are touched, their fields are replaced, while the
        // untouched 80 and 7 still stay.
        QTest::keyClicks(f.txtPassword, QStringLiteral("abcdefghijk"));
        f.optViewOrder[1]->setChecked(true);
        f.cmdOK->click();
    }));
    EXPECT_EQ(cookieOf(1), "太郎,taro@example.jp,http://taro.example.jp/,abcdefgh,80,1,7,1234,40");
}

TEST_F(frmPropertyTest, ApplyToAllWritesEveryBoardsCookieAtTheClick)
{
    // Ten fields, one more than in the cookie page test, to show that applying to all boards keeps
    // even what follows the ninth field.
    storeCookie(3, QStringLiteral(",,,,30,1,1,55,50,66"));
    bool enabledAfterTyping = false, enabledAfterClick = true;
    const bool ok = open(BoardFace, [&](frmProperty& f) {
        f.txtPostName->setText(QStringLiteral("花子"));
        f.txtPassword->setText(QStringLiteral("pw"));
        enabledAfterTyping = f.cmdAllBBS->isEnabled();
        f.cmdAllBBS->click();
        enabledAfterClick = f.cmdAllBBS->isEnabled();
        // Cancel comes after the click on purpose: the cookies are already written by then and are
        // not taken back.
        f.cmdCancel->click();
    });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(enabledAfterTyping);
    EXPECT_FALSE(enabledAfterClick);
    for (const Board& b : kBoards) {
        const QStringList fields = cookieOf(b.id).split(',');
        // A board that had no cookie before must get a full one too. The ASSERT also guards the
        // indexing below, which would go out of range on a shorter list.
        ASSERT_GE(fields.size(), 9) << b.id;
        EXPECT_EQ(fields[0], "花子") << b.id;
        EXPECT_EQ(fields[3], "pw") << b.id;
    }
    EXPECT_EQ(cookieOf(3), "花子,,,pw,30,1,1,55,50,66") << "the other fields untouched";
    // The cookies hold passwords, so nobody but the owner may read the file. Qt reports the
    // owner's rights a second time as those of the current user, hence four flags.
    EXPECT_EQ(QFile(tmp.file("cookies.txt")).permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

TEST_F(frmPropertyTest, DisplayOrderLoadsGapsAsSeparatorsAndSavesThemBack)
{
    QStringList order, all;
    ASSERT_TRUE(open(BoardFace, [&](frmProperty& f) {
        order = rows(f.lstOrder);
        all = rows(f.lstAll);
        // No row is selected yet in either list, so none of the four buttons has anything to act
        // on.
        EXPECT_FALSE(f.cmdAdd->isEnabled());
        EXPECT_FALSE(f.cmdDelete->isEnabled());
        EXPECT_FALSE(f.cmdUp->isEnabled());
        EXPECT_FALSE(f.cmdDown->isEnabled());
        f.cmdOK->click();
    }));
    // The stored positions are 0, 1 and 4. The unused positions 2 and 3 become one separator each,
    // and saving the rows by their index gives 0, 1 and 4 again.
    EXPECT_EQ(order, (QStringList{"雑談", "質問", "[区切り線]", "[区切り線]", "創作"}));
    // Boards with position -1 are the hidden ones. The separator at the end is a permanent source
    // to copy from, not a stored row.
    EXPECT_EQ(all, (QStringList{"写真", "料理", "[区切り線]"}));
    EXPECT_EQ(column("ListOrder"), (std::map<int32_t, int32_t>{{1, 0}, {2, 1}, {3, 4}, {7, -1}, {9, -1}}));
    // True is stored as -1. Board 7 was hidden but still marked for the patrol; saving clears that
    // mark.
    EXPECT_EQ(column("VisitLoad"), (std::map<int32_t, int32_t>{{1, -1}, {2, 0}, {3, -1}, {7, 0}, {9, 0}}))
        << "a hidden board leaves the patrol set";
}

TEST_F(frmPropertyTest, OrderButtonsMoveRowsBetweenTheListsAndThePatrolList)
{
    ASSERT_TRUE(open(BoardFace, [&](frmProperty& f) {
        EXPECT_EQ(rows(f.lstVisitLoad), (QStringList{"雑談", "質問", "創作"}));
        // The source separator is copied below the selected row.
        f.lstOrder->setCurrentRow(0);
        EXPECT_FALSE(f.cmdUp->isEnabled());
        EXPECT_TRUE(f.cmdDown->isEnabled());
        f.lstAll->setCurrentRow(2);
        f.cmdAdd->click();
        EXPECT_EQ(rows(f.lstOrder), (QStringList{"雑談", "[区切り線]", "質問", "[区切り線]", "[区切り線]", "創作"}));
        EXPECT_EQ(f.lstOrder->currentRow(), 1);
        EXPECT_EQ(rows(f.lstAll), (QStringList{"写真", "料理", "[区切り線]"}));
        // A board moves, lands in the patrol list in BBS_ID order with its stored check.
        f.lstAll->setCurrentRow(0);
        // The new row goes below the selected one, so 写真 lands at index 2, under the separator
        // just added.
        f.cmdAdd->click();
        EXPECT_EQ(rows(f.lstAll), (QStringList{"料理", "[区切り線]"}));
        EXPECT_EQ(f.lstAll->currentRow(), 0);
        EXPECT_EQ(rows(f.lstVisitLoad), (QStringList{"雑談", "質問", "創作", "写真"}));
        EXPECT_EQ(checkedRows(f.lstVisitLoad), (QStringList{"雑談", "創作", "写真"}));
        // Removing the last row selects the new last one; the board goes back above the separator.
        f.lstOrder->setCurrentRow(f.lstOrder->count() - 1);
        EXPECT_FALSE(f.cmdDown->isEnabled());
        // 創作 is board 3 and returns ahead of 料理, board 9. It leaves the patrol list at the same
        // moment, since that list holds only boards that are in the order.
        f.cmdDelete->click();
        EXPECT_EQ(rows(f.lstAll), (QStringList{"創作", "料理", "[区切り線]"}));
        EXPECT_EQ(f.lstOrder->currentRow(), f.lstOrder->count() - 1);
        EXPECT_EQ(rows(f.lstVisitLoad), (QStringList{"雑談", "質問", "写真"}));
        // A separator row simply goes.
        f.lstOrder->setCurrentRow(1);
        f.cmdDelete->click();
        EXPECT_EQ(rows(f.lstAll), (QStringList{"創作", "料理", "[区切り線]"}));
        EXPECT_EQ(rows(f.lstOrder), (QStringList{"雑談", "写真", "質問", "[区切り線]", "[区切り線]"}));
        f.lstOrder->setCurrentRow(1);
        f.cmdUp->click();
        EXPECT_EQ(f.lstOrder->currentRow(), 0);
        EXPECT_FALSE(f.cmdUp->isEnabled());
        // The current board moves from position 1 down to 3.
        f.lstOrder->setCurrentRow(1);
        f.cmdDown->click();
        f.cmdDown->click();
        EXPECT_EQ(f.lstOrder->currentRow(), 3);
        EXPECT_EQ(rows(f.lstOrder), (QStringList{"写真", "質問", "[区切り線]", "雑談", "[区切り線]"}));
        f.cmdOK->click();
    }));
    EXPECT_EQ(board.ListOrder, 3) << "the object agrees with the stored order";
    // The row index becomes the position: 写真 0, 質問 1, 雑談 3. Index 2 is the gap left by the
    // separator, and the removed 創作 gets -1. The separator in the last row has no board after it
    // and so leaves no trace in the numbers.
    EXPECT_EQ(column("ListOrder"), (std::map<int32_t, int32_t>{{1, 3}, {2, 1}, {3, -1}, {7, 0}, {9, -1}}));
    EXPECT_EQ(column("VisitLoad"), (std::map<int32_t, int32_t>{{1, -1}, {2, 0}, {3, 0}, {7, -1}, {9, 0}}));
}

TEST_F(frmPropertyTest, LeavingTheOrderPageNeedsABoardAndTheCurrentOne)
{
    QStringList prompts;
    open(BoardFace, [&](frmProperty& f) {
        f.TabStrip->setCurrentIndex(3);
        // The current board moved out.
        f.lstOrder->setCurrentRow(0);
        f.cmdDelete->click();
        // Row 0 was 雑談, the board the dialog was opened for. Other boards are still in the list,
        // so the message names the missing one.
        clickTab(f, 0);
        EXPECT_EQ(f.TabStrip->currentIndex(), 3);
        // Only separators left.
        while (f.lstOrder->count() > 0) {
            // Removes separators first and then whatever is at the top. Each pass deletes one row,
            // so the loop ends with an empty list.
            const int row = rowOf(f.lstOrder, "[区切り線]");
            f.lstOrder->setCurrentRow(row >= 0 ? row : 0);
            f.cmdDelete->click();
        }
        f.lstAll->setCurrentRow(f.lstAll->count() - 1);
        f.cmdAdd->click();
        // The list now holds a single separator, which doesn't count as a board. The key and then
        // OK both meet the same check, which gives the message twice.
        key(f, Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(f.TabStrip->currentIndex(), 3);
        f.cmdOK->click();
        EXPECT_TRUE(f.isVisible());
        prompts = boxes->prompts();
    });
    EXPECT_EQ(prompts, (QStringList{"現在選択されている[雑談]は必ず選択してください。", "掲示板が選択されていません。",
                                    "掲示板が選択されていません。"}));
    EXPECT_EQ(column("ListOrder")[1], 0) << "nothing saved";
}

TEST_F(frmPropertyTest, PatrolListFollowsTheBoardPageAndSavesTheChecks)
{
    ASSERT_TRUE(open(BoardFace, [&](frmProperty& f) {
        // The check box on the board page and the current board's row in the patrol list are two
        // views of one value, and a change in either has to show in the other.
        f.chkVisitLoad->setChecked(false);
        EXPECT_EQ(checkedRows(f.lstVisitLoad), QStringList{"創作"});
        f.lstVisitLoad->item(0)->setCheckState(Qt::Checked);
        EXPECT_TRUE(f.chkVisitLoad->isChecked());
        f.lstVisitLoad->item(0)->setCheckState(Qt::Unchecked);
        // Row 2 is 創作, another board, so it must not affect the check box.
        f.lstVisitLoad->item(2)->setCheckState(Qt::Unchecked);
        EXPECT_FALSE(f.chkVisitLoad->isChecked());
        f.cmdOK->click();
    }));
    EXPECT_FALSE(board.VisitLoad);
    EXPECT_EQ(column("VisitLoad"), (std::map<int32_t, int32_t>{{1, 0}, {2, 0}, {3, 0}, {7, 0}, {9, 0}}));
}

// Makes the save fail halfway and expects that nothing of it remains. The smallest 64-bit integer
// has no positive counterpart, so SQLite's abs() reports an overflow; it is written as a
// subtraction because the number itself would be read as a floating-point literal. Rows that don't
// match yield NULL, so the index can be created while board 2 is still at position 1.
TEST_F(frmPropertyTest, AFailingOrderSaveLeavesTheOldOrderAndTheDialogOpen)
{
    // The database refuses to give board 2 its new place, the first one: an index whose value
    // for that row is an error (the program's own statements run without the file's triggers,
    // and a constraint would only skip the row).
    mdlMain::gDB->connection()->execRaw(
        QStringLiteral("CREATE INDEX refuse ON BBS "
                       "((CASE WHEN BBS_ID = 2 AND ListOrder = 0 THEN abs(-9223372036854775807 - 1) END))"));
    bool stayedOpen = false;
    const bool ok = open(BoardFace, [&](frmProperty& f) {
        // Changes the patrol set as well, so the unchanged column below shows that both are saved
        // together or not at all.
        f.lstVisitLoad->item(1)->setCheckState(Qt::Checked);
        f.lstOrder->setCurrentRow(0);
        // Moving 雑談 down brings 質問, board 2, to position 0, the one value the index refuses.
        f.cmdDown->click();
        f.cmdOK->click();
        stayedOpen = f.isVisible();
    });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(boxes->msgBoxes().size(), 1u);
    EXPECT_TRUE(boxes->prompts()[0].startsWith("実行時エラー '")) << boxes->prompts()[0].toStdString();
    EXPECT_EQ(column("ListOrder"), (std::map<int32_t, int32_t>{{1, 0}, {2, 1}, {3, 4}, {7, -1}, {9, -1}}));
    EXPECT_EQ(column("VisitLoad"), (std::map<int32_t, int32_t>{{1, -1}, {2, 0}, {3, -1}, {7, -1}, {9, 0}}))
        << "the patrol set with it";
    // The object must not run ahead of the database: it keeps position 0 although the list showed
    // the board at 1.
    EXPECT_EQ(board.ListOrder, 0);
}

TEST_F(frmPropertyTest, OKChecksTheFoldersAndStaysOpenWhenOneIsMissing)
{
    mdlMain::CacheFilePath = tmp.file("newcache"); // no trailing separator, not there
    // The answers are used in the order given: No keeps the dialog open at the first OK, Yes
    // creates the folder at the second.
    boxes->answerMsgBox(vbNo);
    boxes->answerMsgBox(vbYes);
    int visibleAfterFirst = -1;
    const bool ok = open(BoardFace, [&](frmProperty& f) {
        f.txtShortName->setText(QStringLiteral("新"));
        f.cmdOK->click();
        visibleAfterFirst = f.isVisible();
        f.cmdOK->click();
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(visibleAfterFirst, 1);
    ASSERT_EQ(boxes->msgBoxes().size(), 2u);
    EXPECT_TRUE(boxes->prompts()[0].startsWith("キャッシュフォルダ\"")) << boxes->prompts()[0].toStdString();
    // The missing separator is added to the setting itself, so file names can be appended to it
    // directly.
    EXPECT_EQ(mdlMain::CacheFilePath, tmp.file("newcache") + '/');
    EXPECT_TRUE(QDir(tmp.file("newcache")).exists());
    EXPECT_EQ(board.ShortName, "新");
}

// Addresses and numbers are typed as they are; names and texts are where Japanese is typed.
TEST_F(frmPropertyTest, TheInputMethodIsOffInAddressAndNumberBoxesOnly)
{
    struct Case {
        const char* name;
        bool enabled;
        Qt::InputMethodHints hints; // among those the box announces
    };
    const Qt::InputMethodHints none;
    const Case cases[] = {
        {"txtName", true, none},
        {"txtShortName", true, none},
        {"txtURL", false, Qt::ImhUrlCharactersOnly},
        {"txtHowtouseURL", false, Qt::ImhUrlCharactersOnly},
        {"uspnMaxCount", false, Qt::ImhDigitsOnly},
        {"txtPostName", true, none},
        {"txtMail", false, Qt::ImhEmailCharactersOnly},
        {"txtPassword", false, Qt::ImhHiddenText},
        {"txtHomePage", false, Qt::ImhUrlCharactersOnly},
        {"uspnViewCount", false, Qt::ImhDigitsOnly},
        {"uspnDownloadCount", false, Qt::ImhDigitsOnly},
        {"uspnAddMax", false, Qt::ImhDigitsOnly},
        {"uspnReadTiming", false, Qt::ImhDigitsOnly},
        {"uspnTimeout", false, Qt::ImhDigitsOnly},
        {"uspnInterval", false, Qt::ImhDigitsOnly},
        {"txtReplyHeader", true, none},
        {"txtWebSearchName", true, none},
        {"txtWebSearchURL", false, Qt::ImhUrlCharactersOnly},
    };
    // Collects the names met on either face. Comparing its size with the table at the end catches
    // a misspelt name, which the lookup would otherwise skip silently.
    std::set<std::string> found;
    auto check = [&](frmProperty& f) {
        for (const Case& c : cases) {
            auto* box = f.findChild<QWidget*>(QLatin1String(c.name));
            if (!box)
                continue; // not on this face
            found.insert(c.name);
            SCOPED_TRACE(c.name);
            // The input context asks the object that takes the keys.
            QWidget* target = box->focusProxy() ? box->focusProxy() : box;
            const InputMethod::State state = InputMethod::Ask(target);
            EXPECT_EQ(state.enabled, c.enabled);
            // Masked with the expected hints, so a box may announce more than the table asks for;
            // for a row with none this comparison holds in any case.
            EXPECT_EQ(state.hints & c.hints, c.hints);
            EXPECT_EQ(target->testAttribute(Qt::WA_InputMethodEnabled), c.enabled);
        }
    };
    // An ASSERT inside an action leaves only that action. The counter shows that both faces were
    // really checked to the end.
    int checked = 0;
    open(BoardFace, [&](frmProperty& f) {
        ASSERT_TRUE(f.txtURL && f.txtMail);
        check(f);
        ++checked;
    });
    open(OptionFace, [&](frmProperty& f) {
        ASSERT_TRUE(f.txtWebSearchURL && f.uspnTimeout);
        check(f);
        ++checked;
    });
    EXPECT_EQ(checked, 2);
    EXPECT_EQ(found.size(), std::size(cases));
}

TEST_F(frmPropertyTest, EnterMeansOKAndEscCancel)
{
    bool ok = open(BoardFace, [](frmProperty& f) {
        f.txtShortName->setFocus();
        QTest::keyClick(f.txtShortName, Qt::Key_Escape);
    });
    EXPECT_FALSE(ok);
    ok = open(BoardFace, [](frmProperty& f) {
        f.txtShortName->setFocus();
        QTest::keyClick(f.txtShortName, Qt::Key_Return);
    });
    EXPECT_TRUE(ok);

    // Enter that ends a conversion in the board's name is the conversion's.
    bool openWhileComposing = false;
    ok = open(BoardFace, [&](frmProperty& f) {
        f.activateWindow();
        // Without an active window QApplication::focusWidget() is null, and the composition below
        // would have no target.
        ASSERT_TRUE(QTest::qWaitFor([&f] { return QApplication::activeWindow() == &f; }));
        QTest::mouseClick(f.txtName, Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), f.txtName);
        InputMethod::Compose(QStringLiteral("ざつだん"));
        // The first Return belongs to the unfinished conversion and must not reach the OK button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        openWhileComposing = f.isVisible();
        // If the dialog has wrongly closed, nothing is left to receive the commit and the second
        // key; the expectation after open() reports the failure.
        if (!openWhileComposing)
            return;
        InputMethod::Commit(QStringLiteral("雑談"));
        // With the text committed, the same key now means OK again.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    EXPECT_TRUE(openWhileComposing);
    EXPECT_TRUE(ok);
}

} // namespace
