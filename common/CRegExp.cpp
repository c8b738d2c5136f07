/*
 * Runs a search either as plain text or as a regular expression and remembers where the match was.
 * Search and SearchRev ask UsePlainMode which way to go; the regular-expression way first calls
 * PrepareRegExp, which translates and sets the pattern anew. Both end in Found or NotFound, which
 * set position, length and value together, so no result of an earlier search is left over.
 */
#include "common/CRegExp.h"

namespace {

bool g_regExpUnavailable = false;

bool IsHex(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

} // namespace

CRegExp::CRegExp()
{
    if (!g_regExpUnavailable)
        regExp_.emplace();
    // Regular expressions are the starting mode whenever the object exists.
    regExpMode_ = regExp_.has_value();
}

void CRegExp::SetRegExpUnavailableForTest(bool unavailable)
{
    g_regExpUnavailable = unavailable;
}

QString CRegExp::TranslatePattern(const QString& p)
{
    QString out;
    out.reserve(p.size() + 16);
    bool inClass = false;
    const qsizetype n = p.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = p[i];
        // Escapes are taken as pairs before the class test, so "\]" does not close a class and
        // "\$" is not rewritten. A lone backslash at the end is copied as it is, which makes the
        // pattern invalid.
        if (c == QLatin1Char('\\') && i + 1 < n) {
            const QChar e = p[++i];
            if (e == QLatin1Char('u') && i + 4 < n && IsHex(p[i + 1]) && IsHex(p[i + 2]) &&
                IsHex(p[i + 3]) && IsHex(p[i + 4])) {
                out += QLatin1String("\\x{") + p.mid(i + 1, 4) + QLatin1Char('}');
                i += 4;
            } else if (e == QLatin1Char('u')) {
                out += QLatin1Char('u');
            } else if (e == QLatin1Char('x') && !(i + 2 < n && IsHex(p[i + 1]) && IsHex(p[i + 2]))) {
                out += QLatin1Char('x');
            } else if (e == QLatin1Char('v')) {
                out += QLatin1String("\\x0b");
            } else {
                out += c;
                out += e;
            }
            continue;
        }
        // Inside a class "$" and "." stand for themselves, so "[$.]" passes through unchanged.
        if (inClass) {
            if (c == QLatin1Char(']'))
                inClass = false;
            out += c;
            continue;
        }
        if (c == QLatin1Char('[')) {
            // In the script syntax "]" right after "[" or "[^" closes the class.
            if (p.mid(i, 2) == QLatin1String("[]")) {
                // An empty negative look-ahead fails at every position.
                out += QLatin1String("(?!)");
                ++i;
            } else if (p.mid(i, 3) == QLatin1String("[^]")) {
                out += QLatin1String("[\\s\\S]");
                i += 2;
            } else {
                inClass = true;
                out += c;
            }
        } else if (c == QLatin1Char('$')) {
            out += QLatin1String("\\z");
        } else if (c == QLatin1Char('.')) {
            out += QLatin1String("[^\\n\\r\\x{2028}\\x{2029}]");
        } else {
            out += c;
        }
    }
    return out;
}

bool CRegExp::Found(qsizetype index, qsizetype length, const QString& value)
{
    firstIndex_ = static_cast<int32_t>(index);
    length_ = static_cast<int32_t>(length);
    value_ = value;
    return true;
}

bool CRegExp::NotFound()
{
    firstIndex_ = -1;
    length_ = -1;
    value_.clear();
    return false;
}

// Needs regExp_ to exist, so callers rule out plain mode first. Working from the current fields
// each time lets a new pattern or IgnoreCase count from the next search.
bool CRegExp::PrepareRegExp()
{
    regExp_->setPattern(TranslatePattern(pattern_));
    regExp_->setPatternOptions(ignoreCase_ ? QRegularExpression::CaseInsensitiveOption
                                           : QRegularExpression::NoPatternOption);
    return regExp_->isValid();
}

bool CRegExp::Search(const QString& SourceString)
{
    if (UsePlainMode()) {
        // Without this test an empty pattern would be found at 0 in an empty text.
        if (SourceString.isEmpty())
            return NotFound();
        // Value is the pattern's own spelling: "ABC" in "xabc" gives index 1, length 3 and "ABC".
        const qsizetype p = SourceString.indexOf(pattern_, 0, Qt::CaseInsensitive);
        return p < 0 ? NotFound() : Found(p, pattern_.size(), pattern_);
    }
    if (!PrepareRegExp())
        return NotFound();
    const QRegularExpressionMatch m = regExp_->match(SourceString);
    if (!m.hasMatch())
        return NotFound();
    return Found(m.capturedStart(0), m.capturedLength(0), m.captured(0));
}

bool CRegExp::SearchRev(const QString& SourceString)
{
    if (UsePlainMode()) {
        if (SourceString.isEmpty())
            return NotFound();
        // An empty text is found at the last character, as a backwards search from the end
        // reports it.
        if (pattern_.isEmpty())
            return Found(SourceString.size() - 1, 0, pattern_);
        const qsizetype p = SourceString.lastIndexOf(pattern_, -1, Qt::CaseInsensitive);
        return p < 0 ? NotFound() : Found(p, pattern_.size(), pattern_);
    }
    if (!PrepareRegExp())
        return NotFound();
    QRegularExpressionMatchIterator it = regExp_->globalMatch(SourceString);
    if (!it.isValid() || !it.hasNext())
        return NotFound();
    QRegularExpressionMatch last;
    // Matches are taken from the left without overlap: "aa" in "aaaaa" matches at 0 and 2, so 2 is
    // reported, where plain mode reports 3.
    while (it.hasNext())
        last = it.next();
    return Found(last.capturedStart(0), last.capturedLength(0), last.captured(0));
}
