/*
 * Runs one HTTP GET at a time on a QNetworkAccessManager and reports it through state numbers, a
 * response code and a stored header and body. Execute() checks the address, clears the last result
 * and connects the reply's signals; signs of progress move the time-out forward. Whether a request
 * ends by itself, by Cancel() or by onTimeout(), finishWith() closes it once: it fills the result,
 * emits the last state, clears executing_ and then releases the waiting loops. A cookie jar passes
 * cookies to CookieStore when a file is set.
 */
#include "platform/Inet.h"

#include "platform/CookieStore.h"
#include "platform/VbError.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

// How long one answer about the proxy stands: a receive's pages come well within it, a change
// of the machine's settings shows at the next receive.
constexpr qint64 kProxyReuseMs = 10000;

// QTimer counts in int milliseconds: a longer time-out is waited for in steps of this.
constexpr qint64 kTimeoutStepMs = 24 * 3600 * 1000;

// The network side of the cookie file: every request asks the file, every Set-Cookie that
// passes Qt's domain checks is written to it. Without a file it is an ordinary in-memory jar.
class CookieFileJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;

    QString fileName;

    QList<QNetworkCookie> cookiesForUrl(const QUrl& url) const override
    {
        if (fileName.isEmpty())
            return QNetworkCookieJar::cookiesForUrl(url);
        return CookieStore(fileName).CookiesForUrl(url);
    }

    bool setCookiesFromUrl(const QList<QNetworkCookie>& cookies, const QUrl& url) override
    {
        if (fileName.isEmpty())
            return QNetworkCookieJar::setCookiesFromUrl(cookies, url);
        QList<QNetworkCookie> accepted;
        for (QNetworkCookie cookie : cookies) {
            cookie.normalize(url);
            if (validateCookie(cookie, url))
                accepted.append(cookie);
        }
        return !accepted.isEmpty() && CookieStore(fileName).Store(accepted);
    }
};

QString infoFor(int code)
{
    switch (code) {
    case Inet::errTimeout: return QStringLiteral("操作はタイムアウトしました。");
    case Inet::errInternal: return QStringLiteral("内部エラーが発生しました。");
    case Inet::errInvalidUrl: return QStringLiteral("URL が無効です。");
    case Inet::errUnrecognizedScheme: return QStringLiteral("URL のプロトコルを認識できません。");
    case Inet::errNameNotResolved: return QStringLiteral("サーバー名またはアドレスを解決できませんでした。");
    case Inet::errCancelled: return QStringLiteral("操作は取り消されました。");
    case Inet::errCannotConnect: return QStringLiteral("サーバーに接続できませんでした。");
    case Inet::errConnectionAborted: return QStringLiteral("サーバーとの接続が異常終了しました。");
    case Inet::errConnectionReset: return QStringLiteral("サーバーとの接続がリセットされました。");
    case Inet::errInvalidServerResponse: return QStringLiteral("サーバーから無効な応答が返されました。");
    case Inet::errSecureFailure: return QStringLiteral("セキュリティ エラーが発生しました。");
    }
    return QStringLiteral("不明なエラーが発生しました。");
}

// Maps Qt's errors to the coarser response codes. What has no case of its own becomes errInternal,
// for which finishWith() shows Qt's own error text.
int codeFor(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return Inet::errCannotConnect;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
        return Inet::errConnectionAborted;
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError:
        return Inet::errNameNotResolved;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return Inet::errTimeout;
    case QNetworkReply::OperationCanceledError:
        return Inet::errCancelled;
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::InsecureRedirectError:
        return Inet::errSecureFailure;
    case QNetworkReply::ProtocolUnknownError:
        return Inet::errUnrecognizedScheme;
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::TooManyRedirectsError:
        return Inet::errInvalidServerResponse;
    default:
        return Inet::errInternal;
    }
}

// Errors after which the reply still is an HTTP answer the caller should see (404, 500...).
bool isHttpAnswer(QNetworkReply* reply)
{
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    const int e = reply->error();
    // Qt numbers the errors it derives from a status: 201 to 299 for 4xx (404 gives 203), 401 to
    // 499 for 5xx (500 gives 401). 301 and 399 are left out, being an unknown protocol and a
    // broken one, which are failures of the transfer.
    return e == QNetworkReply::NoError || e == QNetworkReply::ProxyAuthenticationRequiredError ||
           (e >= 201 && e <= 299) || (e >= 302 && e <= 398) || (e >= 401 && e <= 499);
}

} // namespace

