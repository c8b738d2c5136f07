#include "engine/CBBSProperty.h"
#include "engine/CMessage.h"
#include "engine/mdlMain.h"
#include "mainwindow/MessageListModel.h"
#include "mainwindow/frmView.h"
#include "mainwindow/mdlFormVariable.h"
#include "mainwindow/mdlMark.h"
#include "mainwindow/mdlRead.h"
#include "platform/dao/Connection.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "support/OtherProgram.h"
#include "support/QtPrint.h"
#include "support/ReaderFixture.h"

#include <QAction>
#include <QFile>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>

#include <cstring>

using namespace mdlFormVariable;
using mdlMain::gDB;

namespace {

// Gives the first field of the first row, read before the recordset is closed. Without a row the
// result is an invalid QVariant, which toInt() turns into 0, so a missing row and a stored 0 look
// alike to the caller.
QVariant Scalar(const QString& sql)
{
    auto rs = gDB->OpenRecordset(sql, dao::dbOpenSnapshot);
    const QVariant v = rs->isEOF() ? QVariant() : rs->Fields(0).Value();
    rs->Close();
    return v;
}

int Id(MessageListModel* m, int row)
{
    return m->subItem(row, MessageListModel::colID).toInt();
}

// The caption of board 1 in the toolbar drop-down.
QString BoardCaption(frmView* w, int bbs)
{
    // Board keys are padded to three digits, so board 1 is "#001". An unknown board gives an empty
    // caption, which fails the comparisons instead of passing unnoticed.
    const QString key = QStringLiteral("#%1").arg(bbs, 3, 10, QLatin1Char('0'));
    for (const frmView::ButtonMenu& e : w->BBSListButtonMenus)
        if (e.Key == key)
            return e.Text;
    return QString();
}

} // namespace

class ListsTest : public ReaderFixture {
protected:
    void SetUp() override
    {
        ReaderFixture::SetUp();
        // Written before the start because the window opens the board named here. Without it the
        // page and the counts expected in the tests would depend on some other choice.
        writeIni("[Option]\r\nBBS_ID=1\r\n");
        w = StartWindow();
        ASSERT_NE(w, nullptr);
        m0 = w->ListModel(0);
        m1 = w->ListModel(1);
    }
    // The panel reads "unread/total" for the list in view, for example "40/100".
    QString CountPanel() const { return w->Panel(QStringLiteral("Count"))->text(); }
    // A click on a row of a list, as the mouse gives it: the list takes the focus.
    void clickRow(int list, int row)
    {
        QTreeView* v = w->lsvMsgList[list];
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        const QModelIndex index = v->model()->index(row, 0);
        // visualRect() is useful as a click target only for a row inside the viewport, so the row
        // is scrolled into view first.
        v->scrollTo(index);
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(index).center());
        QCoreApplication::processEvents();
        // A failed ASSERT leaves only this helper, not the test that called it. Callers therefore
        // wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(QApplication::focusWidget(), v);
    }
    // A key where the platform delivers it.
    static void press(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        // The key goes to whichever widget has the focus, so it takes the same way through the
        // window as a typed one. A test must set the focus first, usually with clickRow().
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, k, m);
        QCoreApplication::processEvents();
    }

    frmView* w = nullptr;
    MessageListModel* m0 = nullptr;
    MessageListModel* m1 = nullptr;
};

TEST_F(ListsTest, PageViewsStepWithTheCounts)
{
    ASSERT_EQ(mdlMain::gBBS_ID, 1);
    // The newest page: 2901..3000, newest first, the last 40 unread.
    ASSERT_EQ(m0->count(), 100);
    EXPECT_EQ(Id(m0, 0), 3000);
    EXPECT_EQ(Id(m0, 99), 2901);
    EXPECT_EQ(CountPanel(), QStringLiteral("40/100"));
    EXPECT_EQ(m0->text(0), QStringLiteral("*"));
    EXPECT_TRUE(m0->bold(0));
    EXPECT_EQ(m0->text(99), QStringLiteral(" "));
    EXPECT_FALSE(m0->bold(99));
    EXPECT_EQ(MaxListedID, 3000);
    EXPECT_EQ(MinListedID, 2901);
    EXPECT_EQ(m0->iconKey(0), QStringLiteral("#1"));
    EXPECT_EQ(m0->subItem(0, MessageListModel::colInReplyTo), QStringLiteral("#001000000"));
    EXPECT_TRUE(BoardCaption(w, 1).endsWith(QStringLiteral(" (40)"))) << BoardCaption(w, 1).toStdString();
    // The first item is shown but not read by time.
    EXPECT_EQ(w->SelectedRow(0), 0);
    EXPECT_FALSE(w->tmrRead->isActive());

    struct Step {
        int view;
        int first, last, count;
        const char* panel;
    } const steps[] = {
        {2, 2900, 2801, 100, "0/100"},   // older
        {2, 2800, 2701, 100, "0/100"},
        {1, 2900, 2801, 100, "0/100"},   // newer again
        {1, 3000, 2901, 100, "40/100"},
        {3, 3000, 2961, 40, "40/40"},    // unread only
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.view);
        w->mnuBBSViewSub_Click(s.view);
        ASSERT_EQ(m0->count(), s.count);
        EXPECT_EQ(Id(m0, 0), s.first);
        EXPECT_EQ(Id(m0, s.count - 1), s.last);
        EXPECT_EQ(CountPanel(), QString::fromLatin1(s.panel));
        EXPECT_EQ(ListMode, 0);
    }
    // The captions carry what the page would show, here fewer than AddMax: board 3 holds 500.
    mdlMain::AddMax = 1000;
    w->mnuBBSMoveSub_Click(3);
    ASSERT_EQ(mdlMain::gBBS_ID, 3);
    ASSERT_EQ(m0->count(), 500);
    EXPECT_EQ(w->mnuBBSViewSub[0]->text(), QStringLiteral("最新の500件(&T)"));
    EXPECT_TRUE(w->mnuBBSViewSub[0]->isEnabled());
    EXPECT_EQ(w->mnuBBSViewSub[2]->text(), QStringLiteral("次の1000件(&N)"));
    EXPECT_FALSE(w->mnuBBSViewSub[2]->isEnabled());
    gDB->Execute(QStringLiteral("DELETE FROM Message WHERE BBS_ID = 3 AND ID > 200"));
    w->mnuBBSViewSub_Click(0);
    EXPECT_EQ(w->mnuBBSViewSub[0]->text(), QStringLiteral("最新の200件(&T)"));
    mdlMain::AddMax = 100;
    w->mnuBBSMoveSub_Click(1);
    ASSERT_EQ(mdlMain::gBBS_ID, 1);

    // All: more than AddMax asks; No (the default) shows AddMax, Yes all.
    boxes->clear();
    w->mnuBBSViewSub_Click(4);
    ASSERT_EQ(boxes->msgBoxes().size(), 1u);
    const auto q = boxes->msgBoxes()[0];
    EXPECT_EQ(q.prompt, QStringLiteral("検索結果が100件を超えました (3000件)\r\n全件表示しますか？\r\n"
                                       "(いいえを選択すると最初の100件のみ表示します。)"));
    EXPECT_EQ(q.title, QStringLiteral("Quillet"));
    EXPECT_EQ(q.defaultButton, 2);
    ASSERT_EQ(m0->count(), 100);
    EXPECT_EQ(Id(m0, 0), 3000);
    EXPECT_EQ(Id(m0, 99), 2901);
    boxes->answerMsgBox(Interaction::vbYes);
    w->mnuBBSViewSub_Click(4);
    EXPECT_EQ(m0->count(), 3000);
    EXPECT_EQ(CountPanel(), QStringLiteral("40/3000"));
    EXPECT_EQ(MinListedID, 1);
}

