/*
 * Checks a cookie store that keeps its cookies in a Netscape-format text file shared with other
 * programs. SetCookie takes a URL, a name and a value followed by attributes; GetCookie returns
 * the "name=value" pairs that apply to a URL. Most checks use a new store object for each call, so
 * what one wrote has to reach the next through the file, or through the process for cookies
 * without an expiry. The tests also compare the file's bytes and mode, because a refused or failed
 * change must leave it as it was.
 */
#include "platform/CookieStore.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"

#include <QDateTime>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QString kBoard = QStringLiteral("http://bbs.example.jp/cgi-bin/wbbs.cgi");
const QString kFuture = QStringLiteral("; expires=Fri, 01-Jan-2100 00:00:00 GMT");
const QString kPast = QStringLiteral("; expires=Thu, 01-Jan-2004 00:00:00 GMT");

// Gives 0 when the file cannot be examined, so a missing file fails a comparison with 0600.
unsigned modeOf(const QString& file)
{
    struct stat st {};
    return ::stat(file.toLocal8Bit().constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// Reads through a fresh store each time. An empty name asks for all cookies that apply to the URL,
// joined with "; ".
QString cookieOf(const QString& file, const QString& url, const QString& name)
{
    QString text;
    CookieStore(file).GetCookie(url, name, &text);
    return text;
}

TEST(CookieStoreTest, RoundTripThroughAPrivateNetscapeFile)
{
    TempFolder folder;
    const QString file = folder.write("cookies.txt", "# left by an older run\n");
    // The file starts out readable by everyone, so the 0600 below shows that writing also tightens
    // the mode of a file that already exists.
    ASSERT_EQ(::chmod(file.toLocal8Bit().constData(), 0644), 0);

    // The cookie's name is the board's URL itself, with its colon and slashes, and has to survive
    // in the name field.
    ASSERT_TRUE(CookieStore(file).SetCookie(kBoard, kBoard, QStringLiteral("山田,a@b.jp,,pw,20,,,0,30") + kFuture));
    EXPECT_EQ(modeOf(file), 0600u);
    // Another object on the same file sees it: nothing is cached.
    EXPECT_EQ(cookieOf(file, kBoard + "?dousa=log", kBoard), kBoard + QStringLiteral("=山田,a@b.jp,,pw,20,,,0,30"));

    // The line other programs read: host-only, the script's folder, CP932 bytes.
    const QByteArray text = TempFolder::read(file);
    EXPECT_TRUE(text.startsWith("# Netscape HTTP Cookie File\n"));
    // 4102444800 is the expiry in kFuture as Unix seconds. The path /cgi-bin/ comes from the URL,
    // as no path attribute was given.
    EXPECT_TRUE(text.contains("bbs.example.jp\tFALSE\t/cgi-bin/\tFALSE\t4102444800\t" + kBoard.toLatin1() +
                              "\t\x8e\x52\x93\x63,a@b.jp,,pw,20,,,0,30\n"))
        << text.toStdString();

    // Replacing keeps one cookie of that name.
    ASSERT_TRUE(CookieStore(file).SetCookie(kBoard, kBoard, QStringLiteral(",,,,20,,,7,30") + kFuture));
    EXPECT_EQ(cookieOf(file, kBoard, kBoard), kBoard + QStringLiteral("=,,,,20,,,7,30"));
    EXPECT_EQ(TempFolder::read(file).count(kBoard.toLatin1()), 1);
}

TEST(CookieStoreTest, ExpiryIsHonoured)
{
    TempFolder folder;
    const QString file = folder.file("cookies.txt");
    // One minute ago, so that the first line has expired by the time it is read.
    const qint64 past = QDateTime::currentSecsSinceEpoch() - 60;
    folder.write("cookies.txt", "bbs.example.jp\tFALSE\t/\tFALSE\t" + QByteArray::number(past) +
                                    "\told\tgone\n"
                                    "bbs.example.jp\tFALSE\t/\tFALSE\t4102444800\tkept\tyes\n");
    EXPECT_EQ(cookieOf(file, kBoard, QString()), "kept=yes");

    // A past expiry removes the cookie; the next write drops the expired line too.
    ASSERT_TRUE(CookieStore(file).SetCookie(kBoard, "kept", "yes; path=/" + kPast));
    EXPECT_EQ(cookieOf(file, kBoard, QString()), QString());
    EXPECT_FALSE(TempFolder::read(file).contains("old\t"));

    // Without an expiry the cookie lasts for this run only and never reaches the file.
    ASSERT_TRUE(CookieStore(file).SetCookie(kBoard, "session", "1"));
    // cookieOf opens another store and still finds it, so such cookies are held outside the single
    // object, though not in the file.
    EXPECT_EQ(cookieOf(file, kBoard, "session"), "session=1");
    EXPECT_FALSE(TempFolder::read(file).contains("session"));
}

TEST(CookieStoreTest, CookiesGoOnlyWhereTheirScopeSays)
{
    TempFolder folder;
    const QString file = folder.file("cookies.txt");
    CookieStore store(file);
    ASSERT_TRUE(store.SetCookie(kBoard, "board", "1" + kFuture));
    ASSERT_TRUE(store.SetCookie("https://bbs.example.jp/", "safe", "2; secure; path=/" + kFuture));
    ASSERT_TRUE(store.SetCookie("http://www.example.jp/", "wide", "3; domain=example.jp; path=/" + kFuture));
    // a path without the closing "/" covers its folder, not every name that begins with it
    ASSERT_TRUE(store.SetCookie(kBoard, "narrow", "4; path=/cgi-bin" + kFuture));

    // "/cgi-bin" without a closing slash gets narrow but not board, whose path is /cgi-bin/, and
    // "/cgi-binx" gets neither. safe needs https, and wide reaches other.example.jp through its
    // domain. The pairs do not come in the order they were set: narrow was last but stands before
    // wide.
    struct Case {
        QString url;
        QString cookies;
    } cases[] = {
        {kBoard + "?dousa=log&logno=0", "board=1; narrow=4; wide=3"},
        {"http://bbs.example.jp/cgi-bin/other.cgi", "board=1; narrow=4; wide=3"},
        {"http://bbs.example.jp/cgi-bin", "narrow=4; wide=3"},
        {"http://bbs.example.jp/cgi-binx/wbbs.cgi", "wide=3"},
        {"http://bbs.example.jp/cgi-binx", "wide=3"},
        {"https://bbs.example.jp/cgi-bin/wbbs.cgi", "board=1; narrow=4; safe=2; wide=3"},
        {"http://other.example.jp/cgi-bin/wbbs.cgi", "wide=3"},
        {"http://example.com/cgi-bin/wbbs.cgi", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cookieOf(file, c.url, QString()), c.cookies) << c.url.toStdString();
    EXPECT_EQ(cookieOf(file, kBoard, "wide"), "wide=3");
}

TEST(CookieStoreTest, RefusesWhatItCannotKeepAndChangesNothing)
{
    TempFolder folder;
    const QString file = folder.file("cookies.txt");
    // One good cookie goes in first, so that the comparison below has content that a careless
    // rewrite could lose.
    ASSERT_TRUE(CookieStore(file).SetCookie(kBoard, kBoard, "keep" + kFuture));
    const QByteArray before = TempFolder::read(file);

    struct Case {
        const char* why;
        QString url, name, data;
    } cases[] = {
        {"no host", "wbbs.cgi", "n", "v"},
        {"empty name", kBoard, "", "v"},
        {"tab in the value", kBoard, "n", "a\tb" + kFuture},
        {"no CP932 form", kBoard, "n", QStringLiteral("\U0001F600") + kFuture},
        {"another site's domain", kBoard, "n", "v; domain=example.com" + kFuture},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(CookieStore(file).SetCookie(c.url, c.name, c.data)) << c.why;
    // Compared byte for byte after all the refusals, so even a rewrite with the same cookies in
    // another form would show.
    EXPECT_EQ(TempFolder::read(file), before);

    // The folder does not exist, and the failed write has to be reported to the caller.
    EXPECT_FALSE(CookieStore(folder.file("missing/cookies.txt")).SetCookie(kBoard, "n", "v" + kFuture));
}

TEST(CookieStoreTest, AFileThatCannotBeReadIsNotReplaced)
{
    // A file its user may write but not read: a rewrite would succeed and take every cookie in
    // it along.
    TempFolder folder;
    const QString file = folder.file("cookies.txt");
    ASSERT_TRUE(CookieStore(file).SetCookie(kBoard, kBoard, ",,,,20,,,500,30" + kFuture));
    const QByteArray before = TempFolder::read(file);
    // The folder is opened to everyone, so that a refusal below comes from the unreadable file and
    // not from a folder in which nothing could be created.
    ASSERT_EQ(::chmod(folder.path().toLocal8Bit().constData(), 0777), 0);
    ASSERT_EQ(::chmod(file.toLocal8Bit().constData(), 0222), 0);
    // Root passes over the mode bits and could read the file anyway, so this part has to run
    // without privileges. Reading then gives no cookie, and both writes, to the existing name and
    // to a new one, must fail.
    EXPECT_TRUE(RunUnprivileged([&] {
        CookieStore store(file);
        return cookieOf(file, kBoard, kBoard).isEmpty() &&
               !store.SetCookie(kBoard, kBoard, ",,,,20,,,9,30" + kFuture) &&
               !store.SetCookie(kBoard, "other", "1" + kFuture);
    }));
    EXPECT_EQ(TempFolder::read(file), before);
}

TEST(CookieStoreTest, ReadsAFileOtherProgramsWrote)
{
    TempFolder folder;
    // A line starting with #HttpOnly_ is a cookie despite its "#", an expiry of 0 means a session
    // cookie and not one long expired, and the line without tabs is skipped. The CR at each line
    // end must not become part of a value.
    const QString file = folder.write("cookies.txt", "# Netscape HTTP Cookie File\r\n"
                                                     "# comment\r\n"
                                                     "\r\n"
                                                     "#HttpOnly_.example.jp\tTRUE\t/\tFALSE\t4102444800\tsid\tabc\r\n"
                                                     "broken line\r\n"
                                                     "bbs.example.jp\tFALSE\t/cgi-bin\tFALSE\t0\tsess\tx\r\n");
    EXPECT_EQ(cookieOf(file, kBoard, QString()), "sess=x; sid=abc");
    const QList<QNetworkCookie> all = CookieStore(file).AllCookies();
    ASSERT_EQ(all.size(), 2);
    // AllCookies keeps the file's order, so sid comes first here although the lookup above lists
    // sess before it. The leading dot of the domain is kept.
    EXPECT_TRUE(all[0].isHttpOnly());
    EXPECT_EQ(all[0].domain(), ".example.jp");
}

} // namespace
