/*
 * Checks a board record, whose settings live in two places: a cookie named after the board's
 * address, and a row of the BBS table. The cookie is one comma-separated value; counted from 0,
 * field 0 is the poster's name, 4 the view count, 7 the unread position, 8 the page size and 9 the
 * unread position of a right one-line board. The first fixture gives each test its own program
 * folder and so its own cookie file. The second builds on it with a newly created log database,
 * for the tests that read and write rows.
 */
#include "common/mdlApp.h"
#include "engine/CBBSProperty.h"
#include "engine/mdlMain.h"
#include "engine/mdlMakeDB.h"
#include "platform/dao/Recordset.h"
#include "platform/CookieStore.h"
#include "platform/VbError.h"
#include "support/TempFolder.h"

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// Serves both as the board's address and as the name of its cookie.
const QString kBoard = QStringLiteral("http://bbs.example.jp/cgi-bin/wbbs.cgi");

// A program folder of its own, so the cookie file is the test's.
class CBBSPropertyTest : public ::testing::Test {
protected:
    // These paths are static and outlive a test, so SetUp and TearDown both empty them. An empty
    // path stands for a place under the program folder.
    static void setFolders(const QString& icon, const QString& cache, const QString& errorLog)
    {
        mdlMain::IconFilePath = icon;
        mdlMain::CacheFilePath = cache;
        mdlMain::ErrorLogFilePath = errorLog;
    }
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        mdlApp::SetAppPathForTest(folder.path());
        setFolders(QString(), QString(), QString());
    }
    void TearDown() override
    {
        mdlApp::SetAppPathForTest(QString());
        setFolders(QString(), QString(), QString());
    }

    // Hitokoto tells the kinds of board apart: -1 is an ordinary board, 0 the left and 1 the right
    // one-line board.
    static CBBSProperty board(int hitokoto, const QString& url = kBoard)
    {
        CBBSProperty b;
        b.URL = url;
        b.Hitokoto = hitokoto;
        b.Identifier = QStringLiteral("zatsudan");
        return b;
    }
    // The cookie value as the store holds it, without its name.
    QString storedValue() const
    {
        // Stays empty when there is no such cookie, and so does the result. Otherwise the text is
        // name=value, and the name and the equals sign are cut off.
        QString text;
        CookieStore(folder.file("cookies.txt")).GetCookie(kBoard, kBoard, &text);
        return text.mid(kBoard.size() + 1);
    }
    // Writes the raw value past CBBSProperty, so a test can set up values the class itself would
    // not write. The date far ahead keeps the cookie from counting as expired.
    void storeValue(const QString& value) const
    {
        ASSERT_TRUE(CookieStore(folder.file("cookies.txt"))
                        .SetCookie(kBoard, kBoard, value + "; expires=Fri, 01-Jan-2100 00:00:00 GMT"));
    }

    TempFolder folder;
};

// Only -1 has the smaller defaults of 20 and 30; any other value of Hitokoto, even the unused 2,
// gets 30 and 50.
TEST_F(CBBSPropertyTest, ABoardWithoutCookieReadsTheDefaults)
{
    struct Case {
        int hitokoto;
        int viewCount, downloadCount;
    } cases[] = {{-1, 20, 30}, {0, 30, 50}, {1, 30, 50}, {2, 30, 50}};
    for (const Case& c : cases) {
        const CBBSProperty b = board(c.hitokoto);
        EXPECT_EQ(b.PostName(), "") << c.hitokoto;
        EXPECT_EQ(b.Password(), "") << c.hitokoto;
        EXPECT_EQ(b.ViewCount(), c.viewCount) << c.hitokoto;
        EXPECT_EQ(b.DownloadCount(), c.downloadCount) << c.hitokoto;
        EXPECT_EQ(b.NoReadPoint(), 0) << c.hitokoto;
        EXPECT_EQ(b.ViewOrder(), 0) << c.hitokoto;
        EXPECT_EQ(b.NoReadView(), 0) << c.hitokoto;
    }
    // Reading alone must not create the cookie file.
    EXPECT_FALSE(QFile::exists(folder.file("cookies.txt")));
}