// Every list shown through a query ends by showing the current board's unread position.
TEST_F(ListsTest, AQueryResultShowsTheUnreadPosition)
{
    gCurBBS->setNoReadPoint(2950);
    // Emptied first, so the text checked below can only have been written by the view.
    w->Panel(QStringLiteral("NoReadPoint"))->clear();
    w->mnuBBSViewSub_Click(4);
    EXPECT_EQ(w->Panel(QStringLiteral("NoReadPoint"))->text(), QStringLiteral("未読位置:2950"));
}

TEST_F(ListsTest, ColumnClicksSortWithMarksAndReadGivesThreadOrder)
{
    const int name = MessageListModel::colName, date = MessageListModel::colDate;
    w->lsvMsgList_ColumnClick(0, name);
    EXPECT_EQ(m0->column(name).text, QStringLiteral("投稿者 △"));
    EXPECT_EQ(m0->column(name).tag, QStringLiteral("↑"));
    for (int r = 1; r < m0->count(); ++r)
        ASSERT_LE(m0->subItem(r - 1, name), m0->subItem(r, name));
    w->lsvMsgList_ColumnClick(0, name);
    EXPECT_EQ(m0->column(name).text, QStringLiteral("投稿者 ▽"));
    // Comparing the two ends is enough to tell the direction; the full order was checked on the
    // ascending pass.
    EXPECT_GE(m0->subItem(0, name), m0->subItem(m0->count() - 1, name));
    w->lsvMsgList_ColumnClick(0, name);
    EXPECT_EQ(m0->column(name).text, QStringLiteral("投稿者 △"));

    // Sorting by another column starts ascending and takes the mark off the column sorted before.
    w->lsvMsgList_ColumnClick(0, date);
    EXPECT_EQ(m0->column(name).text, QStringLiteral("投稿者"));
    EXPECT_EQ(m0->column(date).text, QStringLiteral("投稿日 △"));
    EXPECT_EQ(Id(m0, 0), 2901);
    // Sorted mode: a message added later takes its place.
    CMessage late;
    late.BBS_ID = 1;
    late.ID = 5000;
    late.PostDate = VbDate(45000.0);
    gDB->Execute(QStringLiteral("INSERT INTO Message (BBS_ID, ID, Read, Subject, PostName, PostDate, Body) "
                                "VALUES (1, 5000, 0, 's', 'n', 45000, 'b')"));
    // In this ascending order the new message lands in row 0 ahead of 2901, so its date 45000
    // decides its place and not its number, which is the highest of all.
    ASSERT_TRUE(w->AddMessageItem(0, late));
    EXPECT_EQ(Id(m0, 0), 5000);

    // The Read column: thread order, no mark anywhere; every seventh message replies to the one before.
    w->lsvMsgList_ColumnClick(0, MessageListModel::colRead);
    for (int c = 0; c < m0->columnCount(); ++c)
        EXPECT_TRUE(m0->column(c).tag.isEmpty()) << c;
    EXPECT_EQ(m0->column(date).text, QStringLiteral("投稿日"));
    // The key joins three digits for the board and at least six for the message. Rows are looked
    // up by it because threading moves them.
    const int r2904 = m0->rowOfKey(QStringLiteral("#001002904"));
    const int r2905 = m0->rowOfKey(QStringLiteral("#001002905"));
    ASSERT_GE(r2904, 0);
    EXPECT_EQ(r2905, r2904 + 1); // 2905 answers 2904
    // Each reply level puts one ideographic space, U+3000, before the subject.
    EXPECT_TRUE(m0->subItem(r2905, MessageListModel::colSubject).startsWith(QChar(0x3000)));
    // Thread order is not a column sort, so leaving sorted mode goes with clearing the marks.
    EXPECT_FALSE(m0->sorted());
}

