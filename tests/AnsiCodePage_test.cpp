/*
 * Checks the conversion between CP932 bytes and QString in both directions, in one call and
 * through the chunked Decoder. Fixed tables pin down chosen characters and the treatment of bad
 * bytes, while the last two tests compare against IconvDecode, a slow reference built on iconv.
 * Damaged input has to give the same text and the same ok flag however it is cut into chunks. A
 * Decoder is therefore fed to the end and finished before its result is judged.
 */
#include "platform/AnsiCodePage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <random>

namespace {

// Whether iconv, given the byte alone, waits for a second one.
bool IconvLeadByte(iconv_t cd, char b)
{
    char in[1] = {b};
    char out[4];
    char* i = in;
    char* o = out;
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    // EINVAL is iconv's answer to an incomplete sequence at the end of the input; a byte that can
    // never start a character gives EILSEQ instead. errno is read only after a failure, when it is
    // meaningful.
    const bool waits = iconv(cd, &i, &inLeft, &o, &outLeft) == static_cast<size_t>(-1) && errno == EINVAL;
    // Returns the descriptor to its initial state, as the caller goes on decoding with it.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return waits;
}

// Plain iconv, one U+FFFD for each byte it refuses (and for a lead byte cut off at the end),
// where a refused lead byte takes a non-ASCII second byte with it: what the decoder must give,
// however it gets there.
QString IconvDecode(const QByteArray& bytes, bool* ok)
{
    *ok = true;
    iconv_t cd = iconv_open("UTF-16LE", "CP932");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // Two units for each byte plus four is more than the text can need, so a failing iconv call
    // means bad input and not a full buffer.
    std::u16string out(static_cast<size_t>(bytes.size()) * 2 + 4, u'\0');
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    char* o = reinterpret_cast<char*>(out.data());
    size_t oLeft = out.size() * 2;
    // iconv moves the pointers and counts past everything it converted before the refused byte, so
    // after the replacement character the loop resumes exactly there.
    while (inLeft > 0 && iconv(cd, &in, &inLeft, &o, &oLeft) == static_cast<size_t>(-1)) {
        *ok = false;
        const char16_t bad = 0xFFFD;
        std::memcpy(o, &bad, 2);
        o += 2;
        oLeft -= 2;
        // For 85 9F both bytes go and one U+FFFD stands for them; for 85 41 just the 85 goes, and
        // 41 is then decoded as "A". A lead byte at the very end has no second byte to test, so
        // one byte is skipped.
        const size_t skip = inLeft >= 2 && IconvLeadByte(cd, in[0]) && static_cast<unsigned char>(in[1]) >= 0x80 ? 2 : 1;
        in += skip;
        inLeft -= skip;
    }
    iconv_close(cd);
    const auto units = static_cast<qsizetype>((o - reinterpret_cast<char*>(out.data())) / 2);
    return QString::fromUtf16(out.data(), units);
}

// The bytes end at the terminating zero, so an entry cannot contain a zero byte, and its character
// must fit one UTF-16 unit.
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
        // The flag starts with the opposite of the expected answer, here and in the other tests,
        // so a conversion that never sets it is caught.
        bool ok = false;
        QString s = AnsiCodePage::toUnicode(bytes, &ok);
        EXPECT_TRUE(ok) << bytes.toHex().constData();
        // An assertion rather than an expectation, because s[0] below needs a character to be
        // there.
        ASSERT_EQ(s.size(), 1) << bytes.toHex().constData();
        EXPECT_EQ(s[0].unicode(), p.unicode) << bytes.toHex().constData();
        ok = false;
        // CP932 has two codes for some characters, such as FA 40 and EE EF for U+2170. The table
        // must hold the one that encoding chooses, or this comparison fails.
        EXPECT_EQ(AnsiCodePage::fromUnicode(s, &ok), bytes);
        EXPECT_TRUE(ok);
    }
}

