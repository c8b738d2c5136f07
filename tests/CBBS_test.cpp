// Receiving boards from the local sample board, and the posting pages.
#include "engine/mdlMain.h"
#include "platform/Inet.h"
#include "platform/VbError.h"
#include "platform/dao/DbEngine.h"
#include "support/BoxRecorder.h"
#include "support/EngineFixture.h"
#include "support/SampleBoard.h"

#include "platform/AnsiCodePage.h"
#include "support/LogRecords.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QLocale>
#include <QTimer>

#include <map>
#include <random>

namespace {

// Board numbers the tests store under. Some queries below spell them out as "BBS_ID = 3" and
// "BBS_ID = 14", so a changed number must be changed there too.
constexpr int32_t kOrdinary = 3, kLeft = 13, kRight = 14;

// Keeps the order of arrival, so comparing the result with a list checks the number, the order and
// the exact query of the requests at once.
QStringList PathsOf(const QList<SampleBoard::Request>& requests)
{
    QStringList out;
    for (const auto& r : requests)
        out << r.path;
    return out;
}

// Answers every request on 127.0.0.1 with one fixed page, for pages the sample board never sends.
class FixedPageServer {
public:
    // The server runs in the thread that creates it, so it answers only while that thread
    // processes events, which here means during the engine's blocking receive.
    explicit FixedPageServer(const QByteArray& body) : body_(body)
    {
        // With no port given the system picks a free one; url() reads it back, so tests do not
        // collide over a fixed port.
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // A request counts once the blank line that ends its headers has come in.
                    if (!s->readAll().contains("\r\n\r\n"))
                        return;
                    ++requests;
                    // Content-Length is the size of the body in bytes, so the page has to be
                    // encoded before it is handed in.
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: "
                             + QByteArray::number(body_.size()) + "\r\n\r\n" + body_);
                    // Closes only after the written bytes have gone out. The answer says
                    // "Connection: close", so each further page comes over a new connection.
                    s->disconnectFromHost();
                });
                // Sockets belong to the server object; this frees each one as its connection ends
                // instead of keeping them until the server goes.
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/wbbs.cgi").arg(server_.serverPort()); }
    int requests = 0;

private:
    QTcpServer server_;
    QByteArray body_;
};

// Answers "logno=N" with the Nth of its pages (CP932), an empty page past the last.
class PagedServer {
public:
    explicit PagedServer(QList<QByteArray> pages) : pages_(std::move(pages))
    {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray request = s->readAll();
                    if (!request.contains("\r\n\r\n"))
                        return;
                    // Skips the six characters of "logno=" and reads up to the next space:
                    // "...&logno=3 HTTP/1.1" gives 3. The number therefore has to be the last
                    // parameter of the query.
                    const qsizetype at = request.indexOf("logno=") + 6;
                    const int page = request.mid(at, request.indexOf(' ', at) - at).toInt();
                    // Page numbers count from 0. With 8 pages, logno=7 gets the last one and
                    // logno=8 an empty body with Content-Length 0.
                    const QByteArray body = page < pages_.size() ? pages_[page] : QByteArray();
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: "
                             + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    s->disconnectFromHost();
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/wbbs.cgi").arg(server_.serverPort()); }

private:
    QTcpServer server_;
    QList<QByteArray> pages_;
};

} // namespace

// Runs the engine against a sample board in the same process. Tests set up a board record, call
// LoadBBS, then compare three things: the requests the server recorded, the states and errors in
// events, and the rows in the database.
class CBBSReceiveTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its board.
        ASSERT_TRUE(server.isRunning());
        // A generous limit for the ordinary tests; the failure test lowers it to 1 to provoke a
        // time-out.
        engine.setTimeout(10);
    }
    // The ordinary board at url, its page size in its cookie.
    void ordinary(const QString& url, int32_t maxCount, int32_t downloadCount = 30)
    {
        // The record has to be stored first, because the page size is set through a property
        // object looked up by the board's number.
        setBoard(kOrdinary, url, maxCount);
        CBBSProperty p = board(kOrdinary);
        p.setDownloadCount(downloadCount);
    }
    QString path(const QString& url) const { return url.mid(server.baseUrl().size() - 1); }

    // Holds 100 messages unless a "messages-N" switch in the address asks for another number.
    SampleBoard server{100};
};