Inet::Inet(QObject* parent)
    : QObject(parent), manager_(new QNetworkAccessManager(this)), timeout_(new QTimer(this))
{
    // http_proxy / https_proxy / no_proxy, as other programs on the machine use them.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    manager_->setCookieJar(new CookieFileJar(manager_));
    // Redirects are followed, but not from https to http; such a one ends as errSecureFailure.
    manager_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    timeout_->setSingleShot(true);
    connect(timeout_, &QTimer::timeout, this, &Inet::onTimeout);
}

Inet::~Inet()
{
    if (reply_) {
        // Before abort(), which can emit finished() at once and would then run finishWith() and
        // the handlers on an object being destroyed.
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

void Inet::setRequestTimeout(int seconds)
{
    // A negative number counts as 0, no time-out. During a request the new time starts from now,
    // not from the request's beginning.
    timeoutSeconds_ = seconds < 0 ? 0 : seconds;
    if (executing_)
        armTimeout();
}

int Inet::RequestTimeout() const { return timeoutSeconds_; }

void Inet::SetCookieFile(const QString& fileName)
{
    cookieFile_ = fileName;
    static_cast<CookieFileJar*>(manager_->cookieJar())->fileName = fileName;
}

QString Inet::CookieFile() const { return cookieFile_; }

void Inet::Execute(const QString& url, const QString& operation)
{
    // Every throw in this method comes before the first change, so a refused call leaves the last
    // response readable.
    if (executing_)
        throw VbError(icExecuting, QStringLiteral("前の要求をまだ実行中です。"));
    const QUrl parsed(url.trimmed(), QUrl::TolerantMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        throw VbError(icBadUrl, QStringLiteral("URL の形式が正しくありません。"));
    const QString scheme = parsed.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        operation.compare(QLatin1String("GET"), Qt::CaseInsensitive) != 0)
        throw VbError(icProtMismatch, QStringLiteral("このプロトコルまたは操作には対応していません。"));
    if (parsed.host().isEmpty())
        throw VbError(icBadUrl, QStringLiteral("URL の形式が正しくありません。"));

    url_ = parsed;
    cancelled_ = false;
    timedOut_ = false;
    responseCode_ = 0;
    responseInfo_.clear();
    header_.clear();
    body_.clear();
    bodyPos_ = 0;

    // The proxy for the board's address, asked once for its pages rather than for every one of
    // them: the system's answer comes through a helper thread of Qt's, a round trip each time.
    const QString proxyKey = scheme + QStringLiteral("://") + parsed.authority() + parsed.path();
    // The key leaves out the query: "/b.cgi?p=1" and "/b.cgi?p=2" on one host share an answer for
    // ten seconds. Another path, or the first call, asks again.
    if (proxyKey != proxyKey_ || !proxyAge_.isValid() || proxyAge_.hasExpired(kProxyReuseMs)) {
        const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(parsed));
        manager_->setProxy(proxies.isEmpty() ? QNetworkProxy(QNetworkProxy::NoProxy) : proxies.first());
        proxyKey_ = proxyKey;
        proxyAge_.start();
    }

    QNetworkRequest request(parsed);
    // The status line names HTTP/1.1; boards speak nothing newer anyway.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = manager_->get(request);
    reply_ = reply;
    // Set before the first armTimeout(), which arms nothing while no request is running, and
    // before the first state, whose handler may already call Cancel().
    executing_ = true;

    // The captured reply is compared with reply_, so a late signal of a finished request cannot
    // change the state or time-out of the next one.
    connect(reply, &QNetworkReply::socketStartedConnecting, this, [this, reply] {
        if (reply == reply_) { armTimeout(); setState(icConnecting); }
    });
    connect(reply, &QNetworkReply::requestSent, this, [this, reply] {
        if (reply == reply_) { armTimeout(); setState(icRequesting); }
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        if (reply == reply_) armTimeout();
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply] {
        if (reply == reply_) armTimeout();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finishWith(reply); });

    armTimeout();
    setState(icResolvingHost);
}

bool Inet::StillExecuting() const { return executing_; }

void Inet::Cancel()
{
    if (!executing_ || !reply_)
        return;
    // Set before abort(), because finished() can arrive inside that call and finishWith() reads
    // the flag there.
    cancelled_ = true;
    QNetworkReply* reply = reply_;
    reply->abort();
    // Ends the request here if abort() did not; when it did, reply_ is already null.
    if (executing_ && reply_ == reply)
        finishWith(reply);
}

int Inet::ResponseCode() const { return responseCode_; }
QString Inet::ResponseInfo() const { return responseInfo_; }

QString Inet::GetHeader(const QString& name) const
{
    if (name.isEmpty())
        return header_;
    const QStringList lines = header_.split(QStringLiteral("\r\n"));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(QLatin1Char(':'));
        if (colon > 0 && lines[i].left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return lines[i].mid(colon + 1).trimmed();
    }
    return QString();
}

QByteArray Inet::GetChunk(int size)
{
    if (size <= 0 || bodyPos_ >= body_.size())
        return QByteArray();
    // mid() gives fewer bytes at the end: 2500 bytes read by 1024 come as 1024, 1024, 452, then
    // nothing.
    const QByteArray chunk = body_.mid(bodyPos_, size);
    bodyPos_ += chunk.size();
    return chunk;
}

QString Inet::RemoteHost() const { return url_.host(); }
QString Inet::URL() const { return url_.toString(); }

// Runs a nested event loop that either the timer or finishWith() quits. Slots and handlers run
// meanwhile, so the caller's own state may have changed when it returns.
bool Inet::WaitForDone(int ms)
{
    if (!executing_)
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms < 0 ? 0 : ms);
    waitLoops_.push_back(&loop);
    loop.exec();
    // The loop lives on this stack frame; its pointer must be gone before the return, or
    // finishWith() would quit a dead object.
    waitLoops_.erase(std::remove(waitLoops_.begin(), waitLoops_.end(), &loop), waitLoops_.end());
    return !executing_;
}

