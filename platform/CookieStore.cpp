/*
 * Keeps HTTP cookies in a tab-separated text file plus a per-file list in memory, and picks the
 * ones that belong to a request. Reading goes through readFile(), AllCookies() and
 * CookiesForUrl(), where domain, path and the secure flag filter the list; GetCookie() turns that
 * result into text. Writing goes through SetCookie(), Store() and writeFile(), and Store() reads
 * the file again first so that it changes the current content. Cookies with an expiry go to the
 * file, those without one to the map shared by stores of the same path.
 */
#include "platform/CookieStore.h"

#include "platform/AnsiCodePage.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <algorithm>

namespace {

const QByteArray kHttpOnlyPrefix = QByteArrayLiteral("#HttpOnly_");

// Session cookies of every file, for the life of the program.
QHash<QString, QList<QNetworkCookie>>& sessionCookies()
{
    // Built on first use and shared by every CookieStore object, so a session cookie outlives a
    // short-lived store that took it.
    static QHash<QString, QList<QNetworkCookie>> cookies;
    return cookies;
}

// The absolute path makes "cookies.txt" and its full path name the same entry; symbolic links are
// not resolved.
QString sessionKey(const QString& fileName) { return QFileInfo(fileName).absoluteFilePath(); }

bool expired(const QNetworkCookie& cookie, const QDateTime& now)
{
    return !cookie.isSessionCookie() && cookie.expirationDate() <= now;
}

// Identity for replacing: the value plays no part, but the leading dot of the domain does, so
// ".example.jp" and "example.jp" are two cookies.
bool sameCookie(const QNetworkCookie& a, const QNetworkCookie& b)
{
    return a.name() == b.name() && a.domain().compare(b.domain(), Qt::CaseInsensitive) == 0 &&
           a.path() == b.path();
}

// A leading dot opens the cookie to the bare domain and its subdomains: ".example.jp" matches
// "example.jp" and "bbs.example.jp" but not "myexample.jp", because the dot is part of the
// compared ending. Without the dot only the same host matches.
bool domainMatches(const QString& cookieDomain, const QString& host)
{
    if (cookieDomain.startsWith(QLatin1Char('.'))) {
        const QString bare = cookieDomain.mid(1);
        return host.compare(bare, Qt::CaseInsensitive) == 0 ||
               host.endsWith(cookieDomain, Qt::CaseInsensitive);
    }
    return host.compare(cookieDomain, Qt::CaseInsensitive) == 0;
}

bool pathMatches(const QString& cookiePath, QString requestPath)
{
    if (requestPath.isEmpty())
        requestPath = QStringLiteral("/");
    if (cookiePath.isEmpty() || requestPath == cookiePath)
        return true;
    // The two paths differ here, so a request path starting with cookiePath is longer and at()
    // stays in range. "/test" covers "/test/read.cgi" but not "/testing", whose next character is
    // no slash.
    return requestPath.startsWith(cookiePath) &&
           (cookiePath.endsWith(QLatin1Char('/')) || requestPath.at(cookiePath.size()) == QLatin1Char('/'));
}

// What one line of the file cannot hold.
bool storable(const QNetworkCookie& cookie)
{
    auto clean = [](const QByteArray& b) {
        return !b.contains('\t') && !b.contains('\n') && !b.contains('\r');
    };
    return !cookie.name().isEmpty() && clean(cookie.name()) && clean(cookie.value()) &&
           !cookie.name().contains(';') && !cookie.name().contains('=') &&
           !cookie.domain().isEmpty() && clean(cookie.domain().toUtf8()) && clean(cookie.path().toUtf8());
}

} // namespace

CookieStore::CookieStore(const QString& fileName) : fileName_(fileName) {}