// With 30 a page, 100 messages come as 30 + 30 + 30 + 10, hence four requests numbered 0 to 3. The
// counts run over the whole receive, not over one page.
TEST_F(CBBSReceiveTest, UnreadReceivePageByPageMovesTheUnreadPosition)
{
    const QString url = server.boardUrl();
    ordinary(url, 100, 30);

    EXPECT_TRUE(engine.LoadBBS(kOrdinary, true));
    EXPECT_FALSE(engine.IsLoad());
    EXPECT_FALSE(engine.IsError());
    EXPECT_EQ(engine.SaveCount(), 100);
    EXPECT_EQ(engine.AnalyseCount(), 100);
    EXPECT_EQ(countOf(QStringLiteral("BBS_ID = 3 AND Read = False")), 100);
    const QString base = path(url) + QStringLiteral("?dousa=log&logmidoku=1&logno=");
    EXPECT_EQ(PathsOf(server.requests()), (QStringList{base + "0", base + "1", base + "2", base + "3"}));
    // Every request carried the board's cookie (page size 30 came from it).
    for (const auto& r : server.requests())
        EXPECT_TRUE(r.cookie.contains(",,,,20,,,0,30")) << r.cookie.constData();

    // The texts count pages from 1 while the query counts from 0, so the fourth text belongs to
    // logno=3.
    EXPECT_TRUE(events.has(QStringLiteral("127.0.0.1 を探しています。")));
    EXPECT_TRUE(events.has(QStringLiteral("127.0.0.1 に接続中です。")));
    EXPECT_TRUE(events.has(QStringLiteral("1番目のログを要求しています。")));
    EXPECT_TRUE(events.has(QStringLiteral("4番目のログを要求しています。")));
    // The byte count is reported as chunks arrive, with a thousands separator; 2,048 is the count
    // after a first full chunk.
    EXPECT_TRUE(events.has(QStringLiteral("2,048バイト受信しました。")));
    EXPECT_TRUE(events.has(QStringLiteral("未読位置を100に変更しています。")));
    EXPECT_TRUE(events.has(QStringLiteral("未読位置を100に設定しました。")));
    EXPECT_TRUE(events.errors().isEmpty());
    EXPECT_EQ(board(kOrdinary).NoReadPoint(), 100);

    // Texts with a bar and an apostrophe, bodies with their line ends, replies in one thread.
    EXPECT_EQ(column(kOrdinary, 5, QStringLiteral("Subject")).toString(), QStringLiteral("題名5 It's a | bar"));
    EXPECT_EQ(column(kOrdinary, 7, QStringLiteral("Body")).toString(),
              QStringLiteral("7番目の投稿です。\r\n> 引用された行\r\n最後の行"));
    // Every body intact.
    auto rs = db->OpenRecordset(QStringLiteral("SELECT ID, Body FROM Message WHERE BBS_ID = 3"), dao::dbOpenSnapshot);
    // Counting the rows as they are compared keeps the loop from passing on an empty result.
    int bodies = 0;
    for (; !rs->isEOF(); rs->MoveNext(), ++bodies)
        EXPECT_EQ(rs->Fields(1).Value().toString(),
                  QStringLiteral("%1番目の投稿です。\r\n> 引用された行\r\n最後の行").arg(rs->Fields(0).Value().toInt()));
    EXPECT_EQ(bodies, 100);
    rs->Close();
    // Message 9 answers 8, and 8 starts its own thread, so both columns hold 8.
    EXPECT_EQ(column(kOrdinary, 9, QStringLiteral("InReplyTo")).toInt(), 8);
    EXPECT_EQ(column(kOrdinary, 9, QStringLiteral("RootThread")).toInt(), 8);

    // Nothing new: one short page, the position stays, no position texts.
    events.clear();
    // The position is now 100, so the board has nothing newer to send. The request list still
    // holds the first four, which makes 5 in all.
    EXPECT_TRUE(engine.LoadBBS(kOrdinary, true));
    EXPECT_EQ(engine.SaveCount(), 0);
    EXPECT_EQ(server.requests().size(), 5);
    EXPECT_FALSE(events.has(QStringLiteral("未読位置を100に変更しています。")));
    EXPECT_EQ(board(kOrdinary).NoReadPoint(), 100);
}

TEST_F(CBBSReceiveTest, PageLimitShortPagesAndStoredMessages)
{
    // The numbers follow from two stops: the page limit, which is maxCount / downloadCount rounded
    // up and at least 1, and a page with fewer messages than the page size.
    struct Case {
        const char* name;
        int messages, maxCount, downloadCount;
        bool exitIfFound;
        int requests, saved;
    };
    // Each case starts from an empty board; "again" cases receive twice and count the second.
    const Case first[] = {
        {"MaxCount 0 still asks one page", 100, 0, 30, false, 1, 30},
        {"page limit rounds up", 100, 50, 20, false, 3, 60},
        {"short second page ends it", 45, 400, 30, false, 2, 45},
        {"exact pages then an empty one", 60, 400, 30, false, 3, 60},
    };
    for (const Case& c : first) {
        db->Execute(QStringLiteral("DELETE FROM Message"));
        // The server's list grows through the whole test, so each case counts from where the one
        // before it stopped.
        const int before = server.requests().size();
        ordinary(server.boardUrl({QStringLiteral("messages-%1").arg(c.messages)}), c.maxCount, c.downloadCount);
        EXPECT_TRUE(engine.LoadBBS(kOrdinary, false)) << c.name;
        EXPECT_EQ(server.requests().size() - before, c.requests) << c.name;
        EXPECT_EQ(engine.SaveCount(), c.saved) << c.name;
    }

    // Whole-log receives of an already stored log: on through stored pages, or stop at the first
    // with ExitIfMessageFound.
    db->Execute(QStringLiteral("DELETE FROM Message"));
    // 90 / 30 allows three pages, which stores the messages 100 down to 11.
    ordinary(server.boardUrl(), 90, 30);
    ASSERT_TRUE(engine.LoadBBS(kOrdinary, false));
    int before = server.requests().size();
    // Every message of the first page is already stored, so the receive stops there: 30 analysed,
    // none saved, one request.
    EXPECT_TRUE(engine.LoadBBS(kOrdinary, false, true));
    EXPECT_EQ(server.requests().size() - before, 1);
    EXPECT_EQ(engine.SaveCount(), 0);
    EXPECT_EQ(engine.AnalyseCount(), 30);
    before = server.requests().size();
    // Without the flag, stored messages are no reason to stop; all three pages are parsed again, 3
    // x 30 = 90.
    EXPECT_TRUE(engine.LoadBBS(kOrdinary, false, false));
    EXPECT_EQ(server.requests().size() - before, 3);
    EXPECT_EQ(engine.AnalyseCount(), 90);
}

TEST_F(CBBSReceiveTest, UnreadPositionOnlyMovesUp)
{
    ordinary(server.boardUrl(), 400);
    // Set above the highest number on the board, 100. Asking for the whole log makes the messages
    // come in spite of that, so the receive has a lower number at hand and must not write it.
    board(kOrdinary).setNoReadPoint(500);
    EXPECT_TRUE(engine.LoadBBS(kOrdinary, false));
    EXPECT_EQ(engine.SaveCount(), 100);
    EXPECT_EQ(board(kOrdinary).NoReadPoint(), 500);
    EXPECT_FALSE(events.has(QStringLiteral("未読位置を100に変更しています。")));
}

