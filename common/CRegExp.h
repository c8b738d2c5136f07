#pragma once

#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <optional>

// Finds the first or the last occurrence of a search text: a plain substring search that
// ignores letter case, or a regular-expression search.
//
// Regular expressions follow the script language's syntax as far as PCRE2 allows. The
// pattern is rewritten where the same text means something else in PCRE2: "$" matches only
// at the very end (PCRE2 also before a final line feed), "." matches no CR, LF, U+2028 or
// U+2029 (PCRE2: no LF only), "\v" is the vertical tab (PCRE2: any vertical space), "\uXXXX"
// is a UTF-16 character, "\x" without two hex digits is the letter x (PCRE2: a character code),
// "[]" matches nothing and "[^]" any character. What PCRE2 accepts
// beyond the script syntax (look-behind, named and atomic groups, possessive quantifiers,
// inline options, \A \z \Q..\E \h \R \K, Unicode properties) works here where the script
// engine would have refused the pattern or read the escape as a plain letter. Letter case
// is ignored by Unicode case folding (full-width letters too).
class CRegExp {
public:
    CRegExp();

    bool RegExpMode() const { return regExpMode_; }
    // Takes effect only while the regular-expression object exists.
    void setRegExpMode(bool NewRegExpMode) { regExpMode_ = NewRegExpMode; }
    // Used by the regular-expression mode only.
    bool IgnoreCase() const { return ignoreCase_; }
    void setIgnoreCase(bool NewIgnoreCase) { ignoreCase_ = NewIgnoreCase; }
    // The regular-expression object, or nullptr when there is none (plain mode only).
    const QRegularExpression* RegExp() const { return regExp_ ? &*regExp_ : nullptr; }

    // The last search's result, in UTF-16 characters; -1, -1 and empty when nothing was found.
    int32_t FirstIndex() const { return firstIndex_; }
    int32_t Length() const { return length_; }
    QString Value() const { return value_; }

    QString Pattern() const { return pattern_; }
    void setPattern(const QString& NewPattern) { pattern_ = NewPattern; }

    // First match. An invalid pattern counts as not found.
    bool Search(const QString& SourceString);
    // Last match: in plain mode the last occurrence, in regular-expression mode the last of
    // the successive non-overlapping matches from the left.
    bool SearchRev(const QString& SourceString);

    // Tests only: objects made while this is set have no regular-expression object.
    static void SetRegExpUnavailableForTest(bool unavailable);

    // The PCRE2 form of a pattern in the script syntax (see above).
    static QString TranslatePattern(const QString& scriptPattern);

private:
    bool UsePlainMode() const { return !regExp_ || !regExpMode_; }
    bool Found(qsizetype index, qsizetype length, const QString& value);
    bool NotFound();
    bool PrepareRegExp();

    int32_t firstIndex_ = -1;
    int32_t length_ = -1;
    QString value_;
    QString pattern_;
    bool regExpMode_ = false;
    bool ignoreCase_ = false;
    std::optional<QRegularExpression> regExp_;
};
