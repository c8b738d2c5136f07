#include "dialogs/frmSQL.h"
#include "engine/CBBSProperty.h"
#include "engine/mdlMain.h"
#include "mainwindow/MessageListModel.h"
#include "mainwindow/frmView.h"
#include "mainwindow/mdlFormVariable.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "support/QtPrint.h"
#include "support/ReaderFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>

#include <deque>
#include <functional>

using namespace mdlFormVariable;

namespace {

// Answers the query window at each opening in turn: the step sees the text it opened with and
// gives the text to run, or "" to cancel.
class QueryWindowAnswers : public QObject {
public:
    using Step = std::function<QString(const QString& shown)>;
    explicit QueryWindowAnswers(std::deque<Step> steps) : steps_(std::move(steps))
    {
        frmSQL::Instance()->installEventFilter(this);
    }
    ~QueryWindowAnswers() override
    {
        if (frmSQL* f = frmSQL::Instance())
            f->removeEventFilter(this);
    }
    QStringList shown; // the text of every opening
    bool done() const { return steps_.empty(); }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::Show)
            return false;
        QTimer::singleShot(0, this, [this] {
            frmSQL* f = frmSQL::Instance();
            shown << f->SQLText();
            const QString answer = steps_.empty() ? QString() : steps_.front()(f->SQLText());
            if (!steps_.empty())
                steps_.pop_front();
            if (answer.isEmpty()) {
                f->cmdCancel->click();
            } else {
                f->txtSQL->setPlainText(answer);
                f->cmdExec->click();
            }
        });
        return false;
    }

private:
    std::deque<Step> steps_;
};

QueryWindowAnswers::Step run(const QString& sql)
{
    return [sql](const QString&) { return sql; };
}
QueryWindowAnswers::Step keep()
{
    return [](const QString& shown) { return shown; };
}
QueryWindowAnswers::Step cancel()
{
    return [](const QString&) { return QString(); };
}

class QueryTest : public ReaderFixture {
protected:
    frmView* start()
    {
        OpenProgram();
        // A short name of letters only, so that it can stand right before the number.
        mdlMain::gDB->Execute(QStringLiteral("UPDATE BBS SET ShortName = 'TQ' WHERE BBS_ID = 2"));
        mdlMain::gBBS_ID = 1;
        gLastQuery.clear(); // lives for the whole run of the program, here of the tests
        frmView* w = StartWindow();
        EXPECT_NE(w, nullptr);
        return w;
    }
    static QStringList keys(frmView* w, int list)
    {
        QStringList out;
        MessageListModel* m = w->ListModel(list);
        for (int r = 0; r < m->count(); ++r)
            out << m->key(r);
        return out;
    }
    static QString shownKey(frmView* w)
    {
        const int row = w->SelectedRow(ListMode);
        return row < 0 ? QString() : w->ListModel(ListMode)->key(row);
    }
};

} // namespace

TEST_F(QueryTest, MessagesOrPlainRowsFromTheQueryWindow)
{
    frmView* w = start();
    ASSERT_NE(w, nullptr);
    w->mnuMsg_Click();
    EXPECT_TRUE(w->mnuMsgQuery->isEnabled());
    EXPECT_TRUE(w->Button(QStringLiteral("SQL"))->isEnabled());
    const QStringList boardList = keys(w, 0);

    // All columns of table Message: messages in the result list, newest first.
    const QString messages = QStringLiteral("SELECT * FROM Message WHERE BBS_ID = 2 AND ID <= 10");
    {
        QueryWindowAnswers answers({run(messages)});
        w->mnuMsgQuery->trigger();
        ASSERT_EQ(answers.shown.size(), 1);
        EXPECT_EQ(answers.shown[0], QStringLiteral("SELECT *\r\n  FROM Message\r\n WHERE BBS_ID = 1\r\n;"));
    }
    EXPECT_EQ(ListMode, 1);
    EXPECT_EQ(ResultIsRecords, 0);
    EXPECT_EQ(gLastQuery, messages);
    ASSERT_EQ(w->ListModel(1)->count(), 10);
    EXPECT_EQ(w->ListModel(1)->key(0), QStringLiteral("#002000010"));
    EXPECT_TRUE(w->mnuMsg->menuAction()->isVisible());

    // ID and Subject only: plain rows with the field names as headers; offered the last query.
    const QString rows = QStringLiteral("SELECT ID, Subject FROM Message WHERE BBS_ID = 2 AND ID <= 3");
    {
        QueryWindowAnswers answers({run(rows)});
        w->Button(QStringLiteral("SQL"))->trigger();
        ASSERT_EQ(answers.shown.size(), 1);
        EXPECT_EQ(answers.shown[0], messages);
    }
    EXPECT_EQ(ResultIsRecords, 1);
    MessageListModel* m = w->ListModel(1);
    ASSERT_EQ(m->count(), 3);
    ASSERT_EQ(m->columnCount(), 2);
    EXPECT_EQ(m->column(0).text, QStringLiteral("ID"));
    EXPECT_EQ(m->column(1).text, QStringLiteral("Subject"));
    EXPECT_TRUE(m->key(0).isEmpty());
    EXPECT_FALSE(w->mnuMsg->menuAction()->isVisible());
    // Rows carry no bodies: nothing to find, nothing to relate.
    w->FindMessage(QStringLiteral("話題"), true);
    EXPECT_EQ(boxes->prompts().value(0), QStringLiteral("検索文字は見つかりませんでした。"));
    w->mnuMsgRelate_Click();
    EXPECT_EQ(boxes->prompts().size(), 1);
    EXPECT_EQ(keys(w, 0), boardList);

    // Cancel on the first pass changes nothing.
    {
        QueryWindowAnswers answers({cancel()});
        w->mnuMsgQuery_Click();
    }
    EXPECT_EQ(gLastQuery, rows);
    EXPECT_EQ(m->count(), 3);
}

