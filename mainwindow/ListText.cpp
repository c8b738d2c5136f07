/*
 * Builds the number, key and date texts of list cells by writing UTF-16 units straight into a
 * buffer, and the folded keys by which texts are sorted. The writing helpers take the output
 * pointer by reference and move it on, so the caller must have left enough room. A DateFormatter
 * splits its pattern into pieces once, and each format() call only walks those pieces.
 * AppendFolded() makes the compact sort key and gives up on texts it cannot hold; the caller then
 * starts again with FoldedKey().
 */
#include "mainwindow/ListText.h"

namespace ListText {

namespace {

// Writes the magnitude only; a minus is the caller's to write first. Needs room for width units or
// 20, whichever is more.
void AppendNumber(char16_t*& p, int64_t v, int width)
{
    char16_t buf[24];
    int n = 0;
    // Negated as unsigned, because the lowest int64_t has no positive counterpart.
    uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    // Runs at least once, so that 0 gives one digit.
    do {
        buf[n++] = static_cast<char16_t>(u'0' + u % 10);
        u /= 10;
    } while (u != 0);
    for (int k = n; k < width; ++k)
        *p++ = u'0';
    // The digits were collected lowest first and are written back in reverse.
    while (n > 0)
        *p++ = buf[--n];
}

// QString::number(v).rightJustified(width, '0'): the sign belongs to the text that is padded.
void AppendJustified(char16_t*& p, int v, int width)
{
    // The minus counts towards the width and comes after the zeros: -5 in width 4 gives "00-5",
    // where Digits() would give "-0005".
    const int sign = v < 0 ? 1 : 0;
    int digits = 1;
    // Widened before negating, so the lowest int does not overflow.
    for (int64_t u = v < 0 ? -static_cast<int64_t>(v) : v; u >= 10; u /= 10)
        ++digits;
    for (int k = digits + sign; k < width; ++k)
        *p++ = u'0';
    if (sign)
        *p++ = u'-';
    AppendNumber(p, v, 1);
}

} // namespace

QString Digits(int64_t n, int width)
{
    char16_t buf[48];
    char16_t* p = buf;
    if (n < 0)
        *p++ = u'-';
    // The cap keeps sign and digits within buf whatever width is asked for.
    AppendNumber(p, n, std::min(width, 24));
    return QString(reinterpret_cast<const QChar*>(buf), p - buf);
}

QString Key(int32_t BBS_ID, int32_t ID)
{
    char16_t buf[48];
    char16_t* p = buf;
    *p++ = u'#';
    if (BBS_ID < 0)
        *p++ = u'-';
    // Three and six are minimum widths, nothing is cut: board 12 with number 1234567 gives
    // "#0121234567", eleven units instead of ten.
    AppendNumber(p, BBS_ID, 3);
    if (ID < 0)
        *p++ = u'-';
    AppendNumber(p, ID, 6);
    return QString(reinterpret_cast<const QChar*>(buf), p - buf);
}

DateFormatter::DateFormatter(const QString& pattern) : pattern_(pattern)
{
    // The same reading of the pattern as VbDate::format, done once.
    bool lastWasHour = false;
    // Neighbouring literal texts are merged into one piece, so format() has fewer to walk.
    auto literal = [&](const QString& text) {
        if (!pieces_.empty() && pieces_.back().kind == Literal)
            pieces_.back().text += text;
        else
            pieces_.push_back({Literal, text});
    };
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = pattern[i];
        const QChar lc = c.toLower();
        if (c == QLatin1Char('"')) {
            // Quoted text is taken as it stands; without a closing quote it reaches to the end of
            // the pattern.
            qsizetype end = pattern.indexOf(QLatin1Char('"'), i + 1);
            if (end < 0)
                end = n;
            literal(pattern.mid(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        // A backslash that ends the pattern has nothing to escape and falls through to the literal
        // branch below.
        if (c == QLatin1Char('\\') && i + 1 < n) {
            literal(QString(pattern[i + 1]));
            i += 2;
            continue;
        }
        qsizetype run = 1;
        while (i + run < n && pattern[i + run].toLower() == lc)
            ++run;
        const bool two = run >= 2;
        if (lc == QLatin1Char('y')) {
            pieces_.push_back({run >= 3 ? Year4 : Year2, {}});
            lastWasHour = false;
        } else if (lc == QLatin1Char('m')) {
            // Separators leave lastWasHour alone, so in "yyyy/mm/dd hh:mm" the first mm is the
            // month and the second the minute.
            if (lastWasHour)
                pieces_.push_back({two ? Minute2 : Minute, {}});
            else
                pieces_.push_back({two ? Month2 : Month, {}});
            lastWasHour = false;
        } else if (lc == QLatin1Char('d')) {
            pieces_.push_back({two ? Day2 : Day, {}});
            lastWasHour = false;
        } else if (lc == QLatin1Char('h')) {
            pieces_.push_back({two ? Hour2 : Hour, {}});
            lastWasHour = true;
        } else if (lc == QLatin1Char('n')) {
            pieces_.push_back({two ? Minute2 : Minute, {}});
            lastWasHour = false;
        } else if (lc == QLatin1Char('s')) {
            pieces_.push_back({two ? Second2 : Second, {}});
            lastWasHour = false;
        } else {
            literal(pattern.mid(i, run));
        }
        i += run;
    }
    // Relies on the order of Kind: the time pieces stand together from Hour to Second2.
    for (const Piece& p : pieces_)
        needsTime_ = needsTime_ || (p.kind >= Hour && p.kind <= Second2);
}

QString DateFormatter::format(VbDate date) const
{
    const QDate d = date.date();
    const QTime t = needsTime_ ? date.time() : QTime(0, 0);
    // An upper bound: an int takes at most 11 units with its sign. The surplus is cut off at the
    // end.
    qsizetype size = 0;
    for (const Piece& p : pieces_)
        size += p.kind == Literal ? p.text.size() : 12;
    QString out(size, Qt::Uninitialized);
    char16_t* const start = reinterpret_cast<char16_t*>(out.data());
    char16_t* q = start;
    for (const Piece& p : pieces_) {
        switch (p.kind) {
        case Literal:
            std::copy(p.text.utf16(), p.text.utf16() + p.text.size(), q);
            q += p.text.size();
            break;
        case Year4: AppendJustified(q, d.year(), 4); break;
        case Year2: AppendJustified(q, d.year() % 100, 2); break;
        case Month: AppendJustified(q, d.month(), 1); break;
        case Month2: AppendJustified(q, d.month(), 2); break;
        case Day: AppendJustified(q, d.day(), 1); break;
        case Day2: AppendJustified(q, d.day(), 2); break;
        case Hour: AppendJustified(q, t.hour(), 1); break;
        case Hour2: AppendJustified(q, t.hour(), 2); break;
        case Minute: AppendJustified(q, t.minute(), 1); break;
        case Minute2: AppendJustified(q, t.minute(), 2); break;
        case Second: AppendJustified(q, t.second(), 1); break;
        case Second2: AppendJustified(q, t.second(), 2); break;
        }
    }
    out.truncate(q - start);
    return out;
}

std::u32string FoldedKey(const QString& text)
{
    // Case-insensitive comparison folds each UTF-16 unit; a low surrogate after a high one
    // stands for the folded code point of the pair.
    std::u32string key;
    key.resize(static_cast<size_t>(text.size()));
    const char16_t* s = reinterpret_cast<const char16_t*>(text.utf16());
    char32_t last = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = s[i];
        char32_t ucs4 = ch;
        if (ch < 0x80) {
            key[static_cast<size_t>(i)] = ch >= u'A' && ch <= u'Z' ? ch + 32 : ch;
            // The unit is remembered unfolded, since the surrogate test below needs the raw one.
            last = ch;
            continue;
        }
        // The key keeps one entry per unit: D801 DC00 gives D801, then 10428, the folded form of
        // the code point 10400.
        if (QChar::isLowSurrogate(ucs4) && QChar::isHighSurrogate(last))
            ucs4 = QChar::surrogateToUcs4(static_cast<char16_t>(last), ch);
        last = ch;
        key[static_cast<size_t>(i)] = QChar::toCaseFolded(ucs4);
    }
    return key;
}

bool AppendFolded(const QString& text, std::vector<char16_t>& buffer)
{
    const char16_t* c = reinterpret_cast<const char16_t*>(text.utf16());
    for (qsizetype k = 0; k < text.size(); ++k) {
        const char16_t ch = c[k];
        if (ch < 0x80) {
            buffer.push_back(ch >= u'A' && ch <= u'Z' ? static_cast<char16_t>(ch + 32) : ch);
            continue;
        }
        if (QChar::isSurrogate(ch))
            return false;
        const char32_t f = QChar::toCaseFolded(char32_t(ch));
        // A folded form beyond 16 bits does not fit one unit of the buffer.
        if (f > 0xFFFF)
            return false;
        buffer.push_back(static_cast<char16_t>(f));
    }
    return true;
}

} // namespace ListText