TEST_F(CBBSPropertyTest, FirstChangeStoresTheDefaultWithThatFieldAndA120DayExpiry)
{
    CBBSProperty b = board(-1);
    // The expiry is taken from the clock inside the setter, so it is checked against one reading
    // from before the call and one from after it, each plus 120 days of 86,400 seconds.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    b.setNoReadPoint(1234);
    // The whole default value is written at once, not just the changed field: 20 in field 4, the
    // new 1234 in field 7 and 30 in field 8.
    EXPECT_EQ(storedValue(), ",,,,20,,,1234,30");
    EXPECT_EQ(b.NoReadPoint(), 1234);

    const QList<QNetworkCookie> cookies = CookieStore(folder.file("cookies.txt")).AllCookies();
    ASSERT_EQ(cookies.size(), 1);
    EXPECT_EQ(cookies[0].name(), kBoard.toLatin1());
    const qint64 expiry = cookies[0].expirationDate().toSecsSinceEpoch();
    EXPECT_GE(expiry, before + 120 * 86400);
    EXPECT_LE(expiry, QDateTime::currentSecsSinceEpoch() + 120 * 86400);

    // Later setters replace their own field and leave the rest, so 1234 survives both calls.
    b.setPostName(QStringLiteral("名無し"));
    b.setDownloadCount(10);
    EXPECT_EQ(storedValue(), QStringLiteral("名無し,,,,20,,,1234,10"));
    EXPECT_EQ(b.PostName(), QStringLiteral("名無し"));
}

TEST(CBBSPropertyExpiryTest, ExpiryTextIsThePublishedCookieDateForm)
{
    struct Case {
        QDateTime utc;
        const char* text;
    } cases[] = {
        {QDateTime(QDate(2027, 4, 18), QTime(12, 0, 0), Qt::UTC), "Sun, 18-Apr-2027 12:00:00 GMT"},
        {QDateTime(QDate(2027, 7, 5), QTime(3, 4, 5), Qt::UTC), "Mon, 05-Jul-2027 03:04:05 GMT"},
        {QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59), Qt::UTC), "Thu, 31-Dec-2026 23:59:59 GMT"},
        // Given in another zone: written as universal time.
        {QDateTime(QDate(2027, 1, 1), QTime(8, 30, 0), QTimeZone(9 * 3600)), "Thu, 31-Dec-2026 23:30:00 GMT"},
    };
    // The last case is 08:30 at nine hours east, which is 23:30 of the day before in universal
    // time: weekday, day, month and year all change with it.
    for (const Case& c : cases)
        EXPECT_EQ(CBBSProperty::CookieExpiryText(c.utc), QLatin1String(c.text));
}

TEST_F(CBBSPropertyTest, LeftAndRightOneLineBoardsShareOneCookie)
{
    CBBSProperty left = board(0);
    CBBSProperty right = board(1);
    // Written through the right board, the cookie gets a tenth field for its position, while field
    // 7, the left board's, starts at 0.
    right.setNoReadPoint(77);
    EXPECT_EQ(storedValue(), ",,,,30,,,0,50,77");
    left.setNoReadPoint(55);
    EXPECT_EQ(storedValue(), ",,,,30,,,55,50,77");
    EXPECT_EQ(left.NoReadPoint(), 55);
    EXPECT_EQ(right.NoReadPoint(), 77);
    // Apart from the two positions the fields are common, so a page size set on one side is read
    // on the other.
    left.setDownloadCount(40);
    EXPECT_EQ(right.DownloadCount(), 40);
}

