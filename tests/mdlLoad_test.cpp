/*
 * Runs board receives and log imports through the real main window and checks what they leave in
 * the database, the progress dialog, the status panels and the menus. A run blocks its caller
 * until it ends, so anything that must happen or be seen during one comes from a handler on the
 * CBBS::Loaded signal or from a QTimer set up beforehand. The tests share the globals gLoadDlg,
 * gCurBBS and mdlMain::gDB, and closing the main window takes the database down with it. A test
 * that loops therefore closes its window and waits for it to vanish before it starts the next one.
 */
#include "common/mdlApp.h"
#include "controls/uSpinButton.h"
#include "engine/CBBS.h"
#include "engine/CBBSProperty.h"
#include "engine/mdlMain.h"
#include "engine/mdlMakeDB.h"
#include "mainwindow/MessageListModel.h"
#include "mainwindow/frmLoadDlg.h"
#include "mainwindow/frmView.h"
#include "mainwindow/mdlFormVariable.h"
#include "mainwindow/mdlFunc.h"
#include "mainwindow/mdlLoad.h"
#include "mainwindow/mdlRead.h"
#include "platform/AnsiCodePage.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "support/LogRecords.h"
#include "support/RunFixture.h"
#include "support/XSession.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTreeView>

using namespace mdlFormVariable;

namespace {

QString title() { return mdlApp::GetAppTitle(); }

// Rows count from 1, so row(3) is the third line of the dialog's text. A row past the end gives an
// empty string, but gLoadDlg itself must exist.
QString row(int n) { return gLoadDlg->Infomation().split(QStringLiteral("\r\n")).value(n - 1); }

QString logText() { return gLoadDlg->txtLog->toPlainText(); }

QString panel(frmView* w, const char* key) { return w->Panel(QString::fromLatin1(key))->text(); }

// Messages of a board in a database file opened on its own.
int32_t countInFile(const QString& file, int32_t bbs, const QString& extra = QString())
{
    // Returns -1 when the file cannot be opened, which no real count can equal. The extra text is
    // appended to the SQL as it stands, so it has to begin with a space and " AND". It serves the
    // checks made after the window has closed, when mdlMain::gDB is gone.
    dao::DatabasePtr db = mdlMakeDB::OpenLogDatabase(file);
    if (!db)
        return -1;
    auto rs = db->OpenRecordset(QStringLiteral("SELECT Count(*) FROM Message WHERE BBS_ID = ?") + extra,
                                dao::dbOpenSnapshot, {bbs});
    const int32_t n = rs->Fields(0).Value().toInt();
    rs->Close();
    db->Close();
    return n;
}

} // namespace

using ReceiveRunTest = RunFixture;

// Follows one receive from 500 to 525 messages, so 25 is the figure that every counter and text
// below must agree on. The same window then tries the unread-position editor and a second receive.
TEST_F(ReceiveRunTest, CurrentBoardFillsListZeroWhileItRunsThenTheWindowIsRestored)
{
    frmView* w = startOn3();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(mdlMain::gBBS_ID, 3);
    pointBoard(3, {QStringLiteral("messages-525")}, 500);
    const QString caption = w->windowTitle();
    EXPECT_EQ(caption, QStringLiteral("ひとこと広場 - ") + title());

    // The handler tallies what it sees at each stored message instead of asserting there.
    // Comparing each tally with 25 afterwards proves the condition held for all the messages, and
    // the count of seen messages proves the handler ran at all.
    int seen = 0, listedWhileRunning = 0, prefixed = 0, panelClicks = 0;
    QObject::connect(w->CBBS, &CBBS::Loaded, w, [&](const CMessagePtr& m) {
        ++seen;
        // A row found here means that the message was already in the list when its signal came,
        // not added in one go after the run.
        if (w->ListModel(0)->rowOfKey(m->Key()) >= 0)
            ++listedWhileRunning;
        if (w->windowTitle() == QStringLiteral("受信中 - ") + caption)
            ++prefixed;
        // The unread-position editor does not open during a run.
        w->StatusBar_PanelClick(QStringLiteral("NoReadPoint"));
        if (!w->uspnNoReadPoint->isHidden())
            ++panelClicks;
    });
    mdlFunc::ExecuteFunction(mdlFunc::funcLoad);

    EXPECT_EQ(seen, 25);
    EXPECT_EQ(listedWhileRunning, 25);
    EXPECT_EQ(prefixed, 25);
    EXPECT_EQ(panelClicks, 0);
    EXPECT_EQ(countOf(3), 525);
    const QString result = QStringLiteral("ひとこと広場で25件受信しました。");
    EXPECT_EQ(panel(w, "Status"), result);
    ASSERT_TRUE(gLoadDlg && gLoadDlg->IsLoad());
    EXPECT_EQ(row(3), result);
    EXPECT_TRUE(logText().contains(result));
    EXPECT_EQ(gLoadDlg->Caption(), QStringLiteral("完了 - ") + title());
    EXPECT_EQ(gLoadDlg->ButtonMode(), 0);
    EXPECT_EQ(w->windowTitle(), caption);
    // The unread position has moved to the highest message received, 525, and the editor opened
    // further down starts from that value.
    EXPECT_EQ(panel(w, "NoReadPoint"), QStringLiteral("未読位置:525"));
    EXPECT_TRUE(w->mnuBBSLoad->isEnabled());
    EXPECT_TRUE(w->mnuToolCompDB->isEnabled());
    EXPECT_GE(w->ListModel(0)->rowOfKey(CMessage::MakeKey(3, 525)), 0);
    EXPECT_TRUE(boxes->msgBoxes().empty());

    // The editor over the panel: Esc keeps the position, Enter stores it.
    w->StatusBar_PanelClick(QStringLiteral("NoReadPoint"));
    EXPECT_FALSE(w->uspnNoReadPoint->isHidden());
    EXPECT_EQ(w->uspnNoReadPoint->Value(), 525);
    w->uspnNoReadPoint->setValue(400);
    int16_t key = 27;
    w->uspnNoReadPoint_KeyPress(key);
    EXPECT_TRUE(w->uspnNoReadPoint->isHidden());
    // The 400 typed before Esc must reach neither the board nor the panel.
    EXPECT_EQ(gCurBBS->NoReadPoint(), 525);
    EXPECT_EQ(panel(w, "NoReadPoint"), QStringLiteral("未読位置:525"));
    // The menu command opens the same editor as a click on the panel. 510 is below the last stored
    // message on purpose, so that the next run starts among messages the board already has.
    w->mnuBBSSetNoRead_Click();
    w->uspnNoReadPoint->setValue(510);
    key = 13;
    w->uspnNoReadPoint_KeyPress(key);
    EXPECT_TRUE(w->uspnNoReadPoint->isHidden());
    EXPECT_EQ(gCurBBS->NoReadPoint(), 510);
    EXPECT_EQ(panel(w, "NoReadPoint"), QStringLiteral("未読位置:510"));

    // A second run: the messages above 510 are there already; the dialog left open is reused.
    mdlFunc::ExecuteFunction(mdlFunc::funcLoad);
    EXPECT_EQ(panel(w, "Status"), QStringLiteral("ひとこと広場に新規投稿はありませんでした。"));
    EXPECT_FALSE(logText().contains(result)) << "a new run starts a new log";
    EXPECT_EQ(w->windowTitle(), caption);
}

