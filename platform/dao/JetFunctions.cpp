// The Jet functions that SQL of the program and of its users may call, as SQLite functions.
#include "platform/dao/JetFunctions.h"
#include "platform/dao/JetSql.h"
#include "platform/dao/LikePattern.h"
#include "platform/dao/Types.h"

#include "platform/AnsiCodePage.h"
#include "platform/VbDate.h"

#include <QLocale>
#include <QRegularExpression>

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <optional>

namespace dao::JetFunctions {

namespace {

// Reads an SQL value as UTF-16 text, whatever its storage class, since SQLite converts on request.
// SQL Null gives a null QString, which isEmpty() cannot tell from an empty text, so callers that
// must keep the two apart test isNull first.
QString text(sqlite3_value* v)
{
    const void* p = sqlite3_value_text16(v);
    if (!p)
        return QString();
    // The byte count is asked for after sqlite3_value_text16, because that call may convert the
    // value, and the count has to describe the UTF-16 form. Two bytes make one QChar.
    return QString::fromUtf16(static_cast<const char16_t*>(p), sqlite3_value_bytes16(v) / 2);
}

bool isNull(sqlite3_value* v)
{
    return sqlite3_value_type(v) == SQLITE_NULL;
}

void result(sqlite3_context* ctx, const QString& s)
{
    // SQLITE_TRANSIENT makes SQLite take its own copy before returning; s is often a temporary
    // that dies with the caller's statement.
    sqlite3_result_text16(ctx, s.utf16(), static_cast<int>(s.size() * 2), SQLITE_TRANSIENT);
}

// A date argument: a day number, or a text the board's date form reads.
std::optional<double> dateOf(sqlite3_value* v)
{
    // Numbers pass through unchanged as day numbers. Text is tried in a fixed order: VbDate's
    // form, then the SQL date form, then a plain number, so a text that more than one could read
    // goes to the earliest. Null and blobs give nullopt, which the callers turn into an error or a
    // fallback.
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return sqlite3_value_double(v);
    case SQLITE_TEXT: {
        const QString s = text(v).trimmed();
        if (auto d = VbDate::parse(s))
            return d->value;
        if (auto d = JetSql::ParseDate(s)) // month first, or a time alone
            return *d;
        bool ok = false;
        double n = s.toDouble(&ok);
        if (ok)
            return n;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Jet's Val: the leading number of a text, 0 when none.
double valOf(const QString& s)
{
    // Spaces go first, wherever they stand, so "1 2.5kg" becomes "12.5kg" and gives 12.5. A text
    // that starts with no number gives 0 rather than an error.
    QString t = s;
    t.remove(u' ');
    // Anchored at the start only, so whatever follows the number is ignored. The exponent counts
    // only when it has digits: "3e" gives 3 and "3e2" gives 300.
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    auto m = re.match(t);
    return m.hasMatch() ? m.captured(0).toDouble() : 0.0;
}

void fail(sqlite3_context* ctx, const char* what)
{
    sqlite3_result_error(ctx, what, -1);
}

// Each function: name, number of arguments (-1 any), body.
using Body = void (*)(sqlite3_context*, int, sqlite3_value**);

// Turns a character code into a one-character text. Codes below 0x80 are the character itself;
// higher ones are split into bytes and decoded by the code page. For example -32096 becomes 33440,
// which is 0x82A0, and is decoded from the bytes 82 and A0.
void fChr(sqlite3_context* c, int, sqlite3_value** a)
{
    if (isNull(a[0])) return sqlite3_result_null(c);
    int code = sqlite3_value_int(a[0]);
    if (code < -32768 || code > 0xFFFF) return fail(c, "invalid procedure call (Chr)");
    if (code < 0)
        code += 0x10000; // a double-byte code written as a negative number
    if (code < 0x80)
        return result(c, QString(QChar(code)));
    // above ASCII the code is one of the Japanese code page: a byte, or a lead and a trail byte
    QByteArray bytes;
    // The lead byte must come before the trail byte. A code up to 0xFF is a single byte, and a
    // zero lead byte in front of it would decode as a character of its own.
    if (code > 0xFF)
        bytes += static_cast<char>(code >> 8);
    bytes += static_cast<char>(code & 0xFF);
    bool ok = false;
    const QString s = AnsiCodePage::toUnicode(bytes, &ok);
    // A code that decodes to nothing, or to more than one UTF-16 unit, is refused, so a successful
    // call returns exactly one character.
    if (!ok || s.size() != 1) return fail(c, "invalid procedure call (Chr)");
    result(c, s);
}

void fLeft(sqlite3_context* c, int, sqlite3_value** a)
{
    if (isNull(a[0])) return sqlite3_result_null(c);
    const int n = sqlite3_value_int(a[1]);
    if (n < 0) return fail(c, "invalid procedure call (Left)");
    // A count beyond the end returns the whole text; Right behaves the same way.
    result(c, text(a[0]).left(n));
}

void fRight(sqlite3_context* c, int, sqlite3_value** a)
{
    if (isNull(a[0])) return sqlite3_result_null(c);
    const int n = sqlite3_value_int(a[1]);
    if (n < 0) return fail(c, "invalid procedure call (Right)");
    result(c, text(a[0]).right(n));
}

// Start is 1-based and must be at least 1. Mid("abcdef", 3, 2) becomes mid(2, 2) and gives "cd"; a
// start past the end gives an empty text.
void fMid(sqlite3_context* c, int argc, sqlite3_value** a)
{
    if (isNull(a[0])) return sqlite3_result_null(c);
    const int start = sqlite3_value_int(a[1]);
    if (start < 1) return fail(c, "invalid procedure call (Mid)");
    // Without a third argument the length is -1, which QString::mid takes as "to the end". That is
    // why a negative length from the caller has to be refused separately on the next line.
    const int len = argc > 2 ? sqlite3_value_int(a[2]) : -1;
    if (argc > 2 && len < 0) return fail(c, "invalid procedure call (Mid)");
    result(c, text(a[0]).mid(start - 1, len));
}

void fInStr(sqlite3_context* c, int argc, sqlite3_value** a)
{
    // InStr([start,] s1, s2 [, compare]): 1-based position, 0 when not found
    int start = 1, i = 0;
    // With three arguments the call may be (start, s1, s2) or (s1, s2, compare); the storage class
    // of the first decides. A number there is the start and moves the texts one place along, so i
    // marks where s1 stands.
    if (argc >= 3 && (sqlite3_value_type(a[0]) == SQLITE_INTEGER || sqlite3_value_type(a[0]) == SQLITE_FLOAT)) {
        start = sqlite3_value_int(a[0]);
        i = 1;
    }
    if (isNull(a[i]) || isNull(a[i + 1])) return sqlite3_result_null(c);
    if (start < 1) return fail(c, "invalid procedure call (InStr)");
    const QString s = text(a[i]), f = text(a[i + 1]);
    // Only an explicit compare of 0 makes letter case count. Without the argument the search
    // ignores case, as the text compares of the database do.
    const bool binary = argc > i + 2 && sqlite3_value_int(a[i + 2]) == 0;
    // A start past the end finds nothing and is no error; one place past the last character is
    // still let through to the search.
    if (start > s.size() + 1) return sqlite3_result_int(c, 0);
    // indexOf returns a 0-based position or -1, so adding 1 gives the 1-based position and 0 for
    // "not found" together. InStr(3, "abcabc", "b") searches from offset 2, finds offset 4 and
    // returns 5.
    sqlite3_result_int(c, static_cast<int>(s.indexOf(f, start - 1, binary ? Qt::CaseSensitive : Qt::CaseInsensitive)) + 1);
}

void fInStrRev(sqlite3_context* c, int, sqlite3_value** a)
{
    if (isNull(a[0]) || isNull(a[1])) return sqlite3_result_null(c);
    // The -1 start means from the last character backwards. The position is still counted from the
    // left, and a miss again turns from -1 into 0.
    sqlite3_result_int(c, static_cast<int>(text(a[0]).lastIndexOf(text(a[1]), -1, Qt::CaseInsensitive)) + 1);
}

void fUCase(sqlite3_context* c, int, sqlite3_value** a)
{
    if (isNull(a[0])) return sqlite3_result_null(c);
    result(c, text(a[0]).toUpper());
}

void fLCase(sqlite3_context* c, int, sqlite3_value** a)
{
    if (isNull(a[0])) return sqlite3_result_null(c);
    result(c, text(a[0]).toLower());
}

void fLen(sqlite3_context* c, int, sqlite3_value** a)
{
    if (isNull(a[0])) return sqlite3_result_null(c);
    // Counts UTF-16 units, not bytes: a kanji counts as 1, a character outside the basic plane as
    // 2.
    sqlite3_result_int(c, static_cast<int>(text(a[0]).size()));
}

// Strips U+0020 only. QString::trimmed would also take tabs, line breaks and full-width spaces,
// which have to stay here. LTrim and RTrim keep to the same rule.
void fTrim(sqlite3_context* c, int, sqlite3_value** a)
{
    if (isNull(a[0])) return sqlite3_result_null(c);
    QString s = text(a[0]);
    int b = 0, e = static_cast<int>(s.size());
    while (b < e && s[b] == u' ') ++b;
    while (e > b && s[e - 1] == u' ') --e;
    result(c, s.mid(b, e - b));
}

void fLTrim(sqlite3_context* c, int, sqlite3_value** a)
{
    if (isNull(a[0])) return sqlite3_result_null(c);
    QString s = text(a[0]);
    int b = 0;
    while (b < s.size() && s[b] == u' ') ++b;
    result(c, s.mid(b));
}

void fRTrim(sqlite3_context* c, int, sqlite3_value** a)
{
    if (isNull(a[0])) return sqlite3_result_null(c);
    QString s = text(a[0]);
    int e = static_cast<int>(s.size());
    while (e > 0 && s[e - 1] == u' ') --e;
    result(c, s.left(e));
}

void fSpace(sqlite3_context* c, int, sqlite3_value** a)
{
    const int n = sqlite3_value_int(a[0]);
    // The upper limit keeps one call in a statement from asking for a huge allocation; String has
    // the same one.
    if (n < 0 || n > 1000000) return fail(c, "invalid procedure call (Space)");
    result(c, QString(n, u' '));
}

void fString(sqlite3_context* c, int, sqlite3_value** a)
{
    const int n = sqlite3_value_int(a[0]);
    if (n < 0 || n > 1000000) return fail(c, "invalid procedure call (String)");
    const QString first = sqlite3_value_type(a[1]) == SQLITE_TEXT ? text(a[1]) : QString(QChar(sqlite3_value_int(a[1])));
    if (first.isEmpty()) return fail(c, "invalid procedure call (String)");
    // Only the first character of a text is repeated: String(3, "xyz") gives "xxx".
    const QChar ch = first[0];
    result(c, QString(n, ch));
}

void fAsc(sqlite3_context* c, int, sqlite3_value** a)
{
    // Null reads as an empty text here, so it fails with the same error instead of passing through
    // as Null.
    const QString s = text(a[0]);
    if (s.isEmpty()) return fail(c, "invalid procedure call (Asc)");
    sqlite3_result_int(c, s[0].unicode());
}

void fReplace(sqlite3_context* c, int, sqlite3_value** a)
{
    if (isNull(a[0])) return sqlite3_result_null(c);
    const QString find = text(a[1]);
    // An empty search text leaves the value unchanged. It has to return before the count below,
    // since an empty text matches at every position.
    if (find.isEmpty()) return result(c, text(a[0]));
    QString s = text(a[0]);
    const QString with = text(a[2]);
    // the result is measured before it is made: a few short texts can ask for gigabytes
    const qint64 length = s.size() + s.count(find, Qt::CaseInsensitive) * (static_cast<qint64>(with.size()) - find.size());
    // A limit argument of -1 only asks for the connection's current limit and changes nothing. The
    // length checked is the old size plus the growth per match: "a,b,c" with "," replaced by "--"
    // gives 5 + 2 * (2 - 1) = 7.
    if (length > sqlite3_limit(sqlite3_context_db_handle(c), SQLITE_LIMIT_LENGTH, -1))
        return sqlite3_result_error_toobig(c);
    result(c, s.replace(find, with, Qt::CaseInsensitive));
}

void fStrComp(sqlite3_context* c, int argc, sqlite3_value** a)
{
    if (isNull(a[0]) || isNull(a[1])) return sqlite3_result_null(c);
    // Case counts here unless a non-zero compare argument is given, which is the opposite default
    // to InStr.
    const bool binary = argc < 3 || sqlite3_value_int(a[2]) == 0;
    int r = QString::compare(text(a[0]), text(a[1]), binary ? Qt::CaseSensitive : Qt::CaseInsensitive);
    // QString::compare promises only the sign of its result, so it is reduced to -1, 0 or 1 for
    // SQL that tests for those values.
    sqlite3_result_int(c, r < 0 ? -1 : r > 0 ? 1 : 0);
}

// The part is a template argument because a Body is a plain function pointer: each instantiation
// is a separate function that can stand in the table. 0 to 5 stand for year, month, day, hour,
// minute and second.
template <int Part>
void fDatePart(sqlite3_context* c, int, sqlite3_value** a)
{
    if (isNull(a[0])) return sqlite3_result_null(c);
    auto d = dateOf(a[0]);
    if (!d) return fail(c, "type mismatch (date)");
    VbDate v(*d);
    int r = 0;
    switch (Part) {
    case 0: r = v.year(); break;
    case 1: r = v.month(); break;
    case 2: r = v.day(); break;
    case 3: r = v.hour(); break;
    case 4: r = v.minute(); break;
    case 5: r = v.second(); break;
    }
    sqlite3_result_int(c, r);
}

// ---- dates by interval: DateAdd, DateDiff, DatePart, Weekday, DateValue, TimeValue

enum class Interval { Year, Quarter, Month, DayOfYear, Day, Weekday, Week, Hour, Minute, Second };

// Matches the whole name after trimming and lower-casing, so "YYYY" works and "month" does not.
// Minutes are "n" because "m" is the month. Null reads as an empty text, matches no name and gives
// nullopt.
std::optional<Interval> intervalOf(sqlite3_value* v)
{
    const QString s = text(v).trimmed().toLower();
    static const std::pair<const char16_t*, Interval> names[] = {
        {u"yyyy", Interval::Year}, {u"q", Interval::Quarter}, {u"m", Interval::Month},
        {u"y", Interval::DayOfYear}, {u"d", Interval::Day}, {u"w", Interval::Weekday},
        {u"ww", Interval::Week}, {u"h", Interval::Hour}, {u"n", Interval::Minute}, {u"s", Interval::Second}};
    for (const auto& [name, interval] : names)
        if (s == QStringView(name))
            return interval;
    return std::nullopt;
}

// The first day of the week argument: 1 Sunday .. 7 Saturday; 0 (the system's) is Sunday here.
std::optional<int> firstDayOf(int argc, sqlite3_value** a, int index)
{
    // A missing or Null argument means Sunday. Only a number outside 0 to 7 gives nullopt, which
    // the callers report as an error.
    if (argc <= index || isNull(a[index]))
        return 1;
    const int f = sqlite3_value_int(a[index]);
    if (f < 0 || f > 7)
        return std::nullopt;
    return f == 0 ? 1 : f;
}

// 1 for the first day of the week, as Weekday counts.
int weekdayOf(const QDate& d, int firstDay)
{
    // Qt counts Monday 1 to Sunday 7, so the remainder moves Sunday to the front.
    const int sunday1 = d.dayOfWeek() % 7 + 1; // Sunday 1 .. Saturday 7
    // Adding 7 keeps the remainder from going negative. A Wednesday is 4 counted from Sunday; with
    // Monday as first day (2) it is (4 - 2 + 7) % 7 + 1 = 3.
    return (sunday1 - firstDay + 7) % 7 + 1;
}

QDate weekStart(const QDate& d, int firstDay)
{
    // Goes back to the first day of the week that holds d; d itself comes back when it is that
    // day. A Wednesday in a Monday week has weekday 3, so it moves by 1 - 3 = -2 days.
    return d.addDays(1 - weekdayOf(d, firstDay));
}

// DatePart's "ww": week 1 holds January 1 (1), is the first with four days of the year (2), or
// the first whole week (3); days before week 1 are in the last week of the year before.
int weekOfYear(const QDate& d, int firstDay, int firstWeek)
{
    // Finds where week 1 of a year begins. It starts from the week holding January 1 and moves on
    // by one week when the rule does not accept that one: more than three days before January 1
    // leave fewer than four in the year.
    auto firstWeekStart = [&](int year) {
        const QDate jan1(year, 1, 1);
        QDate start = weekStart(jan1, firstDay);
        const qint64 before = start.daysTo(jan1); // days of the week before January 1
        if ((firstWeek == 2 && before > 3) || (firstWeek == 3 && before > 0))
            start = start.addDays(7);
        return start;
    };
    // For 2 January 2021 with Sunday weeks and rule 2, week 1 of 2021 starts on 3 January, so the
    // count runs from week 1 of 2020, which starts on 29 December 2019. The week of 27 December
    // 2020 is 364 days later, giving week 53.
    QDate start = firstWeekStart(d.year());
    if (d < start)
        start = firstWeekStart(d.year() - 1);
    // Both dates are starts of weeks with the same first day, so the division by 7 leaves no
    // remainder.
    return static_cast<int>(start.daysTo(weekStart(d, firstDay)) / 7) + 1;
}

// Seconds of the day, as VbDate::time() reads them (to the second).
qint64 secondsOf(VbDate v)
{
    return v.time().msecsSinceStartOfDay() / 1000;
}

// A date from a day and a time of day in seconds; the time carries into the day.
std::optional<double> dateFrom(QDate day, qint64 seconds)
{
    // floor, not integer division, so negative seconds borrow a day: -3600 gives -1 day here, and
    // the next line turns the rest into 82800, which is 23:00 of the day before.
    day = day.addDays(static_cast<qint64>(std::floor(seconds / 86400.0)));
    // The remainder of a negative number is negative in C++; adding a day and taking the remainder
    // again brings it into 0 to 86399.
    seconds = ((seconds % 86400) + 86400) % 86400;
    // Runs after the carry, because the added seconds may themselves push the day out of the years
    // 100 to 9999.
    if (!day.isValid() || day.year() < 100 || day.year() > 9999)
        return std::nullopt;
    return VbDate::fromDate(day, QTime(0, 0).addSecs(static_cast<int>(seconds))).value;
}

void fDateAdd(sqlite3_context* c, int, sqlite3_value** a)
{
    if (isNull(a[1]) || isNull(a[2])) return sqlite3_result_null(c);
    auto interval = intervalOf(a[0]);
    if (!interval) return fail(c, "invalid procedure call (DateAdd)");
    auto d = dateOf(a[2]);
    if (!d) return fail(c, "type mismatch (DateAdd)");
    const double number = std::trunc(sqlite3_value_double(a[1]));
    // Checked while the count is still a double, since converting one that does not fit an integer
    // is undefined. Within this limit the seconds for hours stay below 3.7e12, far inside 64 bits.
    if (std::fabs(number) > 1e9) return fail(c, "invalid procedure call (DateAdd)");
    const qint64 n = static_cast<qint64>(number);
    const VbDate v(*d);
    QDate day = v.date();
    qint64 secs = secondsOf(v);
    switch (*interval) {
    case Interval::Year: day = day.addYears(static_cast<int>(n)); break; // 29 February: the 28th
    case Interval::Quarter: day = day.addMonths(static_cast<int>(n * 3)); break;
    // Qt takes the last day of the month when the day does not exist there: 31 January 2023 plus
    // one month is 28 February 2023.
    case Interval::Month: day = day.addMonths(static_cast<int>(n)); break;
    // All three names add calendar days; "w" does not skip weekends.
    case Interval::DayOfYear:
    case Interval::Day:
    case Interval::Weekday: day = day.addDays(n); break;
    case Interval::Week: day = day.addDays(n * 7); break;
    // The day is left alone here. 23:00 plus 2 hours makes 90000 seconds, which dateFrom turns
    // into the next day at 01:00.
    case Interval::Hour: secs += n * 3600; break;
    case Interval::Minute: secs += n * 60; break;
    case Interval::Second: secs += n; break;
    }
    auto r = dateFrom(day, secs);
    if (!r) return fail(c, "invalid procedure call (DateAdd)");
    sqlite3_result_double(c, *r);
}

// DateDiff counts the boundaries of the interval crossed from the first date to the second.
void fDateDiff(sqlite3_context* c, int argc, sqlite3_value** a)
{
    if (isNull(a[1]) || isNull(a[2])) return sqlite3_result_null(c);
    auto interval = intervalOf(a[0]);
    auto firstDay = firstDayOf(argc, a, 3);
    if (!interval || !firstDay) return fail(c, "invalid procedure call (DateDiff)");
    auto d1 = dateOf(a[1]), d2 = dateOf(a[2]);
    if (!d1 || !d2) return fail(c, "type mismatch (DateDiff)");
    const VbDate v1(*d1), v2(*d2);
    const QDate a1 = v1.date(), a2 = v2.date();
    // Calendar days between the two dates, without their times; negative when the second date is
    // earlier, as the whole result then is.
    const qint64 days = a1.daysTo(a2);
    qint64 r = 0;
    switch (*interval) {
    case Interval::Year: r = a2.year() - a1.year(); break;
    // Numbers the quarters continuously across years, so a year's end needs no special case:
    // December 2023 is 2023 * 4 + 3 = 8095 and January 2024 is 8096, one boundary apart.
    case Interval::Quarter: r = (a2.year() * 4LL + (a2.month() - 1) / 3) - (a1.year() * 4LL + (a1.month() - 1) / 3); break;
    case Interval::Month: r = (a2.year() * 12LL + a2.month()) - (a1.year() * 12LL + a1.month()); break;
    case Interval::DayOfYear:
    case Interval::Day: r = days; break;
    case Interval::Weekday: r = days / 7; break; // whole weeks
    // Counts how many week starts were crossed, unlike "w" above. From a Saturday to the next day
    // "ww" gives 1 with Sunday weeks, while "w" gives 1 / 7 = 0.
    case Interval::Week: r = weekStart(a1, *firstDay).daysTo(weekStart(a2, *firstDay)) / 7; break;
    // Each time is cut to its hour before subtracting, so 10:59 to 11:00 counts as 11 - 10 = 1
    // although only a minute passed. Minutes work the same way.
    case Interval::Hour: r = days * 24 + secondsOf(v2) / 3600 - secondsOf(v1) / 3600; break;
    case Interval::Minute: r = days * 1440 + secondsOf(v2) / 60 - secondsOf(v1) / 60; break;
    case Interval::Second: r = days * 86400 + secondsOf(v2) - secondsOf(v1); break;
    }
    sqlite3_result_int64(c, r);
}

void fDatePartOf(sqlite3_context* c, int argc, sqlite3_value** a)
{
    if (isNull(a[1])) return sqlite3_result_null(c);
    auto interval = intervalOf(a[0]);
    auto firstDay = firstDayOf(argc, a, 2);
    // A missing or Null rule means 1, the week holding January 1. A 0 is let through the check
    // below and also becomes 1 where the week is computed.
    const int firstWeek = argc > 3 && !isNull(a[3]) ? sqlite3_value_int(a[3]) : 1;
    if (!interval || !firstDay || firstWeek < 0 || firstWeek > 3) return fail(c, "invalid procedure call (DatePart)");
    auto d = dateOf(a[1]);
    if (!d) return fail(c, "type mismatch (DatePart)");
    const VbDate v(*d);
    const QDate day = v.date();
    int r = 0;
    switch (*interval) {
    case Interval::Year: r = day.year(); break;
    // Months 1 to 3 give 0 after the division, hence the added 1: May is (5 - 1) / 3 + 1 = 2.
    case Interval::Quarter: r = (day.month() - 1) / 3 + 1; break;
    case Interval::Month: r = day.month(); break;
    case Interval::DayOfYear: r = day.dayOfYear(); break;
    case Interval::Day: r = day.day(); break;
    case Interval::Weekday: r = weekdayOf(day, *firstDay); break;
    case Interval::Week: r = weekOfYear(day, *firstDay, firstWeek == 0 ? 1 : firstWeek); break;
    case Interval::Hour: r = v.hour(); break;
    case Interval::Minute: r = v.minute(); break;
    case Interval::Second: r = v.second(); break;
    }
    sqlite3_result_int(c, r);
}

void fWeekday(sqlite3_context* c, int argc, sqlite3_value** a)
{
    if (isNull(a[0])) return sqlite3_result_null(c);
    auto firstDay = firstDayOf(argc, a, 1);
    if (!firstDay) return fail(c, "invalid procedure call (Weekday)");
    auto d = dateOf(a[0]);
    if (!d) return fail(c, "type mismatch (Weekday)");
    sqlite3_result_int(c, weekdayOf(VbDate(*d).date(), *firstDay));
}

// DateValue: the day alone; TimeValue: the time of day alone.
template <bool Day>
void fDateOrTimeValue(sqlite3_context* c, int, sqlite3_value** a)
{
    if (isNull(a[0])) return sqlite3_result_null(c);
    auto d = dateOf(a[0]);
    if (!d) return fail(c, Day ? "type mismatch (DateValue)" : "type mismatch (TimeValue)");
    const VbDate v(*d);
    if (Day)
        return sqlite3_result_double(c, VbDate::fromDate(v.date()).value);
    // The time becomes a fraction of a day, in whole seconds: 18:00 is 64800 / 86400 = 0.75.
    sqlite3_result_double(c, secondsOf(v) / 86400.0);
}

// ---- arithmetic as Jet does it

std::optional<double> realOperand(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return sqlite3_value_double(v);
    case SQLITE_TEXT: {
        bool ok = false;
        const double d = text(v).trimmed().toDouble(&ok);
        if (ok) return d;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Jet rounds the operands of \ and Mod to whole numbers first, halves to even.
std::optional<qint64> wholeOperand(sqlite3_value* v)
{
    // Integers skip the way through double, which would lose the last digits of values above 2 to
    // the power of 53.
    if (sqlite3_value_type(v) == SQLITE_INTEGER)
        return sqlite3_value_int64(v);
    const std::optional<double> n = realOperand(v);
    // 9e18 lies just below the largest 64-bit integer, so the conversion after this check stays in
    // range.
    if (!n || !std::isfinite(*n) || std::fabs(*n) > 9e18)
        return std::nullopt;
    return static_cast<qint64>(std::nearbyint(*n));
}

template <bool Modulo>
void fWholeDivision(sqlite3_context* c, int, sqlite3_value** a)
{
    if (isNull(a[0]) || isNull(a[1])) return sqlite3_result_null(c);
    auto x = wholeOperand(a[0]), y = wholeOperand(a[1]);
    if (!x || !y) return fail(c, "type mismatch");
    // Has to come before the division, as an integer division by zero is undefined in C++ and may
    // end the process. Here it only fails the statement.
    if (*y == 0) return fail(c, "division by zero");
    if (*y == -1) return sqlite3_result_int64(c, Modulo ? 0 : -*x); // no overflow of the minimum
    sqlite3_result_int64(c, Modulo ? *x % *y : *x / *y);
}

// The operands are doubles even when both are integers, so 1 / 2 gives 0.5, where SQLite's own
// operator would give 0. A zero divisor is an error, where SQLite would return Null.
void fDivide(sqlite3_context* c, int, sqlite3_value** a)
{
    if (isNull(a[0]) || isNull(a[1])) return sqlite3_result_null(c);
    auto x = realOperand(a[0]), y = realOperand(a[1]);
    if (!x || !y) return fail(c, "type mismatch");
    if (*y == 0.0) return fail(c, "division by zero");
    sqlite3_result_double(c, *x / *y);
}

void fPower(sqlite3_context* c, int, sqlite3_value** a)
{
    if (isNull(a[0]) || isNull(a[1])) return sqlite3_result_null(c);
    auto x = realOperand(a[0]), y = realOperand(a[1]);
    if (!x || !y) return fail(c, "type mismatch");
    const double r = std::pow(*x, *y);
    // pow reports trouble through its result: 0 to the power of -1 is infinite and is named a
    // division by zero, while a root of a negative number or an overflow is an invalid call.
    if (!std::isfinite(r)) return fail(c, *x == 0.0 ? "division by zero" : "invalid procedure call");
    sqlite3_result_double(c, r);
}

void fNow(sqlite3_context* c, int, sqlite3_value**)
{
    sqlite3_result_double(c, VbDate::now().value);
}

void fDate(sqlite3_context* c, int, sqlite3_value**)
{
    // The whole part of a day number is the day, the fraction the time of day; Date keeps the one
    // and Time the other.
    sqlite3_result_double(c, std::trunc(VbDate::now().value));
}

void fTime(sqlite3_context* c, int, sqlite3_value**)
{
    double v = VbDate::now().value;
    sqlite3_result_double(c, v - std::trunc(v));
}

// A year of two digits is one of 1930 to 2029, as in a #date#.
void fDateSerial(sqlite3_context* c, int, sqlite3_value** a)
{
    int year = sqlite3_value_int(a[0]);
    if (year >= 0 && year < 100)
        year += year < 30 ? 2000 : 1900;
    QDate d(year, 1, 1);
    // Starting from January 1 and adding lets any month or day roll over. For (2024, 14, 0) it
    // adds 13 months, giving 1 February 2025, then -1 day, giving 31 January 2025. Months go first
    // so that the days count from the first of the wanted month.
    d = d.addMonths(sqlite3_value_int(a[1]) - 1).addDays(sqlite3_value_int(a[2]) - 1);
    if (!d.isValid()) return fail(c, "invalid procedure call (DateSerial)");
    sqlite3_result_double(c, VbDate::fromDate(d).value);
}

void fCDate(sqlite3_context* c, int, sqlite3_value** a)
{
    if (isNull(a[0])) return sqlite3_result_null(c);
    auto d = dateOf(a[0]);
    if (!d) return fail(c, "type mismatch (CDate)");
    sqlite3_result_double(c, *d);
}

void fIIf(sqlite3_context* c, int, sqlite3_value** a)
{
    // A Null condition counts as false and picks the third argument. SQLite computes both values
    // before the call, so an error in the one not picked still fails the statement.
    const bool yes = !isNull(a[0]) && sqlite3_value_double(a[0]) != 0.0;
    // Hands the argument on as it is, so the result keeps its storage class.
    sqlite3_result_value(c, a[yes ? 1 : 2]);
}

void fNz(sqlite3_context* c, int argc, sqlite3_value** a)
{
    if (!isNull(a[0])) return sqlite3_result_value(c, a[0]);
    if (argc > 1) return sqlite3_result_value(c, a[1]);
    // With one argument a Null becomes the number 0, also where the column holds text; callers
    // wanting an empty text pass it as the second argument.
    sqlite3_result_int(c, 0);
}

void fIsNull(sqlite3_context* c, int, sqlite3_value** a)
{
    // True is -1 in Jet, and the other Boolean results here follow that, so comparing them with
    // True works.
    sqlite3_result_int(c, isNull(a[0]) ? -1 : 0);
}

void fVal(sqlite3_context* c, int, sqlite3_value** a)
{
    if (isNull(a[0])) return fail(c, "invalid use of Null (Val)");
    sqlite3_result_double(c, valOf(text(a[0])));
}

void fStr(sqlite3_context* c, int, sqlite3_value** a)
{
    if (isNull(a[0])) return sqlite3_result_null(c);
    if (sqlite3_value_type(a[0]) == SQLITE_TEXT) return result(c, text(a[0]));
    double v = sqlite3_value_double(a[0]);
    QString s = QString::number(v, 'g', 15);
    // A number that is not negative gets a space where the minus sign would stand: 5 gives " 5"
    // and -5 gives "-5".
    result(c, v >= 0 ? u' ' + s : s);
}

void fCStr(sqlite3_context* c, int, sqlite3_value** a)
{
    if (isNull(a[0])) return fail(c, "invalid use of Null (CStr)");
    // SQLite would write the real number 3 as "3.0"; formatting it here gives "3". Fifteen digits
    // also hide binary noise, so 0.1 + 0.2 reads "0.3".
    if (sqlite3_value_type(a[0]) == SQLITE_FLOAT)
        return result(c, QString::number(sqlite3_value_double(a[0]), 'g', 15));
    result(c, text(a[0]));
}

std::optional<double> numberOf(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return sqlite3_value_double(v);
    case SQLITE_TEXT: {
        bool ok = false;
        double d = text(v).trimmed().toDouble(&ok);
        if (ok) return d;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

double roundEven(double v)
{
    // Rounds by the current floating-point mode, which is halves to even unless something changes
    // it: 2.5 gives 2 and 3.5 gives 4.
    return std::nearbyint(v);
}

// CLng and CInt: banker's rounding into their range.
template <long long Lo, long long Hi>
void fWhole(sqlite3_context* c, int, sqlite3_value** a)
{
    auto v = numberOf(a[0]);
    if (!v) return fail(c, "type mismatch (CLng/CInt)");
    double r = roundEven(*v);
    // The range is checked after rounding, because rounding can leave it: CInt(32767.5) becomes
    // 32768 and overflows, while -32768.5 becomes -32768 and fits.
    if (r < static_cast<double>(Lo) || r > static_cast<double>(Hi)) return fail(c, "overflow (CLng/CInt)");
    sqlite3_result_int(c, static_cast<int>(r));
}

void fCDbl(sqlite3_context* c, int, sqlite3_value** a)
{
    auto v = numberOf(a[0]);
    if (!v) return fail(c, "type mismatch (CDbl)");
    sqlite3_result_double(c, *v);
}

void fCBool(sqlite3_context* c, int, sqlite3_value** a)
{
    // The words are tried before the numbers. Null reads as an empty text, matches neither word,
    // has no number either and ends as a type mismatch.
    QString s = text(a[0]).trimmed().toLower();
    if (s == u"true") return sqlite3_result_int(c, -1);
    if (s == u"false") return sqlite3_result_int(c, 0);
    auto v = numberOf(a[0]);
    if (!v) return fail(c, "type mismatch (CBool)");
    sqlite3_result_int(c, *v != 0.0 ? -1 : 0);
}

void fInt(sqlite3_context* c, int, sqlite3_value** a)
{
    if (isNull(a[0])) return sqlite3_result_null(c);
    // Int rounds down and Fix cuts towards zero, so they differ only below zero: -2.5 gives -3
    // here and -2 in Fix.
    double v = std::floor(sqlite3_value_double(a[0]));
    // The result is an integer as long as it fits 64 bits; a larger one stays a double instead of
    // overflowing the conversion.
    if (std::fabs(v) < 9e18) return sqlite3_result_int64(c, static_cast<sqlite3_int64>(v));
    sqlite3_result_double(c, v);
}

void fFix(sqlite3_context* c, int, sqlite3_value** a)
{
    if (isNull(a[0])) return sqlite3_result_null(c);
    double v = std::trunc(sqlite3_value_double(a[0]));
    if (std::fabs(v) < 9e18) return sqlite3_result_int64(c, static_cast<sqlite3_int64>(v));
    sqlite3_result_double(c, v);
}

void fSgn(sqlite3_context* c, int, sqlite3_value** a)
{
    if (isNull(a[0])) return sqlite3_result_null(c);
    double v = sqlite3_value_double(a[0]);
    sqlite3_result_int(c, v > 0 ? 1 : v < 0 ? -1 : 0);
}

// Format(value[, pattern]): date patterns (y m d h n s), number patterns (0 # , .), or the
// value as text.
void fFormat(sqlite3_context* c, int argc, sqlite3_value** a)
{
    if (isNull(a[0])) return sqlite3_result_null(c);
    const QString pattern = argc > 1 ? text(a[1]) : QString();
    if (pattern.isEmpty()) {
        if (sqlite3_value_type(a[0]) == SQLITE_FLOAT)
            return result(c, QString::number(sqlite3_value_double(a[0]), 'g', 15));
        return result(c, text(a[0]));
    }
    static const QRegularExpression numeric(QStringLiteral("^[0#,.]+$"));
    // A pattern made only of these four signs is for numbers; anything else is taken as a date
    // pattern further down. Either way a value that does not convert comes back as its text
    // instead of failing.
    if (numeric.match(pattern).hasMatch()) {
        auto v = numberOf(a[0]);
        if (!v) return result(c, text(a[0]));
        const int dot = static_cast<int>(pattern.indexOf(u'.'));
        const QString intPart = dot < 0 ? pattern : pattern.left(dot);
        const QString fracPart = dot < 0 ? QString() : pattern.mid(dot + 1);
        // The number is rounded to every place of the pattern, and the places marked # lose their
        // zeros later. With "0.0#" the value 2.5 goes from "2.50" to "2.5", and 2 goes from "2.00"
        // to "2.0".
        const int decimals = static_cast<int>(fracPart.size());
        // Each 0 before the point asks for one digit, so "000" turns 7 into "007".
        const int minInt = static_cast<int>(intPart.count(u'0'));
        // The sign is left out so that padding and grouping see digits only; it is put back at the
        // end.
        QString s = QString::number(std::fabs(*v), 'f', decimals);
        QString ip = s.section(u'.', 0, 0), fp = s.section(u'.', 1);
        // Without a 0 before the point a lone zero is not shown: 0.5 with "#.00" gives ".50".
        if (ip == u"0" && minInt == 0) ip.clear();
        ip = ip.rightJustified(minInt, u'0');
        if (intPart.contains(u',')) {
            // Works from the right so that an insertion does not move the places still to come:
            // 1234567 gets a comma at 4, then at 1, giving "1,234,567". Stopping above 0 avoids a
            // leading comma.
            for (int k = static_cast<int>(ip.size()) - 3; k > 0; k -= 3)
                ip.insert(k, u',');
        }
        // trailing # in the fraction drop zeros
        int keep = static_cast<int>(fracPart.lastIndexOf(u'0')) + 1;
        while (fp.size() > keep && fp.endsWith(u'0')) fp.chop(1);
        QString outText = ip + (fp.isEmpty() ? (dot >= 0 && keep == 0 ? QString() : QString()) : u'.' + fp);
        // The sign depends on what is left after rounding: -0.004 with "0.00" shows "0.00", not
        // "-0.00".
        if (*v < 0 && outText.contains(QRegularExpression(QStringLiteral("[1-9]")))) outText.prepend(u'-');
        return result(c, outText);
    }
    auto d = dateOf(a[0]);
    if (!d) return result(c, text(a[0]));
    result(c, VbDate(*d).format(pattern));
}

// Jet's dates, 100/1/1 to the last moment of 9999/12/31, lie strictly between these day numbers
// (a time of day before 1899/12/30 counts away from zero: 100/1/1 12:00 is -657434.5).
constexpr double kDayBeforeFirst = -657435.0;
constexpr double kDayAfterLast = 2958466.0;

// jet_assign(value, type, column[, nulls]): the value an INSERT or UPDATE stores in a column of
// that Jet type, converted as Jet converts it; a value that does not convert fails the statement.
// nulls 1: the column is a key, 2: it holds no Null (a Boolean); either refuses Null.
void fAssign(sqlite3_context* c, int argc, sqlite3_value** a)
{
    const int type = sqlite3_value_int(a[1]);
    const int kind = sqlite3_value_type(a[0]);
    // Adds the third argument, the column, to the message so that the error tells which value was
    // refused. SQLite copies the message, so the local byte array may end here.
    auto refuse = [&](const char* what) {
        const QByteArray message = QByteArray(what) + " (" + QByteArray(reinterpret_cast<const char*>(sqlite3_value_text(a[2]))) + ')';
        sqlite3_result_error(c, message.constData(), static_cast<int>(message.size()));
    };
    if (kind == SQLITE_NULL) {
        // Null is settled before the type is looked at, so the rule is the same for every type;
        // without the fourth argument Null is stored.
        const int nulls = argc > 3 ? sqlite3_value_int(a[3]) : 0;
        if (nulls == 1) return refuse("null key");
        if (nulls == 2) return refuse("null value");
        return sqlite3_result_null(c);
    }
    if (kind == SQLITE_BLOB) return refuse("data type mismatch");
    switch (type) {
    case dbLong: {
        if (kind == SQLITE_INTEGER) {
            const sqlite3_int64 n = sqlite3_value_int64(a[0]);
            // Integers are compared as integers and stored exactly, with no way through double.
            if (n < INT32_MIN || n > INT32_MAX) return refuse("overflow");
            return sqlite3_result_int64(c, n);
        }
        auto v = numberOf(a[0]);
        if (!v || !std::isfinite(*v)) return refuse("data type mismatch");
        const double r = roundEven(*v);
        // Tested after rounding: 2147483647.5 becomes 2147483648 and is an overflow, while 2.5 is
        // stored as 2.
        if (r < INT32_MIN || r > INT32_MAX) return refuse("overflow");
        return sqlite3_result_int64(c, static_cast<sqlite3_int64>(r));
    }
    case dbDouble: {
        // Numbers are stored as they come; only text needs converting, and it must be a number as
        // a whole.
        if (kind != SQLITE_TEXT) return sqlite3_result_value(c, a[0]);
        auto v = numberOf(a[0]);
        if (!v) return refuse("data type mismatch");
        return sqlite3_result_double(c, *v);
    }
    case dbBoolean: {
        if (kind == SQLITE_TEXT) {
            const QString s = text(a[0]).trimmed();
            if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return sqlite3_result_int(c, -1);
            if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return sqlite3_result_int(c, 0);
        }
        auto v = numberOf(a[0]);
        if (!v) return refuse("data type mismatch");
        // Any non-zero number is stored as -1, so the column holds only -1 and 0 and a comparison
        // with True finds every true row.
        return sqlite3_result_int(c, *v != 0.0 ? -1 : 0);
    }
    case dbDate: {
        auto d = dateOf(a[0]);
        if (!d || !std::isfinite(*d)) return refuse("data type mismatch");
        // Both bounds are excluded, so 2958465.75, which is 18:00 on the last day, still passes.
        if (*d <= kDayBeforeFirst || *d >= kDayAfterLast) return refuse("overflow");
        // Text dates are stored as day numbers too, so that comparing and sorting the column works
        // by time and not by spelling.
        return sqlite3_result_double(c, *d);
    }
    // The other types, text among them, are stored unchanged.
    default:
        return sqlite3_result_value(c, a[0]);
    }
}

// like(pattern, text) stands for "text LIKE pattern". The stored text is matched as it is, and
// a pattern that stays the same for the statement is made once.
void fLike(sqlite3_context* c, int, sqlite3_value** a)
{
    if (isNull(a[0]) || isNull(a[1])) return sqlite3_result_null(c);
    const auto* body = reinterpret_cast<const char*>(sqlite3_value_text(a[1]));
    if (!body) return sqlite3_result_error_nomem(c);
    // Asked for after sqlite3_value_text, so that it counts the bytes of the UTF-8 form body
    // points to.
    const size_t size = static_cast<size_t>(sqlite3_value_bytes(a[1]));
    // SQLite keeps this object with the first argument while that is constant in the statement, so
    // later rows skip building it. For a pattern that changes by row it returns null, and a new
    // one is made below.
    if (const auto* pattern = static_cast<const LikePattern*>(sqlite3_get_auxdata(c, 0)))
        return sqlite3_result_int(c, pattern->matches(body, size) ? 1 : 0);
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(a[0]));
    if (!text) return sqlite3_result_error_nomem(c);
    auto* pattern = new LikePattern(text, static_cast<size_t>(sqlite3_value_bytes(a[0])));
    sqlite3_result_int(c, pattern->matches(body, size) ? 1 : 0);
    // Ownership passes to SQLite, which calls the lambda when it drops the object. That may happen
    // during this very call, so the match has to be done before it and pattern not touched after
    // it.
    sqlite3_set_auxdata(c, 0, pattern, [](void* p) { delete static_cast<LikePattern*>(p); });
}

// One row of the table: a function under one name with one argument count. Names that take
// optional arguments have a row for each count.
struct Def {
    const char* name;
    int args;
    Body body;
    // True promises that equal arguments give equal results, so SQLite may compute a call with
    // constant arguments once. The functions that read the clock must stay false.
    bool deterministic;
};

// SQLite refuses a call whose argument count has no row, so the bodies index their arguments
// without checking up to the smallest count listed. A new optional argument needs both a new row
// and a check of argc. The "like" row replaces SQLite's own function and with it the LIKE
// operator.
const Def kDefs[] = {
    {"jet_chr", 1, fChr, true},
    {"jet_left", 2, fLeft, true},
    {"jet_right", 2, fRight, true},
    {"jet_mid", 2, fMid, true},
    {"jet_mid", 3, fMid, true},
    {"jet_instr", 2, fInStr, true},
    {"jet_instr", 3, fInStr, true},
    {"jet_instr", 4, fInStr, true},
    {"jet_instrrev", 2, fInStrRev, true},
    {"jet_ucase", 1, fUCase, true},
    {"jet_lcase", 1, fLCase, true},
    {"jet_len", 1, fLen, true},
    {"jet_trim", 1, fTrim, true},
    {"jet_ltrim", 1, fLTrim, true},
    {"jet_rtrim", 1, fRTrim, true},
    {"jet_space", 1, fSpace, true},
    {"jet_string", 2, fString, true},
    {"jet_asc", 1, fAsc, true},
    {"jet_replace", 3, fReplace, true},
    {"jet_strcomp", 2, fStrComp, true},
    {"jet_strcomp", 3, fStrComp, true},
    {"jet_year", 1, fDatePart<0>, true},
    {"jet_month", 1, fDatePart<1>, true},
    {"jet_day", 1, fDatePart<2>, true},
    {"jet_hour", 1, fDatePart<3>, true},
    {"jet_minute", 1, fDatePart<4>, true},
    {"jet_second", 1, fDatePart<5>, true},
    {"jet_weekday", 1, fWeekday, true},
    {"jet_weekday", 2, fWeekday, true},
    {"jet_dateadd", 3, fDateAdd, true},
    {"jet_datediff", 3, fDateDiff, true},
    {"jet_datediff", 4, fDateDiff, true},
    {"jet_datediff", 5, fDateDiff, true},
    {"jet_datepart", 2, fDatePartOf, true},
    {"jet_datepart", 3, fDatePartOf, true},
    {"jet_datepart", 4, fDatePartOf, true},
    {"jet_datevalue", 1, fDateOrTimeValue<true>, true},
    {"jet_timevalue", 1, fDateOrTimeValue<false>, true},
    {"jet_intdiv", 2, fWholeDivision<false>, true},
    {"jet_mod", 2, fWholeDivision<true>, true},
    {"jet_divide", 2, fDivide, true},
    {"jet_power", 2, fPower, true},
    {"jet_now", 0, fNow, false},
    {"jet_date", 0, fDate, false},
    {"jet_time", 0, fTime, false},
    {"jet_dateserial", 3, fDateSerial, true},
    {"jet_cdate", 1, fCDate, true},
    {"jet_iif", 3, fIIf, true},
    {"jet_nz", 1, fNz, true},
    {"jet_nz", 2, fNz, true},
    {"jet_isnull", 1, fIsNull, true},
    {"jet_val", 1, fVal, true},
    {"jet_str", 1, fStr, true},
    {"jet_cstr", 1, fCStr, true},
    {"jet_clng", 1, fWhole<-2147483648LL, 2147483647LL>, true},
    {"jet_cint", 1, fWhole<-32768LL, 32767LL>, true},
    {"jet_cdbl", 1, fCDbl, true},
    {"jet_cbool", 1, fCBool, true},
    {"jet_int", 1, fInt, true},
    {"jet_fix", 1, fFix, true},
    {"jet_sgn", 1, fSgn, true},
    {"jet_format", 1, fFormat, true},
    {"jet_format", 2, fFormat, true},
    {"jet_assign", 3, fAssign, true},
    {"jet_assign", 4, fAssign, true},
    {"like", 2, fLike, true},
};

} // namespace

// Functions belong to one connection, so this has to run on each one before SQL that uses these
// names is prepared there.
void Register(sqlite3* db)
{
    for (const Def& d : kDefs) {
        // SQLITE_INNOCUOUS lets views, triggers and other parts of the schema call the functions
        // even when the connection does not trust its schema. SQLITE_UTF8 is only the preferred
        // encoding; the bodies that read UTF-16 get it converted.
        int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS | (d.deterministic ? SQLITE_DETERMINISTIC : 0);
        sqlite3_create_function_v2(db, d.name, d.args, flags, nullptr, d.body, nullptr, nullptr, nullptr);
    }
}

} // namespace dao::JetFunctions
