#include "platform/dao/LikePattern.h"

#include <QChar>

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dao {

namespace {

// One character as SQLite reads stored UTF-8 when it converts it to UTF-16: a lead byte takes
// every continuation byte after it, a stray continuation byte is a character by itself, and an
// impossible value is U+FFFD. Matching the bytes the same way keeps every stored text matching
// as it did once converted.
inline char32_t next(const unsigned char*& p, const unsigned char* end)
{
    // Reads without a check, so callers must ensure p < end.
    char32_t c = *p++;
    if (c >= 0xC0) {
        static constexpr unsigned char kLead[64] = {
            0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
            0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f,
            0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
            0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x00, 0x01, 0x02, 0x03, 0x00, 0x01, 0x00, 0x00,
        };
        c = kLead[c - 0xC0];
        while (p < end && (*p & 0xC0) == 0x80)
            c = (c << 6) + (0x3F & *p++);
        // Overlong forms end up here too, so a multi-byte sequence can't decode to an ASCII
        // character. The bytewise search relies on that to agree with the decoding matchers.
        if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE)
            c = 0xFFFD;
    }
    return c;
}

inline char32_t fold(char32_t c)
{
    // The subtraction is unsigned: a character below 'A' wraps to a huge number, so one comparison
    // tests both ends of the range.
    if (c < 0x80)
        return c - u'A' < 26u ? c + 0x20 : c;
    return QChar::toCaseFolded(c);
}

// Jet's # is a digit of ASCII or its full-width form, which Japanese text uses; no other script's.
inline bool isDigit(char32_t c)
{
    return c - U'0' < 10u || c - U'\uFF10' < 10u;
}

// Which characters other characters fold into (a into A, k into K and the Kelvin sign), and for
// ASCII ones whether all of those are ASCII too.
struct FoldTargets {
    static constexpr char32_t kEnd = 0x20000; // no cased letters lie above
    std::vector<bool> shared = std::vector<bool>(kEnd);
    std::array<bool, 128> asciiOnly;
    FoldTargets()
    {
        asciiOnly.fill(true);
        for (char32_t c = 0; c < kEnd; ++c) {
            const char32_t f = QChar::toCaseFolded(c);
            if (f == c)
                continue;
            // Marks the target, not the source: 'A' folds to 'a', so shared['a'] is set while
            // shared['A'] stays false.
            shared[f] = true;
            if (f < 0x80 && c >= 0x80)
                asciiOnly[f] = false;
        }
    }
};

const FoldTargets& foldTargets()
{
    // Built on first use and then kept, because the constructor walks all kEnd code points.
    static const FoldTargets targets;
    return targets;
}

} // namespace

// Expects a character that is already folded, and leaves negation to matchOne.
bool LikePattern::CharSet::has(char32_t folded) const
{
    for (char32_t s : singles)
        if (s == folded)
            return true;
    for (const auto& [lo, hi] : ranges)
        if (folded >= lo && folded <= hi)
            return true;
    return false;
}

LikePattern::LikePattern(const char* utf8, size_t size)
{
    std::vector<char32_t> p;
    const auto* b = reinterpret_cast<const unsigned char*>(utf8);
    for (const unsigned char* at = b; at < b + size;)
        p.push_back(next(at, b + size));
    for (size_t i = 0; i < p.size();) {
        const char32_t c = p[i];
        if (c == u'*') {
            // A run of stars collapses into one element, so **a** also qualifies for the substring
            // search below.
            if (elements_.empty() || elements_.back().kind != Element::Star)
                elements_.push_back({Element::Star});
            ++i;
        } else if (c == u'?') {
            elements_.push_back({Element::Any});
            ++i;
        } else if (c == u'#') {
            elements_.push_back({Element::Digit});
            ++i;
        } else if (c == u'[') {
            if (i + 1 < p.size() && p[i + 1] == u']') { // [] matches nothing at all
                i += 2;
                continue;
            }
            size_t close = i + 1;
            while (close < p.size() && p[close] != u']')
                ++close;
            if (close == p.size()) { // "[" without "]": no text gets past it
                // Never fails in matchOne and isn't skipped at the end of a text, so the pattern
                // can't match; the rest of it needs no parsing.
                elements_.push_back({Element::Never});
                break;
            }
            CharSet set;
            size_t k = i + 1;
            if (p[k] == u'!') {
                set.negate = true;
                ++k;
            }
            if (k == close) { // [!]: any one character
                elements_.push_back({Element::Any});
            } else {
                for (; k < close; ++k) {
                    // A hyphen makes a range only with a character on both sides inside the
                    // brackets. [a-f] gives the range a to f, while [a-] gives the two singles a
                    // and -.
                    if (k + 2 < close && p[k + 1] == u'-') {
                        set.ranges.emplace_back(fold(p[k]), fold(p[k + 2]));
                        k += 2;
                    } else {
                        set.singles.push_back(fold(p[k]));
                    }
                }
                // For a Set, the element's character field holds an index into sets_. It is taken
                // before the push, when the size equals the new set's position.
                elements_.push_back({Element::Set, static_cast<char32_t>(sets_.size())});
                sets_.push_back(std::move(set));
            }
            i = close + 1;
        } else {
            elements_.push_back({Element::Char, fold(c)});
            ++i;
        }
    }

    // *text*, the find box's form: a search for the text
    if (elements_.size() >= 3 && elements_.front().kind == Element::Star && elements_.back().kind == Element::Star) {
        bool plain = true;
        for (size_t k = 1; k + 1 < elements_.size(); ++k)
            plain = plain && elements_[k].kind == Element::Char;
        if (plain) {
            for (size_t k = 1; k + 1 < elements_.size(); ++k)
                needle_.push_back(elements_[k].c);
            form_ = Form::Contains;
            bool ascii = true;
            for (char32_t n : needle_)
                ascii = ascii && n < 0x80 && foldTargets().asciiOnly[n];
            // *Cat* takes the bytewise form. *task* doesn't, because the long s and the Kelvin
            // sign fold to s and k and would be missed byte by byte.
            if (ascii) {
                form_ = Form::ContainsAscii;
                for (char32_t n : needle_) {
                    asciiNeedle_ += static_cast<char>(n);
                    // Or-ing 0x20 turns 'A' (0x41) into 'a' (0x61). Other characters get mask 0,
                    // otherwise '@' (0x40) would be taken for a backquote (0x60).
                    asciiMask_ += static_cast<char>(n - u'a' < 26u ? 0x20 : 0);
                }
            }
            const char32_t first = needle_.front();
            // The bound check must come first, since shared has only kEnd entries.
            firstFoldsOnlyFromItself_ = first >= FoldTargets::kEnd || !foldTargets().shared[first];
        }
    }
}

