#pragma once

#include "platform/VbDate.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

// Texts of list cells made many thousand times per fill, without the general formatters' cost.
namespace ListText {

// FormatNumber(n, "000000"): at least six digits, zero-padded, a minus before them.
QString Digits(int64_t n, int width);
// CMessage::MakeKey: "#", the board in three digits, the number in six.
QString Key(int32_t BBS_ID, int32_t ID);

// VbDate::format with one pattern, the pattern read once.
class DateFormatter {
public:
    explicit DateFormatter(const QString& pattern);
    QString format(VbDate date) const;
    const QString& pattern() const { return pattern_; }

private:
    enum Kind : uint8_t { Literal, Year4, Year2, Month, Month2, Day, Day2, Hour, Hour2, Minute, Minute2, Second, Second2 };
    struct Piece {
        Kind kind;
        QString text; // Literal only
    };
    QString pattern_;
    std::vector<Piece> pieces_;
    bool needsTime_ = false;
};

// The key QString::compare(a, b, Qt::CaseInsensitive) orders by: comparing two keys with
// compare() gives the same sign as comparing the texts case-insensitively.
std::u32string FoldedKey(const QString& text);
// The same key as UTF-16 units appended to a buffer, ordered by comparing the units (as
// std::u16string_view does), for a text without surrogates (the common case): false when the
// text needs FoldedKey (the buffer then holds some of its units).
bool AppendFolded(const QString& text, std::vector<char16_t>& buffer);

} // namespace ListText