TEST_F(ListsTest, ThreadOrderOfTheExampleInTheResultList)
{
    // Pairs of message and parent. 2 and 3 answer 1, 4 answers 2, and the parent of 5 does not
    // exist.
    const std::pair<int, int> messages[] = {{1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 99}};
    for (auto [id, parent] : messages)
        gDB->Execute(QStringLiteral("INSERT INTO Message (BBS_ID, ID, Read, Subject, PostName, PostDate, InReplyTo, "
                                    "Body, RootThread, Mark) VALUES (9, ?, -1, ?, 'n', 45000, ?, 'b', ?, 0)"),
                     0, {id, QStringLiteral("t%1").arg(id), parent, parent ? 1 : id});
    ASSERT_TRUE(w->ShowSQLResult(QStringLiteral("SELECT * FROM Message WHERE BBS_ID = 9"), 1));
    EXPECT_EQ(ListMode, 1);
    // 0 says that the rows are messages with keys and read states; 1 stands for plain rows, as the
    // query test shows.
    EXPECT_EQ(ResultIsRecords, 0);
    // Threading runs twice because the second pass starts from subjects that are already indented.
    // The spaces must not pile up and the order must not change.
    for (int pass = 0; pass < 2; ++pass) {
        w->mnuBBSThread_Click();
        QList<int> order;
        QStringList subjects;
        for (int r = 0; r < m1->count(); ++r) {
            order << Id(m1, r);
            subjects << m1->subItem(r, MessageListModel::colSubject);
        }
        // Of two replies to the same message the higher number comes first, so 3 precedes 2.
        // Message 4 follows its parent 2 with two spaces, and 5, having no parent to stand under,
        // is listed last without any.
        EXPECT_EQ(order, (QList<int>{1, 3, 2, 4, 5}));
        EXPECT_EQ(subjects, (QStringList{"t1", "\u3000t3", "\u3000t2", "\u3000\u3000t4", "t5"}));
    }
}

TEST_F(ListsTest, DeleteLowersTheCountsAndAFailureLeavesEverything)
{
    // Three unread messages, 3000..2998.
    w->UnselectAll(0);
    for (int r = 0; r < 3; ++r)
        w->SelectItem(0, r, true);
    boxes->clear();
    boxes->answerMsgBox(Interaction::vbYes);
    w->mnuMsgDelete_Click();
    // One question covers the whole selection, not one for each message.
    ASSERT_EQ(boxes->msgBoxes().size(), 1u);
    EXPECT_EQ(boxes->msgBoxes()[0].prompt, QStringLiteral("このメッセージを削除してもよろしいですか？"));
    EXPECT_TRUE(boxes->msgBoxes()[0].title.startsWith(QStringLiteral("削除の確認 - ")));
    EXPECT_EQ(m0->count(), 97);
    EXPECT_EQ(Id(m0, 0), 2997);
    // All three were unread, so both numbers drop by three: 40 to 37 and 100 to 97.
    EXPECT_EQ(CountPanel(), QStringLiteral("37/97"));
    EXPECT_TRUE(BoardCaption(w, 1).endsWith(QStringLiteral(" (37)"))) << BoardCaption(w, 1).toStdString();
    EXPECT_EQ(Scalar(QStringLiteral("SELECT Count(*) FROM Message WHERE BBS_ID = 1")).toInt(), 2997);

    // No: nothing happens.
    w->SelectItem(0, 0, true);
    boxes->answerMsgBox(Interaction::vbNo);
    w->mnuMsgDelete_Click();
    EXPECT_EQ(m0->count(), 97);

    // The database refuses: one message, lists, counts and rows as they were. Another table
    // still refers to 2997, the first one selected below (the program's own statements run
    // without the file's triggers, not without its constraints).
    gDB->connection()->execRaw(QStringLiteral("PRAGMA foreign_keys = ON"));
    gDB->connection()->execRaw(QStringLiteral(
        "CREATE TABLE Keeps (BBS_ID INTEGER, ID INTEGER, FOREIGN KEY (ID, BBS_ID) REFERENCES Message (ID, BBS_ID))"));
    gDB->connection()->execRaw(QStringLiteral("INSERT INTO Keeps VALUES (1, 2997)"));
    w->UnselectAll(0);
    w->SelectItem(0, 0, true);
    w->SelectItem(0, 1, true);
    boxes->clear();
    boxes->answerMsgBox(Interaction::vbYes);
    w->mnuMsgDelete_Click();
    // The first box is the confirmation, the second the error.
    ASSERT_EQ(boxes->msgBoxes().size(), 2u);
    EXPECT_TRUE(boxes->msgBoxes()[1].prompt.startsWith(QStringLiteral("実行時エラー '")));
    EXPECT_EQ(m0->count(), 97);
    EXPECT_EQ(m0->text(0), QStringLiteral("*"));
    EXPECT_EQ(CountPanel(), QStringLiteral("37/97"));
    EXPECT_TRUE(BoardCaption(w, 1).endsWith(QStringLiteral(" (37)"))) << BoardCaption(w, 1).toStdString();
    EXPECT_EQ(Scalar(QStringLiteral("SELECT Read FROM Message WHERE BBS_ID = 1 AND ID = 2997")).toBool(), false);
    // Only 2997 is referred to, so 2996 could have been deleted by itself. The unchanged total
    // shows that a failure in the selection leaves the other messages in place as well.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT Count(*) FROM Message WHERE BBS_ID = 1")).toInt(), 2997);
}

