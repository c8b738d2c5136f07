/*
 * Loads and saves one board's row and keeps the reader's settings for that board as numbered,
 * comma-separated fields of a single cookie value. The settings go through three steps: GetCookie
 * finds the value or supplies the defaults, field or numberField picks one entry, and setField
 * replaces one entry and hands the whole value to SetCookie. GetProperty comes first, because URL
 * names the cookie, Hitokoto chooses the defaults and the unread field, and Identifier names the
 * icon, cache and error log files. It also keeps the database and board number that SetProperty
 * and NoReadCount work with.
 */
#include "engine/CBBSProperty.h"

#include "common/CIniFile.h"
#include "common/mdlApp.h"
#include "engine/mdlMain.h"
#include "platform/CookieStore.h"
#include "platform/VbError.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"

#include <QDateTime>
#include <QDir>
#include <QStringList>

namespace {

// Split at the commas, these give each field's default by position: 20 in field 4 and 30 in field
// 8 for an ordinary board, 30 and 50 for a one-line board, which also has a field 9. One comma
// more or less would shift the defaults after it.
constexpr const char* kOrdinaryDefault = ",,,,20,,,0,30";
constexpr const char* kOneLineDefault = ",,,,30,,,0,50,0";

// These are positions in values already stored, so renumbering them would make existing cookies
// read wrongly.
enum CookieField {
    fPostName = 0,
    fMail = 1,
    fHomePage = 2,
    fPassword = 3,
    fViewCount = 4,
    fViewOrder = 5,
    fNoReadView = 6,
    fNoReadPoint = 7,
    fDownloadCount = 8,
    fRightNoReadPoint = 9,
};

// The settings are empty until they are loaded: then the folders of their defaults.
QString folderOr(const QString& folder, const QString& subfolder)
{
    return mdlApp::AddPathSeparator(folder.isEmpty() ? mdlApp::GetAppPath() + subfolder : folder);
}

// The value layout has no escape: a "," would shift every later field (the unread position
// among them) and a ";" would end the value. They are kept as their full-width forms.
QString fieldText(QString text)
{
    // The change is one-way: "a,b" is stored as "a，b" and reads back in that form.
    text.replace(QLatin1Char(','), QChar(0xFF0C));
    text.replace(QLatin1Char(';'), QChar(0xFF1B));
    for (QChar& c : text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return text;
}

QString textOf(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

} // namespace

QString CBBSProperty::CookieExpiryText(const QDateTime& utc)
{
    // Fixed English names keep the text independent of the locale. Days and months count from 1,
    // hence the - 1 below: Sunday is 7 and takes entry 6. The time must be valid, since an invalid
    // date gives 0 for both.
    static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // "GMT" is written as plain text below, so the time has to be converted first.
    const QDateTime u = utc.toUTC();
    const QDate d = u.date();
    const QTime t = u.time();
    return QStringLiteral("%1, %2-%3-%4 %5:%6:%7 GMT")
        .arg(QLatin1String(days[d.dayOfWeek() - 1]))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(months[d.month() - 1]))
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'));
}

QString CBBSProperty::CookieFileName()
{
    return mdlApp::GetAppPath() + QLatin1String(CookieStore::kFileName);
}

bool CBBSProperty::GetProperty(int32_t BBS_ID, const dao::DatabasePtr& db)
{
    // Kept before the row is looked up, so NoReadCount and SetProperty refer to this board even
    // when no row is found.
    m_DB = db;
    m_ID = BBS_ID;
    auto rs = m_DB->OpenRecordset(QStringLiteral("SELECT * FROM BBS WHERE BBS_ID = ") + QString::number(BBS_ID),
                                  dao::dbOpenSnapshot);
    bool found = false;
    if (!rs->isEOF()) {
        Name = textOf(rs->Fields(QStringLiteral("BBS_Name")).Value());
        ShortName = textOf(rs->Fields(QStringLiteral("ShortName")).Value());
        URL = textOf(rs->Fields(QStringLiteral("URL")).Value());
        HowtouseURL = textOf(rs->Fields(QStringLiteral("HowtouseURL")).Value());
        MaxCount = rs->Fields(QStringLiteral("MaxCount")).Value().toInt();
        Hitokoto = rs->Fields(QStringLiteral("Hitokoto")).Value().toInt();
        VisitLoad = rs->Fields(QStringLiteral("VisitLoad")).Value().toBool();
        ListOrder = rs->Fields(QStringLiteral("ListOrder")).Value().toInt();
        DefaultLogFile = textOf(rs->Fields(QStringLiteral("DefaultLogFile")).Value());
        Identifier = textOf(rs->Fields(QStringLiteral("Identifier")).Value());
        found = true;
    }
    rs->Close();
    return found;
}

bool CBBSProperty::SetProperty()
{
    if (!m_DB)
        return false;
    // A dynaset, because the row is edited; the snapshot in GetProperty is enough for reading. The
    // fields are set between Edit and Update, and without Update the changes would be lost.
    auto rs = m_DB->OpenRecordset(QStringLiteral("SELECT * FROM BBS WHERE BBS_ID = ") + QString::number(m_ID),
                                  dao::dbOpenDynaset);
    bool written = false;
    if (!rs->isEOF()) {
        rs->Edit();
        rs->Fields(QStringLiteral("BBS_Name")).setValue(Name);
        rs->Fields(QStringLiteral("ShortName")).setValue(ShortName);
        rs->Fields(QStringLiteral("URL")).setValue(URL);
        rs->Fields(QStringLiteral("HowtouseURL")).setValue(HowtouseURL);
        rs->Fields(QStringLiteral("MaxCount")).setValue(MaxCount);
        rs->Fields(QStringLiteral("Hitokoto")).setValue(Hitokoto);
        rs->Fields(QStringLiteral("VisitLoad")).setValue(VisitLoad);
        rs->Fields(QStringLiteral("ListOrder")).setValue(ListOrder);
        rs->Fields(QStringLiteral("DefaultLogFile")).setValue(DefaultLogFile);
        rs->Fields(QStringLiteral("Identifier")).setValue(Identifier);
        rs->Update();
        written = true;
    }
    rs->Close();
    return written;
}

int32_t CBBSProperty::NoReadCount() const
{
    if (!m_DB)
        return 0;
    // One statement for every board and every call: the count runs for each board at start-up
    // and whenever a board's caption is counted again.
    const auto count = m_DB->LookupValue(QStringLiteral("SELECT Count(*) AS 件数") + QStringLiteral("  FROM Message") +
                                             QStringLiteral(" WHERE BBS_ID = ?") + QStringLiteral("   AND Read = False"),
                                         {m_ID});
    return count ? count->toInt() : 0;
}

QString CBBSProperty::defaultCookie() const
{
    return QLatin1String(isOrdinary() ? kOrdinaryDefault : kOneLineDefault);
}

QString CBBSProperty::GetCookie() const
{
    if (URL.isEmpty())
        return QString();
    QString text;
    QString value;
    if (CookieStore(CookieFileName()).GetCookie(URL, URL, &text)) {
        const qsizetype at = text.indexOf(URL);
        if (at >= 0) {
            // The value starts after the name and the one character that follows it: a URL of 20
            // characters found at 0 gives start 21. It runs to the next ";" or, without one, to
            // the end of the text, which is what a length of -1 means to mid.
            const qsizetype start = at + URL.size() + 1;
            const qsizetype end = text.indexOf(QLatin1Char(';'), start);
            value = text.mid(start, end < 0 ? -1 : end - start);
        }
    }
    // An empty value counts as no cookie, so setField also starts from a full set of defaults on a
    // board that has stored nothing.
    return value.isEmpty() ? defaultCookie() : value;
}

void CBBSProperty::SetCookie(const QString& value) const
{
    // Without a URL there is no name to store under, and the setters change nothing.
    if (URL.isEmpty())
        return;
    const QDateTime expires = QDateTime::currentDateTimeUtc().addDays(120);
    CookieStore(CookieFileName()).SetCookie(URL, URL, value + QStringLiteral("; expires=") + CookieExpiryText(expires));
}

QString CBBSProperty::field(int index) const
{
    // A cookie with fewer fields reads as if the missing ones held their defaults.
    const QStringList fields = (URL.isEmpty() ? defaultCookie() : GetCookie()).split(QLatin1Char(','));
    // An entry that is present but empty is returned as it is. Only a missing one takes its
    // default: an ordinary board's cookie "a,,,,10" gives 30 for field 8.
    if (index < fields.size())
        return fields[index];
    return defaultCookie().split(QLatin1Char(',')).value(index);
}

int32_t CBBSProperty::numberField(int index) const
{
    if (const std::optional<int32_t> n = CIniFile::ToLng(field(index)))
        return *n;
    // Not a number: the default of the field.
    bool defaultOk = false;
    // The default can itself be empty: field 5 then ends as 0, while an unreadable field 4 of an
    // ordinary board becomes 20.
    const int32_t fallback = defaultCookie().split(QLatin1Char(',')).value(index).toInt(&defaultOk);
    return defaultOk ? fallback : 0;
}

void CBBSProperty::setField(int index, const QString& value)
{
    QStringList fields = GetCookie().split(QLatin1Char(','));
    const QStringList defaults = defaultCookie().split(QLatin1Char(','));
    // Fills the gap up to the wanted entry: with five fields stored and index 8, the defaults of
    // fields 5 to 8 are appended and entry 8 is then replaced. Without this the assignment would
    // reach past the end of the list.
    while (fields.size() <= index)
        fields.append(defaults.value(fields.size()));
    fields[index] = value;
    SetCookie(fields.join(QLatin1Char(',')));
}

// The cookie goes by URL alone, so a left and a right one-line board with the same URL share it.
// Separate fields keep a change of one board's unread position from moving the other's.
int CBBSProperty::noReadPointField() const { return Hitokoto == 1 ? fRightNoReadPoint : fNoReadPoint; }

int32_t CBBSProperty::NoReadPoint() const { return numberField(noReadPointField()); }
void CBBSProperty::setNoReadPoint(int32_t NewNoReadPoint)
{
    setField(noReadPointField(), QString::number(NewNoReadPoint));
}

QString CBBSProperty::PostName() const { return field(fPostName); }
void CBBSProperty::setPostName(const QString& NewPostName) { setField(fPostName, fieldText(NewPostName)); }
QString CBBSProperty::Mail() const { return field(fMail); }
void CBBSProperty::setMail(const QString& NewMail) { setField(fMail, fieldText(NewMail)); }
QString CBBSProperty::HomePage() const { return field(fHomePage); }
void CBBSProperty::setHomePage(const QString& NewHomePage) { setField(fHomePage, fieldText(NewHomePage)); }
QString CBBSProperty::Password() const { return field(fPassword); }
void CBBSProperty::setPassword(const QString& NewPassword) { setField(fPassword, fieldText(NewPassword)); }

// Numbers need no fieldText: QString::number writes only digits and a sign, which cannot break the
// layout.
int32_t CBBSProperty::ViewCount() const { return numberField(fViewCount); }
void CBBSProperty::setViewCount(int32_t NewViewCount) { setField(fViewCount, QString::number(NewViewCount)); }
int32_t CBBSProperty::DownloadCount() const { return numberField(fDownloadCount); }
void CBBSProperty::setDownloadCount(int32_t NewDownloadCount)
{
    setField(fDownloadCount, QString::number(NewDownloadCount));
}
int32_t CBBSProperty::ViewOrder() const { return numberField(fViewOrder); }
void CBBSProperty::setViewOrder(int32_t NewViewOrder) { setField(fViewOrder, QString::number(NewViewOrder)); }
int32_t CBBSProperty::NoReadView() const { return numberField(fNoReadView); }
void CBBSProperty::setNoReadView(int32_t NewNoReadView) { setField(fNoReadView, QString::number(NewNoReadView)); }

QImage CBBSProperty::GetIconImage() const
{
    const QString folder = folderOr(mdlMain::IconFilePath, QStringLiteral("image/"));
    const QString wanted = Identifier + QStringLiteral(".bmp");
    // Listing the folder and comparing names finds "ABC.BMP" for the identifier "abc" even where
    // file names are case-sensitive; the file is then loaded under its listed name.
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (name.compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        QImage image;
        // The first match decides: a file that is there but cannot be read is an error, unlike a
        // missing one, which gives the null image.
        if (!image.load(folder + name))
            throw VbError(481, QStringLiteral("ピクチャが不正です。"));
        return image;
    }
    return QImage();
}

QString CBBSProperty::GetCacheFileName() const
{
    // The name depends on Identifier alone, so boards with equal identifiers share one cache file.
    return folderOr(mdlMain::CacheFilePath, QStringLiteral("cache/")) + Identifier + QStringLiteral(".html");
}

QString CBBSProperty::GetErrorLogFileName() const
{
    // With the empty subfolder the default is the program folder itself.
    return folderOr(mdlMain::ErrorLogFilePath, QString()) + Identifier + QStringLiteral(".bad");
}

QString CBBSProperty::GetShowURL() const
{
    // The query is appended directly, so URL must not carry one of its own. A kind outside -1 to 1
    // gives an empty address.
    switch (Hitokoto) {
    case -1: return URL;
    case 0: return URL + QStringLiteral("?leftonly=1");
    case 1: return URL + QStringLiteral("?rightonly=1");
    default: return QString();
    }
}

QString CBBSProperty::GetShowCookiePageURL() const { return URL + QStringLiteral("?dousa=showcookiepage"); }
