/*
 * Checks forward and backward text search in its two modes, plain text and regular expression. A
 * search returns whether it found something and leaves position, length and matched text in the
 * object, so the helpers run one search and then compare all four values together. Tables of cases
 * cover both modes, and the last tests cover what remains after a failed search and what still
 * works when no regular expression object can be had.
 */
#include "common/CRegExp.h"

#include <gtest/gtest.h>

namespace {

struct Result {
    bool found;
    int32_t index;
    int32_t length;
    QString value;
};

// The search has to run before the getters, because they report the state it leaves in re. Storing
// its answer in f first fixes that order.
Result Find(CRegExp& re, const QString& text, bool reverse)
{
    bool f = reverse ? re.SearchRev(text) : re.Search(text);
    return {f, re.FirstIndex(), re.Length(), re.Value()};
}

void ExpectResult(const Result& r, bool found, int32_t index, int32_t length, const QString& value)
{
    EXPECT_EQ(r.found, found);
    EXPECT_EQ(r.index, index);
    EXPECT_EQ(r.length, length);
    EXPECT_EQ(r.value, value);
}

// The switch is static and would leak into later tests, so the destructor turns it back even when
// a failed ASSERT leaves the test early.
struct RegExpUnavailable {
    RegExpUnavailable() { CRegExp::SetRegExpUnavailableForTest(true); }
    ~RegExpUnavailable() { CRegExp::SetRegExpUnavailableForTest(false); }
};

} // namespace

TEST(CRegExp, StartValues)
{
    CRegExp re;
    EXPECT_EQ(re.FirstIndex(), -1);
    EXPECT_EQ(re.Length(), -1);
    EXPECT_TRUE(re.Value().isEmpty());
    EXPECT_TRUE(re.Pattern().isEmpty());
    EXPECT_TRUE(re.RegExpMode());
    EXPECT_FALSE(re.IgnoreCase());
    EXPECT_NE(re.RegExp(), nullptr);
}

TEST(CRegExp, PlainMode)
{
    // index counts UTF-16 units: in "a😀X😀x" each emoji takes two, so the last match starts at 4.
    struct Case {
        const char* pattern;
        const char* text;
        bool reverse;
        bool found;
        int32_t index;
    } cases[] = {
        {"abc", "xxABCxxabc", false, true, 2},
        {"abc", "xxABCxxabc", true, true, 7},
        {"ABC", "xxabcxx", false, true, 2},
        {"a.c", "abc a.c", false, true, 4},       // no pattern characters in plain mode
        {"[", "x[y", true, true, 1},
        {"ｂｂｓ", "掲示板ＢＢＳです", false, true, 3}, // full-width letters fold too
        {"過去ログ", "これは過去ログ。過去ログ", false, true, 3},
        {"過去ログ", "これは過去ログ。過去ログ", true, true, 8},
        {"😀x", "a😀X😀x", true, true, 4},          // UTF-16 positions
        {"zz", "abc", false, false, -1},
        {"zz", "abc", true, false, -1},
        {"", "abc", false, true, 0},
        {"", "", false, false, -1},
        {"", "", true, false, -1},
        {"a", "", false, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " in " + c.text + (c.reverse ? " (rev)" : ""));
        CRegExp re;
        re.setRegExpMode(false);
        re.setIgnoreCase(false); // plain mode ignores case whatever this says
        re.setPattern(QString::fromUtf8(c.pattern));
        // In plain mode Value() gives the pattern's own spelling, not that of the text: "abc"
        // found at 2 in "xxABCxxabc" yields "abc".
        Result r = Find(re, QString::fromUtf8(c.text), c.reverse);
        if (c.found)
            ExpectResult(r, true, c.index, static_cast<int32_t>(re.Pattern().size()), re.Pattern());
        else
            ExpectResult(r, false, -1, -1, QString());
    }
    // An empty pattern backwards: the last character position.
    CRegExp re;
    re.setRegExpMode(false);
    ExpectResult(Find(re, "abc", true), true, 2, 0, QString());
}

