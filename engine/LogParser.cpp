#include "engine/LogParser.h"

#include <cmath>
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

// At most maxPieces lines; the last one keeps the rest of the record with its line ends.
std::vector<QStringView> SplitLines(QStringView record, int maxPieces)
{
    std::vector<QStringView> lines;
    qsizetype start = 0;
    while (static_cast<int>(lines.size()) < maxPieces - 1) {
        const qsizetype at = record.indexOf(kCrLf, start);
        if (at < 0)
            break;
        lines.push_back(record.mid(start, at - start));
        start = at + 2;
    }
    lines.push_back(record.mid(start));
    return lines;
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

std::optional<VbDate> ToPostDate(QStringView value)
{
    const qsizetype open = value.indexOf(QChar(0xFF08));  // "（"
    if (open < 0)
        return std::nullopt;
    // The weekday in full-width parentheses goes; the close is looked for from the start of
    // the value, so a value without one repeats itself and then fails to convert.
    const qsizetype close = value.indexOf(QChar(0xFF09)); // "）"
    QString text = value.left(open).toString();
    text += close < 0 ? value : value.mid(close + 1);
    return VbDate::parse(text);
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
    const std::vector<QStringView> lines = SplitLines(strMessage, l.lines);
    if (static_cast<int>(lines.size()) < l.lines)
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