// A receive of a second or more shows its progress: the window paints while the run goes (its
// caption says so), not only once the run has ended.
TEST_F(ReceiveRunTest, TheWindowKeepsPaintingWhileARunGoes)
{
    // The slow script is listed before messages-525, so the 25 messages arrive spread over time
    // and the window has a chance to paint between pages.
    frmView* w = startOn3();
    ASSERT_NE(w, nullptr);
    pointBoard(3, {QStringLiteral("slow-20"), QStringLiteral("messages-525")}, 500);
    {
        // Five pages of five, each some tenths of a second: the list grows while the run goes.
        CBBSProperty p;
        p.GetProperty(3, mdlMain::gDB);
        p.setDownloadCount(5);
        // The count was set through p, a separate property object, so gCurBBS is loaded again to
        // pick it up before the run.
        gCurBBS->GetProperty(3, mdlMain::gDB);
    }
    // One paint of the window paints many of its widgets: what counts is how often it painted.
    struct PaintCounter : QObject {
        explicit PaintCounter(QWidget* Window) : window(Window) {}
        // Counts painting rounds, not paint events. Each UpdateRequest to the window raises
        // requests, and the first paint after it records that number in paintedAt, so the paints
        // of other widgets in the same round are skipped. If request 3 makes twelve widgets paint,
        // one is counted and eleven are not. It returns false throughout, so no event is held
        // back.
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (watched == window && event->type() == QEvent::UpdateRequest)
                ++requests;
            // The widget test has to stand before the static_cast, because a filter on the
            // application also sees events of objects that are not widgets.
            if (event->type() != QEvent::Paint || !watched->isWidgetType()
                || static_cast<QWidget*>(watched)->window() != window || requests == paintedAt)
                return false;
            paintedAt = requests;
            // The caption tells the phases apart: without the receiving prefix the paint is put
            // down to afterwards, and with it the paint counts only once a message has been
            // stored. Paints made while waiting for the first page prove nothing about progress
            // and are left out.
            if (!window->windowTitle().startsWith(QStringLiteral("受信中 - ")))
                ++afterwards;
            else if (stored > 0)
                ++whileStoring;
            return false;
        }
        QWidget* window;
        int requests = 0;
        // Starts at -1 so that it differs from requests at 0, and a paint that comes before the
        // first UpdateRequest is still counted.
        int paintedAt = -1;
        int stored = 0;
        int whileStoring = 0; // after the first message was stored, before the run ended
        int afterwards = 0;
    } counter(w);
    // Installed on the application because the paints go to the child widgets, which a filter on
    // the window alone would not see.
    qApp->installEventFilter(&counter);
    QObject::connect(w->CBBS, &CBBS::Loaded, w, [&](const CMessagePtr&) { ++counter.stored; });
    mdlFunc::ExecuteFunction(mdlFunc::funcLoad);
    // Lets paints still pending after the run arrive while the filter is in place. They land in
    // afterwards, which the failure message prints.
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&counter);

    EXPECT_EQ(countOf(3), 525);
    EXPECT_EQ(counter.stored, 25);
    // Each page's rows show before the next page is in.
    EXPECT_GE(counter.whileStoring, 2) << "paints after the run: " << counter.afterwards;
}

