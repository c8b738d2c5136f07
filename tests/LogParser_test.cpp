/*
 * Takes log text through the steps the parser offers: NormaliseLineEnds brings line ends to CR LF,
 * SplitLog cuts a page at its separators, and AnalyseMessage or AnalyseHitokotoMessage turns one
 * piece into a message. The input comes from the LogRecords helpers, where a test sets just the
 * fields it is about and leaves the rest at their defaults. A broken record comes back as a null
 * pointer, so the tests assert on the pointer before they read fields.
 */
#include "engine/LogParser.h"
#include "support/LogRecords.h"
#include "support/QtPrint.h"

#include <gtest/gtest.h>

using namespace LogParser;
using LogRecords::Record;

TEST(LogParser, SeparatorIsTheRuleLineBetweenLineEnds)
{
    // The helpers build their texts with a separator constant of their own. If it differed from
    // the parser's, the splitting tests would fail for a reason that has nothing to do with
    // splitting.
    EXPECT_EQ(LogSeparator, LogRecords::kSeparator);
    EXPECT_EQ(LogSeparator.size(), 48);
}

TEST(LogParser, SplitKeepsOnlyPiecesFollowedByASeparator)
{
    // The second argument is text after the last separator, like a record whose end has not
    // arrived yet. It must not come out as a piece.
    const QString two = LogRecords::LogText({Record{.id = 1}, Record{.id = 2}},
                                            QStringLiteral("No.   :3\r\nunfinished"));
    auto pieces = SplitLog(two);
    ASSERT_EQ(pieces.size(), 2u);
    // A piece is the bare record text, without the separator that closed it.
    EXPECT_EQ(pieces[0], LogRecords::RecordText(Record{.id = 1}));
    EXPECT_EQ(pieces[1], LogRecords::RecordText(Record{.id = 2}));

    const QString one = LogRecords::RecordText(Record{});
    // A complete record with no separator behind it gives nothing, so a caller that holds a single
    // record has to hand it to the analyser directly.
    EXPECT_TRUE(SplitLog(one).empty());
    const QString none;
    EXPECT_TRUE(SplitLog(none).empty());

    // Two separators in a row make an empty record, which is broken.
    const QString twoSeparators = LogSeparator + LogSeparator;
    // Each separator closes one piece, even with nothing in front of it: two separators give two
    // pieces and not one.
    pieces = SplitLog(twoSeparators);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_TRUE(pieces[0].isEmpty());
    EXPECT_EQ(AnalyseMessage(1, pieces[0], false), nullptr);
}

TEST(LogParser, OrdinaryRecordFields)
{
    // The expected values below are read back from r where the test did not set them, so a change
    // of the helper's defaults does not break this test.
    Record r{.id = 123, .subject = QStringLiteral("Re: こんにちは"), .inReplyTo = QStringLiteral("45")};
    CMessagePtr m = AnalyseMessage(7, LogRecords::RecordText(r), true);
    ASSERT_NE(m, nullptr);
    // The board number and the read flag are not in the record text; they are the first and last
    // arguments of the call, passed on to the message.
    EXPECT_EQ(m->BBS_ID, 7);
    EXPECT_EQ(m->ID, 123);
    EXPECT_EQ(m->Subject, r.subject);
    EXPECT_EQ(m->HomePage, r.homePage);
    EXPECT_EQ(m->Mail, r.mail);
    EXPECT_EQ(m->PostName, r.postName);
    // In this format mm is the month and nn the minutes.
    EXPECT_EQ(m->PostDate.format(QStringLiteral("yyyy/mm/dd hh:nn:ss")), QStringLiteral("2003/01/02 12:34:56"));
    EXPECT_EQ(m->InReplyTo, 45);
    EXPECT_EQ(m->Body, r.body); // line ends of the body kept
    EXPECT_TRUE(m->Read);
    // Mark and RootThread are not set from the record and start at zero.
    EXPECT_EQ(m->Mark, 0);
    EXPECT_EQ(m->RootThread, 0);
}

