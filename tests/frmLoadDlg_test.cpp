/*
 * Exercises the progress dialog of a receive or import run: its message rows, log, board tabs,
 * page cache, closing rules and saved position. The fixture builds a temporary program folder with
 * a database, a settings file and a cache folder, and points the global settings at them before it
 * creates the dialog. A typical test adds a board row, starts a run on it and lets the event loop
 * turn until a local server's page has arrived and row 4 reports the cache result. Button mode 0
 * stands for a finished run; closing in the mode set by opening counts as a cancel, so tests
 * switch to 0 first when they want a plain close.
 */
#include "mainwindow/frmLoadDlg.h"

#include "common/CIniFile.h"
#include "common/mdlApp.h"
#include "engine/CBBS.h"
#include "engine/CBBSProperty.h"
#include "engine/mdlMain.h"
#include "engine/mdlMakeDB.h"
#include "platform/AnsiCodePage.h"
#include "platform/Interaction.h"
#include "platform/dao/Database.h"
#include "support/BoxRecorder.h"
#include "support/SampleBoard.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTextDocument>
#include <QWindow>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// Compared word for word with the prompt of the recorded message box.
const QString kQuestion = QStringLiteral("継続して次の掲示板から受信しますか？");

// A stand-in main window: what the dialog needs of its owner is a board engine child and the
// splitter control "sep" over the lists.
class Owner : public QWidget {
public:
    // The placement test relies on these numbers: with nothing saved the dialog takes the size of
    // sep, 800 by 520, and sits 40 pixels below the top of the owner's client area.
    Owner()
    {
        engine = new CBBS(this);
        sep = new QWidget(this);
        sep->setObjectName(QStringLiteral("sep"));
        setGeometry(100, 80, 800, 600);
        sep->setGeometry(0, 40, 800, 520);
    }
    CBBS* engine;
    QWidget* sep;
};

// Holds the surroundings the dialog reads through globals. Tests change these globals freely, so
// SetUp assigns them anew.
class frmLoadDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here skips the test body, but TearDown still runs; that is why it
        // checks db before closing it.
        ASSERT_TRUE(tmp.isValid());
        mdlApp::SetAppPathForTest(tmp.path());
        db = mdlMakeDB::CreateLogDatabase(tmp.file(QStringLiteral("log.mdb")));
        ASSERT_TRUE(db);
        // Leaves the board table empty, so the boards in it are the ones a test adds.
        db->Execute(QStringLiteral("DELETE FROM BBS"), dao::dbFailOnError);
        mdlMain::gDB = db;
        iniFile = tmp.file(QStringLiteral("quillet.ini"));
        mdlMain::gIni = std::make_unique<CIniFile>();
        // The file does not exist yet in the fresh folder, so the dialog starts with no saved
        // position.
        mdlMain::gIni->Load(iniFile);
        mdlMain::SaveLoadDialogPosition = true;
        mdlMain::Timeout = 30;
        cacheDir = tmp.file(QStringLiteral("cache"));
        ASSERT_TRUE(QDir().mkpath(cacheDir));
        // The setting carries its trailing slash, whereas cacheDir has none and cacheFile() adds
        // its own.
        mdlMain::CacheFilePath = cacheDir + QLatin1Char('/');
        dlg = std::make_unique<frmLoadDlg>();
    }
    void TearDown() override
    {
        // The dialog goes first, while the database and settings it works with are still there.
        dlg.reset();
        // No event loop runs between tests, so objects waiting for deleteLater are deleted by hand
        // here, before the globals go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mdlMain::gDB.reset();
        if (db)
            db->Close();
        mdlMain::gIni.reset();
        mdlMain::CacheFilePath.clear();
        mdlApp::SetAppPathForTest(QString());
    }

    // Inserts one board. The address serves for both address columns and the id also as the list
    // order. Without an identifier it becomes "board" plus the id, which is the name cacheFile()
    // expects: id 7 gives board7.html.
    void addBoard(int32_t id, const QString& name, const QString& shortName, const QString& url,
                  int32_t hitokoto = -1, const QString& identifier = QString())
    {
        db->Execute(QStringLiteral("INSERT INTO BBS (BBS_ID, BBS_Name, ShortName, URL, HowtouseURL, MaxCount, "
                                   "Hitokoto, VisitLoad, ListOrder, DefaultLogFile, Identifier) "
                                   "VALUES (?, ?, ?, ?, ?, 100, ?, True, ?, '', ?)"),
                    dao::dbFailOnError,
                    {id, name, shortName, url, url, hitokoto, id,
                     identifier.isEmpty() ? QStringLiteral("board%1").arg(id) : identifier});
    }
    // Reads the row from the database at each call, so a value stored through an earlier object is
    // seen by the next one.
    CBBSProperty board(int32_t id)
    {
        CBBSProperty p;
        p.GetProperty(id, db);
        return p;
    }
    // A run has started and is on board id; more: other boards follow it.
    void startRun(int32_t id, bool more)
    {
        // A case that closed the dialog during its run has left the engine cancelled; the flag
        // must be down before the next run.
        owner.engine->InitCancel();
        dlg->ShowDialog(QStringLiteral("受信"), &owner);
        dlg->InitNewBBS(board(id), more);
    }
    // Blank lines are dropped, so an empty message in the log would not show up in a comparison.
    QStringList logLines() const
    {
        return dlg->txtLog->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString cacheFile(int32_t id) const { return cacheDir + QStringLiteral("/board%1.html").arg(id); }
    // A run's start leaves three rows, so a fourth part means that row 4 was written. Waiting also
    // keeps events flowing, without which the page could not arrive. A test that waits a second
    // time in one opening has to allow for a row 4 that is already there.
    bool waitForRow4(int ms = 10000)
    {
        return QTest::qWaitFor([&] { return dlg->Infomation().split(QStringLiteral("\r\n")).size() >= 4; }, ms);
    }
    // Matches the whole path including any query. Callers use the number of matches, so repeated
    // requests stay in the list.
    QStringList requestsFor(SampleBoard& server, const QString& path)
    {
        QStringList out;
        for (const auto& r : server.requests())
            if (r.path == path)
                out << r.path;
        return out;
    }

    // Declared first and so destroyed last, after the members that may still have files in the
    // folder.
    TempFolder tmp;
    dao::DatabasePtr db;
    QString iniFile;
    QString cacheDir;
    BoxRecorder boxes;
    // Declared before the dialog, so it outlives the dialog that is shown over it.
    Owner owner;
    std::unique_ptr<frmLoadDlg> dlg;
};