// The board's unread count during a receive: the drop-down entry counts every stored message at
// once; the drop-down and both board menus show the count by the end of the run (and the list
// view every row), and a read after it shows in all three at once.
TEST_F(ReceiveRunTest, BoardCaptionsFollowTheCountDuringARunAndAfterARead)
{
    frmView* w = startOn3();
    ASSERT_NE(w, nullptr);
    pointBoard(3, {QStringLiteral("messages-525")}, 500);
    // Points into the window's own list, so later reads of entry->Text and entry->Action see the
    // live caption. It holds only as long as that list is not rebuilt.
    const frmView::ButtonMenu* entry = nullptr;
    for (const frmView::ButtonMenu& e : w->BBSListButtonMenus)
        if (e.Key == QStringLiteral("#003"))
            entry = &e;
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->Action, nullptr);
    const QString tag = entry->Tag;
    // The drop-down's, the board menu's and the tray menu's caption.
    const auto captions = [&] {
        // Joins the three captions into one string so that a single comparison covers them all.
        // The board is found in the two menus by the "3" in the action's data, and a menu without
        // it leaves a piece out, which fails the comparison as well.
        QStringList out{entry->Action->text()};
        for (const std::vector<QAction*>* menu : {&w->mnuBBSMoveSub, &w->mnuTrayBBSSub})
            for (QAction* a : *menu)
                if (a && a->data().toString() == QStringLiteral("3"))
                    out << a->text();
        return out.join(QLatin1Char('|')).toStdString();
    };
    const auto counted = [&](int n) {
        // With a count of 7 the expected text is the tag followed by " (7)", three times over.
        // With 0 the bare tag is expected, without "(0)".
        const QString one = n > 0 ? tag + QStringLiteral(" (%1)").arg(n) : tag;
        return QStringList(3, one).join(QLatin1Char('|')).toStdString();
    };
    const auto unreadInDb = [] {
        // A fresh property object reads the count from the database, independent of what gCurBBS
        // or the menus hold.
        CBBSProperty p;
        p.GetProperty(3, mdlMain::gDB);
        return static_cast<int>(p.NoReadCount());
    };
    const int before = unreadInDb();
    ASSERT_EQ(captions(), counted(before));

    // The expected count is kept by hand, starting from the value before the run and going up by
    // one for each message stored unread. Comparing the entry's text at every signal catches a
    // caption that lags by even one message.
    int unread = before, exact = 0, seen = 0;
    QObject::connect(w->CBBS, &CBBS::Loaded, w, [&](const CMessagePtr& m) {
        ++seen;
        if (!m->Read)
            ++unread;
        if (entry->Text == (unread > 0 ? tag + QStringLiteral(" (%1)").arg(unread) : tag))
            ++exact;
    });
    mdlFunc::ExecuteFunction(mdlFunc::funcLoad);
    ASSERT_EQ(seen, 25);
    EXPECT_EQ(exact, 25);
    // The tally kept by hand, the database and the captions must all give the same number.
    EXPECT_EQ(unread, unreadInDb());
    EXPECT_GT(unread, before);
    EXPECT_EQ(captions(), counted(unread)) << "before any further event turn";
    // Compares the rows the view's model offers with the items the list model holds, so rows held
    // back from the view would show up here.
    EXPECT_EQ(w->lsvMsgList[0]->model()->rowCount(), w->ListModel(0)->count()) << "every row in the view";
    // The count panel too: the list's unread items and all its items.
    const int listed = w->ListModel(0)->count(), listedUnread = mdlRead::NoReadCount(0);
    EXPECT_GT(listedUnread, 0);
    EXPECT_EQ(panel(w, "Count"), QStringLiteral("%1/%2").arg(listedUnread).arg(listed));

    // A read outside a run, without an event turn after it.
    mdlRead::SetRead(CMessage::MakeKey(3, 525), true, true);
    EXPECT_EQ(captions(), counted(unread - 1));
    EXPECT_EQ(panel(w, "Count"), QStringLiteral("%1/%2").arg(listedUnread - 1).arg(listed));
    // Marking the message unread again must bring the count back to exactly where it was, so the
    // change works in both directions.
    mdlRead::SetRead(CMessage::MakeKey(3, 525), false, true);
    EXPECT_EQ(captions(), counted(unread));
}

// Board 1 should gain 3010 - 3000 = 10 messages, board 2 answers with an error and board 3 should
// gain 505 - 500 = 5. Since the failing board sits in the middle, the 5 on board 3 prove that the
// patrol went on. Board 4 is unlisted and must not even be requested.
TEST_F(ReceiveRunTest, PatrolTakesListedPatrolBoardsAndGoesOnAfterAFailure)
{
    frmView* w = startOn3();
    ASSERT_NE(w, nullptr);
    auto* db = mdlMain::gDB.get();
    db->Execute(QStringLiteral("UPDATE BBS SET VisitLoad = True"));
    db->Execute(QStringLiteral("INSERT INTO BBS VALUES(4, '非表示の板', 'U4', ?, 'http://127.0.0.1:9/', 100, -1, True, -1, '', 'board4')"),
                dao::dbFailOnError, {server.boardUrl({QStringLiteral("messages-7")})});
    pointBoard(1, {QStringLiteral("messages-3010")}, 3000);
    pointBoard(2, {QStringLiteral("error-1")}, 1500);
    pointBoard(3, {QStringLiteral("messages-505")}, 500);

    // Keeps the error texts the window is told of, so the log can be checked against the actual
    // message and not a fixed wording.
    QStringList errors;
    QObject::connect(w->CBBS, &CBBS::StateChanged, w, [&](const QString& t, bool isError, bool) {
        if (isError)
            errors << t;
    });
    w->mnuBBSVisitLoad->trigger();

    EXPECT_EQ(countOf(1), 3010);
    EXPECT_EQ(countOf(2), 1500);
    EXPECT_EQ(countOf(3), 505);
    EXPECT_FALSE(requested(QStringLiteral("messages-7/"))) << "an unlisted board is no patrol board";
    // Has to be an ASSERT, because errors.first() below needs a list that is not empty.
    ASSERT_FALSE(errors.isEmpty());
    const QString log = logText();
    EXPECT_TRUE(log.contains(errors.first().trimmed())) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("雑談掲示板で10件受信しました。")));
    EXPECT_TRUE(log.contains(QStringLiteral("ひとこと広場で5件受信しました。")));
    // The failed board gets neither a result line nor a "nothing new" line, and a failure is not
    // logged as an interruption.
    EXPECT_FALSE(log.contains(QStringLiteral("技術&質問で")));
    EXPECT_FALSE(log.contains(QStringLiteral("技術&質問に新規投稿")));
    EXPECT_FALSE(log.contains(QStringLiteral("処理は中断されました。")));
    EXPECT_EQ(panel(w, "Status"), QStringLiteral("ひとこと広場で5件受信しました。"));
    EXPECT_EQ(gLoadDlg->Caption(), QStringLiteral("完了 - ") + title());

    // No patrol board at all.
    db->Execute(QStringLiteral("UPDATE BBS SET VisitLoad = False WHERE ListOrder >= 0"));
    // The update above passes over rows with a negative ListOrder, so a patrol flag on such a row
    // must not keep the notice from appearing. Clearing the recorder makes the count of one box
    // belong to this run alone.
    boxes->clear();
    mdlFunc::ExecuteFunction(mdlFunc::funcVisitLoad);
    ASSERT_EQ(boxes->msgBoxes().size(), 1u);
    EXPECT_EQ(boxes->msgBoxes()[0].prompt, QStringLiteral("巡回受信対象の掲示板はありませんでした。"));
    EXPECT_EQ(boxes->msgBoxes()[0].icon, Interaction::vbInformation);

    // Every listed board, patrol or not.
    pointBoard(1, {QStringLiteral("messages-3012")}, 3010);
    // The patrol flags of the listed boards were switched off just above, so the two messages from
    // 3010 to 3012 can only come from a run that ignores the flag.
    mdlFunc::ExecuteFunction(mdlFunc::funcAllVisitLoad);
    EXPECT_EQ(countOf(1), 3012);
    EXPECT_FALSE(requested(QStringLiteral("messages-7/")));
}