TEST_F(CBBSReceiveTest, WholeLogReceiveAsksTheWholeLogAndStillMovesThePosition)
{
    const QString url = server.boardUrl();
    ordinary(url, 100, 30);
    // Messages 1 to 40 count as read here, yet all 100 are saved below: with logmidoku=0 the
    // position does not limit what the board sends.
    board(kOrdinary).setNoReadPoint(40);

    EXPECT_TRUE(engine.LoadBBS(kOrdinary, false));
    EXPECT_EQ(engine.SaveCount(), 100);
    const QString base = path(url) + QStringLiteral("?dousa=log&logmidoku=0&logno=");
    EXPECT_EQ(PathsOf(server.requests()), (QStringList{base + "0", base + "1", base + "2", base + "3"}));
    EXPECT_TRUE(events.has(QStringLiteral("未読位置を100に変更しています。")));
    EXPECT_EQ(board(kOrdinary).NoReadPoint(), 100);

    // The highest number parsed counts, stored before or not.
    board(kOrdinary).setNoReadPoint(60);
    EXPECT_TRUE(engine.LoadBBS(kOrdinary, false));
    EXPECT_EQ(engine.SaveCount(), 0);
    EXPECT_EQ(board(kOrdinary).NoReadPoint(), 100);
}

TEST_F(CBBSReceiveTest, RightOneLineBoardReceivesAfterItsOwnPosition)
{
    // The left board has read everything; the right one nothing but the ten oldest.
    const QString url = server.boardUrl({QStringLiteral("messages-60")}, true);
    // The last argument is the side, 0 for left and 1 for right. Both records use one address, so
    // the side has to reach the board through l_or_r.
    setBoard(kLeft, url, 100, 0);
    setBoard(kRight, url, 100, 1);
    board(kLeft).setNoReadPoint(60);
    board(kRight).setNoReadPoint(10);

    EXPECT_TRUE(engine.LoadBBS(kRight, true));
    // The 50 messages numbered 11 to 60. Had the left board's position been used, nothing would
    // have come.
    EXPECT_EQ(engine.SaveCount(), 50);
    const QString right = path(url) + QStringLiteral("?&l_or_r=1&dousa=log&logmidoku=1&logno=");
    // The 50 messages fill the first page exactly, so a second, empty one is asked before the end
    // is known.
    EXPECT_EQ(PathsOf(server.requests()), (QStringList{right + "0", right + "1"}));
    EXPECT_EQ(countOf(QStringLiteral("BBS_ID = 14 AND ID <= 10")), 0);
    EXPECT_EQ(board(kRight).NoReadPoint(), 60);
    EXPECT_EQ(board(kLeft).NoReadPoint(), 60);
    // The cookie carries both positions around the page size of 50: 60 for the left board, 10 for
    // the right one.
    for (const auto& r : server.requests())
        EXPECT_TRUE(r.cookie.contains(",,,,30,,,60,50,10")) << r.cookie.constData();
}

TEST_F(CBBSReceiveTest, OneLineBoardsShareAnAddressAndKeepTwoPositions)
{
    const QString url = server.boardUrl({}, true);
    setBoard(kLeft, url, 100, 0);
    setBoard(kRight, url, 100, 1);

    // Only the left board is received here; the right one's position has to stay at 0 although the
    // address is the same.
    EXPECT_TRUE(engine.LoadBBS(kLeft, true));
    EXPECT_EQ(engine.SaveCount(), 100);
    const QString left = path(url) + QStringLiteral("?&l_or_r=0&dousa=log&logmidoku=1&logno=");
    EXPECT_EQ(PathsOf(server.requests()), (QStringList{left + "0", left + "1"})); // 50 a page
    EXPECT_EQ(board(kLeft).NoReadPoint(), 100);
    EXPECT_EQ(board(kRight).NoReadPoint(), 0);
    // Subjects made from the bodies: 50 characters at most.
    EXPECT_EQ(column(kLeft, 1, QStringLiteral("Subject")).toString(), QStringLiteral("左のひとこと1"));
    const QString long10 = column(kLeft, 10, QStringLiteral("Body")).toString();
    // 51 characters is the shortest body that has to be cut: its first 47 plus three dots make a
    // subject of exactly 50.
    ASSERT_EQ(long10.size(), 51);
    EXPECT_EQ(column(kLeft, 10, QStringLiteral("Subject")).toString(), long10.left(47) + QStringLiteral("..."));

    EXPECT_TRUE(engine.LoadBBS(kRight, false));
    const QString right = path(url) + QStringLiteral("?&l_or_r=1&dousa=log&logmidoku=0&logno=0");
    // Index 2 is the first request of the right board, after the two pages of the left one.
    EXPECT_EQ(server.requests()[2].path, right);
    // Message 1 exists on both sides under the same number. Board number and message number
    // together tell the rows apart.
    EXPECT_EQ(column(kRight, 1, QStringLiteral("Body")).toString(), QStringLiteral("右のひとこと1"));
    EXPECT_EQ(board(kRight).NoReadPoint(), 100);
    EXPECT_EQ(board(kLeft).NoReadPoint(), 100);
}

TEST_F(CBBSReceiveTest, LoneLineEndsAreStoredAsCrLf)
{
    // The board sends its bodies with a lone LF, then with a lone CR. The rows are deleted in
    // between, so that the second round stores its own messages instead of meeting those of the
    // first.
    for (const char* eol : {"eol-lf", "eol-cr"}) {
        db->Execute(QStringLiteral("DELETE FROM Message"));
        ordinary(server.boardUrl({QString::fromLatin1(eol), QStringLiteral("messages-3")}), 30);
        EXPECT_TRUE(engine.LoadBBS(kOrdinary, false)) << eol;
        EXPECT_EQ(engine.SaveCount(), 3) << eol;
        EXPECT_EQ(column(kOrdinary, 2, QStringLiteral("Body")).toString(),
                  QStringLiteral("2番目の投稿です。\r\n> 引用された行\r\n最後の行")) << eol;
    }
}