QList<QNetworkCookie> CookieStore::readFile(bool* ok) const
{
    QList<QNetworkCookie> cookies;
    QFile file(fileName_);
    if (ok)
        *ok = true;
    if (!file.open(QIODevice::ReadOnly)) {
        // A missing file is an empty store, not a failure, so the first Store() may create it.
        if (ok)
            *ok = !file.exists();
        return cookies;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        bool httpOnly = false;
        // Tested before the comment rule, since the prefix starts with '#' too and the cookie
        // would be skipped as a comment.
        if (line.startsWith(kHttpOnlyPrefix)) {
            httpOnly = true;
            line = line.mid(kHttpOnlyPrefix.size());
        } else if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        const QList<QByteArray> f = line.split('\t');
        // Exactly seven fields: domain, subdomain flag, path, secure flag, expiry, name, value.
        // The value may be empty, the domain and the name may not; other lines are passed over.
        if (f.size() != 7 || f[0].isEmpty() || f[5].isEmpty())
            continue;
        bool ok = false;
        const qint64 expiry = f[4].toLongLong(&ok);
        if (!ok)
            continue;
        QNetworkCookie cookie(f[5], f[6]);
        QString domain = QString::fromUtf8(f[0]);
        // domainMatches() reads the subdomain rule from the dot alone, so the flag is turned into
        // one: "example.jp" with TRUE becomes ".example.jp".
        if (f[1] == "TRUE" && !domain.startsWith(QLatin1Char('.')))
            domain.prepend(QLatin1Char('.'));
        cookie.setDomain(domain);
        cookie.setPath(QString::fromUtf8(f[2]));
        cookie.setSecure(f[3] == "TRUE");
        cookie.setHttpOnly(httpOnly);
        // 0 is how other programs write a session cookie into the file: it ends with this run.
        if (expiry > 0)
            cookie.setExpirationDate(QDateTime::fromSecsSinceEpoch(expiry, Qt::UTC));
        if (!expired(cookie, now))
            cookies.append(cookie);
    }
    return cookies;
}

bool CookieStore::writeFile(const QList<QNetworkCookie>& cookies) const
{
    QByteArray text = "# Netscape HTTP Cookie File\n"
                      "# Written by Quillet. Board cookies hold passwords: keep this file private.\n\n";
    for (const QNetworkCookie& c : cookies) {
        if (c.isSessionCookie())
            continue;
        if (c.isHttpOnly())
            text += kHttpOnlyPrefix;
        // A host-only cookie without a path comes out as "example.jp", FALSE, "/", FALSE,
        // 1900000000, name, value, parted by tabs, in the order readFile() expects.
        text += c.domain().toUtf8() + '\t' + (c.domain().startsWith(QLatin1Char('.')) ? "TRUE" : "FALSE") +
                '\t' + (c.path().isEmpty() ? QByteArray("/") : c.path().toUtf8()) + '\t' +
                (c.isSecure() ? "TRUE" : "FALSE") + '\t' +
                QByteArray::number(c.expirationDate().toSecsSinceEpoch()) + '\t' + c.name() + '\t' +
                c.value() + '\n';
    }
    // QSaveFile writes to a temporary file and puts it in place of the old one in commit(); an
    // earlier return leaves the old cookies as they were.
    QSaveFile file(fileName_);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Before the first byte: the file is never readable by others, not even for a moment.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(text) != text.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QList<QNetworkCookie> CookieStore::AllCookies() const
{
    QList<QNetworkCookie> all = readFile();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QNetworkCookie& c : sessionCookies().value(sessionKey(fileName_)))
        if (!expired(c, now))
            all.append(c);
    return all;
}

QList<QNetworkCookie> CookieStore::CookiesForUrl(const QUrl& url) const
{
    QList<QNetworkCookie> result;
    const QString host = url.host();
    if (host.isEmpty())
        return result;
    const bool https = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    for (const QNetworkCookie& c : AllCookies()) {
        if (domainMatches(c.domain(), host) && pathMatches(c.path(), url.path()) && (!c.isSecure() || https))
            result.append(c);
    }
    // Stable, so cookies with equally long paths keep the order of AllCookies(): file first, then
    // session.
    std::stable_sort(result.begin(), result.end(), [](const QNetworkCookie& a, const QNetworkCookie& b) {
        return a.path().size() > b.path().size();
    });
    return result;
}