// Cancels board 1 while it is stalled, with two more boards to come. Yes must go on to boards 2
// and 3, while No must end the run without asking the server for either.
TEST_F(ReceiveRunTest, CancelOnTheFirstBoardAsksWhetherToGoOn)
{
    for (const int answer : {Interaction::vbYes, Interaction::vbNo}) {
        SCOPED_TRACE(answer == Interaction::vbYes ? "Yes" : "No");
        frmView* w = startOn3();
        ASSERT_NE(w, nullptr);
        mdlMain::gDB->Execute(QStringLiteral("UPDATE BBS SET VisitLoad = True"));
        // The value of the answer doubles as the last digit of the script names. vbYes is 6, so
        // the scripts are messages-1506 and messages-506, and boards at 1500 and 500 gain 6
        // messages each, which is why the checks below add answer to the earlier counts.
        const QString tag = QString::number(answer);
        pointBoard(1, {QStringLiteral("stall-5000"), QStringLiteral("messages-3010")}, 3000);
        pointBoard(2, {QStringLiteral("messages-150%1").arg(tag)}, countOf(2));
        pointBoard(3, {QStringLiteral("messages-50%1").arg(tag)}, countOf(3));
        const int32_t before2 = countOf(2), before3 = countOf(3);
        boxes->clear();
        // The answer and the click are both arranged before the run starts, because the question
        // box and the cancel happen inside the blocking call. At 400 ms board 1 is still meant to
        // be held by its stalled page.
        boxes->answerMsgBox(answer);
        QTimer::singleShot(400, w, [] { gLoadDlg->cmdOK_Click(); });
        mdlFunc::ExecuteFunction(mdlFunc::funcVisitLoad);

        ASSERT_EQ(boxes->msgBoxes().size(), 1u);
        EXPECT_EQ(boxes->msgBoxes()[0].prompt, QStringLiteral("継続して次の掲示板から受信しますか？"));
        EXPECT_EQ(countOf(1), 3000);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("ひとこと広場 - ") + title());
        EXPECT_TRUE(w->mnuBBSVisitLoad->isEnabled());
        // After Yes the dialog stays open with the interruption in its log and the last board's
        // result in the status panel. After No it is closed and the interruption is the final
        // status.
        if (answer == Interaction::vbYes) {
            EXPECT_EQ(countOf(2), before2 + answer);
            EXPECT_EQ(countOf(3), before3 + answer);
            ASSERT_TRUE(gLoadDlg->IsLoad());
            EXPECT_TRUE(logText().contains(QStringLiteral("処理は中断されました。")));
            EXPECT_EQ(panel(w, "Status"), QStringLiteral("ひとこと広場で%1件受信しました。").arg(answer));
        } else {
            EXPECT_FALSE(gLoadDlg->IsLoad());
            EXPECT_FALSE(requested(QStringLiteral("messages-150%1/").arg(tag)));
            EXPECT_EQ(countOf(2), before2);
            EXPECT_EQ(countOf(3), before3);
            EXPECT_EQ(panel(w, "Status"), QStringLiteral("処理は中断されました。"));
        }
        // The next pass starts a new main window, so the old one must be gone first.
        CloseWindow(w);
        QTest::qWaitFor([] { return frmView::Instance() == nullptr; }, 2000);
        Settle();
    }
}

// The question about going on makes sense only while another board follows. Both passes cancel a
// run on its last board, once as a single receive and once as the end of a patrol.
TEST_F(ReceiveRunTest, CancelOnTheOnlyOrLastBoardAsksNothingAndClosesTheDialog)
{
    for (const bool patrol : {false, true}) {
        SCOPED_TRACE(patrol ? "last of two patrol boards" : "the only board");
        frmView* w = startOn3();
        ASSERT_NE(w, nullptr);
        // Leaves boards 1 and 3 on patrol, so board 3 is the last of two.
        mdlMain::gDB->Execute(QStringLiteral("UPDATE BBS SET VisitLoad = (BBS_ID <> 2)"));
        pointBoard(1, {QStringLiteral("messages-3002")}, 3000);
        pointBoard(3, {QStringLiteral("stall-5000"), QStringLiteral("messages-525")}, 500);
        const int32_t before1 = countOf(1);
        boxes->clear();
        bool clicked = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Waits for the dialog to name board 3 instead of a fixed delay, because in the patrol
            // pass board 1 has to finish first. The flag is set before the click so that a timer
            // tick arriving while the click is handled does not click again.
            if (clicked || !gLoadDlg || !gLoadDlg->IsLoad() ||
                !gLoadDlg->Infomation().startsWith(QStringLiteral("ひとこと広場から受信中...")))
                return;
            clicked = true;
            QTest::mouseClick(gLoadDlg->cmdOK, Qt::LeftButton);
        });
        poll.start(100);
        mdlFunc::ExecuteFunction(patrol ? mdlFunc::funcVisitLoad : mdlFunc::funcLoad);
        poll.stop();

        EXPECT_TRUE(clicked);
        EXPECT_TRUE(boxes->msgBoxes().empty()) << "no board follows: nothing to go on with";
        EXPECT_FALSE(gLoadDlg->IsLoad());
        EXPECT_EQ(panel(w, "Status"), QStringLiteral("処理は中断されました。"));
        EXPECT_EQ(countOf(3), 500);
        // Cancelling the last board does not undo the one before it: board 1 keeps its two
        // messages, 3001 and 3002, in the patrol pass and is untouched in the other.
        EXPECT_EQ(countOf(1), before1 + (patrol ? 2 : 0));
        EXPECT_EQ(w->windowTitle(), QStringLiteral("ひとこと広場 - ") + title());
        EXPECT_TRUE(w->mnuBBSLoad->isEnabled());
        CloseWindow(w);
        QTest::qWaitFor([] { return frmView::Instance() == nullptr; }, 2000);
        Settle();
    }
}