TEST_F(CBBSPropertyTest, NumberFieldsReadAsNumbersOrTheirDefault)
{
    struct Case {
        const char* field4;
        int ordinary, oneLine;
    } cases[] = {
        {"abc", 20, 30}, {"15", 15, 15}, {"", 20, 30}, {"2.5", 2, 2},
        {"3.5", 4, 4},   {" 12 ", 12, 12}, {"99999999999", 20, 30}, {"-3", -3, -3},
    };
    // Halves go to the even neighbour (2.5 gives 2, 3.5 gives 4) and blanks around a number are
    // ignored. Text that is no number, an empty field and a number too large for 32 bits give the
    // default of the board's kind.
    for (const Case& c : cases) {
        storeValue(QStringLiteral(",,,,%1,,,0,30").arg(QLatin1String(c.field4)));
        EXPECT_EQ(board(-1).ViewCount(), c.ordinary) << c.field4;
        EXPECT_EQ(board(1).ViewCount(), c.oneLine) << c.field4;
    }
}

TEST_F(CBBSPropertyTest, ACookieWithFewerFieldsReadsAndGrowsWithDefaults)
{
    storeValue(QStringLiteral("名前,mail"));
    CBBSProperty right = board(1);
    EXPECT_EQ(right.PostName(), QStringLiteral("名前"));
    EXPECT_EQ(right.NoReadPoint(), 0);
    EXPECT_EQ(right.DownloadCount(), 50);
    // The write fills the gap up to field 9 with the defaults of a one-line board (30, 0 and 50)
    // and keeps the two fields that were there, also "mail", which no getter here reads.
    right.setNoReadPoint(9);
    EXPECT_EQ(storedValue(), QStringLiteral("名前,mail,,,30,,,0,50,9"));
}

TEST_F(CBBSPropertyTest, TextWithCommaOrSemicolonKeepsTheOtherFieldsInPlace)
{
    CBBSProperty b = board(-1);
    b.setNoReadPoint(500);
    // A plain comma would shift every later field by one and a semicolon would end the cookie's
    // value, so both are stored as their full-width forms, and that is how they read back.
    b.setPostName(QStringLiteral("a,b;c"));
    EXPECT_EQ(b.NoReadPoint(), 500);
    EXPECT_EQ(b.DownloadCount(), 30);
    EXPECT_EQ(b.PostName(), QStringLiteral("a，b；c"));
}

TEST_F(CBBSPropertyTest, WithoutURLNothingIsStored)
{
    // The address names the cookie. Without one the setter has nowhere to write and returns
    // quietly, and the getters go on giving defaults.
    CBBSProperty b = board(-1, QString());
    b.setNoReadPoint(5);
    EXPECT_EQ(b.NoReadPoint(), 0);
    EXPECT_EQ(b.DownloadCount(), 30);
    EXPECT_FALSE(QFile::exists(folder.file("cookies.txt")));
}

TEST_F(CBBSPropertyTest, AddressesAndFileNames)
{
    struct Case {
        int hitokoto;
        QString show;
    } cases[] = {{-1, kBoard}, {0, kBoard + "?leftonly=1"}, {1, kBoard + "?rightonly=1"}, {2, ""}};
    // Only -1, 0 and 1 have a page to show; for any other value the address is empty.
    for (const Case& c : cases)
        EXPECT_EQ(board(c.hitokoto).GetShowURL(), c.show) << c.hitokoto;
    EXPECT_EQ(board(1).GetShowCookiePageURL(), kBoard + "?dousa=showcookiepage");

    const CBBSProperty b = board(-1);
    const QString app = folder.path() + "/";
    EXPECT_EQ(b.GetCacheFileName(), app + "cache/zatsudan.html");
    EXPECT_EQ(b.GetErrorLogFileName(), app + "zatsudan.bad");
    EXPECT_EQ(CBBSProperty::CookieFileName(), app + "cookies.txt");

    // One folder is given with a closing slash and one without: each file name must still come out
    // with exactly one.
    setFolders("/data/icons", "/data/cache/", "/data/errors");
    EXPECT_EQ(b.GetCacheFileName(), "/data/cache/zatsudan.html");
    EXPECT_EQ(b.GetErrorLogFileName(), "/data/errors/zatsudan.bad");
}

