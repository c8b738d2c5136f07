// The Jet functions that SQL of the program and of its users may call, as SQLite functions.
#include "platform/dao/JetFunctions.h"
#include "platform/dao/JetSql.h"

#include "platform/AnsiCodePage.h"
#include "platform/VbDate.h"

#include <QLocale>
#include <QRegularExpression>

#include <sqlite3.h>

#include <cmath>
#include <optional>

namespace dao::JetFunctions {

namespace {

QString text(sqlite3_value* v)
{
    const void* p = sqlite3_value_text16(v);
    if (!p)
        return QString();
    return QString::fromUtf16(static_cast<const char16_t*>(p), sqlite3_value_bytes16(v) / 2);
}

bool isNull(sqlite3_value* v)
{
    return sqlite3_value_type(v) == SQLITE_NULL;
}

void result(sqlite3_context* ctx, const QString& s)
{
    sqlite3_result_text16(ctx, s.utf16(), static_cast<int>(s.size() * 2), SQLITE_TRANSIENT);
}

// A date argument: a day number, or a text the board's date form reads.
std::optional<double> dateOf(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return sqlite3_value_double(v);
    case SQLITE_TEXT: {
        const QString s = text(v).trimmed();
        if (auto d = VbDate::parse(s))
            return d->value;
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
    QString t = s;
    t.remove(u' ');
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
    if (code > 0xFF)
        bytes += static_cast<char>(code >> 8);
    bytes += static_cast<char>(code & 0xFF);
    bool ok = false;
    const QString s = AnsiCodePage::toUnicode(bytes, &ok);
    if (!ok || s.size() != 1) return fail(c, "invalid procedure call (Chr)");
    result(c, s);
}

void fLeft(sqlite3_context* c, int, sqlite3_value** a)
{
    if (isNull(a[0])) return sqlite3_result_null(c);
    const int n = sqlite3_value_int(a[1]);
    if (n < 0) return fail(c, "invalid procedure call (Left)");
    result(c, text(a[0]).left(n));
}

void fRight(sqlite3_context* c, int, sqlite3_value** a)
{
    if (isNull(a[0])) return sqlite3_result_null(c);
    const int n = sqlite3_value_int(a[1]);
    if (n < 0) return fail(c, "invalid procedure call (Right)");
    result(c, text(a[0]).right(n));
}

void fMid(sqlite3_context* c, int argc, sqlite3_value** a)
{
    if (isNull(a[0])) return sqlite3_result_null(c);
    const int start = sqlite3_value_int(a[1]);
    if (start < 1) return fail(c, "invalid procedure call (Mid)");
    const int len = argc > 2 ? sqlite3_value_int(a[2]) : -1;
    if (argc > 2 && len < 0) return fail(c, "invalid procedure call (Mid)");
    result(c, text(a[0]).mid(start - 1, len));
}

void fInStr(sqlite3_context* c, int argc, sqlite3_value** a)
{
    // InStr([start,] s1, s2 [, compare]): 1-based position, 0 when not found
    int start = 1, i = 0;
    if (argc >= 3 && (sqlite3_value_type(a[0]) == SQLITE_INTEGER || sqlite3_value_type(a[0]) == SQLITE_FLOAT)) {
        start = sqlite3_value_int(a[0]);
        i = 1;
    }
    if (isNull(a[i]) || isNull(a[i + 1])) return sqlite3_result_null(c);
    if (start < 1) return fail(c, "invalid procedure call (InStr)");
    const QString s = text(a[i]), f = text(a[i + 1]);
    const bool binary = argc > i + 2 && sqlite3_value_int(a[i + 2]) == 0;
    if (start > s.size() + 1) return sqlite3_result_int(c, 0);
    sqlite3_result_int(c, static_cast<int>(s.indexOf(f, start - 1, binary ? Qt::CaseSensitive : Qt::CaseInsensitive)) + 1);
}

void fInStrRev(sqlite3_context* c, int, sqlite3_value** a)
{
    if (isNull(a[0]) || isNull(a[1])) return sqlite3_result_null(c);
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
    sqlite3_result_int(c, static_cast<int>(text(a[0]).size()));
}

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
    if (n < 0 || n > 1000000) return fail(c, "invalid procedure call (Space)");
    result(c, QString(n, u' '));
}

void fString(sqlite3_context* c, int, sqlite3_value** a)
{
    const int n = sqlite3_value_int(a[0]);
    if (n < 0 || n > 1000000) return fail(c, "invalid procedure call (String)");
    const QString first = sqlite3_value_type(a[1]) == SQLITE_TEXT ? text(a[1]) : QString(QChar(sqlite3_value_int(a[1])));
    if (first.isEmpty()) return fail(c, "invalid procedure call (String)");
    const QChar ch = first[0];
    result(c, QString(n, ch));
}

void fAsc(sqlite3_context* c, int, sqlite3_value** a)
{
    const QString s = text(a[0]);
    if (s.isEmpty()) return fail(c, "invalid procedure call (Asc)");
    sqlite3_result_int(c, s[0].unicode());
}

void fReplace(sqlite3_context* c, int, sqlite3_value** a)
{
    if (isNull(a[0])) return sqlite3_result_null(c);
    const QString find = text(a[1]);
    if (find.isEmpty()) return result(c, text(a[0]));
    result(c, text(a[0]).replace(find, text(a[2]), Qt::CaseInsensitive));
}

void fStrComp(sqlite3_context* c, int argc, sqlite3_value** a)
{
    if (isNull(a[0]) || isNull(a[1])) return sqlite3_result_null(c);
    const bool binary = argc < 3 || sqlite3_value_int(a[2]) == 0;
    int r = QString::compare(text(a[0]), text(a[1]), binary ? Qt::CaseSensitive : Qt::CaseInsensitive);
    sqlite3_result_int(c, r < 0 ? -1 : r > 0 ? 1 : 0);
}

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
    case 6: r = v.date().dayOfWeek() % 7 + 1; break; // Sunday 1
    }
    sqlite3_result_int(c, r);
}