TEST_F(CBBSReceiveTest, FailuresEndTheReceiveWithTheirTextAndKeepThePosition)
{
    struct Case {
        const char* name;
        QStringList switches;
        QString error;   // the error text, or its beginning when prefix
        bool prefix;
        int stored;      // pages before the failing one were stored
    };
    // "from-1" lets page 0 through and applies the other switch from logno=1 on, so the third case
    // has 30 messages stored when the connection breaks. The other cases fail on their first page.
    // Only the fixed start of the text is compared where the rest can vary.
    const Case cases[] = {
        {"404", {QStringLiteral("status-404")}, QStringLiteral("Error:HTTP/1.1 404 Not Found"), false, 0},
        {"error page", {QStringLiteral("error-1")}, QStringLiteral("エラー:ただいまメンテナンス中です。\r"), false, 0},
        {"cut in the second body", {QStringLiteral("from-1"), QStringLiteral("cut-500")}, QStringLiteral("受信エラー("), true, 30},
        {"time-out", {QStringLiteral("stall-4000")}, QStringLiteral("受信エラー(12002):"), true, 0},
    };
    // Has to be shorter than the stall of the last case, or that page would arrive in the end.
    engine.setTimeout(1);
    for (const Case& c : cases) {
        db->Execute(QStringLiteral("DELETE FROM Message"));
        events.clear();
        ordinary(server.boardUrl(c.switches), 100);
        EXPECT_FALSE(engine.LoadBBS(kOrdinary, true)) << c.name;
        EXPECT_TRUE(engine.IsError()) << c.name;
        EXPECT_FALSE(engine.IsLoad());
        // Exactly one error per failed receive; the check is fatal because the entry is read by
        // index next.
        ASSERT_EQ(events.errors().size(), 1) << c.name;
        if (c.prefix)
            EXPECT_TRUE(events.errors()[0].startsWith(c.error)) << events.errors()[0].toStdString();
        else
            EXPECT_EQ(events.errors()[0], c.error) << c.name;
        // Error states have to be marked for the log as well, not just shown.
        for (const auto& s : events.states) {
            if (s.isError) {
                EXPECT_TRUE(s.addLog);
            }
        }
        EXPECT_EQ(countOf(QStringLiteral("BBS_ID = 3")), c.stored) << c.name;
        // Holds for the case with 30 stored messages too: the position moves only at the end of a
        // whole receive, so the next unread receive asks for them again and no gap is left.
        EXPECT_EQ(board(kOrdinary).NoReadPoint(), 0) << c.name;
    }
}