TEST_F(frmLoadDlgTest, OpeningGivesCaptionsCancelButtonAndEmptyRows)
{
    EXPECT_FALSE(dlg->IsLoad());
    EXPECT_FALSE(dlg->IsNextBBS());
    dlg->ShowDialog(QStringLiteral("インポート"), &owner);
    EXPECT_TRUE(dlg->IsLoad());
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_FALSE(dlg->isModal());
    // The job word given on opening goes into the caption and the log tab's title, but the tab's
    // tool tip keeps its receive wording even for an import.
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("インポート中... - ") + mdlApp::GetAppTitle());
    EXPECT_EQ(dlg->TabStrip->count(), 1);
    EXPECT_EQ(dlg->TabStrip->tabText(0), QStringLiteral("インポートログ"));
    EXPECT_EQ(dlg->TabStrip->tabToolTip(0), QStringLiteral("受信時のメッセージのログです。"));
    EXPECT_EQ(dlg->cmdOK->text(), QStringLiteral("キャンセル"));
    EXPECT_EQ(dlg->ButtonMode(), 1);
    EXPECT_TRUE(dlg->ButtonEnabled());
    EXPECT_TRUE(dlg->cmdOK->isDefault());
    EXPECT_EQ(dlg->Infomation(), QString());

    // Modes 1 and 2 share the cancel caption; mode 0 alone of the three shows OK.
    dlg->setButtonMode(2);
    EXPECT_EQ(dlg->cmdOK->text(), QStringLiteral("キャンセル"));
    dlg->setButtonMode(0);
    EXPECT_EQ(dlg->cmdOK->text(), QStringLiteral("OK"));
    EXPECT_EQ(dlg->ButtonMode(), 0);
    EXPECT_TRUE(dlg->cmdOK->isDefault());
    dlg->setButtonEnabled(false);
    EXPECT_FALSE(dlg->cmdOK->isEnabled());
}

TEST_F(frmLoadDlgTest, RowsAndLog)
{
    dlg->ShowDialog(QStringLiteral("受信"), &owner);
    // Row 0 means the last row in use, or row 1 when there is none. The log flag decides whether
    // the message is also added to the log.
    struct Step {
        QString message;
        int16_t row;
        bool log;
        QString info;
    } steps[] = {
        {QStringLiteral("one"), 0, true, QStringLiteral("one")},           // no row yet: row 1
        {QStringLiteral("three"), 3, true, QStringLiteral("one\r\n\r\nthree")},
        {QStringLiteral("last"), 0, true, QStringLiteral("one\r\n\r\nlast")},
        {QStringLiteral("two"), 2, false, QStringLiteral("one\r\ntwo\r\nlast")},
        {QString(), 3, true, QStringLiteral("one\r\ntwo\r\n")},
        {QStringLiteral("<b>four</b>"), 4, true, QStringLiteral("one\r\ntwo\r\n\r\n<b>four</b>")},
    };
    // The steps build on one another, so their order matters. Writing row 3 creates an empty row
    // 2, row 0 then replaces row 3, and row 2 fills the gap without moving the others. An empty
    // message clears row 3 but keeps it, which is why row 4 comes after a blank line.
    for (const Step& s : steps) {
        dlg->UpdateInfo(s.message, s.row, s.log);
        EXPECT_EQ(dlg->Infomation(), s.info) << s.message.toStdString();
    }
    // The label separates rows with a bare line feed where Infomation() uses CR LF, and as plain
    // text it shows markup in a message literally.
    EXPECT_EQ(dlg->lblInfo->text(), QStringLiteral("one\ntwo\n\n<b>four</b>"));
    EXPECT_EQ(dlg->lblInfo->textFormat(), Qt::PlainText);
    // "two" is missing because its step switched the log off.
    EXPECT_EQ(logLines(), (QStringList{QStringLiteral("one"), QStringLiteral("three"), QStringLiteral("last"),
                                      QStringLiteral("<b>four</b>")}));

    // Opening again starts with empty rows and an empty log.
    dlg->setButtonMode(0);
    dlg->close();
    EXPECT_FALSE(dlg->IsLoad());
    dlg->ShowDialog(QStringLiteral("受信"), &owner);
    EXPECT_EQ(dlg->Infomation(), QString());
    EXPECT_EQ(dlg->txtLog->toPlainText(), QString());
}