TEST_F(CBBSPropertyTest, IconIsFoundInAnyLetterCase)
{
    ASSERT_TRUE(QDir(folder.path()).mkdir("image"));
    const CBBSProperty b = board(-1);
    // A missing icon is an ordinary case and gives a null image, unlike the unreadable file below,
    // which throws.
    EXPECT_TRUE(b.GetIconImage().isNull());

    QImage icon(16, 16, QImage::Format_RGB32);
    icon.fill(Qt::red);
    // The identifier is "zatsudan" in small letters. On a file system that tells case apart,
    // opening the name directly would miss this file.
    ASSERT_TRUE(icon.save(folder.file("image/ZATSUDAN.BMP"), "BMP"));
    const QImage loaded = b.GetIconImage();
    ASSERT_FALSE(loaded.isNull());
    EXPECT_EQ(loaded.size(), QSize(16, 16));

    // A file of that name that is no picture: the loader's failure reaches the caller.
    CBBSProperty broken = board(-1);
    broken.Identifier = "broken";
    folder.write("image/broken.bmp", "not a bitmap");
    EXPECT_THROW(broken.GetIconImage(), VbError);
}

} // namespace

namespace {

// Rows of a real log database: the default boards of a new file.
class CBBSPropertyDbTest : public CBBSPropertyTest {
protected:
    void SetUp() override
    {
        CBBSPropertyTest::SetUp();
        // Needs the folder that the base SetUp has checked.
        db = mdlMakeDB::CreateLogDatabase(folder.file("log.mdb"));
        ASSERT_TRUE(db);
    }
    void TearDown() override
    {
        // db is null when SetUp stopped early. The database is closed here, before the folder that
        // holds its file goes away with the fixture.
        if (db)
            db->Close();
        CBBSPropertyTest::TearDown();
    }
    // The first column of the first row, for queries that surely return a row, such as Count(*).
    int32_t scalar(const QString& sql)
    {
        auto rs = db->OpenRecordset(sql, dao::dbOpenSnapshot);
        const int32_t n = rs->Fields(0).Value().toInt();
        rs->Close();
        return n;
    }
    // Only board, number and read mark matter to the tests. The rest are fillers, with the message
    // as the root of its own thread (InReplyTo 0, RootThread its own number).
    void addMessage(int bbs, int id, bool read)
    {
        db->Execute(QStringLiteral("INSERT INTO Message(BBS_ID, ID, Read, Subject, HomePage, Mail, PostName, "
                                   "PostDate, InReplyTo, Body, RootThread, Mark) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)"),
                    dao::dbFailOnError,
                    {bbs, id, read, "s", "h", "m", "n", QVariant::fromValue(VbDate::now()), 0, "b", id, 0});
    }

