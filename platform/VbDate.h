#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>

// The program's date type: days since 1899-12-30 with the time of day as the fraction, in local
// time; 0 stands for no date.
struct VbDate {
    double value = 0.0;

    constexpr VbDate() = default;
    constexpr explicit VbDate(double v) : value(v) {}

    static VbDate fromDateTime(const QDateTime& dt);
    static VbDate fromDate(const QDate& d, const QTime& t = QTime(0, 0));
    static VbDate now();
    QDateTime toDateTime() const;
    QDate date() const;
    QTime time() const;

    bool isZero() const { return value == 0.0; }
    int year() const { return date().year(); }
    int month() const { return date().month(); }
    int day() const { return date().day(); }
    int hour() const { return time().hour(); }
    int minute() const { return time().minute(); }
    int second() const { return time().second(); }

    // Format patterns: yyyy yy mm dd m d (date), hh nn ss h n s (time; "mm"/"m" right after an
    // hour means minutes), "..." or \x for literal text; anything else is copied.
    QString format(const QString& pattern) const;

    // The boards' form: year/month/day, optionally followed by hour:minute[:second]. Also takes
    // "-" as the date separator. Nothing when it is not a valid date.
    static std::optional<VbDate> parse(const QString& text);

    friend bool operator==(VbDate a, VbDate b) { return a.value == b.value; }
    friend auto operator<=>(VbDate a, VbDate b) { return a.value <=> b.value; }
};

Q_DECLARE_METATYPE(VbDate)

// Number formats "0", "00", "0000", "000000": at least that many digits, zero-padded.
QString FormatNumber(qint64 n, const QString& zeros);