TEST_F(CBBSReceiveTest, StartFailureIsReported)
{
    // A scheme the connection does not handle makes the start itself fail, which is reported as
    // "Error(number):" instead of through an HTTP status.
    setBoard(kOrdinary, QStringLiteral("ftp://127.0.0.1/wbbs.cgi"), 100);
    EXPECT_FALSE(engine.LoadBBS(kOrdinary, true));
    ASSERT_EQ(events.errors().size(), 1);
    EXPECT_TRUE(events.errors()[0].startsWith(QStringLiteral("Error(%1):").arg(Inet::icProtMismatch)))
        << events.errors()[0].toStdString();
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(CBBSReceiveTest, CancelDuringTheSecondPage)
{
    ordinary(server.boardUrl({QStringLiteral("from-1"), QStringLiteral("stall-3000")}), 100);
    // Waits for the text that announces the second page, then cancels 50 ms later from the event
    // loop. By then the engine is waiting for the stalled answer, so the cancel has to break into
    // that wait.
    QObject::connect(&engine, &CBBS::StateChanged, &engine, [this](const QString& text) {
        if (text == QStringLiteral("2番目のログを要求しています。"))
            QTimer::singleShot(50, &engine, [this] { engine.Cancel(); });
    });
    EXPECT_FALSE(engine.LoadBBS(kOrdinary, true));
    // The stalled page was not waited for: nothing of it arrived.
    bool secondAsked = false;
    // Byte counts of the first page are expected, so the check starts only at the request for the
    // second page.
    for (const auto& st : events.states) {
        secondAsked = secondAsked || st.text == QStringLiteral("2番目のログを要求しています。");
        if (secondAsked) {
            EXPECT_FALSE(st.text.endsWith(QStringLiteral("バイト受信しました。"))) << st.text.toStdString();
        }
    }
    // Without this the loop above would prove nothing if the second page had not been asked for.
    EXPECT_TRUE(secondAsked);
    EXPECT_TRUE(engine.IsCancel());
    // A cancel makes LoadBBS return false but is no error: IsCancel tells it from a failure, and
    // no error text is sent.
    EXPECT_FALSE(engine.IsError());
    EXPECT_TRUE(events.errors().isEmpty());
    EXPECT_EQ(countOf(QStringLiteral("BBS_ID = 3")), 30); // the first page stays stored
    // The 30 stored messages do not move the position, because the receive did not reach its end.
    EXPECT_EQ(board(kOrdinary).NoReadPoint(), 0);
    EXPECT_EQ(server.requests().size(), 2);

    // The next receive clears the flag and goes on from where the board's position stands.
    EXPECT_TRUE(engine.LoadBBS(kOrdinary, false, true));
    EXPECT_FALSE(engine.IsCancel());
}

TEST_F(CBBSReceiveTest, CancelWhileAPageIsParsedAsksForNoFurtherPage)
{
    ordinary(server.boardUrl(), 100);
    // Cancels from inside the parsing of the page, where no request is waiting to be broken off.
    QObject::connect(&engine, &CBBS::Loaded, &engine, [this](const CMessagePtr& m) {
        if (m->ID == 90)
            engine.Cancel();
    });
    EXPECT_FALSE(engine.LoadBBS(kOrdinary, true));
    EXPECT_TRUE(engine.IsCancel());
    EXPECT_FALSE(engine.IsError());
    EXPECT_TRUE(events.errors().isEmpty());
    EXPECT_EQ(server.requests().size(), 1);
    // What was stored before the cancel stays; the position waits for a whole receive.
    EXPECT_EQ(countOf(QStringLiteral("BBS_ID = 3")), 11);
    EXPECT_EQ(board(kOrdinary).NoReadPoint(), 0);
    EXPECT_FALSE(events.has(QStringLiteral("未読位置を100に変更しています。")));
}

TEST_F(CBBSReceiveTest, APageThatCannotBeCommittedIsNotCountedAsReceived)
{
    // The database goes away in the middle of the first page (the program is being closed, the
    // disk failed): the page was not stored whole, so the unread position must not pass it.
    // What was stored before the close is kept (the page arrives newest first: 100 down to 95).
    ordinary(server.boardUrl(), 100);
    // The handler closes the very database the engine is storing into, while the page is still
    // being parsed.
    QObject::connect(&engine, &CBBS::Loaded, &engine, [this](const CMessagePtr& m) {
        if (m->ID == 95)
            db->Close();
    });
    EXPECT_FALSE(engine.LoadBBS(kOrdinary, true));
    EXPECT_TRUE(engine.IsError());
    // Six messages reached the file, yet the count stays 0, because it takes in a page only once
    // the page is stored whole.
    EXPECT_EQ(engine.SaveCount(), 0);
    EXPECT_FALSE(events.errors().isEmpty());
    EXPECT_EQ(server.requests().size(), 1);

    // The closed handle cannot be used again. The file is opened anew, and the engine has to be
    // given the new handle before board records are read.
    db = dao::DbEngine::OpenDatabase(tmp.file(QStringLiteral("log.mdb")));
    engine.Initialize(db);
    EXPECT_EQ(board(kOrdinary).NoReadPoint(), 0);
    // Counts every row of the table whatever its board. That both counts are 6 shows that the rows
    // are exactly 95 to 100.
    EXPECT_EQ(countOf(QStringLiteral("1 = 1")), 6);
    EXPECT_EQ(countOf(QStringLiteral("ID >= 95")), 6);
}

// The roots after a receive of several pages: every row still at 0 handled after each page in
// rising number order, each looking up its parent as the rows before it left it; a row left
// waiting by an earlier run is picked up too.
TEST_F(CBBSReceiveTest, ThreadRootsAcrossPagesMatchARowByRowUpdate)
{
    using LogRecords::Record;
    // A reply of 0 means the message answers nothing; a root of 0 means the row is still waiting
    // for its thread.
    struct Row {
        int32_t reply = 0, root = 0;
    };
    // Walked in rising number order, which the expected result depends on; an unordered container
    // would give other roots.
    std::map<int32_t, Row> model;
    // Stored before the receive and still waiting: 5 answers 7, which comes on some page.
    db->Execute(QStringLiteral("INSERT INTO Message(BBS_ID, ID, Read, Subject, Homepage, Mail, PostName, PostDate,"
                               " InReplyTo, Body, RootThread, Mark) VALUES(3, 5, 0, 's', '', '', 'n', 37623, 7, 'b', 0, 0)"));
    model[5] = Row{7, 0};

    constexpr int kPages = 8, kPerPage = 12;
    // A fixed seed repeats the same pages on each run. The expected roots are worked out from
    // those same records, not from stored numbers.
    std::mt19937 random(4711);
    QList<QList<Record>> pages;
    QList<QByteArray> bytes;
    for (int page = 0; page < kPages; ++page) {
        QList<Record> records;
        for (int k = 0; k < kPerPage; ++k) {
            // 96 records drawn from 80 numbers must repeat some, so messages that are already
            // stored turn up again, on the same page or a later one.
            const int32_t id = std::uniform_int_distribution<int32_t>(0, 79)(random);
            const int pick = std::uniform_int_distribution<int>(0, 9)(random);
            // Of ten picks, three answer nothing, one answers itself and six answer a number from
            // 1 to 89. Numbers 80 to 89 are not drawn as messages, so some parents never arrive.
            const int32_t reply = pick < 3 ? 0 : pick == 3 ? id : std::uniform_int_distribution<int32_t>(1, 89)(random);
            records << Record{.id = id, .inReplyTo = reply == 0 ? QString() : QString::number(reply)};
        }
        pages << records;
        bytes << AnsiCodePage::fromUnicode(LogRecords::LogText(records));
    }
    PagedServer paged(bytes);
    // 96 messages at 12 a page allow exactly eight pages, and each is full, so no short page ends
    // the receive early.
    ordinary(paged.url(), kPages * kPerPage, kPerPage);
    ASSERT_TRUE(engine.LoadBBS(kOrdinary, false));
    EXPECT_EQ(engine.AnalyseCount(), kPages * kPerPage);

    for (const QList<Record>& records : pages) {
        // try_emplace leaves an existing entry alone, as a message that is already stored keeps
        // its first reply number.
        for (const Record& r : records)
            model.try_emplace(r.id, Row{r.inReplyTo.isEmpty() ? 0 : r.inReplyTo.toInt(), 0});
        for (auto& [id, row] : model) {
            if (row.root != 0)
                continue;
            // A row that answers nothing, itself or a message not stored so far becomes its own
            // root, and stays so even if the parent comes later.
            const auto parent = row.reply == 0 || row.reply == id ? model.end() : model.find(row.reply);
            // The parent's root is taken as it stands. If 5 answers 7 and both wait, 5 comes first
            // and reads 0, then 7 gets its root; 5 takes it over only after the next page. A row
            // left at 0 by the last page is expected to stay 0.
            row.root = parent == model.end() ? id : parent->second.root;
        }
    }
    for (const auto& [id, row] : model)
        ASSERT_EQ(column(kOrdinary, id, QStringLiteral("RootThread")).toInt(), row.root)
            << "message " << id << " replying to " << row.reply;
}

TEST_F(CBBSReceiveTest, BrokenRecordsEndTheReceiveAfterTheirPageButDoNotFailIt)
{
    using LogRecords::Record;
    QList<Record> records;
    // Newest first, with an unreadable date in message 17 alone.
    for (int id = 30; id >= 1; --id)
        records << Record{.id = id, .date = id == 17 ? QStringLiteral("壊れた日付") : Record().date};
    FixedPageServer page(AnsiCodePage::fromUnicode(LogRecords::LogText(records, QStringLiteral("<!-- footer -->"))));
    ordinary(page.url(), 100, 30);

    // A broken record is no failure of the receive: LoadBBS returns true and IsError stays false,
    // while AnalyseError and the separate list of load errors report it.
    EXPECT_TRUE(engine.LoadBBS(kOrdinary, true));
    EXPECT_FALSE(engine.IsError());
    EXPECT_EQ(engine.AnalyseError(), -1);
    EXPECT_EQ(page.requests, 1); // 29 parsed of 30: a short page
    EXPECT_EQ(engine.SaveCount(), 29);
    ASSERT_EQ(events.loadErrors.size(), 1u);
    // Thirteen records, 30 down to 18, stand before the broken one, and 13 is the number in the
    // text.
    EXPECT_EQ(events.loadErrors[0].text, QStringLiteral("13件目のログが壊れていました。"));
    EXPECT_TRUE(events.errors().isEmpty());
    // The position passes the broken message 17, since the highest number parsed counts.
    EXPECT_EQ(board(kOrdinary).NoReadPoint(), 30);
}

TEST_F(CBBSReceiveTest, ATwoByteCharacterSplitBetweenChunksArrivesWhole)
{
    using LogRecords::Record;
    Record r{.id = 1, .body = QString()};
    // The length in bytes of everything before the body, measured with an empty body so that the
    // filler can be worked out from it.
    const qsizetype head = AnsiCodePage::fromUnicode(LogRecords::RecordText(r)).size();
    // The filler below needs 2047 - head characters, which must be more than none.
    ASSERT_LT(head, 2047);
    // "漢" takes bytes 2047 and 2048: its lead byte ends the first chunk.
    r.body = QString(2047 - head, QLatin1Char('a')) + QStringLiteral("漢字の本文");
    const QByteArray bytes = AnsiCodePage::fromUnicode(LogRecords::LogText({r}));
    // Proves the layout before the receive is tested: at index 2047, the last byte of a 2,048-byte
    // chunk, the two-byte character begins. If the record format changes, this fails instead of
    // the test quietly losing its point.
    ASSERT_EQ(bytes.mid(2047, 2), AnsiCodePage::fromUnicode(QStringLiteral("漢")));
    FixedPageServer page(bytes);
    ordinary(page.url(), 30);

    EXPECT_TRUE(engine.LoadBBS(kOrdinary, false));
    EXPECT_EQ(column(kOrdinary, 1, QStringLiteral("Body")).toString(), r.body);
    EXPECT_TRUE(events.has(QStringLiteral("2,048バイト受信しました。")));
    // The count adds up over the chunks, so the last text names the size of the whole page in
    // bytes.
    EXPECT_TRUE(events.has(QStringLiteral("%1バイト受信しました。").arg(QLocale(QLocale::Japanese, QLocale::Japan).toString(bytes.size()))));
}

TEST_F(CBBSReceiveTest, ARunCalledAgainFromAHandlerRefusesAndLeavesTheRunAlone)
{
    ordinary(server.boardUrl(), 100, 30);
    const QString file = tmp.write(QStringLiteral("past.txt"),
                                   AnsiCodePage::fromUnicode(LogRecords::LogText({LogRecords::Record{.id = 500}})));
    // The starting values are chosen to fail: the results are true where false is expected, and
    // the counts before and after differ. A handler that did not run to its end cannot pass.
    struct Nested {
        bool load = true, import = true;
        int32_t countBefore = -1, countAfter = -2, savedBefore = -1, savedAfter = -2;
        bool stillLoading = false, inTransaction = false;
        int32_t related = -1;
    } nested;
    bool done = false;
    QObject::connect(&engine, &CBBS::StateChanged, &engine, [&](const QString& text) {
        // Once, in the middle of the second page: its transaction is open.
        if (done || text != QStringLiteral("5件目を解析中...") || engine.AnalyseCount() < 30)
            return;
        // Set before the nested calls, so that texts sent during them cannot start the handler a
        // second time.
        done = true;
        nested.countBefore = engine.AnalyseCount();
        nested.savedBefore = engine.SaveCount();
        // Both ways to start a run are tried while one is going on; each has to return false
        // without resetting the counts.
        nested.load = engine.LoadBBS(kOrdinary, false);
        nested.import = engine.ImportLog(kOrdinary, file);
        // A related search while receiving, and one that fails.
        engine.ExecSQL(QStringLiteral("SELECT * FROM Message WHERE BBS_ID = 3 AND InReplyTo = 0"));
        nested.related = engine.Count();
        // The failing search must not take the open transaction of the page with it, which is
        // checked right after.
        EXPECT_THROW(engine.ExecSQL(QStringLiteral("SELECT * FROM NoSuchTable")), VbError);
        nested.countAfter = engine.AnalyseCount();
        nested.savedAfter = engine.SaveCount();
        nested.stillLoading = engine.IsLoad() && !engine.IsImport();
        nested.inTransaction = db->InTransaction();
    });

    EXPECT_TRUE(engine.LoadBBS(kOrdinary, true));
    ASSERT_TRUE(done);
    EXPECT_FALSE(nested.load);
    EXPECT_FALSE(nested.import);
    EXPECT_EQ(nested.countBefore, nested.countAfter);
    EXPECT_EQ(nested.savedBefore, nested.savedAfter);
    EXPECT_TRUE(nested.stillLoading);
    EXPECT_TRUE(nested.inTransaction);
    EXPECT_GT(nested.related, 0);

    // The run went on as if nothing had been called: four pages, every message, the position.
    EXPECT_FALSE(engine.IsLoad());
    EXPECT_EQ(engine.SaveCount(), 100);
    EXPECT_EQ(engine.AnalyseCount(), 100);
    EXPECT_EQ(server.requests().size(), 4);
    EXPECT_TRUE(events.errors().isEmpty());
    EXPECT_EQ(countOf(QStringLiteral("BBS_ID = 3")), 100);
    // Message 500 exists only in the past log file, so its absence shows the refused import stored
    // nothing.
    EXPECT_EQ(countOf(QStringLiteral("ID = 500")), 0);
    EXPECT_EQ(countOf(QStringLiteral("RootThread = 0")), 0);
    EXPECT_EQ(board(kOrdinary).NoReadPoint(), 100);
    EXPECT_FALSE(db->InTransaction());
    EXPECT_FALSE(events.has(file + QStringLiteral("の取込中...")));
}

TEST_F(CBBSReceiveTest, Cp932BytesDecodeAlikeOnReceiveAndImport)
{
    // Bytes that Windows' conversion maps but iconv's CP932 refuses, unassigned pairs, a lead
    // byte whose trail is the next text, and characters that convert. Each undecodable byte (or
    // lead byte with the non-ASCII byte after it) is one U+FFFD, everything after it kept, whether
    // the bytes come from a board or a past log.
    struct Case {
        const char* hex;
        QString decoded;
    };
    const QChar bad(0xFFFD);
    // An unassigned pair is taken whole only if its second byte is not ASCII: "859f" gives one
    // replacement character, while "8540" gives one and keeps the "@". In "859f82a041" decoding is
    // back in step at once and finds あ and A.
    const Case cases[] = {
        {"80", QString(bad)},
        {"a0", QString(bad)},
        {"fd", QString(bad)},
        {"fe", QString(bad)},
        {"ff", QString(bad)},
        {"fdfeff", QString(3, bad)},
        {"8540", QString(bad) + QStringLiteral("@")},
        {"eb40", QString(bad) + QStringLiteral("@")},
        {"859f82a041", QString(bad) + QStringLiteral("あA")},
        {"82", QString(bad)},  // its would-be trail is the "|" that follows
        {"41a0428041", QStringLiteral("A") + bad + QStringLiteral("B") + bad + QStringLiteral("A")},
        {"a5", QStringLiteral("\uFF65")},
        {"8740", QStringLiteral("①")},
        {"fa40", QStringLiteral("\u2170")},
    };
    const QString body = QStringLiteral("1番目の投稿です。\r\n> 引用された行\r\n最後の行");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        // The "|end" after the bytes shows that nothing behind them was swallowed, not even by a
        // lone lead byte such as 82.
        const QString expected = body + c.decoded + QStringLiteral("|end");

        db->Execute(QStringLiteral("DELETE FROM Message"));
        ordinary(server.boardUrl({QStringLiteral("messages-1"), QStringLiteral("raw-") + QLatin1String(c.hex)}), 30);
        EXPECT_TRUE(engine.LoadBBS(kOrdinary, false));
        EXPECT_EQ(engine.SaveCount(), 1);
        EXPECT_EQ(column(kOrdinary, 1, QStringLiteral("Body")).toString(), expected);

        // The same record as a past log file.
        LogRecords::Record r{.id = 1, .body = body};
        // The bytes are joined in after the encoding, because encoding a Unicode text could not
        // produce the undecodable ones.
        const QByteArray file = AnsiCodePage::fromUnicode(LogRecords::RecordText(r)) + QByteArray::fromHex(c.hex)
            + AnsiCodePage::fromUnicode(QStringLiteral("|end") + LogRecords::kSeparator);
        // The received message has the same number 1; with it still stored, the import would have
        // nothing to save and the body checked would be the received one.
        db->Execute(QStringLiteral("DELETE FROM Message"));
        events.clear();
        const QString name = tmp.write(QStringLiteral("raw.txt"), file);
        EXPECT_TRUE(engine.ImportLog(kOrdinary, name));
        EXPECT_EQ(engine.SaveCount(), 1);
        EXPECT_TRUE(events.errors().isEmpty());
        EXPECT_EQ(column(kOrdinary, 1, QStringLiteral("Body")).toString(), expected);
    }
}

