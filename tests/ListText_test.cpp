/*
 * Holds the quick ListText routines for numbers, keys, dates and sort keys against the general
 * ones, run on the same input. The expected value is computed by the general routine at run time,
 * so a change there moves the expectation too. The inputs sit where two implementations tend to
 * part: field widths, times close to midnight, unfinished patterns and surrogates.
 */
#include "engine/CMessage.h"
#include "mainwindow/ListText.h"
#include "platform/VbDate.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <string_view>
#include <vector>

#include <climits>

// The fast cell texts must be exactly what the general formatters give.

TEST(ListText, NumbersAndKeysAsTheGeneralFormatters)
{
    // The values straddle the six-digit pad: 999999 just fills it and 1000000 is one digit wider.
    // The casts keep every element a long long, as a braced list needs one element type.
    for (int64_t n : {0LL, 1LL, 42LL, 999999LL, 1000000LL, 1234567LL, -1LL, -123LL, static_cast<long long>(INT_MAX),
                      static_cast<long long>(INT_MIN)})
        EXPECT_EQ(ListText::Digits(n, 6), FormatNumber(n, QStringLiteral("000000"))) << n;
    for (int32_t bbs : {0, 1, 12, 999, 1000, -5})
        for (int32_t id : {0, 7, 123456, 999999, 1000000, -9, INT_MAX, INT_MIN})
            EXPECT_EQ(ListText::Key(bbs, id), CMessage::MakeKey(bbs, id)) << bbs << " " << id;
}

TEST(ListText, DatesAsVbDateFormat)
{
    const QStringList patterns = {
        QStringLiteral("yyyy/mm/dd hh:nn"), QStringLiteral("yyyy/mm/dd hh:nn:ss"), QStringLiteral("yy/m/d h:n:s"),
        QStringLiteral("hh:mm"),            QStringLiteral("h:m:s mm"),            QStringLiteral("\"年\"yyyy\"月\"m"),
        QStringLiteral("\\y\\m yyyyy mmm"), QStringLiteral("dd.MM.YYYY HH:NN"),    QStringLiteral("\"unterminated"),
        QStringLiteral(""),                 QStringLiteral("x\\"),                 QStringLiteral("(ddd) 投稿 hh時nn分"),
    };
    // The fraction is the time of day: 0.999999 of a day is 86399.9136 seconds, so rounding to
    // whole seconds would carry into the next day.
    const double dates[] = {0.0, 1.0, 45000.5, 45000.999999, 45000.9999999, -1.25, -700000.5, 2958465.99998,
                            36526.0416666667, 12.000011574};
    for (const QString& p : patterns) {
        // One formatter serves all the dates of a pattern, so anything left over from one call
        // would show in the next.
        const ListText::DateFormatter f(p);
        for (double d : dates)
            EXPECT_EQ(f.format(VbDate(d)), VbDate(d).format(p)) << p.toStdString() << " " << d;
    }
}

TEST(ListText, FoldedKeysOrderAsTheCaseInsensitiveComparison)
{
    QStringList texts = {
        QString(), QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("ab"), QStringLiteral("aB"),
        QStringLiteral("[_]"), QStringLiteral("000123"), QStringLiteral("000124"), QStringLiteral("É"),
        QStringLiteral("é"), QStringLiteral("Σσς"), QStringLiteral("ΣΣΣ"), QStringLiteral("Ａｂ"),
        QStringLiteral("ａＢ"), QStringLiteral("ß"), QStringLiteral("ẞ"), QStringLiteral("İi"),
        QStringLiteral("話題その1"), QStringLiteral("　話題"), QStringLiteral("\U00010400x"),
        QStringLiteral("\U00010428x"), QStringLiteral("\U00010400"), QStringLiteral("\uE000"),
        QStringLiteral("\uFFFF"), QString(QChar(0xD801)), QString(QChar(0xDC00)) + QStringLiteral("a"),
    };
    QRandomGenerator rng(7);
    // 0xD801 before 0xDC00 or 0xDC28 makes U+10400 or U+10428, an upper and lower case pair; in
    // other orders they stay lone halves. Few letters and at most four per text make equal texts
    // and shared prefixes likely.
    const char16_t alphabet[] = {u'a', u'A', u'z', u'Z', u'0', u'_', 0x00E9, 0x00C9, 0x03A3, 0x03C3, 0x03C2,
                                 0xFF21, 0xFF41, 0x3000, 0xD801, 0xDC00, 0xDC28, 0xE000, 0x10A0, 0x2D00};
    for (int k = 0; k < 400; ++k) {
        QString s;
        const int len = static_cast<int>(rng.bounded(5));
        for (int i = 0; i < len; ++i)
            s += QChar(alphabet[rng.bounded(static_cast<int>(std::size(alphabet)))]);
        texts << s;
    }
    // Comparisons promise only the sign of their result, so the magnitudes are dropped before
    // matching.
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    int narrow = 0;
    for (const QString& a : texts) {
        std::vector<char16_t> fa;
        const bool aNarrow = ListText::AppendFolded(a, fa);
        const bool surrogates = std::any_of(a.begin(), a.end(), [](QChar c) { return c.isSurrogate(); });
        EXPECT_EQ(aNarrow, !surrogates) << a.toStdString();
        narrow += aNarrow;
        for (const QString& b : texts) {
            const int expected = sign(QString::compare(a, b, Qt::CaseInsensitive));
            ASSERT_EQ(sign(ListText::FoldedKey(a).compare(ListText::FoldedKey(b))), expected)
                << a.toStdString() << " / " << b.toStdString();
            std::vector<char16_t> fb;
            // The plain unit-by-unit comparison is checked only where both texts are free of
            // surrogates.
            if (aNarrow && ListText::AppendFolded(b, fb)) {
                ASSERT_EQ(sign(std::u16string_view(fa.data(), fa.size()).compare(std::u16string_view(fb.data(), fb.size()))),
                          expected)
                    << a.toStdString() << " / " << b.toStdString();
            }
        }
    }
    // Guards against the check on plain folded units passing merely because hardly any text
    // reached it.
    EXPECT_GT(narrow, 100);
}