TEST_F(QueryTest, AFailedQueryComesBackAndAnUpdateReadsTheBoardAgain)
{
    frmView* w = start();
    ASSERT_NE(w, nullptr);
    const QString bad = QStringLiteral("SELECT * FROM NoSuchTable");
    {
        QueryWindowAnswers answers({run(bad), keep(), cancel()});
        boxes->clear();
        w->mnuMsgQuery_Click();
        // The failed text came back, failed again, came back and was cancelled.
        ASSERT_EQ(answers.shown.size(), 3);
        EXPECT_EQ(answers.shown[1], bad);
        EXPECT_EQ(answers.shown[2], bad);
    }
    ASSERT_EQ(boxes->msgBoxes().size(), 2u);
    EXPECT_TRUE(boxes->msgBoxes()[0].prompt.startsWith(QStringLiteral("実行時エラー '")));
    EXPECT_TRUE(boxes->msgBoxes()[0].prompt.endsWith(QStringLiteral("処理が実行できませんでした。")));
    EXPECT_TRUE(gLastQuery.isEmpty());
    EXPECT_EQ(ListMode, 0);

    // An update of the current board's row: the count, and the board read again so that
    // closing does not write the old row back.
    const QStringList boardList = keys(w, 0);
    const QString update = QStringLiteral("UPDATE BBS SET BBS_Name = '新しい名前' WHERE BBS_ID = 1");
    {
        QueryWindowAnswers answers({run(update)});
        boxes->clear();
        w->mnuMsgQuery_Click();
    }
    EXPECT_EQ(boxes->prompts(), QStringList{QStringLiteral("1件更新しました。")});
    EXPECT_EQ(gLastQuery, update);
    EXPECT_EQ(gCurBBS->Name, QStringLiteral("新しい名前"));
    EXPECT_TRUE(w->mnuBBSMoveSub[1]->text().contains(QStringLiteral("新しい名前")));
    EXPECT_EQ(keys(w, 0), boardList);
    EXPECT_EQ(ListMode, 0);
    CloseWindow(w);

    OpenProgram();
    auto rs = mdlMain::gDB->OpenRecordset(QStringLiteral("SELECT BBS_Name FROM BBS WHERE BBS_ID = 1"), dao::dbOpenSnapshot);
    EXPECT_EQ(rs->Fields(0).Value().toString(), QStringLiteral("新しい名前"));
}