TEST_F(CBBSReceiveTest, AfterACompactionEveryHolderWorksOnTheReopenedFile)
{
    ordinary(server.boardUrl({QStringLiteral("messages-60")}), 60);
    ASSERT_TRUE(engine.LoadBBS(kOrdinary, false));
    // The compaction replaces the database held in this global. The test's own db keeps pointing
    // to the old object, which is how the old one can be seen to be closed.
    mdlMain::gDB = db;
    CBBSProperty current = board(kOrdinary); // the main window's current board record
    CBBSProperty copy = current;
    // Leaves a result open on the old database, so that the compaction has one to drop.
    engine.ExecSQL(QStringLiteral("SELECT * FROM Message WHERE BBS_ID = 3"));
    ASSERT_NE(engine.Recordset(), nullptr);

    ASSERT_TRUE(mdlMakeDB::CompactLogDatabase(mdlMain::gDB));
    ASSERT_NE(mdlMain::gDB, nullptr);
    ASSERT_NE(mdlMain::gDB, db);
    EXPECT_FALSE(db->IsOpen());
    // The result of the closed database went with it.
    EXPECT_EQ(engine.Recordset(), nullptr);

    // A receive stores into the new file and moves the position (the test's own handle is
    // refreshed by hand; the engine and the board records were handed the new database).
    db = mdlMain::gDB;
    // The board now has 90 messages of which 60 are stored, so one page of 30 brings the rest.
    ordinary(server.boardUrl({QStringLiteral("messages-90")}), 30);
    events.clear();
    EXPECT_TRUE(engine.LoadBBS(kOrdinary, true));
    EXPECT_TRUE(events.errors().isEmpty());
    EXPECT_EQ(engine.SaveCount(), 30);
    // The board records read and write the new file.
    EXPECT_EQ(current.NoReadCount(), 90);
    EXPECT_EQ(copy.NoReadCount(), 90);
    current.Name = QStringLiteral("改名した掲示板");
    EXPECT_TRUE(current.SetProperty());
    // One record writes the name and the other reads it back, so both must be working on the same
    // file.
    EXPECT_TRUE(copy.GetProperty(kOrdinary, mdlMain::gDB));
    EXPECT_EQ(copy.Name, QStringLiteral("改名した掲示板"));
    EXPECT_EQ(engine.ExecSQL(QStringLiteral("SELECT * FROM Message WHERE BBS_ID = 3")), dao::dbQSelect);
    EXPECT_EQ(engine.Count(), 90);
    engine.CloseLogMessages();

    // What they wrote is in the file itself, seen from a second connection.
    mdlMain::gDB->Close();
    auto other = dao::DbEngine::OpenDatabase(tmp.file(QStringLiteral("log.mdb")));
    auto rs = other->OpenRecordset(QStringLiteral("SELECT Count(*) FROM Message WHERE BBS_ID = 3"), dao::dbOpenSnapshot);
    EXPECT_EQ(rs->Fields(0).Value().toInt(), 90);
    rs->Close();
    rs = other->OpenRecordset(QStringLiteral("SELECT BBS_Name FROM BBS WHERE BBS_ID = 3"), dao::dbOpenSnapshot);
    EXPECT_EQ(rs->Fields(0).Value().toString(), QStringLiteral("改名した掲示板"));
    rs->Close();
    other->Close();
    // The global outlives the test and would otherwise hand this closed database to the next one.
    mdlMain::gDB.reset();
}