TEST(LogParser, BrokenAndEdgeRecords)
{
    struct Case {
        const char* name;
        Record record;
        bool broken;
    };
    // The plain row proves that the defaults make a valid record, so a broken result in another
    // row is due to the one field it changes. A blank reply means that there is no parent and is
    // accepted, while a reply that is not a number breaks the record.
    const Case cases[] = {
        {"plain", Record{}, false},
        {"no full-width parenthesis", Record{.date = QStringLiteral("2003/01/02 12:34")}, true},
        {"half-width parentheses", Record{.date = QStringLiteral("2003/01/02(木) 12:34")}, true},
        {"no closing parenthesis", Record{.date = QStringLiteral("2003/01/02（木 12:34")}, true},
        {"not a date", Record{.date = QStringLiteral("昨日（木） 12:34")}, true},
        {"date without time", Record{.date = QStringLiteral("2003/01/02（木）")}, false},
        {"id zero", Record{.id = 0}, false},
        {"reply not a number", Record{.inReplyTo = QStringLiteral("abc")}, true},
        {"reply blank", Record{.inReplyTo = QString()}, false},
        {"empty body", Record{.body = QString()}, false},
    };
    for (const Case& c : cases) {
        CMessagePtr m = AnalyseMessage(1, LogRecords::RecordText(c.record), false);
        EXPECT_EQ(m == nullptr, c.broken) << c.name;
    }

    // An id that is not a number, and one too large for 32 bits.
    QString text = LogRecords::RecordText(Record{});
    // QString::replace changes the string it is called on, so each line works on a copy and text
    // stays valid for the next one.
    EXPECT_EQ(AnalyseMessage(1, QString(text).replace(QStringLiteral("No.   :1"), QStringLiteral("No.   :x1")), false), nullptr);
    // 4294967296 is 2 to the power of 32 and would become 0 if it were cut to 32 bits. Since id 0
    // is accepted, the overflow has to be noticed while the number is read.
    EXPECT_EQ(AnalyseMessage(1, QString(text).replace(QStringLiteral("No.   :1"), QStringLiteral("No.   :4294967296")), false), nullptr);
    EXPECT_EQ(AnalyseMessage(1, QString(text).replace(QStringLiteral("No.   :1"), QStringLiteral("No.   :")), false), nullptr);
}

TEST(LogParser, LineCountAndShortLines)
{
    // Eight lines only: the ordinary layout wants nine.
    QStringList lines = LogRecords::RecordText(Record{.body = QStringLiteral("x")}).split(QStringLiteral("\r\n"));
    // The count is asserted first because the check depends on it: taking one line from nine
    // leaves the eight that are too few.
    ASSERT_EQ(lines.size(), 9);
    lines.removeLast();
    EXPECT_EQ(AnalyseMessage(1, lines.join(QStringLiteral("\r\n")), false), nullptr);

    // Empty seventh line (shorter than its label): no parent.
    lines = LogRecords::RecordText(Record{.inReplyTo = QStringLiteral("9")}).split(QStringLiteral("\r\n"));
    // Index 6 is the seventh line, the one with the reply number. The 9 set above goes away with
    // it.
    lines[6] = QString();
    CMessagePtr m = AnalyseMessage(1, lines.join(QStringLiteral("\r\n")), false);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->InReplyTo, 0);

    // Lines shorter than their labels give empty values; the texts are empty, not null.
    lines = LogRecords::RecordText(Record{}).split(QStringLiteral("\r\n"));
    lines[1] = QStringLiteral("Sub");
    lines[2] = QString();
    m = AnalyseMessage(1, lines.join(QStringLiteral("\r\n")), false);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->Subject.isEmpty());
    // isEmpty is true for a null string as well, so the difference has to be tested on its own.
    EXPECT_FALSE(m->Subject.isNull());
    EXPECT_FALSE(m->HomePage.isNull());

    // Only CR LF ends a line: a lone CR or LF is part of the value.
    m = AnalyseMessage(1, LogRecords::RecordText(Record{.subject = QStringLiteral("a\rb\nc\r"), .body = QStringLiteral("x")}), false);
    ASSERT_NE(m, nullptr);
    // The subject ends in a CR that stands directly before the line's own CR LF. The first CR
    // belongs to the value and the pair after it ends the line; HomePage is checked next to show
    // that the lines below have not shifted.
    EXPECT_EQ(m->Subject, QStringLiteral("a\rb\nc\r"));
    EXPECT_EQ(m->HomePage, QStringLiteral("http://example.jp/"));
    EXPECT_EQ(m->Body, QStringLiteral("x"));
}

