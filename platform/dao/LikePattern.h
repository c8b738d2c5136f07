#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dao {

// A Jet Like pattern (* any run, ? one character, # a digit, [a-z] [!a] a set, [] nothing,
// letter case ignored), made once and matched against text as SQLite stores it (UTF-8). Bytes
// that are no UTF-8 read as SQLite reads them when it converts the text, so any stored text
// matches as it would once converted.
class LikePattern {
public:
    LikePattern(const char* utf8, size_t size);
    bool matches(const char* utf8, size_t size) const;

private:
    struct Element {
        enum Kind : uint8_t { Star, Any, Digit, Char, Set, Never } kind;
        char32_t c = 0; // Char: its case fold; Set: its index in sets_
    };
    struct CharSet {
        bool negate = false;
        std::vector<char32_t> singles;                  // case folded
        std::vector<std::pair<char32_t, char32_t>> ranges; // case folded ends
        bool has(char32_t folded) const;
    };
    bool matchOne(const Element& e, char32_t folded) const;
    bool matchGeneral(const unsigned char* s, const unsigned char* end) const;
    bool containsFolded(const unsigned char* s, const unsigned char* end) const;
    bool containsAscii(const unsigned char* s, const unsigned char* end) const;

    std::vector<Element> elements_;
    std::vector<CharSet> sets_;
    enum class Form { General, Contains, ContainsAscii } form_ = Form::General;
    std::vector<char32_t> needle_; // Contains: the folded characters between the two *
    bool firstFoldsOnlyFromItself_ = false;
    std::string asciiNeedle_;      // ContainsAscii: the lower-case bytes
    std::string asciiMask_;        // 0x20 where a byte is a letter (either case matches)
};

} // namespace dao
