#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <vector>

class QEventLoop;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// The HTTP transfer control the board engine drives: one request at a time, progress as state
// numbers, the outcome as a WinINet-style response code, the body read afterwards in chunks.
//
// Life of a request:
//   Execute(url)            starts it (throws VbError when it cannot start; nothing runs then)
//   StateChanged(1, 3, 5)   resolving, connecting, request sent
//   StateChanged(12)        completed: GetHeader() and GetChunk() give the response. Emitted while
//                           StillExecuting() is still true, so a handler reads the body first.
//   StateChanged(11)        failed: ResponseCode()/ResponseInfo() tell why (12017 after Cancel())
// After 11 or 12 StillExecuting() turns false and WaitForDone() returns.
//
// An HTTP answer of any status (404, 500...) is a completed response, not an error: the caller
// checks the status line.
class Inet : public QObject {
    Q_OBJECT
public:
    enum StateConstants : int {
        icNone = 0,
        icResolvingHost = 1,
        icHostResolved = 2,
        icConnecting = 3,
        icConnected = 4,
        icRequesting = 5,
        icRequestSent = 6,
        icReceivingResponse = 7,
        icResponseReceived = 8,
        icDisconnecting = 9,
        icDisconnected = 10,
        icError = 11,
        icResponseCompleted = 12,
    };

    // ResponseCode values after icError.
    enum ResponseCodes : int {
        errInternal = 12004,
        errTimeout = 12002,
        errInvalidUrl = 12005,
        errUnrecognizedScheme = 12006,
        errNameNotResolved = 12007,
        errCancelled = 12017,
        errCannotConnect = 12029,
        errConnectionAborted = 12030,
        errConnectionReset = 12031,
        errInvalidServerResponse = 12152,
        errSecureFailure = 12175,
    };

    // Error numbers Execute throws (VbError).
    enum ExecuteErrors : int {
        icBadUrl = 35752,
        icProtMismatch = 35753,
        icExecuting = 35764,
    };

    explicit Inet(QObject* parent = nullptr);
    ~Inet() override;

    // Seconds without any progress after which a running request fails with 12002; 0 = never.
    void setRequestTimeout(int seconds);
    int RequestTimeout() const;

    // The cookie file (Netscape format) whose cookies every request carries and which every
    // Set-Cookie updates. Empty (the default): cookies live in memory for this object only.
    void SetCookieFile(const QString& fileName);
    QString CookieFile() const;

    // Starts a request of an http or https address. Throws VbError: icExecuting while a request
    // runs, icBadUrl for an address that does not parse, icProtMismatch for another scheme or an
    // operation other than "GET".
    void Execute(const QString& url, const QString& operation = QStringLiteral("GET"));
    bool StillExecuting() const;
    // Aborts the running request (state 11, code 12017); nothing when none runs.
    void Cancel();

    // 0 after a completed response or while running; a ResponseCodes value after icError.
    int ResponseCode() const;
    QString ResponseInfo() const;

    // With no name: the whole response header, the status line ("HTTP/1.1 200 OK") first, lines
    // ended by CR LF. With a name: that header's value (empty when missing). Empty before a
    // response arrived.
    QString GetHeader(const QString& name = QString()) const;
    // The next up to size bytes of the body; empty when all was read.
    QByteArray GetChunk(int size);

    // The host of the last Execute's address.
    QString RemoteHost() const;
    QString URL() const;

    // Runs the event loop until the request ends or ms milliseconds pass (no busy waiting).
    // True when no request runs any more.
    bool WaitForDone(int ms);

signals:
    void StateChanged(int State);

private:
    void finishWith(QNetworkReply* reply);
    void fail(int code, const QString& info);
    void armTimeout();
    void startTimeoutStep();
    void onTimeout();
    void setState(int state);

    QNetworkAccessManager* manager_;
    QPointer<QNetworkReply> reply_;
    QTimer* timeout_;
    int timeoutSeconds_ = 0;
    QDeadlineTimer timeoutAt_; // when the running request fails without further progress
    QString cookieFile_;
    QString proxyKey_;        // the address (without its query) the manager's proxy is for
    QElapsedTimer proxyAge_;
    QUrl url_;
    bool executing_ = false;
    bool cancelled_ = false;
    bool timedOut_ = false;
    int responseCode_ = 0;
    QString responseInfo_;
    QString header_;
    QByteArray body_;
    qsizetype bodyPos_ = 0;
    // WaitForDone calls running (a handler may wait again inside a wait).
    std::vector<QEventLoop*> waitLoops_;
};