TEST(AnsiCodePage, MixedTextRoundTrips)
{
    // Mixes one-byte and two-byte characters, among them the wave dash, the circled digit and the
    // backslash that tell CP932 from other Shift-JIS tables.
    const QString text = QStringLiteral("件名: テスト～①ｱ\\abc");
    bool ok = false;
    QByteArray bytes = AnsiCodePage::fromUnicode(text, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(AnsiCodePage::toUnicode(bytes, &ok), text);
    EXPECT_TRUE(ok);
}

TEST(AnsiCodePage, BadBytesAreReportedAndReplacedNotDropped)
{
    // In the last case 40 is in the range of second bytes, but row 85 has no characters, so the 40
    // survives as "@". Each expected text shows that the good bytes around a bad one are kept.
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

TEST(AnsiCodePage, LeadByteWithoutAPairTakesOnlyANonAsciiSecondByte)
{
    // The first case shows why the second byte must go too: left in place, 9F would be read as a
    // lead byte, pair with 82 and put the rest of the text out of step.
    struct Case {
        QByteArray bytes;
        QString expected;
    } cases[] = {
        {QByteArray("\x85\x9F\x82\xA0\x41"), QStringLiteral("\uFFFDあA")},  // unassigned row
        {QByteArray("\x87\x9D\x82\xA0"), QStringLiteral("\uFFFDあ")},       // hole in an assigned row
        {QByteArray("\x81\xAD\x81\xAD"), QStringLiteral("\uFFFD\uFFFD")},
        {QByteArray("\x85\x85\x82\xA0"), QStringLiteral("\uFFFDあ")},       // second byte a lead byte too
        {QByteArray("\x81\xFDx"), QStringLiteral("\uFFFDx")},                // second byte never a character
        {QByteArray("\x85\x41\x82\xA0"), QStringLiteral("\uFFFDAあ")},      // ASCII second byte stays
        {QByteArray("\x81\x7F"), QStringLiteral("\uFFFD\x7F")},
        {QByteArray("\xEB\x40\x40"), QStringLiteral("\uFFFD@@")},
        {QByteArray("\xA0\x82\xA0"), QStringLiteral("\uFFFDあ")},            // not a lead byte
        {QByteArray("\x82\xA0\x85"), QStringLiteral("あ\uFFFD")},            // lead byte cut off
    };
    for (const Case& c : cases) {
        const QByteArray hex = c.bytes.toHex();
        bool ok = true;
        EXPECT_EQ(AnsiCodePage::toUnicode(c.bytes, &ok), c.expected) << hex.constData();
        EXPECT_FALSE(ok) << hex.constData();
        // Cutting at 0 and at the full size feeds an empty chunk first or last; the cuts between
        // them also separate a bad lead byte from the byte that decides how much is replaced.
        for (qsizetype cut = 0; cut <= c.bytes.size(); ++cut) {
            AnsiCodePage::Decoder d;
            QString s = d.decode(c.bytes.left(cut));
            s += d.decode(c.bytes.mid(cut));
            // A lead byte waiting for its partner is settled only here, as in the case that ends
            // in 85.
            s += d.finish();
            EXPECT_EQ(s, c.expected) << hex.constData() << " cut at " << cut;
            EXPECT_FALSE(d.ok()) << hex.constData() << " cut at " << cut;
        }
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
    // Seven characters of two bytes each make 14 bytes, so every odd cut falls inside a character.
    for (int cut = 0; cut <= all.size(); ++cut) {
        AnsiCodePage::Decoder d;
        QString s = d.decode(all.left(cut));
        s += d.decode(all.mid(cut));
        s += d.finish();
        EXPECT_EQ(s, QStringLiteral("日本語テキスト")) << cut;
        EXPECT_TRUE(d.ok());
    }
    AnsiCodePage::Decoder d;
    // The lone 93 must be held back and not reported by decode(), since the next chunk could still
    // complete it; finish() then turns it into U+FFFD.
    QString s = d.decode(QByteArray("x\x93", 2));
    EXPECT_EQ(s, QStringLiteral("x"));
    EXPECT_EQ(d.finish(), QStringLiteral("\uFFFD"));
    EXPECT_FALSE(d.ok());
}

TEST(AnsiCodePage, DecodesEveryByteAndEveryPairAsIconvDoes)
{
    // 256 single bytes and 65536 pairs. The pairs also cover two one-byte characters in a row and
    // a good byte followed by a cut-off lead byte.
    std::vector<QByteArray> inputs;
    for (int b = 0; b < 256; ++b) {
        inputs.push_back(QByteArray(1, static_cast<char>(b)));
        for (int t = 0; t < 256; ++t) {
            const char pair[2] = {static_cast<char>(b), static_cast<char>(t)};
            inputs.push_back(QByteArray(pair, 2));
        }
    }
    int failures = 0;
    for (const QByteArray& bytes : inputs) {
        bool expectedOk = false;
        const QString expected = IconvDecode(bytes, &expectedOk);
        bool ok = !expectedOk;
        const QString s = AnsiCodePage::toUnicode(bytes, &ok);
        if (s != expected || ok != expectedOk) {
            ADD_FAILURE() << bytes.toHex().constData();
            // Stops after 20 differences, so that a broken table does not flood the output with
            // thousands of them.
            if (++failures == 20)
                return;
        }
    }
}

TEST(AnsiCodePage, DecoderGivesIconvsTextForRandomBytesInRandomChunks)
{
    // The fixed seed makes each run use the same bytes, so a failure can be repeated.
    std::mt19937 rng(932);
    auto randomByte = [&rng]() -> char {
        // Plain random bytes would seldom form long valid stretches, so three of the four choices
        // favour ASCII (20 to 7E), lead bytes (81 to 9F) and second bytes (40 to FC).
        switch (rng() % 4) {
        case 0: return static_cast<char>(0x20 + rng() % 0x5F);                  // ASCII
        case 1: return static_cast<char>(0x81 + rng() % 0x1F);                  // lead bytes
        case 2: return static_cast<char>(0x40 + rng() % 0xBD);                  // trail bytes
        default: return static_cast<char>(rng() % 256);
        }
    };
    for (int round = 0; round < 2000; ++round) {
        QByteArray bytes;
        const int size = static_cast<int>(rng() % 64);
        for (int k = 0; k < size; ++k) {
            // About one step in eight adds a run of 0 to 23 letters, mixing long ASCII stretches
            // with two-byte characters and errors.
            if (rng() % 8 == 0)
                bytes += QByteArray(static_cast<int>(rng() % 24), 'a'); // a long ASCII run
            else
                bytes += randomByte();
        }
        bool expectedOk = false;
        const QString expected = IconvDecode(bytes, &expectedOk);

        AnsiCodePage::Decoder d;
        QString s;
        qsizetype at = 0;
        while (at < bytes.size()) {
            // Pieces are 0 to 5 bytes long; an empty one must change nothing in the decoder's
            // state.
            const qsizetype piece = std::min<qsizetype>(bytes.size() - at, rng() % 6);
            s += d.decode(bytes.mid(at, piece));
            at += piece;
        }
        s += d.finish();
        ASSERT_EQ(s, expected) << bytes.toHex().constData();
        ASSERT_EQ(d.ok(), expectedOk) << bytes.toHex().constData();

        // The same bytes in a single call must agree with the reference as well, so both ways of
        // decoding are held to one result.
        bool ok = !expectedOk;
        ASSERT_EQ(AnsiCodePage::toUnicode(bytes, &ok), expected) << bytes.toHex().constData();
        ASSERT_EQ(ok, expectedOk) << bytes.toHex().constData();
    }
}

} // namespace