TEST_F(ListsTest, MarksColourItemsAndOddMarkNumbersAreSafe)
{
    gDB->Execute(QStringLiteral("INSERT INTO Mark VALUES (-1, 'minus', 255, 0)"));
    gDB->Execute(QStringLiteral("INSERT INTO Mark VALUES (2000000000, 'huge', 65280, 0)"));
    gDB->Execute(QStringLiteral("INSERT INTO Mark VALUES (7, 'seven', 16711680, 0)"));
    // The menus are built from the Mark table, so they have to be built again before the new rows
    // can be found in them.
    mdlMark::InitMarkMenu();
    // A negative mark gets no menu entry even though the table has a row for it.
    EXPECT_EQ(mdlMark::MarkMenuElement(w->mnuMsgMarkSub, -1), nullptr);
    ASSERT_NE(mdlMark::MarkMenuElement(w->mnuMsgMarkSub, 2000000000), nullptr);
    EXPECT_EQ(mdlMark::MarkMenuElement(w->mnuPopupMarkSub, 7)->text(), QStringLiteral("seven"));

    // Message 2950 carries mark 1 from the start.
    const int r2950 = m0->rowOfKey(QStringLiteral("#001002950"));
    ASSERT_GE(r2950, 0);
    EXPECT_EQ(m0->subItem(r2950, MessageListModel::colMark), QStringLiteral("1"));

    w->UnselectAll(0);
    w->SelectItem(0, 0, true);
    w->SelectItem(0, 1, true);
    mdlMark::SetSelectedMark(7);
    // The colour is the one stored with mark 7 in the table above.
    EXPECT_EQ(m0->foreColor(0), 16711680);
    EXPECT_EQ(m0->foreColor(1), 16711680);
    EXPECT_EQ(m0->subItem(1, MessageListModel::colMark), QStringLiteral("7"));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT Mark FROM Message WHERE BBS_ID = 1 AND ID = 2999")).toInt(), 7);
    EXPECT_EQ(mdlMark::GetSelectedMark(), 7);
    w->SelectItem(0, 2, true);
    // A mark is reported only if the whole selection shares it; 0 also stands for a mixed
    // selection.
    EXPECT_EQ(mdlMark::GetSelectedMark(), 0); // one of them unmarked

    mdlMark::SetMark(m0->key(0), 2000000000);
    EXPECT_EQ(m0->foreColor(0), 65280);
    mdlMark::SetMark(m0->key(0), 5); // no row, below the highest: black
    EXPECT_EQ(m0->foreColor(0), 0);
    mdlMark::SetMark(m0->key(0), 2000000001); // beyond every mark: colours stay
    EXPECT_EQ(m0->foreColor(0), 0);
    EXPECT_EQ(m0->subItem(0, MessageListModel::colMark), QStringLiteral("2000000001"));
    // There is a row for -1 with colour 255, but a negative mark does not use it, so the item
    // keeps the 0 it had.
    mdlMark::SetMark(m0->key(0), -1);
    EXPECT_EQ(m0->foreColor(0), 0);
    mdlMark::SetMark(m0->key(0), 0);
    // Removing the mark sets a colour different from the 0 used for black. The constant does not
    // fit a positive int32_t, hence the cast.
    EXPECT_EQ(m0->foreColor(0), static_cast<int32_t>(0x80000008u));

    // The Message menu checks the shared mark.
    w->UnselectAll(0);
    w->SelectItem(0, 1, true);
    // The check marks are brought up to date when the menu is opened, so the handler has to run
    // before they are read. Row 1 still carries mark 7 from above.
    w->mnuMsg_Click();
    EXPECT_TRUE(mdlMark::MarkMenuElement(w->mnuMsgMarkSub, 7)->isChecked());
    EXPECT_FALSE(mdlMark::MarkMenuElement(w->mnuMsgMarkSub, 2000000000)->isChecked());
}