// The main window closing while a board follows: the run ends without the continue question,
// the dialog closes with it, and no later board is asked for.
TEST_F(ReceiveRunTest, MainWindowClosingDuringARunClosesWithoutTheQuestion)
{
    frmView* w = startOn3();
    ASSERT_NE(w, nullptr);
    mdlMain::gDB->Execute(QStringLiteral("UPDATE BBS SET VisitLoad = True"));
    pointBoard(1, {QStringLiteral("stall-5000"), QStringLiteral("messages-3010")}, 3000);
    pointBoard(2, {QStringLiteral("messages-1509")}, countOf(2));
    pointBoard(3, {QStringLiteral("messages-509")}, countOf(3));
    // The window and the dialog can be destroyed during or after the run. A QPointer turns null at
    // that moment, whereas the plain pointer w would be left dangling.
    QPointer<frmView> alive(w);
    QPointer<frmLoadDlg> dialog(gLoadDlg);
    // Starts as true so that the check fails if the handler never gets to close the window.
    bool dialogOpenAfterClose = true, closed = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // IsNextBBS() makes sure that the close falls on a board with another one after it, the
        // case in which a plain cancel would ask the question.
        if (closed || !gLoadDlg || !gLoadDlg->IsLoad() || !gLoadDlg->IsNextBBS())
            return;
        closed = true;
        w->close();
        dialogOpenAfterClose = dialog && dialog->IsLoad();
    });
    poll.start(100);
    boxes->clear();
    mdlFunc::ExecuteFunction(mdlFunc::funcVisitLoad);
    poll.stop();

    EXPECT_TRUE(closed);
    EXPECT_FALSE(dialogOpenAfterClose);
    EXPECT_TRUE(boxes->msgBoxes().empty());
    EXPECT_FALSE(requested(QStringLiteral("messages-1509/")));
    EXPECT_FALSE(requested(QStringLiteral("messages-509/")));
    QTest::qWaitFor([&] { return !alive; }, 3000);
    Settle();
    EXPECT_FALSE(alive);
}

// Closes the window in the middle of a single receive. The run must be able to finish with the
// window still there, and only then do the window, the dialog and the database go.
TEST_F(ReceiveRunTest, ClosingTheWindowDuringAReceiveEndsTheProgramAfterTheRun)
{
    frmView* w = startOn3();
    ASSERT_NE(w, nullptr);
    pointBoard(3, {QStringLiteral("stall-5000"), QStringLiteral("messages-525")}, 500);
    QPointer<frmView> alive(w);
    QTimer::singleShot(300, w, [w] { w->close(); });
    mdlFunc::ExecuteFunction(mdlFunc::funcLoad);

    // Checked with ASSERT because the next line uses w, which is valid only while the window
    // lives.
    ASSERT_TRUE(alive) << "the window outlives the run that was using it";
    EXPECT_TRUE(w->windowTitle().startsWith(QStringLiteral("受信中 - "))) << "a quitting run restores nothing";
    EXPECT_TRUE(boxes->msgBoxes().empty());
    QTest::qWaitFor([&] { return !alive; }, 3000);
    Settle();
    EXPECT_FALSE(alive);
    EXPECT_FALSE(mdlMain::gDB);
    EXPECT_EQ(gLoadDlg, nullptr);
    // The settings are written on this way out too, with board 3 as the current one.
    EXPECT_TRUE(iniText().contains(QStringLiteral("[Position]")));
    EXPECT_TRUE(iniText().contains(QStringLiteral("BBS_ID=3")));
    // mdlMain::gDB is gone by now, so the file is opened on its own. The stalled receive must have
    // added nothing to the 500 messages.
    EXPECT_EQ(countInFile(tmp.file(QStringLiteral("log.mdb")), 3), 500);
}

// Inside the child that the test below starts on a private X server with a window manager:
// Enter and Esc, pressed as a person presses them, reach the progress window from its first
// showing (the button cancels the run) and never the main window (Esc minimises it).
TEST_F(ReceiveRunTest, KeysUnderAWindowManagerChild)
{
    // The variable is set by the test that starts this one in a child process. In an ordinary run
    // of the whole program there is no private X server to send keys to, so the test skips itself.
    if (qEnvironmentVariableIsEmpty("QUILLET_WM_CHILD"))
        GTEST_SKIP() << "runs inside ReceiveRunUnderAWindowManager";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const struct {
        const char* name;
        unsigned long keysym;
    } keys[] = {{"Enter", 0xff0d}, {"Esc", 0xff1b}};
    for (const auto& key : keys) {
        SCOPED_TRACE(key.name);
        frmView* w = startOn3();
        ASSERT_NE(w, nullptr);
        // The main window must hold the activation first. Otherwise the test could not tell
        // whether the dialog took the keyboard away from it.
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w, 10000)) << "the window manager never activated the main window";
        pointBoard(3, {QStringLiteral("stall-4000"), QStringLiteral("messages-525")}, 500);
        bool pressed = false, dialogActive = false, buttonFocused = false;
        QTimer poll;
        QElapsedTimer shown;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (pressed || !gLoadDlg || !gLoadDlg->isVisible())
                return;
            // A QElapsedTimer is invalid until started, so the 700 ms count from the first tick
            // that finds the dialog visible and not from the start of the run.
            if (!shown.isValid())
                shown.start();
            // The key goes in once the window manager has had its time to map the window.
            if (shown.elapsed() < 700)
                return;
            pressed = true;
            // Both facts are noted before the key is sent, because the key closes the dialog and
            // they could not be read afterwards.
            dialogActive = QApplication::activeWindow() == gLoadDlg;
            buttonFocused = QApplication::focusWidget() == gLoadDlg->cmdOK;
            XSession::PressKey(key.keysym);
        });
        poll.start(20);
        mdlFunc::ExecuteFunction(mdlFunc::funcLoad);
        poll.stop();

        EXPECT_TRUE(pressed);
        EXPECT_TRUE(dialogActive);
        EXPECT_TRUE(buttonFocused);
        EXPECT_EQ(panel(w, "Status"), QStringLiteral("処理は中断されました。"));
        EXPECT_FALSE(gLoadDlg->IsLoad());
        // An Esc that reached the main window would have minimised it.
        EXPECT_FALSE(w->isMinimized());
        EXPECT_EQ(countOf(3), 500);
        EXPECT_TRUE(boxes->msgBoxes().empty()) << "the only board asks no continue question";
        CloseWindow(w);
        QTest::qWaitFor([] { return frmView::Instance() == nullptr; }, 2000);
        Settle();
    }
}