TEST_F(frmLoadDlgTest, BoardTabShowsTheLivePageAndCachesThePlainAddress)
{
    SampleBoard server;
    ASSERT_TRUE(server.isRunning());
    // The name contains markup and the short name an ampersand, to show that neither is
    // interpreted: a tab bar would take a single & as a shortcut mark, so the title doubles it.
    addBoard(1, QStringLiteral("<i>雑談</i>掲示板"), QStringLiteral("雑&談"), server.boardUrl());
    addBoard(2, QStringLiteral("ひとこと左"), QStringLiteral("左"), server.boardUrl({}, true), 0);
    // Set through a temporary object; startRun reads the board again, so the name reaches the
    // request's cookie only if it was stored.
    board(1).setPostName(QStringLiteral("taro"));

    startRun(1, true);
    EXPECT_TRUE(dlg->IsNextBBS());
    ASSERT_EQ(dlg->TabStrip->count(), 2);
    EXPECT_EQ(dlg->TabStrip->tabText(1), QStringLiteral("雑&&談"));
    EXPECT_EQ(dlg->TabStrip->currentIndex(), 1);
    EXPECT_EQ(dlg->TabStrip->tabData(1).toString(), QStringLiteral("#001"));
    // Reads the tool tip back as rich text, so the check is on what the user sees and not on how
    // the name was escaped.
    QTextDocument tip;
    tip.setHtml(dlg->TabStrip->tabToolTip(1));
    EXPECT_EQ(tip.toPlainText(), QStringLiteral("<i>雑談</i>掲示板"));
    // The message fills row 1, and the two line ends behind it make rows 2 and 3, both empty.
    EXPECT_EQ(dlg->Infomation(), QStringLiteral("<i>雑談</i>掲示板から受信中...\r\n\r\n"));
    frmLoadDlgPage* page = dlg->WebBrowser(1);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());

    ASSERT_TRUE(waitForRow4());
    // Sections count from 0, so index 3 is row 4.
    EXPECT_EQ(dlg->Infomation().section(QStringLiteral("\r\n"), 3, 3),
              QStringLiteral("<i>雑談</i>掲示板をキャッシュに保存しました。"));
    EXPECT_TRUE(logLines().contains(QStringLiteral("<i>雑談</i>掲示板をキャッシュに保存しました。")));
    EXPECT_TRUE(page->toPlainText().contains(QStringLiteral("不正な要求です。")));
    // What was fetched is what the cache holds, in the Japanese code page.
    const QByteArray cached = TempFolder::read(cacheFile(1));
    EXPECT_EQ(AnsiCodePage::toUnicode(cached), page->OuterHTML());
    EXPECT_TRUE(cached.contains(AnsiCodePage::fromUnicode(QStringLiteral("不正な要求です。"))));
    // The page request carried the board's cookie.
    bool withCookie = false;
    for (const auto& r : server.requests())
        if (r.path == QStringLiteral("/wbbs.cgi") && r.cookie.contains("taro"))
            withCookie = true;
    EXPECT_TRUE(withCookie);

    // A one-line board is shown by an address with a query: never cached.
    dlg->UpdateInfo(QString(), 4);
    // The run goes on to its second board without a new opening, so the first board's tab stays
    // and the count becomes three. Row 4 was emptied just before, so a save message for this board
    // could not be mistaken for the old one.
    dlg->InitNewBBS(board(2), false);
    EXPECT_FALSE(dlg->IsNextBBS());
    EXPECT_EQ(dlg->TabStrip->count(), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !requestsFor(server, QStringLiteral("/hitokoto.cgi?leftonly=1")).isEmpty(); }, 10000));
    // That nothing is saved cannot be waited for. The request has been seen, so this gives the
    // reply time to arrive and a wrong save time to happen.
    QTest::qWait(300);
    EXPECT_FALSE(QFile::exists(cacheFile(2)));
    EXPECT_EQ(dlg->Infomation().section(QStringLiteral("\r\n"), 3, 3), QString());

    // Choosing a tab brings its page to the front.
    auto* stack = dlg->findChild<QStackedWidget*>();
    ASSERT_NE(stack, nullptr);
    dlg->TabStrip->setCurrentIndex(0);
    EXPECT_EQ(stack->currentWidget(), dlg->txtLog);
    dlg->TabStrip->setCurrentIndex(1);
    EXPECT_EQ(stack->currentWidget(), page);

    // Closing removes the board tabs; the next opening starts with the log tab alone.
    dlg->setButtonMode(0);
    dlg->close();
    dlg->ShowDialog(QStringLiteral("受信"), &owner);
    EXPECT_EQ(dlg->TabStrip->count(), 1);
    EXPECT_EQ(dlg->WebBrowser(1), nullptr);
    // Page 0 exists even without a board tab, while page 1 went with its tab.
    EXPECT_NE(dlg->WebBrowser(0), nullptr);
}

