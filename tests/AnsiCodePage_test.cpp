#include "platform/AnsiCodePage.h"

#include <gtest/gtest.h>

namespace {

struct Pair {
    const char* bytes;
    char16_t unicode;
};

// The characters where CP932 differs from plain Shift-JIS, and half-width katakana.
const Pair kPairs[] = {
    {"\x81\x60", 0xFF5E}, // ～ (plain Shift-JIS gives U+301C)
    {"\x81\x5F", 0xFF3C}, // ＼
    {"\x87\x40", 0x2460}, // ①
    {"\xFA\x40", 0x2170}, // ⅰ
    {"\x87\x8A", 0x3231}, // ㈱
    {"\xB1", 0xFF71},     // ｱ
    {"\xDF", 0xFF9F},     // ﾟ
    {"\x5C", 0x005C},     // the backslash stays a backslash, not a yen sign
    {"\x82\xA0", 0x3042}, // あ
};

TEST(AnsiCodePage, DecodesAndEncodesTheCp932Table)
{
    for (const Pair& p : kPairs) {
        QByteArray bytes(p.bytes);
        bool ok = false;
        QString s = AnsiCodePage::toUnicode(bytes, &ok);
        EXPECT_TRUE(ok) << bytes.toHex().constData();
        ASSERT_EQ(s.size(), 1) << bytes.toHex().constData();
        EXPECT_EQ(s[0].unicode(), p.unicode) << bytes.toHex().constData();
        ok = false;
        EXPECT_EQ(AnsiCodePage::fromUnicode(s, &ok), bytes);
        EXPECT_TRUE(ok);
    }
}

TEST(AnsiCodePage, MixedTextRoundTrips)
{
    const QString text = QStringLiteral("件名: テスト～①ｱ\\abc");
    bool ok = false;
    QByteArray bytes = AnsiCodePage::fromUnicode(text, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(AnsiCodePage::toUnicode(bytes, &ok), text);
    EXPECT_TRUE(ok);
}

TEST(AnsiCodePage, BadBytesAreReportedAndReplacedNotDropped)
{
    struct Case {
        QByteArray bytes;
        QString expected;
    } cases[] = {
        {QByteArray("ab\x82", 3), QStringLiteral("ab\uFFFD")},        // lead byte cut off at the end
        {QByteArray("a\x82\x20z", 4), QStringLiteral("a\uFFFD z")},   // lead byte with a bad trail
        {QByteArray("\xA0x", 2), QStringLiteral("\uFFFDx")},          // never a character
        {QByteArray("\x85\x40", 2), QStringLiteral("\uFFFD@")},       // unassigned row
    };
    for (const Case& c : cases) {
        bool ok = true;
        QString s = AnsiCodePage::toUnicode(c.bytes, &ok);
        EXPECT_FALSE(ok) << c.bytes.toHex().constData();
        EXPECT_EQ(s, c.expected) << c.bytes.toHex().constData();
    }
}

TEST(AnsiCodePage, CharacterWithoutCp932FormBecomesQuestionMark)
{
    bool ok = true;
    // A Hangul syllable and an emoji outside the BMP: each one "?".
    QByteArray b = AnsiCodePage::fromUnicode(QStringLiteral("a\uAC00b") + QString::fromUcs4(U"\U0001F600"), &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(b, QByteArray("a?b?"));
}

TEST(AnsiCodePage, DecoderJoinsACharacterSplitAcrossChunks)
{
    QByteArray all = AnsiCodePage::fromUnicode(QStringLiteral("日本語テキスト"));
    for (int cut = 0; cut <= all.size(); ++cut) {
        AnsiCodePage::Decoder d;
        QString s = d.decode(all.left(cut));
        s += d.decode(all.mid(cut));
        s += d.finish();
        EXPECT_EQ(s, QStringLiteral("日本語テキスト")) << cut;
        EXPECT_TRUE(d.ok());
    }
    AnsiCodePage::Decoder d;
    QString s = d.decode(QByteArray("x\x93", 2));
    EXPECT_EQ(s, QStringLiteral("x"));
    EXPECT_EQ(d.finish(), QStringLiteral("\uFFFD"));
    EXPECT_FALSE(d.ok());
}

} // namespace