// Starts this same program again in a private X session and has it run only the keyboard test. The
// session is declared before the child process, so it outlives it, and a session that cannot start
// skips the test with its reason.
TEST(ReceiveRunUnderAWindowManager, ProgressWindowTakesEnterAndEscFromItsFirstShowing)
{
    XSession x;
    if (!x.start())
        GTEST_SKIP() << x.why().toStdString();
    QProcess child;
    // The child inherits the whole environment and only the display settings differ.
    // WAYLAND_DISPLAY is removed so that nothing points it at the desktop the tests were started
    // from.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QUILLET_WM_CHILD"), QStringLiteral("1"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ReceiveRunTest.KeysUnderAWindowManagerChild")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString said = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << said.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << said.toStdString();
    // The exit code alone is not enough, since Google Test also returns 0 when a test was skipped
    // or the filter matched none. The output must show that one test passed and that nothing was
    // skipped.
    EXPECT_TRUE(said.contains(QStringLiteral("[  PASSED  ] 1 test"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("SKIPPED"))) << said.toStdString();
}

using ImportRunTest = RunFixture;

// The open-file dialog lists the program folder, with the database open and its -wal and -shm
// beside it; then another program reads the database while the chosen file is imported. The
// reader must find SQLite's locks of this process in place: without them it rebuilds the
// shared memory that the import is writing through.
TEST_F(ImportRunTest, AnotherReaderDuringAnImportAfterTheFileDialogListedTheFolder)
{
    frmView* w = startOn3();
    ASSERT_NE(w, nullptr);
    // Messages 70001 to 73000 are 3000 in number, which gives 500 + 3000 = 3500 on the board at
    // the end.
    const QString file = writeLog(QStringLiteral("past.txt"), 70001, 73000);
    const QString shm = tmp.file(QStringLiteral("log.mdb-shm"));
    // SQLite keeps the -shm file beside a database that is open in WAL mode. Without it the
    // listing would not touch the file this test is about.
    ASSERT_TRUE(QFile::exists(shm));

    bool listed = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The menu command blocks inside the modal dialog, so this timer works it step by step:
        // wait for the dialog, switch the folder, wait until the listing is complete, then accept.
        // Each early return leaves the rest to a later tick.
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        auto* model = dialog->findChild<QFileSystemModel*>();
        if (!model)
            return;
        // A user looking through the program folder with every file shown.
        if (QDir(dialog->directory()).absolutePath() != QDir(tmp.path()).absolutePath()) {
            dialog->setDirectory(tmp.path());
            dialog->selectNameFilter(dialog->nameFilters().last());
            return;
        }
        // Every file's type is known once the dialog has looked at all of them.
        const QModelIndex folder = model->index(tmp.path());
        const int rows = model->rowCount(folder);
        // A folder without rows has not been read yet, so it does not count as finished.
        bool typed = rows > 0;
        bool shmSeen = false;
        for (int r = 0; r < rows; ++r) {
            const QModelIndex name = model->index(r, 0, folder);
            if (model->fileName(name) == QStringLiteral("log.mdb-shm"))
                shmSeen = true;
            // Column 2 of a QFileSystemModel is the file type. It stays empty for a file the
            // dialog has not looked at, so one empty cell means waiting for another tick.
            if (!model->isDir(name) && model->index(r, 2, folder).data().toString().isEmpty())
                typed = false;
        }
        if (!typed || !shmSeen)
            return;
        poll.stop();
        listed = true;
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("past.txt"));
        // Queued so that the dialog closes after this handler has returned and not while it is
        // still using the dialog and its model.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    poll.start();

    auto readCount = [&](QString* said) {
        // Returns the exit code of sqlite3, -1 if it crashed and -2 if it could not be started or
        // did not finish in 20 seconds. Together with the starting value -3, for a reader that
        // never ran, each failure can be told from the number.
        QProcess reader;
        reader.start(QStringLiteral("sqlite3"), {tmp.file(QStringLiteral("log.mdb")),
                                                 QStringLiteral("SELECT Count(*) FROM Message WHERE BBS_ID = 3")});
        if (!reader.waitForFinished(20000))
            return -2;
        *said = QString::fromUtf8(reader.readAllStandardOutput() + reader.readAllStandardError()).trimmed();
        return reader.exitStatus() == QProcess::NormalExit ? reader.exitCode() : -1;
    };
    int loaded = 0, readerExit = -3;
    QString readerSaid;
    QObject::connect(w->CBBS, &CBBS::Loaded, w, [&](const CMessagePtr&) {
        // The 1000th of 3000 messages lies well inside the import, so the other process reads
        // while this one is still writing.
        if (++loaded == 1000)
            readerExit = readCount(&readerSaid);
    });
    boxes->clear();
    w->mnuFileImportFile->trigger();
    poll.stop();

    ASSERT_TRUE(listed) << "the dialog never listed the program folder";
    EXPECT_EQ(readerExit, 0) << readerSaid.toStdString();
    EXPECT_EQ(loaded, 3000);
    EXPECT_EQ(panel(w, "Status"), QStringLiteral("3000件インポートしました。"));
    EXPECT_EQ(countOf(3), 3500);
    QString after;
    // The outside reader must also find the complete result, which shows that the import left the
    // database readable and all its messages committed.
    EXPECT_EQ(readCount(&after), 0) << after.toStdString();
    EXPECT_EQ(after, QStringLiteral("3500"));
}

