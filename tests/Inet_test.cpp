/*
 * Runs an HTTP client against a sample board server on this machine and checks what its callers
 * see of each request. One board serves the whole suite, and a path prefix such as stall-4000 or
 * cut-700 picks how it misbehaves for a single request. Most tests go through Transfer, which
 * starts a request, waits for its end and gathers states, header and body from the state handler,
 * so the tests look at a finished record. The board's request log and the process environment are
 * shared between tests: assertions look at the last logged request, and a changed proxy variable
 * is put back.
 */
#include "platform/AnsiCodePage.h"
#include "platform/CookieStore.h"
#include "platform/Inet.h"
#include "platform/VbError.h"
#include "support/SampleBoard.h"
#include "support/TempFolder.h"

#include <QTcpServer>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Drives one request the way the board engine does: the body is read in 2048-byte chunks
// inside the completed-state handler.
struct Transfer {
    Inet inet;
    // State codes in order of arrival. They pile up over several runs of one Transfer unless a
    // test clears them.
    std::vector<int> states;
    // Sizes of the non-empty chunks; the empty one that ends the reading is not recorded.
    std::vector<qsizetype> chunkSizes;
    QByteArray body;
    QString statusLine;
    // Sampled inside the handler, because after run() returns StillExecuting() is false and the
    // difference could not be seen.
    bool executingDuringCompleted = false;

    Transfer()
    {
        // The lambda keeps this, so a Transfer has to stay at the address where it was built.
        QObject::connect(&inet, &Inet::StateChanged, [this](int state) {
            states.push_back(state);
            if (state == Inet::icResponseCompleted) {
                executingDuringCompleted = inet.StillExecuting();
                statusLine = inet.GetHeader().section(QStringLiteral("\r\n"), 0, 0);
                // An empty chunk marks the end of the body. A body of 5000 bytes would come as
                // 2048, 2048 and 904, then empty.
                for (QByteArray chunk = inet.GetChunk(2048); !chunk.isEmpty(); chunk = inet.GetChunk(2048)) {
                    chunkSizes.push_back(chunk.size());
                    body += chunk;
                }
            }
        });
    }

    // Runs a request to its end, as the engine's wait loop does.
    void run(const QString& url)
    {
        // Execute only starts the request. For an address it refuses it throws VbError, which
        // passes straight out of run().
        inet.Execute(url);
        // WaitForDone may come back with the transfer still running, so StillExecuting() decides
        // when the loop ends, not the wait's result.
        while (inet.StillExecuting())
            inet.WaitForDone(300);
    }

    // 0 means that no state has arrived yet.
    int last() const { return states.empty() ? 0 : states.back(); }
};

class InetTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the tests share one server and its log of
    // requests.
    static void SetUpTestSuite()
    {
        // A proxy set for the machine must not take the local board's requests.
        qputenv("no_proxy", "127.0.0.1,localhost");
        // The board's newest record is number 100, which is the first one a log page shows in the
        // test below.
        board_ = new SampleBoard(100);
    }
    static void TearDownTestSuite()
    {
        delete board_;
        board_ = nullptr;
    }
    // A fatal failure in SetUp makes GoogleTest skip the test's body, so no request is sent to a
    // board that did not start.
    void SetUp() override { ASSERT_TRUE(board_->isRunning()) << "python3 and the sample board are needed"; }

    static SampleBoard* board_;
};
SampleBoard* InetTest::board_ = nullptr;

