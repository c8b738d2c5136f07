/*
 * Drives a frmView window over the fixture's message database and checks what its text view, list
 * selection, read flags and move history hold afterwards. Each test gets its window from start(),
 * brings a message up through ShowMessage() or a mouse click, and sends keys with press() to the
 * widget that has the focus. Results are read back from the widgets, from the MessageListModel
 * behind the list and from the Message table, so a change has to arrive in both list and table. A
 * body written with setBody() has to be in the table before its message is shown.
 */
#include "engine/mdlMain.h"
#include "mainwindow/MessageHistory.h"
#include "mainwindow/MessageListModel.h"
#include "mainwindow/frmView.h"
#include "mainwindow/mdlFormVariable.h"
#include "mainwindow/mdlMoveMessage.h"
#include "controls/uClickableLabel.h"
#include "controls/uSeparator.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "support/QtPrint.h"
#include "support/ReaderFixture.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>

#include <vector>

using namespace mdlFormVariable;

namespace {

// The board is padded to three digits and the id to six, so key(1, 2970) gives "#001002970". The
// result is compared as text with the model's keys, so the padding has to match theirs exactly.
QString key(int board, int id)
{
    return QStringLiteral("#%1%2").arg(board, 3, 10, QLatin1Char('0')).arg(id, 6, 10, QLatin1Char('0'));
}

// The SQL has to yield at least one row, since the first field is read right after opening.
// Count(*) does so even when nothing matches; a SELECT by ID does so only for a message that
// exists.
int scalar(const QString& sql)
{
    auto rs = mdlMain::gDB->OpenRecordset(sql, dao::dbOpenSnapshot);
    const int v = rs->Fields(0).Value().toInt();
    rs->Close();
    return v;
}

// Counts in the table and not in the list. Together with the "*" a model row shows, it proves that
// a read flag was stored as well as displayed.
int unreadInBoard(int board)
{
    return scalar(QStringLiteral("SELECT Count(*) FROM Message WHERE BBS_ID = %1 AND Read = False").arg(board));
}

// The values bind by position, in the order body, board, id, so quotes and line breaks in a body
// need no escaping.
void setBody(int board, int id, const QString& body)
{
    mdlMain::gDB->Execute(QStringLiteral("UPDATE Message SET Body = ? WHERE BBS_ID = ? AND ID = ?"), 0,
                          {body, board, id});
}

// CR LF stands between the lines and not after the last: longBody(3) has three lines and two
// breaks. The 300 lines the paging tests ask for are far more than a window 500 pixels high can
// show.
QString longBody(int lines)
{
    QStringList out;
    for (int i = 1; i <= lines; ++i)
        out << QStringLiteral("長い本文の %1 行目").arg(i);
    return out.join(QStringLiteral("\r\n"));
}

// The ids given to row() and show() are messages of board 1, and the helpers with a list parameter
// look at list 0 unless told otherwise.
class ViewTest : public ReaderFixture {
protected:
    void SetUp() override
    {
        ReaderFixture::SetUp();
        // The history is reached through mdlMoveMessage and not through a window, so entries of
        // the test before could still be there.
        mdlMoveMessage::ClearHistory();
    }

