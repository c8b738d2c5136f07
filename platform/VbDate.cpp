/*
 * Turns dates and times into a day count held in a double, back again, and to and from text.
 * fromDateTime, now and parse all end in fromDate, the one place that builds the number from a
 * date; date and time take it apart, and toDateTime and format read it only through those two. The
 * epoch constant is shared by both directions, so they must change together.
 */
#include "platform/VbDate.h"

#include <QRegularExpression>

#include <cmath>

namespace {

const QDate kEpoch(1899, 12, 30);

} // namespace

VbDate VbDate::fromDate(const QDate& d, const QTime& t)
{
    // An invalid date becomes 0, the value for no date; so does the epoch day itself at midnight.
    if (!d.isValid())
        return VbDate();
    double days = static_cast<double>(kEpoch.daysTo(d));
    // 06:00 is 21600000 ms, which gives 0.25; an invalid time counts as midnight.
    double frac = t.isValid() ? t.msecsSinceStartOfDay() / 86400000.0 : 0.0;
    // Before the epoch the fraction still counts forwards from midnight (-1.25 is 1899-12-29 06:00).
    return VbDate(days < 0 ? days - frac : days + frac);
}

VbDate VbDate::fromDateTime(const QDateTime& dt)
{
    QDateTime local = dt.toLocalTime();
    return fromDate(local.date(), local.time());
}

VbDate VbDate::now()
{
    QDateTime n = QDateTime::currentDateTime();
    // Milliseconds are dropped here, so the value stands for a whole second.
    QTime t = n.time();
    return fromDate(n.date(), QTime(t.hour(), t.minute(), t.second()));
}

QDate VbDate::date() const
{
    // Truncation goes towards zero, matching fromDate: -1.25 gives day -1, 1899-12-29, where
    // rounding down would give the day before.
    return kEpoch.addDays(static_cast<qint64>(std::trunc(value)));
}

QTime VbDate::time() const
{
    double frac = std::fabs(value - std::trunc(value));
    qint64 ms = std::llround(frac * 86400000.0);
    // Round to the second, the precision the program keeps; a value a hair under midnight stays 23:59:59.
    qint64 secs = std::min<qint64>((ms + 500) / 1000, 86399);
    return QTime(0, 0).addSecs(static_cast<int>(secs));
}

QDateTime VbDate::toDateTime() const
{
    return QDateTime(date(), time());
}

QString VbDate::format(const QString& pattern) const
{
    const QDate d = date();
    const QTime t = time();
    QString out;
    // Set by an hour field and cleared by the next date or time field. Literal text leaves it
    // alone, so in "hh:mm" the colon does not stop "mm" from meaning minutes, while in "yyyy/mm"
    // it means the month.
    bool lastWasHour = false;
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n;) {
        QChar c = pattern[i];
        QChar lc = c.toLower();
        if (c == QLatin1Char('"')) {
            qsizetype end = pattern.indexOf(QLatin1Char('"'), i + 1);
            // A quote without its partner makes the rest of the pattern literal; i then passes n
            // and the loop ends.
            if (end < 0)
                end = n;
            out += pattern.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        if (c == QLatin1Char('\\') && i + 1 < n) {
            out += pattern[i + 1];
            i += 2;
            continue;
        }
        qsizetype run = 1;
        while (i + run < n && pattern[i + run].toLower() == lc)
            ++run;
        auto two = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
        if (lc == QLatin1Char('y')) {
            out += run >= 3 ? QString::number(d.year()).rightJustified(4, QLatin1Char('0'))
                            : two(d.year() % 100);
            lastWasHour = false;
        } else if (lc == QLatin1Char('m')) {
            if (lastWasHour)
                out += run >= 2 ? two(t.minute()) : QString::number(t.minute());
            else
                out += run >= 2 ? two(d.month()) : QString::number(d.month());
            lastWasHour = false;
        } else if (lc == QLatin1Char('d')) {
            out += run >= 2 ? two(d.day()) : QString::number(d.day());
            lastWasHour = false;
        } else if (lc == QLatin1Char('h')) {
            out += run >= 2 ? two(t.hour()) : QString::number(t.hour());
            lastWasHour = true;
        } else if (lc == QLatin1Char('n')) {
            out += run >= 2 ? two(t.minute()) : QString::number(t.minute());
            lastWasHour = false;
        } else if (lc == QLatin1Char('s')) {
            out += run >= 2 ? two(t.second()) : QString::number(t.second());
            lastWasHour = false;
        } else {
            out += pattern.mid(i, run);
            i += run;
            continue;
        }
        i += run;
    }
    return out;
}

std::optional<VbDate> VbDate::parse(const QString& text)
{
    static const QRegularExpression re(QStringLiteral(
        "^\\s*(\\d{1,4})[/-](\\d{1,2})[/-](\\d{1,2})"
        "(?:\\s+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?\\s*$"));
    QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    int y = m.captured(1).toInt();
    // Years of one or two digits get a century: 29 becomes 2029, 30 becomes 1930. Longer ones stay
    // as typed.
    if (m.capturedLength(1) <= 2)
        y += y < 30 ? 2000 : 1900;
    QDate d(y, m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid())
        return std::nullopt;
    QTime t(0, 0);
    if (m.capturedLength(4) > 0) {
        t = QTime(m.captured(4).toInt(), m.captured(5).toInt(),
                  m.capturedLength(6) > 0 ? m.captured(6).toInt() : 0);
        if (!t.isValid())
            return std::nullopt;
    }
    return fromDate(d, t);
}

QString FormatNumber(qint64 n, const QString& zeros)
{
    // Only the length of zeros counts, and the sign comes on top of it: -5 with "00" gives "-05".
    QString digits = QString::number(n < 0 ? -n : n).rightJustified(zeros.size(), QLatin1Char('0'));
    return n < 0 ? QLatin1Char('-') + digits : digits;
}