TEST(LogParser, PostDatesAsTheBoardsWriteThem)
{
    struct Case {
        QString value;
        const char* date; // nullptr: the record is broken
    };
    // The text between the parentheses is dropped without being checked as a weekday, so eighty
    // characters do as well as one.
    const QString longDay = QStringLiteral("2003/01/02（") + QString(80, QChar(0x6728)) + QStringLiteral("） 12:34");
    // Seventy blanks between the date and the hour pass as a single gap.
    const QString longBlanks = QStringLiteral("2003/01/02（木）") + QString(70, QLatin1Char(' ')) + QStringLiteral("12:34");
    // Years of one or two digits are placed in a century: 0 to 29 fall in the 2000s, so 29 is
    // 2029, and 30 is 1930. Three digits are taken as written, so 999 is the year 999, and year
    // zero is refused. A slash and a hyphen may be mixed, and month, day and hour may have one
    // digit. A missing time means midnight, but one that is begun must have its minutes.
    const Case cases[] = {
        {QStringLiteral("2003/01/02（木） 12:34:56"), "2003/01/02 12:34:56"},
        {QStringLiteral("2003/1/2（木） 3:04"), "2003/01/02 03:04:00"},
        {QStringLiteral("2003-01-02（木）"), "2003/01/02 00:00:00"},
        {QStringLiteral("2003/01-02（木） 12:34"), "2003/01/02 12:34:00"},
        {QStringLiteral("03/01/02（木） 12:34"), "2003/01/02 12:34:00"},
        {QStringLiteral("29/1/1（月）"), "2029/01/01 00:00:00"},
        {QStringLiteral("30/1/1（水）"), "1930/01/01 00:00:00"},
        {QStringLiteral("0/1/1（土）"), "2000/01/01 00:00:00"},
        {QStringLiteral("999/01/02（木）"), "0999/01/02 00:00:00"},
        {QStringLiteral(" \t2003/01/02（木）\t12:34 \r"), "2003/01/02 12:34:00"}, // a lone CR stays in the line
        {QStringLiteral("\v2003/01/02（木）\f12:34\n"), "2003/01/02 12:34:00"},
        {QStringLiteral("（木）2003/01/02 12:34"), "2003/01/02 12:34:00"},
        {QStringLiteral("2004/02/29（日） 00:00"), "2004/02/29 00:00:00"},
        {QStringLiteral("2003/01/02（木） 23:59:59"), "2003/01/02 23:59:59"},
        {longDay, "2003/01/02 12:34:00"},
        {longBlanks, "2003/01/02 12:34:00"},
        {QStringLiteral("2003/02/29（土） 00:00"), nullptr},
        {QStringLiteral("2003/13/01（木）"), nullptr},
        {QStringLiteral("2003/00/01（木）"), nullptr},
        {QStringLiteral("0000/01/01（木）"), nullptr},
        {QStringLiteral("000/01/01（木）"), nullptr},
        {QStringLiteral("12345/01/02（木）"), nullptr},
        {QStringLiteral("2003/001/02（木）"), nullptr},
        {QStringLiteral("2003/01/002（木）"), nullptr},
        {QStringLiteral("2003//01/02（木）"), nullptr},
        {QStringLiteral("2003/01/02（木） 24:00"), nullptr},
        {QStringLiteral("2003/01/02（木） 23:60"), nullptr},
        {QStringLiteral("2003/01/02（木） 23:59:60"), nullptr},
        {QStringLiteral("2003/01/02（木） 123:00"), nullptr},
        {QStringLiteral("2003/01/02（木） 12:345"), nullptr},
        {QStringLiteral("2003/01/02（木） 12:34:"), nullptr},
        {QStringLiteral("2003/01/02（木） 12:34:5:6"), nullptr},
        {QStringLiteral("2003/01/02（木） 12"), nullptr},
        {QStringLiteral("2003/01/02（木） 12:"), nullptr},
        {QStringLiteral("2003/01/02（木）12:34"), nullptr},        // no blank before the hour
        {QStringLiteral("2003/01/02（木） 12:34 x"), nullptr},
        {QStringLiteral("+2003/01/02（木）"), nullptr},
        {QStringLiteral("２００３/01/02（木）"), nullptr},          // full-width digits
        {QStringLiteral("2003/01/02（木）\u300012:34"), nullptr},  // ideographic space
        {QStringLiteral("2003/01/02（木）\u00A012:34"), nullptr},  // no-break space
        {QStringLiteral("2003/01/02（木）（金） 12:34"), nullptr},
        {QStringLiteral("2003/01/02）（木） 12:34"), nullptr},     // the close before the open
        {QStringLiteral("2003/01/02（木 12:34"), nullptr},         // the value repeats after the date
        {QString(), nullptr},
    };
    for (const Case& c : cases) {
        CMessagePtr m = AnalyseMessage(1, LogRecords::RecordText(Record{.date = c.value}), false);
        // For a row without a date the null pointer is the expected result, and continue keeps the
        // code below from reading through it.
        if (!c.date) {
            EXPECT_EQ(m, nullptr) << c.value.toStdString();
            continue;
        }
        ASSERT_NE(m, nullptr) << c.value.toStdString();
        EXPECT_EQ(m->PostDate.format(QStringLiteral("yyyy/mm/dd hh:nn:ss")), QString::fromLatin1(c.date))
            << c.value.toStdString();
    }
}