TEST_F(ListsTest, ReadTimerMarksTheItemInBothLists)
{
    ASSERT_TRUE(w->ShowSQLResult(QStringLiteral("SELECT * FROM Message WHERE BBS_ID = 1 AND ID >= 2999"), 1));
    ASSERT_EQ(m1->count(), 2);
    // The panel now counts the result list, since showing a query makes that list the current one.
    EXPECT_EQ(CountPanel(), QStringLiteral("2/2"));
    EXPECT_FALSE(w->tmrRead->isActive()); // shown, not counted
    const QString key = m1->key(0);
    EXPECT_EQ(key, QStringLiteral("#001003000"));

    // Set before the message is shown, because that is when the timer starts.
    mdlMain::ReadTiming = 20;
    w->ShowMessage(1, 0, false);
    ASSERT_TRUE(w->tmrRead->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(!w->tmrRead->isActive(), 2000);
    EXPECT_EQ(m1->text(0), QStringLiteral(" "));
    EXPECT_FALSE(m1->bold(0));
    // The row is found by key, as the same message may stand at different positions in the two
    // lists.
    const int r0 = m0->rowOfKey(key);
    EXPECT_EQ(m0->text(r0), QStringLiteral(" "));
    EXPECT_FALSE(m0->bold(r0));
    EXPECT_EQ(CountPanel(), QStringLiteral("1/2"));
    // Each list keeps its own unread count, and one message read lowers both: 40 to 39 here and 2
    // to 1 in the result list.
    EXPECT_EQ(mdlRead::NoReadCount(0), 39);
    EXPECT_EQ(mdlRead::NoReadCount(1), 1);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT Read FROM Message WHERE BBS_ID = 1 AND ID = 3000")).toBool(), true);
    EXPECT_TRUE(BoardCaption(w, 1).endsWith(QStringLiteral(" (39)"))) << BoardCaption(w, 1).toStdString();

    // Unread again through the selection.
    mdlRead::SetSelectedRead(1, false);
    EXPECT_EQ(m0->text(r0), QStringLiteral("*"));
    EXPECT_EQ(mdlRead::NoReadCount(0), 40);
    EXPECT_TRUE(BoardCaption(w, 1).endsWith(QStringLiteral(" (40)"))) << BoardCaption(w, 1).toStdString();
}

TEST_F(ListsTest, QueryResultsAsMessagesOrPlainRows)
{
    // A selection without all the message fields is shown as plain rows, with the field names of
    // the query as column titles.
    ASSERT_TRUE(w->ShowSQLResult(QStringLiteral("SELECT ID, Subject FROM Message WHERE BBS_ID = 2 AND ID <= 3"), 1));
    EXPECT_EQ(ResultIsRecords, 1);
    EXPECT_EQ(ListMode, 1);
    ASSERT_EQ(m1->columnCount(), 2);
    EXPECT_EQ(m1->headerData(0, Qt::Horizontal).toString(), QStringLiteral("ID"));
    EXPECT_EQ(m1->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Subject"));
    ASSERT_EQ(m1->count(), 3);
    // Plain rows have no message key, so nothing that looks up a message by key can act on them.
    EXPECT_EQ(m1->key(0), QString());
    EXPECT_FALSE(m1->showIcons());
    QStringList firsts;
    for (int r = 0; r < 3; ++r)
        firsts << m1->text(r);
    // The query has no ORDER BY, so the order of its rows is not promised; sorting the texts makes
    // the comparison independent of it.
    firsts.sort();
    EXPECT_EQ(firsts, (QStringList{"1", "2", "3"}));

    // A Null is an empty cell.
    ASSERT_TRUE(w->ShowSQLResult(QStringLiteral("SELECT ID, Null AS Nothing FROM Message WHERE BBS_ID = 2 AND ID = 1"), 1));
    EXPECT_EQ(m1->subItem(0, 1), QString());

    // Messages again: the board list's columns, icons, read markers.
    ASSERT_TRUE(w->ShowSQLResult(QStringLiteral("SELECT * FROM Message WHERE BBS_ID = 2 AND ID > 1490"), 1));
    EXPECT_EQ(ResultIsRecords, 0);
    EXPECT_EQ(m1->columnCount(), 11);
    EXPECT_EQ(m1->headerData(1, Qt::Horizontal).toString(), QStringLiteral("番号"));
    EXPECT_TRUE(m1->showIcons());
    ASSERT_EQ(m1->count(), 10);
    // Messages are listed newest first, so the ten rows run from 1500 down to 1491.
    EXPECT_EQ(Id(m1, 0), 1500);
    EXPECT_EQ(m1->text(0), QStringLiteral("*"));
    EXPECT_EQ(m1->iconKey(0), QStringLiteral("#2"));

    // Plain rows cannot go to the board list.
    boxes->clear();
    EXPECT_FALSE(w->ShowSQLResult(QStringLiteral("SELECT ID FROM Message"), 0));
    ASSERT_EQ(boxes->msgBoxes().size(), 1u);
    EXPECT_EQ(boxes->msgBoxes()[0].prompt, QStringLiteral("そんなの表示できない。"));
    EXPECT_EQ(m0->count(), 100);

    // An action query tells its count and leaves the lists.
    boxes->clear();
    // An action query counts as success although it shows no rows. False is kept for a result that
    // cannot be shown and for a statement that fails.
    EXPECT_TRUE(w->ShowSQLResult(QStringLiteral("UPDATE Message SET Mark = 2 WHERE BBS_ID = 3 AND ID <= 3"), 1));
    ASSERT_EQ(boxes->msgBoxes().size(), 1u);
    EXPECT_EQ(boxes->msgBoxes()[0].prompt, QStringLiteral("3件更新しました。"));
    EXPECT_EQ(m1->count(), 10);
    EXPECT_FALSE(w->lsvMsgList[1]->isHidden());

    // A failing statement: the run-time error, nothing changed.
    boxes->clear();
    EXPECT_FALSE(w->ShowSQLResult(QStringLiteral("SELECT * FROM NoSuchTable"), 1));
    ASSERT_EQ(boxes->msgBoxes().size(), 1u);
    EXPECT_TRUE(boxes->msgBoxes()[0].prompt.startsWith(QStringLiteral("実行時エラー '")));
    EXPECT_TRUE(boxes->msgBoxes()[0].prompt.endsWith(QStringLiteral("処理が実行できませんでした。")));
    EXPECT_EQ(m1->count(), 10);
}

// A fill writes back the state each item shows, also when the query did not take it from the
// row; the other list's items of those keys follow. A key met twice keeps its first row.
TEST_F(ListsTest, FillWritesTheStateItShowsAndTheOtherListFollows)
{
    // Turns the read state round in the query alone, so that what the list shows differs from what
    // the table holds until the fill writes it back.
    const QString flipped = QStringLiteral(
        "SELECT BBS_ID, ID, Not Read AS Read, Subject, Homepage, Mail, PostName, PostDate, InReplyTo, Body,"
        " RootThread, Mark FROM Message");
    ASSERT_EQ(m0->count(), 100); // 2901..3000, the last 40 unread
    ASSERT_EQ(mdlRead::NoReadCount(0), 40);
    const QString othersUnread = QStringLiteral("SELECT Count(*) FROM Message WHERE BBS_ID <> 1 AND Read = False");
    const int others = Scalar(othersUnread).toInt();
    // Raised above the 600 rows to come, so that the query is shown without a question.
    mdlMain::AddMax = 1000;

    // 600 rows: 2401..2960 were read and show unread, 2961..3000 the other way round.
    ASSERT_TRUE(w->ShowSQLResult(flipped + QStringLiteral(" WHERE BBS_ID = 1 AND ID > 2400"), 1));
    ASSERT_EQ(m1->count(), 600);
    // 2401 to 2960 make 560 messages that were read and now show as unread.
    EXPECT_EQ(mdlRead::NoReadCount(1), 560);
    EXPECT_EQ(CountPanel(), QStringLiteral("560/600"));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT Count(*) FROM Message WHERE BBS_ID = 1 AND Read = False")).toInt(), 560);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT Count(*) FROM Message WHERE BBS_ID = 1 AND Read = False AND ID > 2960"))
                  .toInt(),
              0);
    // The write-back must be limited to the listed messages; a statement that was too wide would
    // change this count of the other boards.
    EXPECT_EQ(Scalar(othersUnread).toInt(), others);
    const int r2950 = m0->rowOfKey(QStringLiteral("#001002950"));
    const int r2990 = m0->rowOfKey(QStringLiteral("#001002990"));
    EXPECT_EQ(m0->text(r2950), QStringLiteral("*"));
    EXPECT_TRUE(m0->bold(r2950));
    EXPECT_EQ(m0->text(r2990), QStringLiteral(" "));
    EXPECT_FALSE(m0->bold(r2990));
    // The board list holds only 2901 to 3000, of which 2901 to 2960 are unread now: 60.
    EXPECT_EQ(mdlRead::NoReadCount(0), 60);

    // The same message twice with two states: one item, the first row's state, written.
    ASSERT_TRUE(w->ShowSQLResult(QStringLiteral("SELECT * FROM Message WHERE BBS_ID = 3 AND ID = 5 UNION ALL ") +
                                     flipped + QStringLiteral(" WHERE BBS_ID = 3 AND ID = 5"),
                                 1));
    ASSERT_EQ(m1->count(), 1);
    EXPECT_EQ(m1->text(0), QStringLiteral(" "));
    EXPECT_EQ(mdlRead::NoReadCount(1), 0);
    // The stored state was read, and the second row of the union says unread. Had the later row
    // won, the table would now hold False.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT Read FROM Message WHERE BBS_ID = 3 AND ID = 5")).toBool(), true);
}