bool CookieStore::Store(const QList<QNetworkCookie>& cookies)
{
    bool readable = false;
    QList<QNetworkCookie> inFile = readFile(&readable);
    // Rewriting a file that could not be read would drop every other board's cookie.
    if (!readable)
        return false;
    QList<QNetworkCookie>& session = sessionCookies()[sessionKey(fileName_)];
    const QDateTime now = QDateTime::currentDateTimeUtc();
    bool fileChanged = false;
    bool any = false;
    for (const QNetworkCookie& c : cookies) {
        if (!storable(c))
            continue;
        any = true;
        const auto before = inFile.size();
        // Removed from both places, because a cookie can change from lasting to session or back
        // and must not exist twice.
        inFile.removeIf([&](const QNetworkCookie& o) { return sameCookie(o, c); });
        session.removeIf([&](const QNetworkCookie& o) { return sameCookie(o, c); });
        if (c.isSessionCookie()) {
            // A session cookie touches the file only when it pushed out a stored one of the same
            // identity.
            fileChanged = fileChanged || inFile.size() != before;
            session.append(c);
        } else {
            // Also rewritten for an expired one: that is how a cookie gets deleted, and the
            // rewrite drops every other expired line with it.
            fileChanged = true;
            if (!expired(c, now))
                inFile.append(c);
        }
    }
    if (!any)
        return false;
    return !fileChanged || writeFile(inFile);
}

bool CookieStore::GetCookie(const QString& url, const QString& name, QString* cookieData) const
{
    QString text;
    const QByteArray wanted = AnsiCodePage::fromUnicode(name);
    for (const QNetworkCookie& c : CookiesForUrl(QUrl(url))) {
        if (!name.isEmpty() && c.name() != wanted)
            continue;
        if (!text.isEmpty())
            text += QStringLiteral("; ");
        text += AnsiCodePage::toUnicode(c.name()) + QLatin1Char('=') + AnsiCodePage::toUnicode(c.value());
    }
    if (cookieData)
        *cookieData = text;
    return !text.isEmpty();
}

bool CookieStore::SetCookie(const QString& url, const QString& name, const QString& data)
{
    const QUrl address(url);
    if (!address.isValid() || address.host().isEmpty() || name.isEmpty())
        return false;
    // "abc; path=/; secure" splits into the value "abc" and the attributes " path=/; secure";
    // without a semicolon all of it is value.
    const qsizetype semicolon = data.indexOf(QLatin1Char(';'));
    const QString value = (semicolon < 0 ? data : data.left(semicolon)).trimmed();
    const QString attributes = semicolon < 0 ? QString() : data.mid(semicolon + 1);

    bool nameOk = false, valueOk = false;
    const QByteArray nameBytes = AnsiCodePage::fromUnicode(name, &nameOk);
    const QByteArray valueBytes = AnsiCodePage::fromUnicode(value, &valueOk);
    // Text with no CP932 form would be stored with "?" in it, so it is refused.
    if (!nameOk || !valueOk)
        return false;
    QNetworkCookie cookie(nameBytes, valueBytes);
    if (!attributes.trimmed().isEmpty()) {
        // Qt's parser knows every date form servers send; only the attributes are taken from it.
        const QList<QNetworkCookie> parsed =
            QNetworkCookie::parseCookies(QByteArrayLiteral("x=1;") + attributes.toLatin1());
        // The dummy pair x=1 gives the parser a cookie to hang the attributes on; anything but one
        // result leaves the cookie without attributes.
        if (parsed.size() == 1) {
            cookie.setExpirationDate(parsed[0].expirationDate());
            cookie.setDomain(parsed[0].domain());
            cookie.setPath(parsed[0].path());
            cookie.setSecure(parsed[0].isSecure());
            cookie.setHttpOnly(parsed[0].isHttpOnly());
        }
    }
    // Before the domain test: an empty domain is filled with the host here, and without that
    // domainMatches() would refuse it.
    cookie.normalize(address);
    if (!domainMatches(cookie.domain(), address.host()))
        return false;
    return Store({cookie});
}
