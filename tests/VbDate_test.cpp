/*
 * Checks VbDate's conversions between calendar dates and a double serial, its pattern formatting
 * and text parsing, and FormatNumber's zero padding. Most tests walk a table of cases and compare
 * results; no state is shared.
 */
#include "platform/VbDate.h"

#include <gtest/gtest.h>

namespace {

// The whole part counts days from 1899-12-30 and the fraction is the time of day. Before that day
// the fraction still counts forward: 1899-12-29 06:00 is -1.25, day -1 plus a quarter day, not
// -0.75.
TEST(VbDate, SerialNumbersMatchTheDateType)
{
    struct Case {
        QDate d;
        QTime t;
        double value;
    } cases[] = {
        {QDate(1899, 12, 30), QTime(0, 0), 0.0},
        {QDate(1900, 1, 1), QTime(0, 0), 2.0},
        {QDate(2000, 1, 1), QTime(12, 0), 36526.5},
        {QDate(1899, 12, 29), QTime(6, 0), -1.25},
        {QDate(2026, 12, 18), QTime(18, 0), 46374.75},
    };
    for (const Case& c : cases) {
        VbDate v = VbDate::fromDate(c.d, c.t);
        EXPECT_DOUBLE_EQ(v.value, c.value) << c.d.toString().toStdString();
        EXPECT_EQ(v.date(), c.d);
        EXPECT_EQ(v.time(), c.t);
    }
    EXPECT_TRUE(VbDate().isZero());
}

TEST(VbDate, RoundTripsThroughQDateTimeToTheSecond)
{
    // 86399/86400 has no exact binary form, so the way back must round to the second to give 59.
    QDateTime dt(QDate(2003, 4, 5), QTime(23, 59, 59));
    VbDate v = VbDate::fromDateTime(dt);
    EXPECT_EQ(v.toDateTime(), dt);
    EXPECT_EQ(v.second(), 59);
}

TEST(VbDate, FormatPatterns)
{
    // Every field but the year is a single digit, so padded and unpadded patterns give different
    // text.
    VbDate v = VbDate::fromDate(QDate(2004, 3, 7), QTime(9, 5, 2));
    struct Case {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"yyyy/mm/dd hh:nn", "2004/03/07 09:05"},
        {"yyyy/mm/dd hh:nn:ss", "2004/03/07 09:05:02"},
        {"m/d h:n:s", "3/7 9:5:2"},
        {"yy-mm-dd", "04-03-07"},
        {"hh:mm", "09:05"}, // mm after an hour means minutes
        {"\"at\" hh", "at 09"},
        {"dd日", "07日"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(v.format(QString::fromUtf8(c.pattern)), QString::fromUtf8(c.expected)) << c.pattern;
}

TEST(VbDate, ParsesTheBoardsDateForms)
{
    struct Case {
        const char* text;
        bool valid;
        QDateTime expected;
    } cases[] = {
        {"2004/03/07 09:05", true, QDateTime(QDate(2004, 3, 7), QTime(9, 5))},
        {"2004/3/7 9:05:30", true, QDateTime(QDate(2004, 3, 7), QTime(9, 5, 30))},
        {"2004/03/07", true, QDateTime(QDate(2004, 3, 7), QTime(0, 0))},
        {" 2004-03-07 23:59 ", true, QDateTime(QDate(2004, 3, 7), QTime(23, 59))},
        {"2004/02/30 10:00", false, {}},
        {"2004/03/07 24:00", false, {}},
        {"yesterday", false, {}},
        {"", false, {}},
        {"2004/03/07 09:05（日）", false, {}},
    };
    for (const Case& c : cases) {
        auto v = VbDate::parse(QString::fromUtf8(c.text));
        EXPECT_EQ(v.has_value(), c.valid) << c.text;
        // Guards the dereference when parse has returned nothing.
        if (v && c.valid)
            EXPECT_EQ(v->toDateTime(), c.expected) << c.text;
    }
}

// The zeros set a minimum width: seven digits under six zeros stay whole, and a minus sign is not
// counted, so -3 gives -03.
TEST(VbDate, FormatNumberPads)
{
    EXPECT_EQ(FormatNumber(5, QStringLiteral("00")), QStringLiteral("05"));
    EXPECT_EQ(FormatNumber(112, QStringLiteral("0000")), QStringLiteral("0112"));
    EXPECT_EQ(FormatNumber(1234567, QStringLiteral("000000")), QStringLiteral("1234567"));
    EXPECT_EQ(FormatNumber(-3, QStringLiteral("00")), QStringLiteral("-03"));
}

} // namespace