TEST_F(InetTest, CompletedPageGoesThroughTheStatesAndIsReadInChunks)
{
    Transfer t;
    t.run(board_->boardUrl() + "?dousa=log&logmidoku=0&logno=0");

    // Resolving, connecting, request sent, completed: in that order, nothing after 12.
    ASSERT_GE(t.states.size(), 4u);
    EXPECT_EQ(t.states.front(), Inet::icResolvingHost);
    // Index of the first arrival of a state, or states.size() for one that never came. Repeats of
    // a state therefore don't disturb the order checks.
    auto at = [&](int s) { return std::find(t.states.begin(), t.states.end(), s) - t.states.begin(); };
    EXPECT_LT(at(Inet::icResolvingHost), at(Inet::icConnecting));
    EXPECT_LT(at(Inet::icConnecting), at(Inet::icRequesting));
    // The completed state being last also shows that nothing was signalled after it.
    EXPECT_EQ(t.last(), Inet::icResponseCompleted);
    EXPECT_EQ(std::count(t.states.begin(), t.states.end(), Inet::icError), 0);

    // While the completed handler runs the request still counts as executing; it is over only once
    // the handler has returned.
    EXPECT_TRUE(t.executingDuringCompleted);
    EXPECT_FALSE(t.inet.StillExecuting());
    // ResponseCode() reports transfer failures and is 0 here. The HTTP status has to be read from
    // the first header line.
    EXPECT_EQ(t.inet.ResponseCode(), 0);
    EXPECT_EQ(t.statusLine, "HTTP/1.1 200 OK");
    // The name is given in small letters here and as Content-Length below: header lookup ignores
    // case.
    EXPECT_EQ(t.inet.GetHeader("content-type"), "text/html; charset=Shift_JIS");
    EXPECT_EQ(t.inet.RemoteHost(), "127.0.0.1");

    // 30 records of ~200 bytes: several full chunks, then the rest.
    ASSERT_GE(t.chunkSizes.size(), 3u);
    // i + 1 < size leaves out the last chunk, which may be shorter than 2048 bytes.
    for (size_t i = 0; i + 1 < t.chunkSizes.size(); ++i)
        EXPECT_EQ(t.chunkSizes[i], 2048);
    EXPECT_LE(t.chunkSizes.back(), 2048);
    // GetHeader returns text, so the byte count is turned into text for the comparison. It also
    // proves that the chunks add up to the whole body.
    EXPECT_EQ(QString::number(t.body.size()), t.inet.GetHeader("Content-Length"));
    bool ok = false;
    const QString text = AnsiCodePage::toUnicode(t.body, &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(text.startsWith(QStringLiteral("記事番号　　：100\r\n")));
    // The handler has already taken the body, and reading takes bytes away: nothing is left for a
    // later call.
    EXPECT_TRUE(t.inet.GetChunk(2048).isEmpty());
}

TEST_F(InetTest, HttpErrorStatusIsACompletedResponse)
{
    // An error page is still an answer from the server. For 404 the states end in completed, the
    // status line starts with "HTTP/1.1 404 ", the code stays 0 and the page's body can be read.
    for (const char* code : {"404", "500"}) {
        Transfer t;
        t.run(board_->boardUrl({QStringLiteral("status-") + code}) + "?dousa=log&logmidoku=0&logno=0");
        EXPECT_EQ(t.last(), Inet::icResponseCompleted) << code;
        EXPECT_TRUE(t.statusLine.startsWith(QStringLiteral("HTTP/1.1 ") + code + " ")) << t.statusLine.toStdString();
        EXPECT_EQ(t.inet.ResponseCode(), 0);
        EXPECT_FALSE(t.body.isEmpty());
    }
}

TEST_F(InetTest, TransferFailuresGiveTheirResponseCodes)
{
    // Listening without a port number lets the system pick a free one. Closing the server again
    // leaves a port on which nobody listens.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // The port must be read before close(), since a server that is not listening reports port 0.
    const QString refused = QStringLiteral("http://127.0.0.1:%1/wbbs.cgi").arg(closed.serverPort());
    closed.close();

    // The timeout is in seconds. Rows that are not about time-outs use 30, so that the limit does
    // not run out before the failure they are meant to cause.
    struct Case {
        const char* name;
        QString url;
        int timeout;
        int code;
    } cases[] = {
        {"time-out before any answer", board_->boardUrl({"stall-4000"}) + "?dousa=log&logmidoku=0&logno=0", 1,
         Inet::errTimeout},
        {"time-out in a slow body", board_->boardUrl({"slow-1500"}) + "?dousa=log&logmidoku=0&logno=0", 1,
         Inet::errTimeout},
        {"connection cut in the body", board_->boardUrl({"cut-700"}) + "?dousa=log&logmidoku=0&logno=0", 30,
         Inet::errConnectionAborted},
        {"nobody listening", refused, 30, Inet::errCannotConnect},
        {"unknown host", "http://no-such-board.invalid/wbbs.cgi", 30, Inet::errNameNotResolved},
    };
    for (const Case& c : cases) {
        Transfer t;
        t.inet.setRequestTimeout(c.timeout);
        t.run(c.url);
        // A failed transfer ends in the error state with a code and a message, and the completed
        // state never appears, so handlers that read the body there are not run.
        EXPECT_EQ(t.last(), Inet::icError) << c.name;
        EXPECT_EQ(t.inet.ResponseCode(), c.code) << c.name;
        EXPECT_FALSE(t.inet.ResponseInfo().isEmpty()) << c.name;
        EXPECT_EQ(std::count(t.states.begin(), t.states.end(), Inet::icResponseCompleted), 0) << c.name;
        EXPECT_FALSE(t.inet.StillExecuting()) << c.name;
    }
}

TEST_F(InetTest, TimeOutsBeyondAnIntOfMillisecondsWaitForASlowBoard)
{
    // 4294968 s is the first whole number of seconds whose milliseconds pass 2^32.
    for (int seconds : {4294968, 2147483647}) {
        Transfer t;
        t.inet.setRequestTimeout(seconds);
        // The value is handed back as it was set, not cut to what a timer can hold.
        EXPECT_EQ(t.inet.RequestTimeout(), seconds);
        t.run(board_->boardUrl({"stall-1200"}) + "?dousa=log&logmidoku=0&logno=0");
        EXPECT_EQ(t.last(), Inet::icResponseCompleted) << seconds << " code " << t.inet.ResponseCode();
        EXPECT_EQ(t.inet.ResponseCode(), 0) << seconds;
        EXPECT_FALSE(t.body.isEmpty()) << seconds;
    }
}

TEST_F(InetTest, CancelEndsTheTransferAtOnceWith12017)
{
    Transfer t;
    t.inet.Execute(board_->boardUrl({"slow-300"}) + "?dousa=log&logmidoku=0&logno=0");
    // The slow answer is still coming when the wait runs out, so the result is false and the
    // request goes on. Cancel needs such a running transfer.
    EXPECT_FALSE(t.inet.WaitForDone(400));
    EXPECT_TRUE(t.inet.StillExecuting());
    t.inet.Cancel();
    // No event loop runs between Cancel and these checks: the error state has been delivered and
    // the object is idle by the time Cancel returns.
    EXPECT_FALSE(t.inet.StillExecuting());
    EXPECT_EQ(t.last(), Inet::icError);
    EXPECT_EQ(t.inet.ResponseCode(), Inet::errCancelled);
    // The body is read in the completed handler alone, so a cancelled transfer leaves it empty.
    EXPECT_TRUE(t.body.isEmpty());

    // Nothing runs: Cancel does nothing, the next request works.
    t.inet.Cancel();
    EXPECT_EQ(std::count(t.states.begin(), t.states.end(), Inet::icError), 1);
    t.states.clear();
    // The same object is used again, and its code has to go from the cancelled value back to 0.
    t.run(board_->boardUrl() + "?dousa=log&logmidoku=0&logno=3");
    EXPECT_EQ(t.last(), Inet::icResponseCompleted);
    EXPECT_EQ(t.inet.ResponseCode(), 0);
}

TEST_F(InetTest, CancelFromTheCompletedHandlerKeepsTheResponse)
{
    Inet inet;
    QByteArray body;
    // The request still counts as executing inside this handler, yet the answer is complete:
    // Cancel here must not turn it into a cancelled one.
    QObject::connect(&inet, &Inet::StateChanged, [&](int state) {
        if (state == Inet::icResponseCompleted) {
            // 100000 is more than the page holds, so one call takes the whole body.
            body = inet.GetChunk(100000);
            inet.Cancel();
        }
    });
    inet.Execute(board_->boardUrl() + "?dousa=log&logmidoku=0&logno=0");
    EXPECT_TRUE(inet.WaitForDone(20000));
    EXPECT_EQ(inet.ResponseCode(), 0);
    EXPECT_FALSE(body.isEmpty());
}

TEST_F(InetTest, ExecuteRefusesWhatItCannotStart)
{
    Inet inet;
    struct Case {
        QString url;
        QString operation;
        int number;
    } cases[] = {
        {"no address at all", "GET", Inet::icBadUrl},
        {"http://", "GET", Inet::icBadUrl},
        {"ftp://127.0.0.1/log.txt", "GET", Inet::icProtMismatch},
        {"file:///etc/passwd", "GET", Inet::icProtMismatch},
        {board_->boardUrl(), "POST", Inet::icProtMismatch},
    };
    for (const Case& c : cases) {
        // Execute has to throw before anything starts. Reaching ADD_FAILURE means that it accepted
        // the request.
        try {
            inet.Execute(c.url, c.operation);
            ADD_FAILURE() << c.url.toStdString();
        } catch (const VbError& e) {
            EXPECT_EQ(e.Number(), c.number) << c.url.toStdString();
            EXPECT_FALSE(e.Description().isEmpty());
        }
        // A refused request leaves the object idle, which is why one Inet can serve all the cases.
        EXPECT_FALSE(inet.StillExecuting());
    }

    // The stalled answer keeps this request running while the second Execute is tried. The refusal
    // must not disturb it: it still ends with code 0.
    inet.Execute(board_->boardUrl({"stall-300"}) + "?dousa=log&logmidoku=0&logno=0");
    try {
        inet.Execute(board_->boardUrl());
        ADD_FAILURE() << "a second request started";
    } catch (const VbError& e) {
        EXPECT_EQ(e.Number(), Inet::icExecuting);
    }
    EXPECT_TRUE(inet.WaitForDone(20000));
    EXPECT_EQ(inet.ResponseCode(), 0);
}

TEST_F(InetTest, BoardRequestsCarryTheCookieFileAndSetCookieUpdatesIt)
{
    TempFolder folder;
    const QString file = folder.file("cookies.txt");
    // The address without its query is also the cookie's name, as the expected header "url=value"
    // below shows.
    const QString url = board_->boardUrl({"messages-40"});
    // Unread position 35 and 5 records per page.
    ASSERT_TRUE(CookieStore(file).SetCookie(url, url, ",,,,20,,,35,5; expires=Fri, 01-Jan-2100 00:00:00 GMT"));

    Transfer t;
    t.inet.SetCookieFile(file);
    t.run(url + "?dousa=log&logmidoku=1&logno=0");
    const QString text = AnsiCodePage::toUnicode(t.body);
    // The newest record is 40 and the unread position 35, so the page holds 40, 39, 38, 37 and 36.
    // Record 35 itself is already read and stays out.
    EXPECT_EQ(text.count(QStringLiteral("記事番号")), 5);
    EXPECT_TRUE(text.startsWith(QStringLiteral("記事番号　　：40\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("記事番号　　：36\r\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("記事番号　　：35\r\n")));
    const auto requests = board_->requests();
    ASSERT_FALSE(requests.isEmpty());
    // Only name and value are sent; the expiry date stays in the file.
    EXPECT_EQ(requests.back().cookie, (url + "=,,,,20,,,35,5").toLatin1());

    // The board sets its cookie: the file follows, Japanese text and all, still private.
    t.body.clear();
    // The body was cleared first because the handler appends to it. Percent-encoding covers the
    // commas and the Japanese letters, so the value arrives as one query item.
    t.run(url + "?dousa=setcookie&value=" + QUrl::toPercentEncoding(QStringLiteral("名前,,,,20,,,38,5")));
    EXPECT_EQ(t.last(), Inet::icResponseCompleted);
    QString cookie;
    // A new CookieStore on the same path shows what the request left in the file.
    EXPECT_TRUE(CookieStore(file).GetCookie(url, url, &cookie));
    EXPECT_EQ(cookie, url + QStringLiteral("=名前,,,,20,,,38,5"));
    struct stat st {};
    ASSERT_EQ(::stat(file.toLocal8Bit().constData(), &st), 0);
    // The mask drops the file type bits. 0600 lets the owner alone read and write, and rewriting
    // the file must keep it so.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Without a cookie file the object keeps cookies to itself.
    Transfer plain;
    plain.run(url + "?dousa=log&logmidoku=1&logno=0");
    EXPECT_TRUE(board_->requests().back().cookie.isEmpty());
}

} // namespace

namespace {

TEST_F(InetTest, ProxyComesFromTheEnvironment)
{
    // The sample board answers proxy requests too (it reads the address's path), so it can
    // stand in for the proxy of a board whose host does not exist.
    const QByteArray saved = qgetenv("http_proxy");
    // The no_proxy list set for the suite names only the local host, so a request for
    // board.invalid does go to the proxy.
    qputenv("http_proxy", board_->baseUrl().toLatin1());
    Transfer t;
    t.run("http://board.invalid/wbbs.cgi?dousa=log&logmidoku=0&logno=0");
    // The variable belongs to the whole process. It is restored before the checks so that later
    // tests don't inherit it.
    if (saved.isEmpty())
        qunsetenv("http_proxy");
    else
        qputenv("http_proxy", saved);

    EXPECT_EQ(t.last(), Inet::icResponseCompleted) << t.inet.ResponseCode();
    EXPECT_EQ(t.statusLine, "HTTP/1.1 200 OK");
    // A proxy gets the full address in the request line, not just the path, which shows that the
    // request went through it.
    EXPECT_EQ(board_->requests().back().path, "http://board.invalid/wbbs.cgi?dousa=log&logmidoku=0&logno=0");
}

} // namespace
