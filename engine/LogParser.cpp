#include "engine/LogParser.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace LogParser {

const QString LogSeparator =
    QStringLiteral("\r\n===--+--+--+--+--+--+--+--+--+--+--+--+--===\r\n");

std::vector<QStringView> SplitLog(const QString& strLog)
{
    std::vector<QStringView> pieces;
    const QStringView all(strLog);
    qsizetype start = 0;
    for (;;) {
        const qsizetype at = strLog.indexOf(LogSeparator, start);
        if (at < 0)
            break;
        pieces.push_back(all.mid(start, at - start));
        start = at + LogSeparator.size();
    }
    return pieces;
}

std::optional<int32_t> ToLong(QStringView text)
{
    const QStringView t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (t[0] == QLatin1Char('+') || t[0] == QLatin1Char('-')) {
        negative = t[0] == QLatin1Char('-');
        ++i;
    }
    // Digits only (an optional fraction): no exponent, no hexadecimal, no blanks inside.
    qsizetype digits = 0;
    bool point = false;
    for (qsizetype k = i; k < t.size(); ++k) {
        const QChar c = t[k];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++digits;
        else if (c == QLatin1Char('.') && !point)
            point = true;
        else
            return std::nullopt;
    }
    if (digits == 0)
        return std::nullopt;
    // A whole number of up to nine digits, as every record's numbers are: no rounding to do.
    if (!point && digits <= 9) {
        int32_t n = 0;
        for (qsizetype k = i; k < t.size(); ++k)
            n = n * 10 + (t[k].unicode() - u'0');
        return negative ? -n : n;
    }
    bool ok = false;
    double v = t.mid(i).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    v = std::nearbyint(v); // the default rounding mode rounds a half to the even neighbour
    if (negative)
        v = -v;
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(v);
}

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// At most maxPieces lines into lines; the last one keeps the rest of the record with its line
// ends. The number of lines.
int SplitLines(QStringView record, int maxPieces, QStringView* lines)
{
    int count = 0;
    qsizetype start = 0;
    qsizetype from = 0;
    while (count < maxPieces - 1) {
        const qsizetype at = record.indexOf(u'\r', from);
        if (at < 0 || at + 1 >= record.size())
            break;
        if (record[at + 1] != u'\n') {
            from = at + 1;
            continue;
        }
        lines[count++] = record.mid(start, at - start);
        start = from = at + 2;
    }
    lines[count++] = record.mid(start);
    return count;
}

QStringView ValueOf(QStringView line, qsizetype labelWidth)
{
    return line.size() <= labelWidth ? QStringView() : line.mid(labelWidth);
}

// An empty value is an empty text, never a null one (a null would reach the database as Null).
QString Text(QStringView v)
{
    return v.isEmpty() ? QStringLiteral("") : v.toString();
}

// Reads the boards' date form: blanks, year/month/day (1-4, 1-2 and 1-2 digits, "/" or "-"
// between them), optionally blanks and hour:minute[:second] (1-2 digits each), blanks. A blank
// is a space, tab, line feed, vertical tab, form feed or carriage return; a digit is 0-9. A year
// of one or two digits is 2000-2029 or 1930-1999.
class DateReader {
public:
    explicit DateReader(QStringView text) : t_(text) {}

    std::optional<VbDate> read()
    {
        blanks();
        int year = 0, month = 0, day = 0;
        int yearDigits = 0;
        if (!number(4, &year, &yearDigits) || !dateSeparator() || !number(2, &month) || !dateSeparator()
            || !number(2, &day))
            return std::nullopt;
        if (yearDigits <= 2)
            year += year < 30 ? 2000 : 1900;
        const QDate d(year, month, day);
        if (!d.isValid())
            return std::nullopt;
        QTime time(0, 0);
        if (blanks() > 0 && !atEnd()) {
            int hour = 0, minute = 0, second = 0;
            if (!number(2, &hour) || !take(u':') || !number(2, &minute))
                return std::nullopt;
            if (take(u':') && !number(2, &second))
                return std::nullopt;
            time = QTime(hour, minute, second);
            if (!time.isValid())
                return std::nullopt;
            blanks();
        }
        if (!atEnd())
            return std::nullopt;
        return VbDate::fromDate(d, time);
    }

private:
    bool atEnd() const { return at_ == t_.size(); }

    qsizetype blanks()
    {
        const qsizetype from = at_;
        while (!atEnd() && (t_[at_] == u' ' || (t_[at_] >= u'\t' && t_[at_] <= u'\r')))
            ++at_;
        return at_ - from;
    }