TEST_F(frmLoadDlgTest, YoungCacheIsShownInsteadOfFetching)
{
    SampleBoard server;
    ASSERT_TRUE(server.isRunning());
    addBoard(1, QStringLiteral("雑談"), QStringLiteral("雑"), server.boardUrl());
    // The limit lies at 24 hours: a file one minute younger is shown, one of exactly that age is
    // fetched again.
    struct Case {
        const char* name;
        qint64 ageSeconds; // -1: no cache file
        bool fromCache;
    } cases[] = {
        {"23h59m old", 23 * 3600 + 59 * 60, true},
        {"24h old", 24 * 3600, false},
        {"older", 3 * 24 * 3600, false},
        {"missing", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A round that fetched has just written a new cache file, which the next round would
        // otherwise take for its own.
        QFile::remove(cacheFile(1));
        if (c.ageSeconds >= 0) {
            // The text differs from the server's page, so the page shown tells which source it
            // came from.
            tmp.write(QStringLiteral("cache/board1.html"),
                      AnsiCodePage::fromUnicode(QStringLiteral("<html><body>キャッシュの頁</body></html>")));
            QFile f(cacheFile(1));
            // Setting the time needs an open file; read-write mode keeps the content, where
            // write-only would empty it.
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            // Time that passes before the dialog looks can only make the file older. The 24 hour
            // case therefore stays over the limit, and the younger one has a minute to spare.
            ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-c.ageSeconds),
                                      QFileDevice::FileModificationTime));
        }
        // The server is shared by the rounds, so requests are counted as a difference from here.
        const qsizetype before = requestsFor(server, QStringLiteral("/wbbs.cgi")).size();
        startRun(1, false);
        frmLoadDlgPage* page = dlg->WebBrowser(1);
        ASSERT_NE(page, nullptr);
        if (c.fromCache) {
            // Checked without waiting: a cached page is in place as soon as the run has started.
            EXPECT_TRUE(page->toPlainText().contains(QStringLiteral("キャッシュの頁")));
            EXPECT_FALSE(page->IsFetching());
            QTest::qWait(300);
            EXPECT_EQ(requestsFor(server, QStringLiteral("/wbbs.cgi")).size(), before);
            // The cache file itself is never written back.
            EXPECT_EQ(dlg->Infomation().split(QStringLiteral("\r\n")).size(), 3);
        } else {
            ASSERT_TRUE(waitForRow4());
            EXPECT_EQ(requestsFor(server, QStringLiteral("/wbbs.cgi")).size(), before + 1);
            EXPECT_TRUE(page->toPlainText().contains(QStringLiteral("不正な要求です。")));
        }
        dlg->setButtonMode(0);
        dlg->close();
    }
}

TEST_F(frmLoadDlgTest, SameBoardTwiceKeepsOneTabAndAPageArrivingAfterTheRunIsCached)
{
    SampleBoard server;
    ASSERT_TRUE(server.isRunning());
    // The delayed reply keeps the page on its way while the run is declared finished below.
    addBoard(7, QStringLiteral("雑談"), QStringLiteral("雑"), server.boardUrl({QStringLiteral("stall-300")}));
    startRun(7, true);
    dlg->InitNewBBS(board(7), false);
    // The log tab and one board tab: the second start on board 7 added none. The tab's data is the
    // id padded to three digits behind a #.
    EXPECT_EQ(dlg->TabStrip->count(), 2);
    EXPECT_EQ(dlg->TabStrip->tabData(1).toString(), QStringLiteral("#007"));
    // The run ends before the page has come.
    dlg->setCaption(QStringLiteral("完了 - ") + mdlApp::GetAppTitle());
    dlg->setButtonMode(0);
    // The button is already in its finished mode, yet the late page must still be saved and
    // reported.
    ASSERT_TRUE(waitForRow4());
    EXPECT_EQ(dlg->Infomation().section(QStringLiteral("\r\n"), 3, 3), QStringLiteral("雑談をキャッシュに保存しました。"));
    EXPECT_TRUE(QFile::exists(cacheFile(7)));
}

// The button, Enter, Esc, the close box and a caller's close() all take the one path.
enum class CloseBy { Button, Enter, Esc, CloseBox, Call };
// Names the way of closing in a failure's trace. The last return is for a value outside the
// enumeration; the listed ones return inside the switch.
const char* nameOf(CloseBy by)
{
    switch (by) {
    case CloseBy::Button: return "button";
    case CloseBy::Enter: return "Enter";
    case CloseBy::Esc: return "Esc";
    case CloseBy::CloseBox: return "close box";
    case CloseBy::Call: return "close()";
    }
    return "";
}