void Inet::finishWith(QNetworkReply* reply)
{
    if (reply != reply_ || !executing_)
        return;
    // From here on a Cancel() from a handler finds nothing to abort.
    reply_ = nullptr;
    timeout_->stop();
    reply->disconnect(this);

    // The flags come before the reply's own error: an aborted reply reports OperationCanceledError
    // for a time-out too, and codeFor() would turn that into errCancelled.
    if (cancelled_) {
        fail(errCancelled, infoFor(errCancelled));
    } else if (timedOut_) {
        fail(errTimeout, infoFor(errTimeout));
    } else if (isHttpAnswer(reply)) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QString reason =
            QString::fromLatin1(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
        QString header = QStringLiteral("HTTP/1.1 %1 %2\r\n").arg(status).arg(reason);
        for (const auto& pair : reply->rawHeaderPairs())
            header += QString::fromLatin1(pair.first) + QStringLiteral(": ") +
                      QString::fromLatin1(pair.second) + QStringLiteral("\r\n");
        header_ = header + QStringLiteral("\r\n");
        // Read before the state is emitted, since a handler of icResponseCompleted fetches header
        // and body at once.
        body_ = reply->readAll();
        bodyPos_ = 0;
        setState(icResponseCompleted);
    } else {
        const int code = codeFor(reply->error());
        fail(code, code == errInternal ? reply->errorString() : infoFor(code));
    }

    // Only after the handlers: an Execute() from one of them throws icExecuting, so it cannot
    // clear the response while it is being read.
    executing_ = false;
    // Not deleted directly, because this can run inside a signal of the reply.
    reply->deleteLater();
    for (QEventLoop* loop : waitLoops_)
        loop->quit();
}

void Inet::fail(int code, const QString& info)
{
    responseCode_ = code;
    responseInfo_ = info;
    setState(icError);
}

void Inet::armTimeout()
{
    if (timeoutSeconds_ > 0 && executing_) {
        timeoutAt_ = QDeadlineTimer(qint64(timeoutSeconds_) * 1000, Qt::PreciseTimer);
        startTimeoutStep();
    } else {
        timeout_->stop();
    }
}

void Inet::startTimeoutStep()
{
    // A time-out of 30 days is 2592000000 ms, too much for int, and is waited for in 30 steps of
    // 86400000 ms. A deadline already past gives 0, so the timer fires at once.
    timeout_->start(int(std::clamp<qint64>(timeoutAt_.remainingTime(), 0, kTimeoutStepMs)));
}

void Inet::onTimeout()
{
    if (!executing_ || !reply_)
        return;
    // The timer ran out but not the deadline, after a step of a long wait or when the timer fired
    // a little early: wait for the rest.
    if (!timeoutAt_.hasExpired()) {
        startTimeoutStep();
        return;
    }
    timedOut_ = true;
    QNetworkReply* reply = reply_;
    reply->abort();
    if (executing_ && reply_ == reply)
        finishWith(reply);
}

void Inet::setState(int state) { emit StateChanged(state); }