TEST(LogParser, OneLineRecordsMakeTheirSubject)
{
    // Fifty characters is the longest subject a one-line record can have, so the test uses a body
    // of exactly that length and one that is a character longer.
    const QString fifty(50, QChar(0x3042));
    const QString fiftyOne = fifty + QStringLiteral("い");
    // A one-line record has no subject of its own; the parser takes it from the body. Fifty
    // characters still fit, so subject and body are equal.
    CMessagePtr m = AnalyseHitokotoMessage(13, LogRecords::RecordText(Record{.body = fifty, .oneLine = true}), false);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Subject, fifty);
    EXPECT_EQ(m->Body, fifty);

    m = AnalyseHitokotoMessage(13, LogRecords::RecordText(Record{.body = fiftyOne, .oneLine = true}), false);
    ASSERT_NE(m, nullptr);
    // With 51 characters the body is cut to 47 and three dots are added, which brings the subject
    // back to 50. The body itself keeps its full length.
    EXPECT_EQ(m->Subject, fifty.left(47) + QStringLiteral("..."));
    EXPECT_EQ(m->Subject.size(), 50);
    EXPECT_EQ(m->Body, fiftyOne);
    EXPECT_EQ(m->HomePage, QStringLiteral("http://example.jp/"));
    EXPECT_EQ(m->PostName, QStringLiteral("名無し"));

    // Seven lines are too few for a one-line record.
    QStringList lines = LogRecords::RecordText(Record{.oneLine = true}).split(QStringLiteral("\r\n"));
    // The default body takes two lines, so two have to go to get below the smallest record, one
    // with a single line of body.
    lines.removeLast();
    lines.removeLast();
    EXPECT_EQ(AnalyseHitokotoMessage(13, lines.join(QStringLiteral("\r\n")), false), nullptr);
}

TEST(LogParser, LineEndsNormalised)
{
    struct Case {
        QString in, out;
    };
    // A CR directly followed by LF is one line end and has to be taken as a pair before a lone CR
    // is considered. In a, CR, CR, LF, b the first CR stands alone and the other two belong
    // together, so two line ends come out. LF followed by CR is no pair and gives two as well.
    const Case cases[] = {
        {QStringLiteral("a\nb"), QStringLiteral("a\r\nb")},
        {QStringLiteral("a\rb"), QStringLiteral("a\r\nb")},
        {QStringLiteral("a\r\nb"), QStringLiteral("a\r\nb")},
        {QStringLiteral("a\r\r\nb"), QStringLiteral("a\r\n\r\nb")},
        {QStringLiteral("\n\r"), QStringLiteral("\r\n\r\n")},
        {QStringLiteral("end\r"), QStringLiteral("end\r\n")},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormaliseLineEnds(c.in), c.out) << c.in.toStdString();

    // A page with lone LFs holds its records once normalised.
    QString page = LogRecords::LogText({Record{.id = 1}, Record{.id = 2}});
    page.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The separator holds CR LF, so a page with lone LFs contains none and yields no records.
    // Normalising therefore has to come before splitting.
    EXPECT_TRUE(SplitLog(page).empty());
    const QString normalised = NormaliseLineEnds(page);
    auto pieces = SplitLog(normalised);
    ASSERT_EQ(pieces.size(), 2u);
    CMessagePtr m = AnalyseMessage(1, pieces[1], false);
    ASSERT_NE(m, nullptr);
    // The line end inside the body was a lone LF in the page and comes out as CR LF too.
    EXPECT_EQ(m->Body, QStringLiteral("本文一行目\r\n本文二行目"));
}

TEST(LogParser, NumbersAsTheRecordsWriteThem)
{
    // An empty optional stands for text that is not a number or does not fit in 32 bits, which
    // keeps it apart from a real 0.
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    };
    // Fractions are rounded, and a half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    // Blanks around the number are allowed, blanks inside are not. 2147483647 is the largest
    // 32-bit value, and the next number up is refused instead of wrapping round to a negative one.
    // Exponents, hex and full-width digits do not count as numbers.
    const Case cases[] = {
        {"123", 123}, {" 42 ", 42}, {"-5", -5}, {"+7", 7}, {"2.5", 2}, {"3.5", 4},
        {"2147483647", 2147483647}, {"2147483648", std::nullopt}, {"", std::nullopt},
        {"1e3", std::nullopt}, {"0x10", std::nullopt}, {"1 2", std::nullopt}, {".", std::nullopt},
        {"-", std::nullopt}, {"１２", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToLong(QString::fromUtf8(c.text)), c.value) << c.text;
}