TEST_F(frmLoadDlgTest, ClosingDuringARunCancelsAndAsksOnlyWhenABoardFollows)
{
    // These cases are about closing, so the address is one on this machine that is not expected to
    // answer, and no server is started.
    addBoard(1, QStringLiteral("雑談"), QStringLiteral("雑"), QStringLiteral("http://127.0.0.1:1/wbbs.cgi"));
    // Closing cancels the engine in all three cases. With a board to follow, Yes keeps the dialog
    // and the next-board flag, while No closes and clears the flag. On the last board there is
    // nothing to ask.
    struct Case {
        bool more;
        int answer;        // 0: no question expected
        bool staysOpen;
        bool nextAfter;
    } cases[] = {
        {true, Interaction::vbYes, true, true},
        {true, Interaction::vbNo, false, false},
        {false, 0, false, false},
    };
    for (CloseBy by : {CloseBy::Button, CloseBy::Enter, CloseBy::Esc, CloseBy::CloseBox, CloseBy::Call}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(nameOf(by)) + (c.more ? " more" : " last") + " answer " +
                         std::to_string(c.answer));
            boxes.clear();
            // An answer is queued beforehand, since the box is answered while the close call is
            // still running.
            if (c.answer)
                boxes.answerMsgBox(c.answer);
            // Also lowers the cancel flag the previous case raised; otherwise the check after
            // closing would pass without the dialog's doing.
            startRun(1, c.more);
            dlg->activateWindow();
            // Enter goes to the log and Esc to the tab bar, so the keys must work without the
            // button having the focus. The close box goes through the window handle, the way the
            // window system asks a window to close.
            switch (by) {
            case CloseBy::Button: QTest::mouseClick(dlg->cmdOK, Qt::LeftButton); break;
            case CloseBy::Enter: QTest::keyClick(dlg->txtLog, Qt::Key_Return); break;
            case CloseBy::Esc: QTest::keyClick(dlg->TabStrip, Qt::Key_Escape); break;
            case CloseBy::CloseBox: dlg->windowHandle()->close(); break;
            case CloseBy::Call: dlg->close(); break;
            }
            EXPECT_TRUE(owner.engine->IsCancel());
            const auto asked = boxes.msgBoxes();
            if (c.answer) {
                // Must stop the test when no box came, since the next lines read the first one.
                ASSERT_EQ(asked.size(), 1u);
                EXPECT_EQ(asked[0].prompt, kQuestion);
                EXPECT_EQ(asked[0].title, mdlApp::GetAppTitle());
                EXPECT_EQ(asked[0].buttons, Interaction::vbYesNo);
                EXPECT_EQ(asked[0].icon, 0);
                EXPECT_EQ(asked[0].defaultButton, 1);
            } else {
                EXPECT_TRUE(asked.empty());
            }
            EXPECT_EQ(dlg->IsLoad(), c.staysOpen);
            EXPECT_EQ(dlg->isVisible(), c.staysOpen);
            EXPECT_EQ(dlg->IsNextBBS(), c.nextAfter);
            // After Yes the dialog is still in its run and has to be closed before the next case
            // opens it.
            if (dlg->IsLoad()) {
                // The run ends; then any way of closing just closes.
                boxes.clear();
                // Lowered so that the check after close() can show that closing a finished run
                // does not cancel the engine.
                owner.engine->InitCancel();
                dlg->setCaption(QStringLiteral("完了 - ") + mdlApp::GetAppTitle());
                dlg->setButtonMode(0);
                dlg->close();
                EXPECT_FALSE(dlg->IsLoad());
                EXPECT_FALSE(owner.engine->IsCancel());
                EXPECT_TRUE(boxes.msgBoxes().empty());
            }
        }
    }
}

// What the main window does when it closes during a run (the whole path is in mdlLoad_test):
// it clears the next-board flag, and the dialog then closes without the question.
TEST_F(frmLoadDlgTest, ClosingWithTheNextBoardFlagClearedAsksNothing)
{
    addBoard(1, QStringLiteral("雑談"), QStringLiteral("雑"), QStringLiteral("http://127.0.0.1:1/wbbs.cgi"));
    // Started with a board to follow, which would bring up the question if the flag were not
    // cleared next.
    startRun(1, true);
    dlg->setIsNextBBS(false);
    EXPECT_TRUE(dlg->close());
    EXPECT_FALSE(dlg->IsLoad());
    EXPECT_TRUE(owner.engine->IsCancel());
    EXPECT_TRUE(boxes.msgBoxes().empty());
    // The flag is kept on the closed window, and a new run's board sets it again.
    EXPECT_FALSE(dlg->IsNextBBS());
    startRun(1, true);
    EXPECT_TRUE(dlg->IsNextBBS());
}