// Imports files of 5, 0 and 3 messages, 8 in all, once with the dialog set to stay open and once
// set to close by itself.
TEST_F(ImportRunTest, ThreeFilesWithTotalsAndTheDialogClosingByItselfOrNot)
{
    for (const bool autoClose : {false, true}) {
        SCOPED_TRACE(autoClose ? "auto-close" : "stays open");
        frmView* w = startOn3(autoClose ? "AutoCloseImportDialog=True\r\n" : "AutoCloseImportDialog=False\r\n");
        ASSERT_NE(w, nullptr);
        // Each pass has its own range of message numbers, 10001 to 10008 and 20001 to 20008, so
        // the passes cannot collide.
        const int32_t base = autoClose ? 20000 : 10000;
        const QStringList files = {writeLog(QStringLiteral("first.txt"), base + 1, base + 5),
                                   writeLog(QStringLiteral("it's empty.log"), 1, 0),
                                   writeLog(QStringLiteral("third.txt"), base + 6, base + 8)};
        QString filter;
        // Stands in for the file dialog and hands back the three files. The handler refers to the
        // local variables filter and files, so it is taken out again right after the import.
        mdlLoad::SetOpenDialogForTest([&](QWidget*, const QString&, const QString&, const QString&, const QString& f) {
            filter = f;
            return files;
        });
        QStringList rowsSeen;
        QObject::connect(w->CBBS, &CBBS::Loaded, w, [&](const CMessagePtr&) {
            // Collects each different first row shown while messages are stored. The empty file
            // stores none, so (2/3) never turns up here and is looked for in the dialog's log
            // instead.
            if (!rowsSeen.contains(row(1)))
                rowsSeen << row(1);
            EXPECT_EQ(w->ListModel(0)->count(), 100) << "imported messages are not listed";
        });
        const int32_t before = countOf(3);
        boxes->clear();
        w->mnuFileImportFile->trigger();
        mdlLoad::SetOpenDialogForTest({});

        EXPECT_TRUE(filter.startsWith(QStringLiteral("テキストファイル(*.txt;*.log)|*.txt;*.log|"))) << filter.toStdString();
        ASSERT_EQ(boxes->msgBoxes().size(), 1u);
        const BoxRecorder::Box q = boxes->msgBoxes()[0];
        EXPECT_EQ(q.prompt, QStringLiteral("ひとこと広場に下記のファイルをインポートします。\r\nよろしいですか？\r\n\r\n") +
                                files.join(QStringLiteral("\r\n")));
        EXPECT_EQ(q.buttons, Interaction::vbYesNo);
        EXPECT_EQ(q.icon, Interaction::vbInformation);
        // Yes is the default for an ordinary import. The warning about another board's file,
        // tested below, has No as its default.
        EXPECT_EQ(q.defaultButton, 1);

        EXPECT_EQ(countOf(3), before + 8);
        EXPECT_EQ(rowsSeen, QStringList({files[0] + QStringLiteral("のインポート中...(1/3)"),
                                         files[2] + QStringLiteral("のインポート中...(3/3)")}));
        EXPECT_EQ(panel(w, "Status"), QStringLiteral("8件インポートしました。"));
        EXPECT_TRUE(w->mnuFileImport->menuAction()->isEnabled());
        EXPECT_EQ(w->windowTitle(), QStringLiteral("ひとこと広場 - ") + title());
        if (autoClose) {
            EXPECT_FALSE(gLoadDlg->IsLoad());
        } else {
            ASSERT_TRUE(gLoadDlg->IsLoad());
            EXPECT_EQ(gLoadDlg->Caption(), QStringLiteral("完了 - ") + title());
            EXPECT_EQ(gLoadDlg->ButtonMode(), 0);
            EXPECT_EQ(row(3), QStringLiteral("8件インポートしました。"));
            EXPECT_TRUE(logText().contains(files[1] + QStringLiteral("のインポート中...(2/3)")));
        }

        // Nothing to import at all.
        mdlLoad::ImportLogFiles(3, {files[1]});
        // The empty file on its own gives a message of its own and not a count of 0.
        EXPECT_EQ(panel(w, "Status"), QStringLiteral("インポートできるログはありませんでした。"));
        CloseWindow(w);
        QTest::qWaitFor([] { return frmView::Instance() == nullptr; }, 2000);
        Settle();
    }
}