    // One to maxDigits digits, and no digit after them.
    bool number(int maxDigits, int* value, int* digits = nullptr)
    {
        int n = 0;
        int v = 0;
        while (!atEnd() && t_[at_] >= u'0' && t_[at_] <= u'9') {
            if (++n > maxDigits)
                return false;
            v = v * 10 + (t_[at_].unicode() - u'0');
            ++at_;
        }
        *value = v;
        if (digits)
            *digits = n;
        return n > 0;
    }

    bool take(char16_t c)
    {
        if (atEnd() || t_[at_] != c)
            return false;
        ++at_;
        return true;
    }

    bool dateSeparator() { return take(u'/') || take(u'-'); }

    QStringView t_;
    qsizetype at_ = 0;
};

std::optional<VbDate> ToPostDate(QStringView value)
{
    const qsizetype open = value.indexOf(QChar(0xFF08));  // "（"
    if (open < 0)
        return std::nullopt;
    // The weekday in full-width parentheses goes; the close is looked for from the start of
    // the value, so a value without one repeats itself and then fails to convert.
    const qsizetype close = value.indexOf(QChar(0xFF09)); // "）"
    const QStringView before = value.left(open);
    const QStringView after = close < 0 ? value : value.mid(close + 1);
    // The boards' dates are short: joined on the stack.
    char16_t joined[64];
    if (before.size() + after.size() > qsizetype(std::size(joined)))
        return DateReader(before.toString().append(after)).read();
    std::copy_n(before.utf16(), before.size(), joined);
    std::copy_n(after.utf16(), after.size(), joined + before.size());
    return DateReader(QStringView(joined, before.size() + after.size())).read();
}

struct Layout {
    int lines;          // pieces the record is split into
    int idLine;         // 0-based lines and their label widths
    int subjectLine;    // -1: none, the subject is made from the body
    int homePageLine, mailLine, postNameLine, dateLine, replyLine;
};

constexpr int kLabelId = 7, kLabelSubject = 6, kLabelHomePage = 10, kLabelMail = 7,
              kLabelPostName = 7, kLabelDate = 7, kLabelReply = 8;

CMessagePtr Analyse(const Layout& l, int32_t BBS_ID, QStringView strMessage, bool ReadMode)
{
    QStringView lines[9];
    if (SplitLines(strMessage, l.lines, lines) < l.lines)
        return nullptr;

    auto msg = std::make_shared<CMessage>();
    msg->BBS_ID = BBS_ID;

    const std::optional<int32_t> id = ToLong(ValueOf(lines[l.idLine], kLabelId));
    if (!id)
        return nullptr;
    msg->ID = *id;
    if (l.subjectLine >= 0)
        msg->Subject = Text(ValueOf(lines[l.subjectLine], kLabelSubject));
    msg->HomePage = Text(ValueOf(lines[l.homePageLine], kLabelHomePage));
    msg->Mail = Text(ValueOf(lines[l.mailLine], kLabelMail));
    msg->PostName = Text(ValueOf(lines[l.postNameLine], kLabelPostName));

    const std::optional<VbDate> date = ToPostDate(ValueOf(lines[l.dateLine], kLabelDate));
    if (!date)
        return nullptr;
    msg->PostDate = *date;

    const QStringView reply = ValueOf(lines[l.replyLine], kLabelReply);
    if (!reply.isEmpty()) {
        const std::optional<int32_t> r = ToLong(reply);
        if (!r)
            return nullptr;
        msg->InReplyTo = *r;
    }

    msg->Body = Text(lines[l.lines - 1]);
    if (l.subjectLine < 0)
        msg->Subject = msg->Body.size() <= 50 ? msg->Body
                                              : msg->Body.left(47) + QStringLiteral("...");
    msg->Read = ReadMode;
    msg->Mark = 0;
    msg->RootThread = 0;
    return msg;
}

} // namespace

CMessagePtr AnalyseMessage(int32_t BBS_ID, QStringView strMessage, bool ReadMode)
{
    static constexpr Layout ordinary{9, 0, 1, 2, 3, 4, 5, 6};
    return Analyse(ordinary, BBS_ID, strMessage, ReadMode);
}

CMessagePtr AnalyseHitokotoMessage(int32_t BBS_ID, QStringView strMessage, bool ReadMode)
{
    static constexpr Layout oneLine{8, 0, -1, 1, 2, 3, 4, 5};
    return Analyse(oneLine, BBS_ID, strMessage, ReadMode);
}

QString NormaliseLineEnds(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 16);
    const QChar* p = text.constData();
    const QChar* end = p + text.size();
    const QChar* run = p;
    while (p < end) {
        const char16_t c = p->unicode();
        if (c == u'\r' || c == u'\n') {
            out.append(run, p - run);
            out += kCrLf;
            if (c == u'\r' && p + 1 < end && p[1].unicode() == u'\n')
                ++p;
            ++p;
            run = p;
        } else {
            ++p;
        }
    }
    out.append(run, p - run);
    return out;
}

} // namespace LogParser