// The all view asks before it shows more than AddMax: what changes in the table meanwhile is
// written back to the state the list shows.
TEST_F(ListsTest, AViewWritesItsStatesBackWhenTheTableChangedDuringTheQuestion)
{
    // Still below the 3000 messages of the board, so the question is asked and the handler below
    // gets its chance to run.
    mdlMain::AddMax = 1000;
    // Called while the question is open, after the states for the list were taken. It turns 2991
    // to 3000 from unread to read.
    boxes->onBox = [](const BoxRecorder::Box&) {
        gDB->Execute(QStringLiteral("UPDATE Message SET Read = Not Read WHERE BBS_ID = 1 AND ID > 2990"));
    };
    boxes->answerMsgBox(Interaction::vbYes);
    w->mnuBBSViewSub_Click(4);
    // Removed at once, as the handler would otherwise flip the states again at the next box.
    boxes->onBox = nullptr;
    ASSERT_EQ(m0->count(), 3000);
    EXPECT_EQ(m0->text(m0->rowOfKey(QStringLiteral("#001002995"))), QStringLiteral("*"));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT Count(*) FROM Message WHERE BBS_ID = 1 AND Read = False AND ID > 2990"))
                  .toInt(),
              10);
    // All 40 are unread again, the ten changed during the question among them, so the table agrees
    // with the list.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT Count(*) FROM Message WHERE BBS_ID = 1 AND Read = False")).toInt(), 40);
    EXPECT_EQ(mdlRead::NoReadCount(0), 40);
}

// Any query of more than AddMax messages asks, with its number of rows; AddMax or fewer do not.
TEST_F(ListsTest, OnlyMoreThanAddMaxMessagesAsk)
{
    struct Case {
        int32_t list;
        int after; // rows: the messages of board 1 above this number
        bool asks;
    } const cases[] = {{0, 2901, false}, {0, 2900, false}, {0, 2899, true}, {1, 2900, false}, {1, 2899, true},
                       {1, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list * 10000 + c.after);
        boxes->clear();
        boxes->answerMsgBox(Interaction::vbNo);
        const int rows = 3000 - c.after;
        ASSERT_TRUE(w->ShowSQLResult(QStringLiteral("SELECT * FROM Message WHERE BBS_ID = 1 AND ID > %1 ORDER BY ID")
                                         .arg(c.after),
                                     c.list));
        MessageListModel* m = c.list == 0 ? m0 : m1;
        if (!c.asks) {
            EXPECT_TRUE(boxes->msgBoxes().empty());
            EXPECT_EQ(m->count(), rows);
            continue;
        }
        ASSERT_EQ(boxes->msgBoxes().size(), 1u);
        EXPECT_TRUE(boxes->msgBoxes()[0].prompt.startsWith(
            QStringLiteral("検索結果が100件を超えました (%1件)\r\n").arg(rows)))
            << boxes->msgBoxes()[0].prompt.toStdString();
        // No: the first 100 rows of the result, as the list orders them.
        ASSERT_EQ(m->count(), 100);
        EXPECT_EQ(Id(m, 0), c.after + 100);
        EXPECT_EQ(Id(m, 99), c.after + 1);
    }
}

// A board chosen while the all view asks (from the tray) shows its own page; the view that
// asked then leaves the list to it.
TEST_F(ListsTest, APageShownDuringTheQuestionKeepsTheList)
{
    boxes->onBox = [this](const BoxRecorder::Box&) {
        mdlMain::gBBS_ID = 3;
        w->mnuBBSViewSub_Click(0);
    };
    boxes->answerMsgBox(Interaction::vbYes);
    w->mnuBBSViewSub_Click(4);
    boxes->onBox = nullptr;
    ASSERT_EQ(m0->count(), 100);
    EXPECT_EQ(m0->key(0), QStringLiteral("#003000500"));
    EXPECT_EQ(MaxListedID, 500);
    EXPECT_EQ(MinListedID, 401);
}