void fNow(sqlite3_context* c, int, sqlite3_value**)
{
    sqlite3_result_double(c, VbDate::now().value);
}

void fDate(sqlite3_context* c, int, sqlite3_value**)
{
    sqlite3_result_double(c, std::trunc(VbDate::now().value));
}

void fTime(sqlite3_context* c, int, sqlite3_value**)
{
    double v = VbDate::now().value;
    sqlite3_result_double(c, v - std::trunc(v));
}

void fDateSerial(sqlite3_context* c, int, sqlite3_value** a)
{
    QDate d(sqlite3_value_int(a[0]), 1, 1);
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
    const bool yes = !isNull(a[0]) && sqlite3_value_double(a[0]) != 0.0;
    sqlite3_result_value(c, a[yes ? 1 : 2]);
}

void fNz(sqlite3_context* c, int argc, sqlite3_value** a)
{
    if (!isNull(a[0])) return sqlite3_result_value(c, a[0]);
    if (argc > 1) return sqlite3_result_value(c, a[1]);
    sqlite3_result_int(c, 0);
}

void fIsNull(sqlite3_context* c, int, sqlite3_value** a)
{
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
    result(c, v >= 0 ? u' ' + s : s);
}

void fCStr(sqlite3_context* c, int, sqlite3_value** a)
{
    if (isNull(a[0])) return fail(c, "invalid use of Null (CStr)");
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
    return std::nearbyint(v);
}

// CLng and CInt: banker's rounding into their range.
template <long long Lo, long long Hi>
void fWhole(sqlite3_context* c, int, sqlite3_value** a)
{
    auto v = numberOf(a[0]);
    if (!v) return fail(c, "type mismatch (CLng/CInt)");
    double r = roundEven(*v);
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
    double v = std::floor(sqlite3_value_double(a[0]));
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
    if (numeric.match(pattern).hasMatch()) {
        auto v = numberOf(a[0]);
        if (!v) return result(c, text(a[0]));
        const int dot = static_cast<int>(pattern.indexOf(u'.'));
        const QString intPart = dot < 0 ? pattern : pattern.left(dot);
        const QString fracPart = dot < 0 ? QString() : pattern.mid(dot + 1);
        const int decimals = static_cast<int>(fracPart.size());
        const int minInt = static_cast<int>(intPart.count(u'0'));
        QString s = QString::number(std::fabs(*v), 'f', decimals);
        QString ip = s.section(u'.', 0, 0), fp = s.section(u'.', 1);
        if (ip == u"0" && minInt == 0) ip.clear();
        ip = ip.rightJustified(minInt, u'0');
        if (intPart.contains(u',')) {
            for (int k = static_cast<int>(ip.size()) - 3; k > 0; k -= 3)
                ip.insert(k, u',');
        }
        // trailing # in the fraction drop zeros
        int keep = static_cast<int>(fracPart.lastIndexOf(u'0')) + 1;
        while (fp.size() > keep && fp.endsWith(u'0')) fp.chop(1);
        QString outText = ip + (fp.isEmpty() ? (dot >= 0 && keep == 0 ? QString() : QString()) : u'.' + fp);
        if (*v < 0 && outText.contains(QRegularExpression(QStringLiteral("[1-9]")))) outText.prepend(u'-');
        return result(c, outText);
    }
    auto d = dateOf(a[0]);
    if (!d) return result(c, text(a[0]));
    result(c, VbDate(*d).format(pattern));
}

// like(pattern, text) stands for "text LIKE pattern".
void fLike(sqlite3_context* c, int, sqlite3_value** a)
{
    if (isNull(a[0]) || isNull(a[1])) return sqlite3_result_null(c);
    sqlite3_result_int(c, JetSql::Like(text(a[1]), text(a[0])) ? 1 : 0);
}

struct Def {
    const char* name;
    int args;
    Body body;
    bool deterministic;
};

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
    {"jet_weekday", 1, fDatePart<6>, true},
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
    {"like", 2, fLike, true},
};

} // namespace

void Register(sqlite3* db)
{
    for (const Def& d : kDefs) {
        int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS | (d.deterministic ? SQLITE_DETERMINISTIC : 0);
        sqlite3_create_function_v2(db, d.name, d.args, flags, nullptr, d.body, nullptr, nullptr, nullptr);
    }
}

} // namespace dao::JetFunctions