TEST_F(ImportRunTest, AFileLookingLikeAnotherBoardsLogWarnsAndNoImportsNothing)
{
    frmView* w = startOn3();
    ASSERT_NE(w, nullptr);
    mdlMain::gDB->Execute(QStringLiteral("UPDATE BBS SET DefaultLogFile = 'zatsu*.txt' WHERE BBS_ID = 1"));
    mdlMain::gDB->Execute(QStringLiteral("UPDATE BBS SET DefaultLogFile = 'hito*.txt' WHERE BBS_ID = 3"));
    // The patterns were changed directly in the database, so gCurBBS has to be read again to know
    // its new one.
    gCurBBS->GetProperty(3, mdlMain::gDB);
    const QStringList files = {writeLog(QStringLiteral("hito01.txt"), 30001, 30002),
                               writeLog(QStringLiteral("zatsu01.txt"), 30003, 30004),
                               writeLog(QStringLiteral("o'neil.txt"), 30005, 30006)};
    QString filter;
    mdlLoad::SetOpenDialogForTest([&](QWidget*, const QString&, const QString&, const QString&, const QString& f) {
        filter = f;
        return files;
    });
    boxes->answerMsgBox(Interaction::vbNo);
    w->mnuFileImportFile->trigger();
    mdlLoad::SetOpenDialogForTest({});

    // The board's own pattern comes first in the filter, ahead of the general text file entry.
    EXPECT_TRUE(filter.startsWith(QStringLiteral("ひとこと広場用ログファイル(hito*.txt)|hito*.txt|テキストファイル")));
    ASSERT_EQ(boxes->msgBoxes().size(), 1u);
    const BoxRecorder::Box q = boxes->msgBoxes()[0];
    EXPECT_EQ(q.prompt, QStringLiteral("雑談掲示板用のログファイルと思われるファイルが指定されています。\r\n"
                                       "このままひとこと広場に下記のファイルをインポートしてもよろしいですか？\r\n\r\n") +
                            files.join(QStringLiteral("\r\n")));
    EXPECT_EQ(q.defaultButton, 2);
    EXPECT_EQ(q.icon, Interaction::vbInformation);
    EXPECT_EQ(countOf(3), 500);
    EXPECT_FALSE(gLoadDlg->IsLoad());

    // Only other boards' patterns count; an apostrophe in a name is just a character.
    gCurBBS->GetProperty(1, mdlMain::gDB);
    // Without files there is nothing to confirm, and the answer is false.
    EXPECT_FALSE(mdlLoad::ConfirmImportFiles(*gCurBBS, {}));
    boxes->clear();
    // Seen from board 1 the same zatsu01.txt is its own log, so the ordinary question appears.
    // hito01.txt is left out because it would now be the foreign file.
    mdlLoad::ConfirmImportFiles(*gCurBBS, {files[1], files[2]});
    ASSERT_EQ(boxes->msgBoxes().size(), 1u);
    EXPECT_TRUE(boxes->msgBoxes()[0].prompt.startsWith(QStringLiteral("雑談掲示板に下記のファイルをインポートします。")));
    gCurBBS->GetProperty(3, mdlMain::gDB);
}

TEST_F(ImportRunTest, ClosingTheWindowDuringAnImportStopsAfterTheCurrentFile)
{
    frmView* w = startOn3();
    ASSERT_NE(w, nullptr);
    const QStringList files = {writeLog(QStringLiteral("big1.txt"), 40001, 40400),
                               writeLog(QStringLiteral("big2.txt"), 50001, 50400)};
    QPointer<frmView> alive(w);
    int loaded = 0;
    QObject::connect(w->CBBS, &CBBS::Loaded, w, [&](const CMessagePtr&) {
        // Closes the window at the fifth message of the first file, with the second still waiting.
        if (++loaded == 5)
            w->close();
    });
    mdlLoad::ImportLogFiles(3, files);
    ASSERT_TRUE(alive);
    QTest::qWaitFor([&] { return !alive; }, 3000);
    Settle();
    EXPECT_FALSE(alive);
    EXPECT_FALSE(mdlMain::gDB);
    EXPECT_TRUE(iniText().contains(QStringLiteral("[Position]")));
    const QString file = tmp.file(QStringLiteral("log.mdb"));
    // The two files use separate number ranges, so the counts show which of them was read. At
    // least the five messages stored before the close must be there, and nothing above 50000.
    EXPECT_GE(countInFile(file, 3, QStringLiteral(" AND ID > 40000 AND ID <= 40400")), 5);
    EXPECT_EQ(countInFile(file, 3, QStringLiteral(" AND ID > 50000")), 0);
}

TEST_F(ImportRunTest, BrokenRecordsGoToTheBoardsErrorLog)
{
    frmView* w = startOn3();
    ASSERT_NE(w, nullptr);
    const QString bad = tmp.file(QStringLiteral("board3.bad"));
    // Record 60002 is the one that must end up in the error log, with its unreadable date text
    // intact.
    const QString file = writeLog(QStringLiteral("broken.txt"), 60001, 60003, QStringLiteral("60002"));
    mdlLoad::ImportLogFiles(3, {file});
    EXPECT_TRUE(boxes->msgBoxes().empty());
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray first = f.readAll();
    f.close();
    // The error log is written in the ANSI code page, so the expected text is converted and
    // compared as bytes. Each entry ends with the separator, which keeps appended records apart.
    EXPECT_TRUE(first.contains(AnsiCodePage::fromUnicode(QStringLiteral("壊れた日付"))));
    EXPECT_TRUE(first.endsWith(AnsiCodePage::fromUnicode(LogRecords::kSeparator)));
    EXPECT_TRUE(logText().contains(QStringLiteral("件目のログが壊れていました。")));

    // Characters the code page lacks are written as "?"; entries are appended.
    w->CBBS_LoadError(3, QStringLiteral("絵文字😀入り"), QStringLiteral("壊れています"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The emoji takes two UTF-16 units in a QString but must come out as a single "?". Finding the
    // earlier bytes in front shows that the file was extended and not overwritten.
    EXPECT_EQ(f.readAll(), first + AnsiCodePage::fromUnicode(QStringLiteral("絵文字?入り") + LogRecords::kSeparator));
    f.close();
    EXPECT_TRUE(boxes->msgBoxes().empty());

    // A board without an identifier writes ".bad"; a missing folder is reported once per record.
    mdlMain::gDB->Execute(QStringLiteral("UPDATE BBS SET Identifier = Null WHERE BBS_ID = 2"));
    w->CBBS_LoadError(2, QStringLiteral("x"), QStringLiteral("y"));
    EXPECT_TRUE(QFile::exists(tmp.file(QStringLiteral(".bad"))));
    // The folder does not exist, so the log file cannot be created there. Two failing records must
    // give two boxes, not one for the whole run.
    mdlMain::ErrorLogFilePath = tmp.file(QStringLiteral("missing/"));
    w->CBBS_LoadError(3, QStringLiteral("x"), QStringLiteral("y"));
    w->CBBS_LoadError(3, QStringLiteral("x"), QStringLiteral("y"));
    ASSERT_EQ(boxes->msgBoxes().size(), 2u);
    EXPECT_EQ(boxes->msgBoxes()[0].prompt,
              QStringLiteral("Error(76):パスが見つかりません。\r\nエラーログに書き込めませんでした。"));
    EXPECT_EQ(boxes->msgBoxes()[0].icon, Interaction::vbInformation);
}