TEST(CRegExp, RegExpMode)
{
    // Backwards means the last of the matches a forward scan would give, not the last place where
    // one could start: "a+" in "baaacaa" gives "aa" at 5, not "a" at 6. "a*" in "baaab" ends with
    // the empty match at 5, behind the last character. An \x without two hex digits is a literal
    // x, so "a\x{2}" means "a" and two x.
    struct Case {
        const char* pattern;
        bool ignoreCase;
        const char* text;
        bool reverse;
        bool found;
        int32_t index;
        const char* value;
    } cases[] = {
        {"abc", false, "xxABCxx", false, false, -1, ""},
        {"abc", true, "xxABCxx", false, true, 2, "ABC"},
        {"a+", false, "baaacaa", false, true, 1, "aaa"},
        {"a+", false, "baaacaa", true, true, 5, "aa"},
        {"a*", false, "baaab", true, true, 5, ""},
        {"No\\.(\\d+)", false, "No.12 No.345", true, true, 6, "No.345"},
        {"ログ.", false, "過去ログ１過去ログ２", false, true, 2, "ログ１"},
        {"ログ.", false, "過去ログ１過去ログ２", true, true, 7, "ログ２"},
        {"\\u30ed\\u30b0", false, "過去ログ", false, true, 2, "ログ"},
        {"\\x41\\x4", false, "Ax4 A\x04", false, true, 0, "Ax4"},  // \x takes two hex digits
        {"a\\x{2}", false, "ax{2} axx", false, true, 6, "axx"},
        {"abc$", false, "abc\n", false, false, -1, ""},        // "$" is the very end only
        {"abc$", false, "xabc", false, true, 1, "abc"},
        {"^b", false, "a\nb", false, false, -1, ""},
        {"c.", false, "abc\r\n", false, false, -1, ""},         // "." takes no CR
        {"a\\vb", false, "a\x0b" "b a\nb", true, true, 0, "a\x0b" "b"},
        {"[]a", false, "a", false, false, -1, ""},
        {"[^]b", false, "\nb", false, true, 0, "\nb"},
        {"[a$.]+", false, "x$.a", false, true, 1, "$.a"},
        {"(", false, "(", false, false, -1, ""},               // invalid patterns
        {"[abc", false, "[abc", true, false, -1, ""},
        {"a{2,1}", false, "aa", false, false, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " in " + c.text + (c.reverse ? " (rev)" : ""));
        CRegExp re;
        re.setIgnoreCase(c.ignoreCase);
        re.setPattern(QString::fromUtf8(c.pattern));
        Result r = Find(re, QString::fromUtf8(c.text), c.reverse);
        if (c.found)
            ExpectResult(r, true, c.index, static_cast<int32_t>(QString::fromUtf8(c.value).size()),
                         QString::fromUtf8(c.value));
        else
            ExpectResult(r, false, -1, -1, QString());
    }
}

TEST(CRegExp, NotFoundClearsThePreviousResult)
{
    CRegExp re;
    re.setPattern("b");
    ASSERT_TRUE(re.Search("abc"));
    // The text does contain "(", but as a regular expression it is invalid, so the search fails
    // and must not leave the earlier "b" behind.
    re.setPattern("(");
    EXPECT_FALSE(re.SearchRev("abc("));
    EXPECT_EQ(re.FirstIndex(), -1);
    EXPECT_EQ(re.Length(), -1);
    EXPECT_TRUE(re.Value().isEmpty());
}

TEST(CRegExp, WithoutRegExpObjectOnlyPlainMode)
{
    // Has to come before re, whose constructor already finds no regular expression object and
    // starts in plain mode.
    RegExpUnavailable unavailable;
    CRegExp re;
    EXPECT_EQ(re.RegExp(), nullptr);
    EXPECT_FALSE(re.RegExpMode());
    // Asking for the mode changes nothing here: "a.c" is still taken literally and misses "abc",
    // while "B" finds the "b" at 3 with letter case ignored.
    re.setRegExpMode(true);
    re.setPattern("a.c");
    EXPECT_FALSE(re.Search("abc"));
    re.setPattern("B");
    ExpectResult(Find(re, "abcb", true), true, 3, 1, "B");
}