TEST_F(CBBSReceiveTest, ACompactionThroughACopyOfTheDatabaseStillReplacesTheProgramsOne)
{
    mdlMain::gDB = db;
    // A second pointer to the same database. The call gets this one and not the global, and both
    // have to end up on the reopened database.
    dao::DatabasePtr local = db;
    ASSERT_TRUE(mdlMakeDB::CompactLogDatabase(local));
    EXPECT_EQ(mdlMain::gDB, local);
    EXPECT_TRUE(mdlMain::gDB->IsOpen());
    // The helpers of the fixture work through db, which still points to the database from before
    // the compaction.
    db = mdlMain::gDB;
    ordinary(server.boardUrl({QStringLiteral("messages-5")}), 30);
    EXPECT_TRUE(engine.LoadBBS(kOrdinary, false));
    EXPECT_EQ(engine.SaveCount(), 5);
    EXPECT_EQ(countOf(QStringLiteral("BBS_ID = 3")), 5);
    mdlMain::gDB.reset();
}

// Needs no server: sending hands an address to the shell, and the addresses are compared as text.
class CBBSSendTest : public EngineTest {};

TEST_F(CBBSSendTest, PostingPagesOpenInTheBrowser)
{
    // Stands in for the shell, so the requests are recorded and their result can be set. It has to
    // exist before the first Send.
    BoxRecorder boxes;
    setBoard(kOrdinary, QStringLiteral("http://bbs.example.jp/cgi-bin/wbbs.cgi"), 400);
    setBoard(kRight, QStringLiteral("http://bbs.example.jp/cgi-bin/hitokoto.cgi"), 400, 1);
    setBoard(kLeft, QStringLiteral("http://bbs.example.jp/cgi-bin/hitokoto.cgi"), 400, 0);
    CMessage m;
    m.ID = 123;
    m.BBS_ID = kOrdinary;
    // With true the address asks for a reply and carries the message number as resno; with false
    // it asks for a new message and the number is left out.
    EXPECT_TRUE(engine.Send(m, true));
    EXPECT_TRUE(engine.Send(m, false));
    m.BBS_ID = kRight;
    EXPECT_TRUE(engine.Send(m, true));
    m.BBS_ID = kLeft;
    EXPECT_TRUE(engine.Send(m, false));
    const auto shell = boxes.shellRequests();
    // Fatal, because the four entries are read by index below.
    ASSERT_EQ(shell.size(), 4u);
    EXPECT_EQ(shell[0].file, QStringLiteral("http://bbs.example.jp/cgi-bin/wbbs.cgi?dousa=res&resno=123"));
    EXPECT_EQ(shell[1].file, QStringLiteral("http://bbs.example.jp/cgi-bin/wbbs.cgi?dousa=sinki"));
    // One-line boards add their side at the end, 0 for left included; an ordinary board's address
    // has no l_or_r.
    EXPECT_EQ(shell[2].file, QStringLiteral("http://bbs.example.jp/cgi-bin/hitokoto.cgi?dousa=res&resno=123&l_or_r=1"));
    EXPECT_EQ(shell[3].file, QStringLiteral("http://bbs.example.jp/cgi-bin/hitokoto.cgi?dousa=sinki&l_or_r=0"));
    for (const auto& s : shell)
        EXPECT_EQ(s.verb, QStringLiteral("open"));

    // A shell that cannot open the address makes Send return false.
    boxes.setShellResult(false);
    EXPECT_FALSE(engine.Send(m, true));
}