    dao::DatabasePtr db;
};

TEST_F(CBBSPropertyDbTest, GetPropertyReadsTheRowAndKeepsFieldsWithoutOne)
{
    CBBSProperty b;
    ASSERT_TRUE(b.GetProperty(3, db));
    EXPECT_EQ(b.ID(), 3);
    EXPECT_FALSE(b.Name.isEmpty());
    EXPECT_FALSE(b.URL.isEmpty());
    EXPECT_EQ(b.MaxCount, 400);
    EXPECT_EQ(b.Hitokoto, -1);
    EXPECT_TRUE(b.VisitLoad);
    EXPECT_EQ(b.ListOrder, 0);
    EXPECT_EQ(b.DefaultLogFile, b.Identifier + "*");

    // After the failed read the record has the number asked for but still the texts of board 3, so
    // the return value must be checked before the record is used.
    const CBBSProperty before = b;
    EXPECT_FALSE(b.GetProperty(999, db));
    EXPECT_EQ(b.ID(), 999);
    EXPECT_EQ(b.Name, before.Name);
    EXPECT_EQ(b.Identifier, before.Identifier);
    // No row to write to: nothing is inserted.
    EXPECT_FALSE(b.SetProperty());
    // A new database comes with 16 boards; 17 would mean that SetProperty had inserted number 999.
    EXPECT_EQ(scalar("SELECT Count(*) FROM BBS"), 16);

    // A record that never went through GetProperty has no database to write to.
    EXPECT_FALSE(CBBSProperty().SetProperty());
}

TEST_F(CBBSPropertyDbTest, SetPropertyWritesAllTenColumns)
{
    CBBSProperty b;
    ASSERT_TRUE(b.GetProperty(4, db));
    // A change made meanwhile by other means is replaced by the instance's values.
    db->Execute("UPDATE BBS SET MaxCount = 7 WHERE BBS_ID = 4");
    // The apostrophe and the bar show that the text reaches the column unchanged and does not
    // break the statement.
    b.Name = QStringLiteral("名前が'変わった|板");
    b.ShortName = "短";
    b.URL = "http://127.0.0.1:1/wbbs.cgi";
    b.HowtouseURL = "http://127.0.0.1:1/howto.html";
    b.Hitokoto = 1;
    b.VisitLoad = false;
    b.ListOrder = -1;
    b.DefaultLogFile = "";
    b.Identifier = "renamed";
    ASSERT_TRUE(b.SetProperty());

    CBBSProperty again;
    ASSERT_TRUE(again.GetProperty(4, db));
    EXPECT_EQ(again.Name, b.Name);
    EXPECT_EQ(again.ShortName, b.ShortName);
    EXPECT_EQ(again.URL, b.URL);
    EXPECT_EQ(again.HowtouseURL, b.HowtouseURL);
    // 400 is what the record read before the UPDATE set 7: every column is written, also those not
    // changed on the record.
    EXPECT_EQ(again.MaxCount, 400);
    EXPECT_EQ(again.Hitokoto, 1);
    EXPECT_FALSE(again.VisitLoad);
    EXPECT_EQ(again.ListOrder, -1);
    EXPECT_EQ(again.DefaultLogFile, "");
    EXPECT_EQ(again.Identifier, "renamed");

    // Required texts: the database refuses an empty name.
    again.Name = "";
    EXPECT_THROW(again.SetProperty(), VbError);
}

TEST_F(CBBSPropertyDbTest, NoReadCountCountsTheBoardsUnreadMessages)
{
    addMessage(3, 1, false);
    addMessage(3, 2, true);
    addMessage(3, 3, false);
    // The same number as a message of board 3. Numbers are unique only within a board, so this one
    // must not enter its count.
    addMessage(4, 1, false);
    CBBSProperty b;
    ASSERT_TRUE(b.GetProperty(3, db));
    EXPECT_EQ(b.NoReadCount(), 2);
    ASSERT_TRUE(b.GetProperty(5, db));
    EXPECT_EQ(b.NoReadCount(), 0);
}

TEST_F(CBBSPropertyDbTest, TheOneLineBoardRowsShareTheirCookie)
{
    CBBSProperty left, right;
    ASSERT_TRUE(left.GetProperty(13, db));
    ASSERT_TRUE(right.GetProperty(14, db));
    // Boards 13 and 14 of a new database have one address and so one cookie; Hitokoto alone
    // decides which position field each of them uses.
    ASSERT_EQ(left.URL, right.URL);
    ASSERT_EQ(left.Hitokoto, 0);
    ASSERT_EQ(right.Hitokoto, 1);
    left.setNoReadPoint(10);
    right.setNoReadPoint(20);
    EXPECT_EQ(left.NoReadPoint(), 10);
    EXPECT_EQ(right.NoReadPoint(), 20);
    EXPECT_EQ(left.DownloadCount(), 50);
}

} // namespace