TEST_F(frmLoadDlgTest, FetchIsAbandonedWhenTheWindowCloses)
{
    SampleBoard server;
    ASSERT_TRUE(server.isRunning());
    // The reply is held back long enough for the window to close while the fetch is still running.
    addBoard(1, QStringLiteral("遅い"), QStringLiteral("遅"), server.boardUrl({QStringLiteral("stall-800")}));
    startRun(1, false);
    // A guarded pointer turns null when the page is deleted, so the test can see that closing
    // destroyed it.
    QPointer<frmLoadDlgPage> page = dlg->WebBrowser(1);
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->IsFetching());
    // Closes only after the server has seen the request, so that a fetch under way is cut off and
    // not one that was never sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !requestsFor(server, QStringLiteral("/stall-800/wbbs.cgi")).isEmpty(); }, 10000));
    dlg->close();
    EXPECT_FALSE(dlg->IsLoad());
    // Longer than the delayed reply takes, so a fetch still alive would have written the cache
    // file by now. The wait also lets pending deletions run, which the next check needs.
    QTest::qWait(1500);
    EXPECT_FALSE(page);
    EXPECT_FALSE(QFile::exists(cacheFile(1)));

    // The same board in the next run is fetched anew and cached.
    startRun(1, false);
    ASSERT_TRUE(waitForRow4());
    EXPECT_TRUE(QFile::exists(cacheFile(1)));

    // Destroying the dialog while a fetch runs is as safe.
    dlg->close();
    startRun(1, false);
    dlg.reset();
    // Lets the time of the late reply pass with the event loop running, so a call back into the
    // destroyed dialog would show here.
    QTest::qWait(1200);
}

TEST_F(frmLoadDlgTest, PlaceAndSizeAreSavedAndRestored)
{
    // Positions are saved in units of 1/1440 inch. At 96 dots per inch that is 15 to a pixel, so a
    // width of 400 pixels is stored as 6000.
    const int tpp = qRound(1440.0 / dlg->logicalDpiX());

    // Nothing saved yet: right over the owner's lists.
    dlg->ShowDialog(QStringLiteral("受信"), &owner);
    const QRect outer = owner.frameGeometry(), inner = owner.geometry();
    // Half the extra width of the frame is one side border; the extra height less one border is
    // the title bar. With a frame of 808 by 634 around 800 by 600 these are 4 and 30, so the
    // dialog is expected 30 + 40 pixels below the frame's top.
    const int border = (outer.width() - inner.width()) / 2;
    EXPECT_EQ(dlg->pos(), QPoint(outer.x() + border, outer.y() + (outer.height() - inner.height() - border) + 40));
    EXPECT_EQ(dlg->size(), owner.sep->size());

    dlg->setGeometry(30, 50, 400, 300);
    dlg->setButtonMode(0);
    dlg->close();
    // A second object reads the file from disk, so the check does not pass on values that are
    // merely held in gIni.
    CIniFile saved;
    ASSERT_TRUE(saved.Load(iniFile));
    saved.setNowSection(QStringLiteral("LoadDialogPosition"));
    EXPECT_EQ(saved.Data(QStringLiteral("Left")), QString::number(dlg->pos().x() * tpp));
    EXPECT_EQ(saved.Data(QStringLiteral("Top")), QString::number(dlg->pos().y() * tpp));
    EXPECT_EQ(saved.Data(QStringLiteral("Width")), QString::number(400 * tpp));
    EXPECT_EQ(saved.Data(QStringLiteral("Height")), QString::number(300 * tpp));

    // The position includes the window frame while setGeometry() places the area inside it, so the
    // value is read back and not assumed to be 30, 50.
    const QPoint savedPos = dlg->pos();
    dlg->ShowDialog(QStringLiteral("受信"), &owner);
    EXPECT_EQ(dlg->pos(), savedPos);
    EXPECT_EQ(dlg->size(), QSize(400, 300));
    dlg->setButtonMode(0);
    dlg->close();

    // A value that is no whole 32-bit number falls back to its default alone.
    mdlMain::gIni->setNowSection(QStringLiteral("LoadDialogPosition"));
    // Neither value is usable: one is a word, the other is above 2147483647. Width and height fall
    // back to the size of sep while the saved left and top still hold.
    mdlMain::gIni->setData(QStringLiteral("Width"), QStringLiteral("wide"));
    mdlMain::gIni->setData(QStringLiteral("Height"), QStringLiteral("99999999999"));
    dlg->ShowDialog(QStringLiteral("受信"), &owner);
    EXPECT_EQ(dlg->size(), owner.sep->size());
    EXPECT_EQ(dlg->pos(), savedPos);
    dlg->setButtonMode(0);
    dlg->close();

    // Remembering switched off: the section is emptied on opening and nothing is saved.
    mdlMain::SaveLoadDialogPosition = false;
    dlg->ShowDialog(QStringLiteral("受信"), &owner);
    EXPECT_EQ(dlg->size(), owner.sep->size());
    mdlMain::gIni->setNowSection(QStringLiteral("LoadDialogPosition"));
    EXPECT_TRUE(mdlMain::gIni->Keys().isEmpty());
    // Moved and resized so that a save on closing would have something to write.
    dlg->setGeometry(10, 10, 200, 150);
    dlg->setButtonMode(0);
    dlg->close();
    mdlMain::gIni->setNowSection(QStringLiteral("LoadDialogPosition"));
    EXPECT_TRUE(mdlMain::gIni->Keys().isEmpty());
    mdlMain::SaveLoadDialogPosition = true;
}