// A message number of any length is read whole from the key: each row's read state, mark, body,
// reply link and deletion concern its own message, also beside one that shares its last six digits.
TEST_F(ListsTest, LongMessageNumbersActOnTheirOwnRows)
{
    // The numbers lie at the edges of the key format: 0, the last with six digits, the first with
    // seven and the largest int32_t. 234567 and 1234567 end in the same six digits and would be
    // confused if only those were read.
    const int32_t ids[] = {0, 123, 999999, 1000000, 234567, 1234567, 2147483647};
    for (int32_t id : ids)
        gDB->Execute(QStringLiteral("INSERT INTO Message (BBS_ID, ID, Read, Subject, PostName, PostDate, InReplyTo, "
                                    "Body, RootThread, Mark) VALUES (5, ?, 0, ?, 'n', 45000, ?, ?, ?, 0)"),
                     0, {id, QStringLiteral("s%1").arg(id), id == 1234567 ? 1000000 : 0,
                         QStringLiteral("本文%1").arg(id), id == 1234567 ? 1000000 : id});
    ASSERT_TRUE(w->ShowSQLResult(QStringLiteral("SELECT * FROM Message WHERE BBS_ID = 5"), 1));
    ASSERT_EQ(m1->count(), 7);
    const auto column = [](const char* name, int32_t id) {
        return Scalar(QStringLiteral("SELECT %1 FROM Message WHERE BBS_ID = 5 AND ID = %2")
                          .arg(QString::fromLatin1(name))
                          .arg(id))
            .toInt();
    };
    // Counts the rows of board 5 that meet a condition. Used beside column(), it shows that no
    // other message was changed along with the one meant.
    const auto count = [](const char* where) {
        return Scalar(QStringLiteral("SELECT Count(*) FROM Message WHERE BBS_ID = 5 AND ") + QString::fromLatin1(where))
            .toInt();
    };
    QAction* mark1 = mdlMark::MarkMenuElement(w->mnuMsgMarkSub, 1);
    ASSERT_NE(mark1, nullptr);

    for (int32_t id : ids) {
        SCOPED_TRACE(id);
        const QString key = CMessage::MakeKey(5, id);
        const int row = m1->rowOfKey(key);
        ASSERT_GE(row, 0);
        ASSERT_NO_FATAL_FAILURE(clickRow(1, row));
        EXPECT_EQ(w->SelectedRow(1), row);
        // Each body contains its own number, so the text shows which message was loaded for the
        // clicked row.
        EXPECT_TRUE(w->rtbView->toPlainText().startsWith(QStringLiteral("本文%1").arg(id)))
            << w->rtbView->toPlainText().toStdString();

        press(Qt::Key_B, Qt::ControlModifier);
        EXPECT_EQ(m1->text(row), QStringLiteral(" "));
        EXPECT_NE(column("Read", id), 0);
        EXPECT_EQ(count("Read <> 0"), 1);
        // Back to unread, so that the count of read rows starts from 0 for the next number.
        press(Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(column("Read", id), 0);
        EXPECT_EQ(count("Read <> 0"), 0);

        mark1->trigger();
        EXPECT_EQ(m1->subItem(row, MessageListModel::colMark), QStringLiteral("1"));
        EXPECT_EQ(column("Mark", id), 1);
        EXPECT_EQ(count("Mark <> 0"), 1);
        mdlMark::SetSelectedMark(0);
        EXPECT_EQ(count("Mark <> 0"), 0);
    }

    // The reply to 1000000 leads there.
    ASSERT_NO_FATAL_FAILURE(clickRow(1, m1->rowOfKey(CMessage::MakeKey(5, 1234567))));
    // Backspace follows the reply link of the selected message, which for 1234567 is 1000000.
    press(Qt::Key_Backspace);
    EXPECT_EQ(w->SelectedRow(1), m1->rowOfKey(CMessage::MakeKey(5, 1000000)));

    // Deleting takes the clicked message and no other, 234567 before and after 1234567.
    int left = 7;
    for (int32_t id : {234567, 1234567, 2147483647, 1000000, 999999, 123, 0}) {
        SCOPED_TRACE(id);
        ASSERT_NO_FATAL_FAILURE(clickRow(1, m1->rowOfKey(CMessage::MakeKey(5, id))));
        boxes->clear();
        boxes->answerMsgBox(Interaction::vbYes);
        press(Qt::Key_Delete);
        ASSERT_EQ(boxes->msgBoxes().size(), 1u);
        --left;
        EXPECT_EQ(m1->count(), left);
        // A negative row means that the key is no longer in the list.
        EXPECT_LT(m1->rowOfKey(CMessage::MakeKey(5, id)), 0);
        EXPECT_EQ(count("1 = 1"), left);
        // The temporary byte array lives until the end of the full expression, so the pointer
        // stays valid while count() uses it.
        EXPECT_EQ(count(QStringLiteral("ID = %1").arg(id).toLatin1().constData()), 0);
    }
}

// Plain query rows hold nothing to delete: Del asks nothing and leaves them.
TEST_F(ListsTest, DeleteOnPlainRowsDoesNothing)
{
    ASSERT_TRUE(w->ShowSQLResult(QStringLiteral("SELECT ID, Subject FROM Message WHERE BBS_ID = 2 AND ID <= 3"), 1));
    ASSERT_EQ(ResultIsRecords, 1);
    ASSERT_NO_FATAL_FAILURE(clickRow(1, 1));
    // A row is selected, so Del has a target, and the missing question cannot be put down to an
    // empty selection.
    ASSERT_EQ(w->SelectedRow(1), 1);
    boxes->clear();
    press(Qt::Key_Delete);
    EXPECT_TRUE(boxes->msgBoxes().empty()) << boxes->prompts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(m1->count(), 3);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT Count(*) FROM Message WHERE BBS_ID = 2")).toInt(), 1500);
}

// A board whose last unread message is read shows its plain caption everywhere, never a count
// of 0; unread again, it shows its count once more.
TEST_F(ListsTest, ABoardWithNoUnreadMessageShowsItsPlainCaption)
{
    // Leaves 1500 as the only unread message of board 2.
    gDB->Execute(QStringLiteral("UPDATE Message SET Read = True WHERE BBS_ID = 2 AND ID < 1500"));
    // The table was changed behind the window's back, so the captions have to be counted anew from
    // the database.
    ASSERT_TRUE(w->MakeBBSMenu());
    QString tag;
    for (const frmView::ButtonMenu& e : w->BBSListButtonMenus)
        if (e.Key == QStringLiteral("#002"))
            tag = e.Tag;
    // Tag holds the caption without the count, and serves below as the text expected when nothing
    // is unread.
    ASSERT_FALSE(tag.isEmpty());
    // Collects the caption of board 2 from the toolbar drop-down, the move menu and the tray menu.
    // The comparisons expect three texts, so an entry missing from a menu fails as well.
    const auto captions = [&] {
        QStringList out{BoardCaption(w, 2)};
        for (const std::vector<QAction*>* menu : {&w->mnuBBSMoveSub, &w->mnuTrayBBSSub})
            for (QAction* a : *menu)
                if (a->data().toString() == QStringLiteral("2"))
                    out << a->text();
        return out;
    };
    const QString one = tag + QStringLiteral(" (1)");
    ASSERT_EQ(captions(), (QStringList{one, one, one}));

    ASSERT_TRUE(w->ShowSQLResult(QStringLiteral("SELECT * FROM Message WHERE BBS_ID = 2 AND ID = 1500"), 1));
    ASSERT_NO_FATAL_FAILURE(clickRow(1, 0));
    press(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(m1->text(0), QStringLiteral(" "));
    // At zero the count disappears together with its brackets, in all three places, without the
    // menus being rebuilt.
    EXPECT_EQ(captions(), (QStringList{tag, tag, tag}));
    // Counted again from the database: still none.
    ASSERT_TRUE(w->MakeBBSMenu());
    EXPECT_EQ(captions(), (QStringList{tag, tag, tag}));

    press(Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(captions(), (QStringList{one, one, one}));
}

namespace {

// Message 2954 of board 1: read, a reply to 2953 in 2953's thread, no mark, on the newest page.
const QString kPlantedSubject = QStringLiteral("Re: 話題その2953");

} // namespace

// No column is required, so the query window, a converted older file or another program may
// leave a Null in any of them, or a date as text. The window still comes up and lists the row,
// the Null read as 0, no date or unread; the thread order, the counts, the reply header and find
// take it as shown.
using PlantedRowTest = ReaderFixture;

TEST_F(PlantedRowTest, ARowWithANullOrATextDateStartsAndListsLikeAnyOther)
{
    const VbDate stored(45000.0 + 2954 / 100.0);
    const QString noDate = VbDate().format(QStringLiteral("yyyy/mm/dd hh:nn"));
    struct Case {
        const char* set;
        const char* key;
        const char* marker;
        QString date;
        const char* replyKey;
        const char* root;
        const char* mark;
        bool bodyFound; // the view reads the body by the row's key
    } cases[] = {
        {"ID = NULL", "#001000000", " ", stored.format("yyyy/mm/dd hh:nn"), "#001002953", "002953", "0", false},
        {"BBS_ID = NULL", "#000002954", " ", stored.format("yyyy/mm/dd hh:nn"), "#000002953", "002953", "0", false},
        {"Read = NULL", "#001002954", "*", stored.format("yyyy/mm/dd hh:nn"), "#001002953", "002953", "0", true},
        {"PostDate = NULL", "#001002954", " ", noDate, "#001002953", "002953", "0", true},
        {"PostDate = '2026-12-01 09:01:00'", "#001002954", " ", "2026/12/01 09:01", "#001002953", "002953", "0", true},
        {"InReplyTo = NULL", "#001002954", " ", stored.format("yyyy/mm/dd hh:nn"), "#001000000", "002953", "0", true},
        {"RootThread = NULL", "#001002954", " ", stored.format("yyyy/mm/dd hh:nn"), "#001002953", "000000", "0", true},
        {"Mark = NULL", "#001002954", " ", stored.format("yyyy/mm/dd hh:nn"), "#001002953", "002953", "0", true},
    };
    const QString logFile = tmp.file(QStringLiteral("log.mdb"));
    const QString pristine = tmp.file(QStringLiteral("pristine.mdb"));
    ASSERT_TRUE(QFile::copy(logFile, pristine));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        for (const char* tail : {"", "-wal", "-shm"})
            QFile::remove(logFile + QLatin1String(tail));
        ASSERT_TRUE(QFile::copy(pristine, logFile));
        ASSERT_EQ(OtherProgramRuns(logFile, QStringLiteral("UPDATE Message SET ") + QLatin1String(c.set) +
                                                QStringLiteral(" WHERE BBS_ID = 1 AND ID = 2954")),
                  QString());
        boxes->clear();
        frmView* w = StartWindow();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(boxes->msgBoxes().empty()) << boxes->prompts().join(u'|').toStdString();
        MessageListModel* m0 = w->ListModel(0);
        MessageListModel* m1 = w->ListModel(1);
        EXPECT_EQ(m0->count(), 100);
        const bool unread = *c.marker == '*';
        if (unread) {
            // Listed as unread, stored as the list shows it, and counted so.
            EXPECT_EQ(m0->text(m0->rowOfKey(QLatin1String(c.key))), QStringLiteral("*"));
            EXPECT_EQ(w->Panel(QStringLiteral("Count"))->text(), QStringLiteral("41/100"));
            EXPECT_EQ(Scalar(QStringLiteral("SELECT Read FROM Message WHERE BBS_ID = 1 AND ID = 2954")), QVariant(false));
            EXPECT_EQ(gCurBBS->NoReadCount(), 41);
        }

        // The row as a query finds it.
        ASSERT_TRUE(w->ShowSQLResult(QStringLiteral("SELECT * FROM Message WHERE Subject = '") + kPlantedSubject +
                                         QStringLiteral("'"),
                                     1));
        ASSERT_EQ(m1->count(), 1);
        EXPECT_EQ(m1->key(0), QLatin1String(c.key));
        EXPECT_EQ(m1->text(0), QLatin1String(c.marker));
        EXPECT_EQ(m1->bold(0), unread);
        EXPECT_EQ(m1->subItem(0, MessageListModel::colSubject), kPlantedSubject);
        EXPECT_EQ(m1->subItem(0, MessageListModel::colDate), c.date);
        EXPECT_EQ(m1->subItem(0, MessageListModel::colInReplyTo), QLatin1String(c.replyKey));
        EXPECT_EQ(m1->subItem(0, MessageListModel::colParentThread), QLatin1String(c.root));
        EXPECT_EQ(m1->subItem(0, MessageListModel::colMark), QLatin1String(c.mark));
        EXPECT_EQ(w->Panel(QStringLiteral("Count"))->text(), unread ? "1/1" : "0/1");

        // Reply header and find on the shown row.
        mdlMain::ReplyHeader = QStringLiteral("%S %D");
        EXPECT_EQ(w->ReplyHeaderText(QString()), kPlantedSubject + QLatin1Char(' ') + (c.bodyFound ? c.date : noDate));
        mdlMain::UseRegExp = false;
        w->FindMessage(QStringLiteral("2953番目"), true);
        EXPECT_EQ(boxes->prompts().contains(QStringLiteral("検索文字は見つかりませんでした。")), !c.bodyFound);

        // The board list in thread order: a reply whose parent is listed is indented below it.
        w->ChangeViewMode(0);
        w->mnuBBSThread_Click();
        const int row = m0->rowOfKey(QLatin1String(c.key));
        // A row without its number or board is not on the board's newest page.
        EXPECT_EQ(row >= 0, std::strcmp(c.key, "#001002954") == 0);
        if (row >= 0)
            EXPECT_EQ(m0->subItem(row, MessageListModel::colSubject).startsWith(QChar(0x3000)),
                      std::strcmp(c.replyKey, "#001002953") == 0);
        CloseWindow(w);
    }
}
