#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QString>
#include <QUrl>

// The program's cookie store: one cookie file in the Netscape format (the one curl and wget
// read), mode 0600 because board cookies hold passwords. Nothing is cached: every call reads the
// file, every change rewrites it whole (atomically), so two users of one file always see each
// other's changes. Expired cookies are never given out and are dropped on the next write.
// Cookies without an expiry (session cookies) live in memory, per file, until the program ends.
//
// Texts are converted to and from the boards' code page (CP932); the network side works on bytes.
class CookieStore {
public:
    // The file's name in the program folder.
    static constexpr const char* kFileName = "cookies.txt";

    explicit CookieStore(const QString& fileName);
    QString FileName() const { return fileName_; }

    // The cookies a request to url would carry, as "name=value; name2=value2"; with a name, only
    // the cookies of that name. False when none (cookieData then empty).
    bool GetCookie(const QString& url, const QString& name, QString* cookieData) const;
    // Stores the cookie name for url. data is its value followed by optional attributes
    // ("value; expires=Wed, 01-Jan-2031 00:00:00 GMT; path=/; domain=...; secure; httponly").
    // Without a domain the cookie belongs to url's host only; without a path, to url's folder.
    // An expiry in the past removes the cookie. False when nothing was stored (bad address,
    // a name or value the file cannot hold, a file that cannot be written).
    bool SetCookie(const QString& url, const QString& name, const QString& data);

    // Network side: the unexpired cookies for url, longest path first.
    QList<QNetworkCookie> CookiesForUrl(const QUrl& url) const;
    // Network side: stores cookies already normalised (domain and path set); each replaces the
    // cookie of the same name, domain and path.
    bool Store(const QList<QNetworkCookie>& cookies);
    // Every unexpired cookie of the file and of the session.
    QList<QNetworkCookie> AllCookies() const;

private:
    // ok false: the file is there but cannot be read (then it must not be rewritten).
    QList<QNetworkCookie> readFile(bool* ok = nullptr) const;
    bool writeFile(const QList<QNetworkCookie>& cookies) const;

    QString fileName_;
};