    // EXPECT is used because a method that returns a value can't hold an ASSERT. The pointer may
    // therefore come back null, and each caller asserts it before use.
    frmView* start()
    {
        frmView* w = StartWindow();
        EXPECT_NE(w, nullptr);
        if (w) {
            // A running read timer could mark the opening message read while events are processed
            // and upset the unread counts. Showing an unread message arms the timer again, so this
            // covers only the one the window opened with.
            w->tmrRead->stop();
            w->lsvMsgList[0]->setFocus();
            // The message the window opened with is not what the tests look at.
            mdlMoveMessage::ClearHistory();
        }
        return w;
    }
    MessageListModel* model(frmView* w, int list = 0)
    {
        return qobject_cast<MessageListModel*>(w->lsvMsgList[list]->model());
    }
    // Gives the position in the present order, negative when the list lacks the message. It has to
    // be looked up again after a sort or a delete.
    int row(frmView* w, int id, int list = 0) { return model(w, list)->rowOfKey(key(1, id)); }
    // Names the selected message by key, which stays true after a sort where a row number would
    // not. With nothing selected it gives a null string, which equals no result of key().
    QString currentKey(frmView* w, int list = 0)
    {
        const int r = w->SelectedRow(list);
        return r < 0 ? QString() : model(w, list)->key(r);
    }
    // selectedRows() takes in only rows selected across all their columns, which is why the tests
    // that select by code pass the Rows flag.
    int selectedCount(frmView* w, int list = 0)
    {
        return static_cast<int>(w->lsvMsgList[list]->selectionModel()->selectedRows().size());
    }
    // The selection is cleared before ShowMessage() because the view keeps its old text while
    // several rows are selected. A missing id fails with its number, but the ASSERT leaves only
    // this helper and the calling test goes on.
    void show(frmView* w, int id)
    {
        const int r = row(w, id);
        ASSERT_GE(r, 0) << id;
        w->lsvMsgList[0]->selectionModel()->clearSelection();
        w->ShowMessage(0, r, false);
    }
    // A key goes where a user's would, to the focus widget, with list 0 as the fallback when
    // nothing has the focus. Events are processed before returning, so that work queued by the key
    // is done when the test looks.
    void press(frmView* w, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : w->lsvMsgList[0];
        QTest::keyClick(target, k, m);
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(ViewTest, QuotedAndNumberLinesInTheirColoursAndTheLinksOfThePoster)
{
    frmView* w = start();
    ASSERT_TRUE(w);
    // 2970: a mail address and a home page; quotes after blanks, full-width marks.
    setBody(1, 2970, QStringLiteral("普通の行\r\n  > 引用\r\n　＞全角の引用\r\n|縦線\r\n#123 番号\r\n＃４５\r\n"
                                    "<b>タグ</b>"));
    show(w, 2970);
    QTextDocument* doc = w->rtbView->document();
    // The body has seven lines and no break at its end, yet eight blocks are expected: the view
    // closes its text with an empty one.
    const QStringList texts = {"普通の行", "  > 引用", "　＞全角の引用", "|縦線", "#123 番号", "＃４５", "<b>タグ</b>", ""};
    const QColor navy(0, 0, 128), green(0, 128, 0), black(0, 0, 0);
    // Blanks before the mark, half or full width, don't stop a line from being a quote, and "|"
    // opens one too. "#" and its full-width form open a green line. The last line of the body
    // stays black with its tags readable, so the body is not taken as HTML.
    const QList<QColor> colors = {black, navy, navy, navy, green, green, black, black};
    ASSERT_EQ(doc->blockCount(), texts.size());
    int i = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next(), ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(b.text(), texts[i]);
        // An empty block has no fragment to ask, so its own format gives the colour. Elsewhere the
        // first fragment stands for the line.
        const QColor c = b.begin().atEnd() ? b.charFormat().foreground().color()
                                           : b.begin().fragment().charFormat().foreground().color();
        EXPECT_EQ(c, colors[i]);
    }
    EXPECT_EQ(w->rtbView->textCursor().position(), 0);
    EXPECT_EQ(w->rtbView->verticalScrollBar()->value(), 0);
    EXPECT_FALSE(w->uclMailto->isHidden());
    EXPECT_EQ(w->uclMailto->Label()->text(), QStringLiteral("mailto:user6@example.com"));
    EXPECT_EQ(w->uclMailto->Label()->toolTip(), w->Panel(QStringLiteral("Mail"))->toolTip());
    EXPECT_FALSE(w->uclHomepage->isHidden());
    EXPECT_EQ(w->uclHomepage->Label()->text(), QStringLiteral("http://example.com/~user6/"));
    EXPECT_FALSE(w->Panel(QStringLiteral("Mail"))->isHidden());
    EXPECT_TRUE(w->Panel(QStringLiteral("Status"))->isHidden());
    EXPECT_EQ(currentKey(w), key(1, 2970));

    // A reply of the fixture: the quoted lines navy; no mail address, no home page.
    show(w, 2996);
    // doc was fetched before this second message, so the view has to refill its document and not
    // replace it.
    EXPECT_EQ(doc->begin().text().left(1), QStringLiteral(">"));
    EXPECT_EQ(doc->begin().begin().fragment().charFormat().foreground().color(), navy);
    EXPECT_TRUE(w->uclMailto->isHidden());
    EXPECT_TRUE(w->uclHomepage->isHidden());
}

TEST_F(ViewTest, SeveralSelectedKeepTheViewAndAnUnreadMessageArmsTheReadTimer)
{
    frmView* w = start();
    ASSERT_TRUE(w);
    show(w, 2950); // read
    EXPECT_FALSE(w->tmrRead->isActive());
    const QString before = w->rtbView->toPlainText();
    // A second item joins the selection: clicking it shows nothing new.
    QItemSelectionModel* sel = w->lsvMsgList[0]->selectionModel();
    const QModelIndex other = model(w)->index(row(w, 2990), 0);
    // Select without Clear adds the row to the one already selected, so two are selected when
    // ShowMessage() runs. Text and timer then have to stay as they are, although 2990 is unread.
    sel->setCurrentIndex(other, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w->ShowMessage(0, row(w, 2990), true);
    EXPECT_EQ(w->rtbView->toPlainText(), before);
    EXPECT_FALSE(w->tmrRead->isActive());
    // Alone, the unread one is shown and its read timer runs.
    show(w, 2990);
    EXPECT_NE(w->rtbView->toPlainText(), before);
    EXPECT_TRUE(w->tmrRead->isActive());
    EXPECT_EQ(selectedCount(w), 1);
}

TEST_F(ViewTest, JAndKMoveToTheNeighbours)
{
    frmView* w = start();
    ASSERT_TRUE(w);
    MessageListModel* m = model(w);
    ASSERT_GT(m->count(), 3);
    w->lsvMsgList[0]->selectionModel()->clearSelection();
    // From row 1, J leads to 2 and two K lead back over 1 to 0, where the third K has nowhere to
    // go.
    w->ShowMessage(0, 1, false);
    press(w, Qt::Key_J);
    EXPECT_EQ(w->SelectedRow(0), 2);
    EXPECT_EQ(selectedCount(w), 1);
    // Only the beginning is compared, since toPlainText() separates lines with a single line feed
    // whatever breaks the stored body has.
    EXPECT_TRUE(w->rtbView->toPlainText().startsWith(m->subItem(2, MessageListModel::colBody).left(5)));
    press(w, Qt::Key_K);
    press(w, Qt::Key_K);
    EXPECT_EQ(w->SelectedRow(0), 0);
    press(w, Qt::Key_K); // at the top: nothing moves
    EXPECT_EQ(w->SelectedRow(0), 0);
    w->ShowMessage(0, m->count() - 1, false);
    // Row 0 may still be selected from the keys above. Clearing and showing once more leaves the
    // last row as the only one.
    w->lsvMsgList[0]->selectionModel()->clearSelection();
    w->ShowMessage(0, m->count() - 1, false);
    press(w, Qt::Key_J); // at the end: nothing moves
    EXPECT_EQ(w->SelectedRow(0), m->count() - 1);
}

TEST_F(ViewTest, SpacePagesALongUnreadMessageThenMovesToTheNextUnread)
{
    frmView* w = start();
    ASSERT_TRUE(w);
    // The height of the text view sets how far one Space pages, so the size is fixed and the
    // layout settled before the message is shown.
    w->resize(700, 500);
    QCoreApplication::processEvents();
    // 2970 (unread) gets a long body; the next unread item after it in list order.
    setBody(1, 2970, longBody(300));
    show(w, 2970);
    MessageListModel* m = model(w);
    // This name hides the method start() for the rest of the test, which has its window by now.
    const int start = row(w, 2970);
    int next = -1;
    // Finds the first unread row below. An unread row has the text "*" and a read one a single
    // blank.
    for (int r = start + 1; r < m->count() && next < 0; ++r)
        if (m->text(r) == QStringLiteral("*"))
            next = r;
    ASSERT_GE(next, 0);
    const int unreadBefore = unreadInBoard(1);
    ASSERT_EQ(m->text(start), QStringLiteral("*"));

    // The first Space does two things at once: it marks the message read and pages down in the
    // text, while the selected row stays.
    press(w, Qt::Key_Space);
    EXPECT_EQ(w->SelectedRow(0), start);
    EXPECT_EQ(m->text(start), QStringLiteral(" "));
    EXPECT_EQ(unreadInBoard(1), unreadBefore - 1);
    EXPECT_GT(w->rtbView->textCursor().position(), 0);
    EXPECT_GT(w->rtbView->verticalScrollBar()->value(), 0);
    int presses = 1;
    // presses begins at 1 for the Space above. The limit of 200 ends the loop if the row is never
    // left, and the check below then fails instead of the test hanging.
    while (w->SelectedRow(0) == start && presses < 200) {
        press(w, Qt::Key_Space);
        ++presses;
    }
    EXPECT_GT(presses, 3);
    EXPECT_LT(presses, 200);
    EXPECT_EQ(w->SelectedRow(0), next);
    // The message moved to has been shown but not read, so the count stays one below its start:
    // from 10, say, it went to 9 and not to 8.
    EXPECT_EQ(unreadInBoard(1), unreadBefore - 1); // only once for the long one
    EXPECT_EQ(w->rtbView->textCursor().position(), 0);
}

TEST_F(ViewTest, ShiftSpacePagesUpInsideTheTextAndMovesBackOnlyFromItsTop)
{
    frmView* w = start();
    ASSERT_TRUE(w);
    w->resize(700, 500);
    QCoreApplication::processEvents();
    setBody(1, 2980, longBody(300));
    MessageListModel* m = model(w);
    const int start = row(w, 2980);
    int prev = -1;
    // Searches upwards and stops at the nearest unread row, the one the last Shift+Space has to
    // reach.
    for (int r = start - 1; r >= 0 && prev < 0; --r)
        if (m->text(r) == QStringLiteral("*"))
            prev = r;
    ASSERT_GE(prev, 0);
    show(w, 2980);
    press(w, Qt::Key_Space);
    press(w, Qt::Key_Space);
    ASSERT_EQ(w->SelectedRow(0), start);
    ASSERT_GT(w->rtbView->textCursor().position(), 0);
    // Two pages down take three presses to leave upwards: the first ends inside the text, the
    // second at position 0 with the row unchanged, and only the third, made from the top, changes
    // the row.
    press(w, Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_EQ(w->SelectedRow(0), start);
    EXPECT_GT(w->rtbView->textCursor().position(), 0);
    press(w, Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_EQ(w->SelectedRow(0), start);
    EXPECT_EQ(w->rtbView->textCursor().position(), 0);
    press(w, Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_EQ(w->SelectedRow(0), prev);
}

TEST_F(ViewTest, PreviousUnreadReachesTheFirstRow)
{
    // The program is opened before the window here because the UPDATE needs gDB, and the list has
    // to be loaded after the flags have changed.
    OpenProgram();
    mdlMain::gDB->Execute(QStringLiteral("UPDATE Message SET Read = True WHERE BBS_ID = 1 AND ID <> 3000"));
    frmView* w = start();
    ASSERT_TRUE(w);
    MessageListModel* m = model(w);
    ASSERT_EQ(m->key(0), key(1, 3000));
    ASSERT_GT(m->count(), 8);
    // Row 1 lies next to the target and row 7 has read rows in between. Both have to end on row 0,
    // so the upward search must include the first row itself.
    for (int from : {1, 7}) {
        // This has to hold on the second round too: arriving at row 0 must not mark it read.
        ASSERT_EQ(m->text(0), QStringLiteral("*"));
        w->lsvMsgList[0]->selectionModel()->clearSelection();
        w->ShowMessage(0, from, false);
        press(w, Qt::Key_Space, Qt::ShiftModifier);
        EXPECT_EQ(w->SelectedRow(0), 0) << from;
    }
}

TEST_F(ViewTest, NextUnreadOnTheLastUnreadReadsItAndMovesNothing)
{
    frmView* w = start();
    ASSERT_TRUE(w);
    MessageListModel* m = model(w);
    int last = -1;
    // There is no early exit, so the last hit wins and last names the lowest unread row of the
    // list.
    for (int r = 0; r < m->count(); ++r)
        if (m->text(r) == QStringLiteral("*"))
            last = r;
    ASSERT_GE(last, 0);
    w->lsvMsgList[0]->selectionModel()->clearSelection();
    w->ShowMessage(0, last, false);
    const int unreadBefore = unreadInBoard(1);
    // With no unread row below, the first Space still marks the shown message read, lowering the
    // count by one. The second finds nothing to do and changes neither row nor count.
    press(w, Qt::Key_Space);
    EXPECT_EQ(w->SelectedRow(0), last);
    EXPECT_EQ(m->text(last), QStringLiteral(" "));
    EXPECT_EQ(unreadInBoard(1), unreadBefore - 1);
    press(w, Qt::Key_Space);
    EXPECT_EQ(w->SelectedRow(0), last);
    EXPECT_EQ(unreadInBoard(1), unreadBefore - 1);
}

TEST_F(ViewTest, BackspaceGoesToTheRepliedToMessage)
{
    frmView* w = start();
    ASSERT_TRUE(w);
    // 2996 replies to 2995; both unread.
    show(w, 2996);
    const int unreadBefore = unreadInBoard(1);
    press(w, Qt::Key_Backspace);
    EXPECT_EQ(currentKey(w), key(1, 2995));
    EXPECT_EQ(selectedCount(w), 1);
    // Leaving by Backspace marks 2996 read, while 2995 is only shown and stays unread, so the
    // count falls by one and not by two.
    EXPECT_EQ(model(w)->text(row(w, 2996)), QStringLiteral(" "));
    EXPECT_EQ(unreadInBoard(1), unreadBefore - 1);
    // 2995 replies to nothing: nothing happens, not even reading it.
    press(w, Qt::Key_Backspace);
    EXPECT_EQ(currentKey(w), key(1, 2995));
    EXPECT_EQ(model(w)->text(row(w, 2995)), QStringLiteral("*"));
}

TEST_F(ViewTest, HistoryAfterASortLandsOnTheMessagesShown)
{
    frmView* w = start();
    ASSERT_TRUE(w);
    show(w, 2950);
    show(w, 2960);
    show(w, 2970);
    // start() emptied the history, so the three messages fill slots 1 to 3.
    EXPECT_EQ(mdlMoveMessage::History().Pos(), 3);
    // Sorted the other way round: every position now names another message.
    model(w)->sortBy(MessageListModel::colID, model(w)->sortOrder() == Qt::AscendingOrder
                                                  ? Qt::DescendingOrder
                                                  : Qt::AscendingOrder);
    // From position 3 the keys lead to 2, to 1, again to 1, and with Right to 2. The history has
    // to find its messages by key, since the rows noted before the sort no longer fit.
    press(w, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(currentKey(w), key(1, 2960));
    press(w, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(currentKey(w), key(1, 2950));
    press(w, Qt::Key_Left, Qt::AltModifier); // slot 0 is empty
    EXPECT_EQ(currentKey(w), key(1, 2950));
    press(w, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(currentKey(w), key(1, 2960));
    EXPECT_EQ(mdlMoveMessage::History().Pos(), 2);
    // A message shown now drops the one ahead.
    show(w, 2980);
    // Shown from position 2, the new message takes slot 3, where 2970 was, and is now the end of
    // the history.
    EXPECT_EQ(mdlMoveMessage::History().Pos(), 3);
    EXPECT_EQ(mdlMoveMessage::History().Slot(3).Key, key(1, 2980));
    EXPECT_TRUE(mdlMoveMessage::History().Slot(4).IsEmpty());
}

TEST_F(ViewTest, HistoryPassesOverADeletedMessage)
{
    frmView* w = start();
    ASSERT_TRUE(w);
    // These calls fill slots 1 to 4 with 2950, 2960, 2970 and 2960, so after the delete two of the
    // slots name a message that is gone.
    show(w, 2950);
    show(w, 2960);
    show(w, 2970);
    show(w, 2960);
    w->lsvMsgList[0]->setFocus();
    // The answer has to be ready before the key is sent, because a question raised by the key is
    // put while press() is still running.
    boxes->answerMsgBox(Interaction::vbYes);
    press(w, Qt::Key_Delete);
    ASSERT_LT(row(w, 2960), 0);
    show(w, 2970);
    // Past 2960 (gone) and 2970 (shown) to the message before them, and forward again.
    press(w, Qt::Key_Left, Qt::AltModifier);
    // Left skips slot 4 (gone), slot 3 (the message already on view) and slot 2 (gone) and stops
    // at slot 1. Right then skips slot 2 and stops at slot 3.
    EXPECT_EQ(currentKey(w), key(1, 2950));
    EXPECT_EQ(mdlMoveMessage::History().Pos(), 1);
    press(w, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(currentKey(w), key(1, 2970));
    EXPECT_EQ(mdlMoveMessage::History().Pos(), 3);
}

TEST_F(ViewTest, HistoryPassesOverMessagesShownInTheOtherList)
{
    frmView* w = start();
    ASSERT_TRUE(w);
    w->activateWindow();
    // Shortcuts and the focus widget depend on an active window, and activation arrives from the
    // window system some time after the request, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }));
    auto click = [&](int id) {
        QTreeView* list = w->lsvMsgList[0];
        const QModelIndex index = list->model()->index(row(w, id), 1);
        // Scrolling comes before visualRect(): a row out of view has its rectangle outside the
        // viewport, and the click would miss it.
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
        QCoreApplication::processEvents();
    };
    click(2950);
    click(2960);
    ASSERT_EQ(currentKey(w), key(1, 2960));
    press(w, Qt::Key_K, Qt::ControlModifier); // related search: the result list
    ASSERT_EQ(ListMode, 1);
    ASSERT_EQ(currentKey(w, 1), key(1, 2960));
    press(w, Qt::Key_Escape);
    ASSERT_EQ(ListMode, 0);
    // 2960 has now been on view in list 1 as well. A single Left still has to get past it to 2950
    // instead of stopping at the message already shown.
    press(w, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(currentKey(w), key(1, 2950));
    press(w, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(currentKey(w), key(1, 2960));
}

TEST_F(ViewTest, ClickOnOneItemAfterSeveralWereSelectedShowsIt)
{
    frmView* w = start();
    ASSERT_TRUE(w);
    w->resize(700, 500);
    QCoreApplication::processEvents();
    w->sep->setParsent(50);
    QTreeView* list = w->lsvMsgList[0];
    w->ShowMessage(0, 0, false);
    QItemSelectionModel* sel = list->selectionModel();
    // Row 1 joins the selection without being shown. The plain click on row 3 then has to bring
    // the two selected rows down to one and show that one.
    sel->select(model(w)->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(selectedCount(w), 2);
    const QString before = w->rtbView->toPlainText();
    const QRect r = list->visualRect(model(w)->index(3, 1));
    ASSERT_TRUE(r.isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    QCoreApplication::processEvents();
    EXPECT_EQ(selectedCount(w), 1);
    EXPECT_EQ(w->SelectedRow(0), 3);
    EXPECT_NE(w->rtbView->toPlainText(), before);
    EXPECT_EQ(w->rtbView->toPlainText().left(10),
              model(w)->subItem(3, MessageListModel::colBody).left(10));
}

// The selection as the list holds it once the click or key is done decides: a second item
// joining it keeps the message shown before.
TEST_F(ViewTest, AClickOrKeyThatLeavesSeveralSelectedKeepsTheView)
{
    // row counts only for a Click and key only for a Key; the other holds a filler. A Key step
    // acts from the row the steps before it left current, so each case opens with a click.
    struct Step {
        enum Kind { Click, Key } kind;
        int row;
        Qt::KeyboardModifiers modifiers;
        Qt::Key key;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int selected;  // rows selected afterwards
        int shownRow;  // whose body the view shows
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    // Shift+click from row 1 to 4 selects 1, 2, 3 and 4: four rows, with 1 still shown. Shift+Up
    // twice from 4 selects 4, 3 and 2, with 4 still shown. In the last case the second Ctrl+click
    // leaves row 2 alone again, so one row is selected and it is the one shown.
    const std::vector<Case> cases = {
        {"Ctrl+click adds a second item", {{Step::Click, 3, none, {}}, {Step::Click, 1, Qt::ControlModifier, {}}}, 2, 3},
        {"Shift+click adds a range", {{Step::Click, 1, none, {}}, {Step::Click, 4, Qt::ShiftModifier, {}}}, 4, 1},
        {"Shift+Down adds the next item", {{Step::Click, 2, none, {}}, {Step::Key, 0, Qt::ShiftModifier, Qt::Key_Down}}, 2, 2},
        {"Shift+Up twice", {{Step::Click, 4, none, {}}, {Step::Key, 0, Qt::ShiftModifier, Qt::Key_Up},
                            {Step::Key, 0, Qt::ShiftModifier, Qt::Key_Up}}, 3, 4},
        {"a plain click after several shows its item", {{Step::Click, 1, none, {}}, {Step::Click, 3, Qt::ControlModifier, {}},
                                                        {Step::Click, 4, none, {}}}, 1, 4},
        {"Down alone shows the next item", {{Step::Click, 2, none, {}}, {Step::Key, 0, none, Qt::Key_Down}}, 1, 3},
        {"Ctrl+click on the second item takes it out again", {{Step::Click, 2, none, {}}, {Step::Click, 4, Qt::ControlModifier, {}},
                                                              {Step::Click, 4, Qt::ControlModifier, {}}}, 1, 2},
    };
    frmView* w = start();
    ASSERT_TRUE(w);
    w->resize(700, 500);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }));
    w->sep->setParsent(50);
    QCoreApplication::processEvents();
    QTreeView* list = w->lsvMsgList[0];
    auto bodyOf = [&](int r) { return model(w)->subItem(r, MessageListModel::colBody).left(12); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins with row 0 on view and nothing selected. No case expects row 0 at its
        // end, so a click that shows nothing can't pass by chance.
        w->ShowMessage(0, 0, false);
        list->selectionModel()->clearSelection();
        for (const Step& s : c.steps) {
            if (s.kind == Step::Click) {
                const QRect r = list->visualRect(model(w)->index(s.row, 1));
                ASSERT_TRUE(r.isValid());
                QTest::mouseClick(list->viewport(), Qt::LeftButton, s.modifiers, r.center());
            } else {
                // The click before has to have given the list the focus; in the text view the same
                // key would not move the selection.
                ASSERT_EQ(QApplication::focusWidget(), list);
                QTest::keyClick(QApplication::focusWidget(), s.key, s.modifiers);
            }
            // Lets the view react to this step before the next one changes the selection again.
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(selectedCount(w), c.selected);
        EXPECT_EQ(w->rtbView->toPlainText().left(12), bodyOf(c.shownRow));
    }
}

TEST_F(ViewTest, ReadTimerReadAndMarkCommandsWorkOnTheShownListsSelection)
{
    frmView* w = start();
    ASSERT_TRUE(w);
    MessageListModel* m = model(w);
    show(w, 2990);
    ASSERT_EQ(m->text(row(w, 2990)), QStringLiteral("*"));
    const int unreadBefore = unreadInBoard(1);
    // Calling the handler directly spares the test the wait for the interval. The handler also has
    // to stop the timer, as checked below.
    w->tmrRead_Timer();
    EXPECT_EQ(m->text(row(w, 2990)), QStringLiteral(" "));
    EXPECT_EQ(unreadInBoard(1), unreadBefore - 1);
    EXPECT_FALSE(w->tmrRead->isActive());

    QItemSelectionModel* sel = w->lsvMsgList[0]->selectionModel();
    // 2991 joins the 2990 already selected, so the commands below act on two rows.
    sel->select(m->index(row(w, 2991), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(selectedCount(w), 2);
    w->mnuMsgRead_Click();
    EXPECT_EQ(m->text(row(w, 2991)), QStringLiteral(" "));
    // 2990 was read before, so marking both lowers the count by only one more. Starting at 10 it
    // goes to 9 with the timer, to 8 here and back to 10 when both are set unread.
    EXPECT_EQ(unreadInBoard(1), unreadBefore - 2);
    w->mnuMsgNoRead_Click();
    EXPECT_EQ(m->text(row(w, 2990)), QStringLiteral("*"));
    EXPECT_EQ(m->text(row(w, 2991)), QStringLiteral("*"));
    EXPECT_EQ(unreadInBoard(1), unreadBefore);

    const QString markOf = QStringLiteral("SELECT Mark FROM Message WHERE BBS_ID = 1 AND ID = %1");
    // The argument is the value stored in Mark, for both selected rows; releasing the mark stores
    // 0.
    w->mnuMsgMarkSub_Click(1);
    EXPECT_EQ(scalar(markOf.arg(2990)), 1);
    EXPECT_EQ(scalar(markOf.arg(2991)), 1);
    w->mnuMsgMarkRelease_Click();
    EXPECT_EQ(scalar(markOf.arg(2990)), 0);
    EXPECT_EQ(scalar(markOf.arg(2991)), 0);
}