// A saved place that no screen shows comes back onto the nearest screen; one a screen shows,
// if only in part, stays.
TEST_F(frmLoadDlgTest, ASavedPlaceOffEveryScreenComesBackOntoTheNearestOne)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The two directions may differ in resolution, so each has its own factor.
    const double tx = 1440.0 / dlg->logicalDpiX(), ty = 1440.0 / dlg->logicalDpiY();
    // A left edge here keeps 200 pixels on the screen. The saved width of 6000 is 400 pixels at 96
    // dots per inch, so about half the window hangs over the edge and must still stay where it is.
    const int rightEdgeLess200 = screen.x() + screen.width() - 200;
    // kept is the expected corner when the saved place is to be used as it is; without it the
    // whole window must end up on the screen.
    struct Case {
        QString left;
        QString top;
        std::optional<QPoint> kept;
    } const cases[] = {
        {QStringLiteral("2147483647"), QStringLiteral("1200"), {}},
        {QStringLiteral("-2147483647"), QStringLiteral("-2147483647"), {}},
        {QStringLiteral("1500"), QStringLiteral("2147483647"), {}},
        {QStringLiteral("1500"), QStringLiteral("1200"), QPoint(qRound(1500 / tx), qRound(1200 / ty))},
        {QString::number(qRound(rightEdgeLess200 * tx)), QStringLiteral("1200"),
         QPoint(rightEdgeLess200, qRound(1200 / ty))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.left + QLatin1Char(',') + c.top).toStdString());
        CIniFile& ini = *mdlMain::gIni;
        ini.setNowSection(QStringLiteral("LoadDialogPosition"));
        ini.setData(QStringLiteral("Left"), c.left);
        ini.setData(QStringLiteral("Top"), c.top);
        ini.setData(QStringLiteral("Width"), QStringLiteral("6000"));
        ini.setData(QStringLiteral("Height"), QStringLiteral("4500"));
        dlg->ShowDialog(QStringLiteral("受信"), &owner);
        // The frame is measured, not just the inside, so that the title bar has to be on the
        // screen too.
        const QRect seen = dlg->frameGeometry();
        // Holds for the moved cases as well: the place is corrected, the saved size is not.
        EXPECT_EQ(dlg->size(), QSize(qRound(6000 / tx), qRound(4500 / ty)));
        if (c.kept)
            EXPECT_EQ(seen.topLeft(), *c.kept) << QTest::toString(seen);
        else
            EXPECT_TRUE(screen.contains(seen)) << QTest::toString(seen) << " " << QTest::toString(dlg->geometry());
        dlg->setButtonMode(0);
        dlg->close();
    }
}

TEST_F(frmLoadDlgTest, CacheFolderMissingOrUnwritableIsReportedInRowFour)
{
    SampleBoard server;
    ASSERT_TRUE(server.isRunning());
    addBoard(1, QStringLiteral("雑談"), QStringLiteral("雑"), server.boardUrl());

    // No cache folder.
    mdlMain::CacheFilePath = tmp.file(QStringLiteral("nowhere/"));
    startRun(1, false);
    ASSERT_TRUE(waitForRow4());
    EXPECT_EQ(dlg->Infomation().section(QStringLiteral("\r\n"), 3, 3),
              QStringLiteral("雑談をキャッシュに保存できませんでした。"));
    // Closes in cancel mode; no board follows, so no question holds it up.
    dlg->close();

    // The cache file's name is taken by a folder: the numbered error, then the row.
    mdlMain::CacheFilePath = cacheDir + QLatin1Char('/');
    // The folder is given a content so that it cannot simply be removed to make room for the cache
    // file.
    ASSERT_TRUE(QDir().mkpath(cacheFile(1) + QStringLiteral("/inside")));
    startRun(1, false);
    ASSERT_TRUE(waitForRow4());
    EXPECT_EQ(dlg->Infomation().section(QStringLiteral("\r\n"), 3, 3),
              QStringLiteral("雑談をキャッシュに保存できませんでした。"));
    const QStringList log = logLines();
    ASSERT_GE(log.size(), 2);
    // The numbered error stands directly before the row's own message, which is the last line of
    // the log.
    EXPECT_EQ(log[log.size() - 2], QStringLiteral("Error(75):パス名が無効です。"));
    EXPECT_TRUE(QFileInfo(cacheFile(1) + QStringLiteral("/inside")).isDir());
    dlg->close();
}