TEST_F(QueryTest, RelatedSearchFormsStayOnTheirBoard)
{
    frmView* w = start();
    ASSERT_NE(w, nullptr);
    // Message 7 answers 6 on every board; each board's thread 6 holds its own 6 and 7.
    const QStringList board2 = {QStringLiteral("#002000006"), QStringLiteral("#002000007")};
    const QStringList board3 = {QStringLiteral("#003000006"), QStringLiteral("#003000007")};
    struct Case {
        int32_t defaultBoard;
        const char* text;
        QStringList keys;
    };
    const Case cases[] = {
        {1, "TQ#7", board2},  {1, "TQ 7", board2}, {1, "TQ7", board2}, {1, " TQ # 7 ", board2},
        {3, "#7", board3},    {3, "7", board3},    {1, "技術#7", board2},
        {1, "NoSuchBoard#7", {QStringLiteral("#001000006"), QStringLiteral("#001000007")}},
    };
    for (const Case& c : cases) {
        w->RelateSearch(c.defaultBoard, QString::fromUtf8(c.text));
        EXPECT_EQ(ListMode, 1) << c.text;
        EXPECT_EQ(keys(w, 1), c.keys) << c.text;
        // The referenced message is the one selected and shown.
        EXPECT_EQ(shownKey(w), c.keys.back()) << c.text;
        EXPECT_EQ(w->SelectedCount(1), 1) << c.text;
    }
    // A number no message has: an empty list, shown.
    w->RelateSearch(1, QStringLiteral("#999999"));
    EXPECT_EQ(w->ListModel(1)->count(), 0);
    EXPECT_TRUE(boxes->boxes().empty());

    // Anything else is no reference.
    for (const char* text : {"abc", "", "1,234", "&H7B", "1e3", "TQ#-5", "TQ#2147483648", "１２３"}) {
        boxes->clear();
        w->RelateSearch(1, QString::fromUtf8(text));
        EXPECT_EQ(boxes->prompts(), QStringList{QStringLiteral("関連検索のできる文字列ではありませんでした。")}) << text;
    }
    w->RelateSearch(1, QStringLiteral("TQ#2147483647"));
    EXPECT_EQ(w->ListModel(1)->count(), 0);

    // From the list: the selected item's own board and number; the reply indented below.
    w->ChangeViewMode(0);
    MessageListModel* m = w->ListModel(0);
    const int row = m->rowOfKey(QStringLiteral("#001002996"));
    ASSERT_GE(row, 0);
    w->UnselectAll(0);
    w->ShowMessage(0, row, false);
    w->mnuPopupRelate->trigger();
    EXPECT_EQ(keys(w, 1), QStringList({QStringLiteral("#001002995"), QStringLiteral("#001002996")}));
    EXPECT_EQ(shownKey(w), QStringLiteral("#001002996"));
    EXPECT_TRUE(w->ListModel(1)->subItem(1, MessageListModel::colSubject).startsWith(QChar(0x3000)));

    // From the text: the selection on the current board.
    w->rtbView->setPlainText(QStringLiteral("see TQ#7 there"));
    QTextCursor c(w->rtbView->document());
    c.setPosition(4);
    c.setPosition(8, QTextCursor::KeepAnchor);
    w->rtbView->setTextCursor(c);
    w->mnuTextRelate->trigger();
    EXPECT_EQ(keys(w, 1), board2);
}

TEST_F(QueryTest, TheSelectionIsFoundAsItselfByTheBodyQuery)
{
    OpenProgram();
    mdlMain::gDB->Execute(QStringLiteral("UPDATE Message SET Body = ? WHERE BBS_ID = 1 AND ID = 3000"), dao::dbFailOnError,
                          {QStringLiteral("odd [#*' text")});
    frmView* w = start();
    ASSERT_NE(w, nullptr);
    QTextCursor c(w->rtbView->document());
    c.setPosition(4);
    c.setPosition(8, QTextCursor::KeepAnchor);
    w->rtbView->setTextCursor(c);
    ASSERT_EQ(w->SelectedViewText(), QStringLiteral("[#*'"));
    {
        QueryWindowAnswers answers({keep()});
        w->mnuTextFind->trigger();
        ASSERT_EQ(answers.shown.size(), 1);
        EXPECT_EQ(answers.shown[0], QStringLiteral("SELECT *\r\n  FROM Message\r\n WHERE BBS_ID = 1\r\n"
                                                   "   AND Body Like '*[[][#][*]''*'\r\n;"));
    }
    EXPECT_TRUE(boxes->boxes().empty());
    EXPECT_TRUE(gLastQuery.endsWith(QStringLiteral("'*[[][#][*]''*'\r\n;")));
    EXPECT_EQ(keys(w, 1), QStringList{QStringLiteral("#001003000")});
    EXPECT_EQ(w->cmbFindText->currentText(), QStringLiteral("[#*'"));

    // Everything selected with Ctrl+A: the line end the view put after the last line is not
    // looked for.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }));
    w->rtbView->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(w->SelectedViewText().startsWith(QStringLiteral("odd [#*' text")));
    {
        QueryWindowAnswers answers({keep()});
        w->mnuTextFind->trigger();
        ASSERT_EQ(answers.shown.size(), 1);
        EXPECT_TRUE(answers.shown[0].endsWith(QStringLiteral("   AND Body Like '*odd [[][#][*]'' text*'\r\n;")))
            << answers.shown[0].toStdString();
    }
    EXPECT_EQ(keys(w, 1), QStringList{QStringLiteral("#001003000")});
    EXPECT_EQ(w->cmbFindText->currentText(), QStringLiteral("odd [#*' text"));
}