bool LikePattern::matchOne(const Element& e, char32_t c) const
{
    switch (e.kind) {
    case Element::Any:
        return true;
    case Element::Digit:
        return isDigit(c);
    case Element::Char:
        return fold(c) == e.c;
    case Element::Set: {
        const CharSet& set = sets_[e.c];
        return set.has(fold(c)) != set.negate;
    }
    default:
        return false;
    }
}

// * backtracks only to the last *, so any pattern costs at most text length times pattern length.
bool LikePattern::matchGeneral(const unsigned char* s, const unsigned char* end) const
{
    const size_t m = elements_.size();
    size_t pi = 0, starPi = SIZE_MAX;
    const unsigned char* starS = s;
    while (s < end) {
        if (pi < m && elements_[pi].kind == Element::Star) {
            // Remembers the element after the star and lets the star take nothing at first; each
            // later failure makes it take one more character.
            starPi = ++pi;
            starS = s;
            continue;
        }
        if (pi < m) {
            const unsigned char* after = s;
            if (matchOne(elements_[pi], next(after, end))) {
                ++pi;
                s = after;
                continue;
            }
        }
        if (starPi == SIZE_MAX)
            return false;
        // With a*b on "aXbYb", b first matches the third character, but text remains. The star
        // then grows past it until b meets the last character.
        pi = starPi;
        next(starS, end);
        s = starS;
    }
    // The text is used up, and a star left over can still match nothing: abc* matches "abc".
    while (pi < m && elements_[pi].kind == Element::Star)
        ++pi;
    return pi == m;
}

bool LikePattern::containsFolded(const unsigned char* s, const unsigned char* end) const
{
    const char32_t first = needle_.front();
    while (s < end) {
        const char32_t c = next(s, end);
        // The cheap comparison comes first; folding is skipped when no other character folds into
        // the first one.
        if (c != first && (firstFoldsOnlyFromItself_ || fold(c) != first))
            continue;
        // The trial runs on its own pointer, so after a failure the search resumes right behind
        // the first character and finds "ab" in "aab".
        const unsigned char* q = s;
        size_t k = 1;
        while (k < needle_.size() && q < end && fold(next(q, end)) == needle_[k])
            ++k;
        if (k == needle_.size())
            return true;
    }
    return false;
}

// Only ASCII bytes are ASCII characters however the rest reads, so an ASCII text with no other
// character folding into it is found byte by byte.
bool LikePattern::containsAscii(const unsigned char* s, const unsigned char* end) const
{
    const size_t n = asciiNeedle_.size();
    // Without this, end - n would point before the start of the text.
    if (static_cast<size_t>(end - s) < n)
        return false;
    const auto* want = reinterpret_cast<const unsigned char*>(asciiNeedle_.data());
    const auto* mask = reinterpret_cast<const unsigned char*>(asciiMask_.data());
    const unsigned char* last = end - n; // the last place the text can start
    auto rest = [&](const unsigned char* at) {
        // Starts at 1 because both callers have already compared the first byte.
        for (size_t k = 1; k < n; ++k)
            if ((at[k] | mask[k]) != want[k])
                return false;
        return true;
    };
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(static_cast<char>(want[0]));
    const __m128i firstMask = _mm_set1_epi8(static_cast<char>(mask[0]));
    // A block runs only if all 16 positions are possible starts, which keeps rest() inside the
    // text. With 20 bytes and a 3-byte needle, last is 17: one block covers 0 to 15 and the loop
    // below takes 16 and 17.
    for (; s + 16 <= last + 1; s += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(v, firstMask), first)));
        while (bits) {
            if (rest(s + __builtin_ctz(bits)))
                return true;
            // Clears the lowest set bit, so candidates are tried from left to right.
            bits &= bits - 1;
        }
    }
#endif
    for (; s <= last; ++s)
        if ((*s | mask[0]) == want[0] && rest(s))
            return true;
    return false;
}

bool LikePattern::matches(const char* utf8, size_t size) const
{
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    switch (form_) {
    case Form::ContainsAscii:
        return containsAscii(s, s + size);
    case Form::Contains:
        return containsFolded(s, s + size);
    default:
        return matchGeneral(s, s + size);
    }
}

} // namespace dao