// SaveCacheFile returns 0 on success, otherwise an error number with its text in the last
// argument: 76 for a missing folder, 75 for a name taken by a folder, 70 when writing is not
// allowed and 61 when space runs out.
TEST_F(frmLoadDlgTest, CacheWriteErrorsGiveTheirNumbers)
{
    // The 27 characters take 28 bytes in the Japanese code page, so 200 copies make 5600 bytes,
    // well over the size limit set further down.
    const QString page = QStringLiteral("<html><body>頁</body></html>").repeated(200);
    QString description;

    EXPECT_EQ(frmLoadDlg::SaveCacheFile(cacheFile(1), page, &description), 0);
    EXPECT_EQ(AnsiCodePage::toUnicode(TempFolder::read(cacheFile(1))), page);
    // Replacing goes through a new file, not through a link put in the old one's place.
    const QString target = tmp.write(QStringLiteral("target.txt"), "keep");
    QFile::remove(cacheFile(1));
    // If the save wrote through this link, the target's content would be replaced.
    ASSERT_TRUE(QFile::link(target, cacheFile(1)));
    EXPECT_EQ(frmLoadDlg::SaveCacheFile(cacheFile(1), page, &description), 0);
    EXPECT_EQ(TempFolder::read(target), QByteArray("keep"));

    EXPECT_EQ(frmLoadDlg::SaveCacheFile(tmp.file(QStringLiteral("gone/board.html")), page, &description), 76);
    EXPECT_EQ(description, QStringLiteral("パスが見つかりません。"));
    ASSERT_TRUE(QDir().mkpath(cacheFile(2)));
    EXPECT_EQ(frmLoadDlg::SaveCacheFile(cacheFile(2), page, &description), 75);
    EXPECT_EQ(description, QStringLiteral("パス名が無効です。"));

    // A folder the program may not write into.
    const QString locked = tmp.file(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    ::chmod(QFile::encodeName(locked).constData(), 0555);
    ::chmod(QFile::encodeName(tmp.path()).constData(), 0755);
    // Root ignores folder permissions, so the write has to be tried as an ordinary user. The
    // temporary folder above was opened to others so that this user can get as far as the locked
    // one.
    EXPECT_TRUE(RunUnprivileged([&] {
        QString d;
        return frmLoadDlg::SaveCacheFile(locked + QStringLiteral("/b.html"), page, &d) == 70 &&
               d == QStringLiteral("書き込みできません。");
    }));
    ::chmod(QFile::encodeName(locked).constData(), 0755);

    // A full disk (a file size limit stands in for it): nothing half-written is left behind.
    const QString full = cacheFile(3);
    // The limit is set in a child process, because lowering a hard limit cannot in general be
    // undone and would hit the later tests too.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process when a file grows past the limit; ignored, it
        // lets the write fail with an error the code can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit in bytes: the write can start but not finish.
        rlimit limit{512, 512};
        setrlimit(RLIMIT_FSIZE, &limit);
        QString d;
        const int number = frmLoadDlg::SaveCacheFile(full, page, &d);
        // Leaves at once, without the exit handlers and static destructors that belong to the
        // parent's test run. The result travels back as the exit status.
        _exit(number == 61 && d == QStringLiteral("ディスクの空き容量が不足しています。") ? 0 : 1);
    }
    int status = 0;
    // Waits for the child to end, so that the check for a leftover file comes after its clean-up.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(QFile::exists(full));
}

TEST_F(frmLoadDlgTest, PageLinksAndResourcesStayInside)
{
    const QString image = tmp.file(QStringLiteral("local.png"));
    // The picture really exists, so an empty resource below means that loading was refused and not
    // that the file was missing.
    QImage(4, 4, QImage::Format_RGB32).save(image);
    frmLoadDlgPage* page = dlg->WebBrowser(0);
    ASSERT_NE(page, nullptr);
    // The last argument is the page's own address, against which relative links are resolved.
    page->ShowDocument(QStringLiteral("<html><body><a href='next.cgi?a=1'>next</a>"
                                      "<a href='mailto:a@example.jp'>mail</a>"
                                      "<a href='javascript:alert(1)'>js</a>"
                                      "<a href='file:///etc/passwd'>file</a>"
                                      "<img src='file://%1'><img src='/etc/hostname'></body></html>").arg(image),
                       QStringLiteral("x"), QUrl(QStringLiteral("http://bbs.example.jp/cgi-bin/wbbs.cgi")));
    // The page must not follow links by itself; clicks go to the handler tested below.
    EXPECT_TRUE(page->openLinks() == false);
    const QVariant local = page->document()->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(image));
    EXPECT_TRUE(local.toByteArray().isEmpty());
    EXPECT_TRUE(page->document()->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("/etc/hostname")))
                    .toByteArray().isEmpty());

    // Raises the click signal directly with the address as written in the page, so the relative
    // one still has to be resolved by the handler.
    for (const char* href : {"next.cgi?a=1", "mailto:a@example.jp", "javascript:alert(1)", "file:///etc/passwd"})
        emit page->anchorClicked(QUrl(QString::fromLatin1(href)));
    const auto shell = boxes.shellRequests();
    // Two of the four links are passed on: the relative one, completed to an http address in the
    // page's folder, and the mail link. The script and the local file are dropped.
    ASSERT_EQ(shell.size(), 2u);
    EXPECT_EQ(shell[0].file, QStringLiteral("http://bbs.example.jp/cgi-bin/next.cgi?a=1"));
    EXPECT_EQ(shell[1].file, QStringLiteral("mailto:a@example.jp"));
}


} // namespace
