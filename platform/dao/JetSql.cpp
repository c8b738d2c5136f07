/*
 * Turns one Jet SQL statement into text SQLite can run, and supplies the date, Like and
 * column-type rules that go with it. Translate() cuts the text into tokens, and a Translator edits
 * that token list in place: it takes off a PARAMETERS clause, checks user SQL, rewrites operators
 * into function calls, names unnamed result columns and wraps stored values. A last pass prints
 * the tokens and notes output offsets, from which TOP's LIMIT and a probe query for result types
 * are cut. The order matters, because the checks must see the user's own words and the recorded
 * token positions must not move afterwards. TypeOf() later combines the recorded type rules with
 * the column types the probe found.
 */
#include "platform/dao/JetSql.h"

#include "platform/dao/DaoError.h"

#include "platform/VbDate.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <sqlite3.h>

#include <cmath>
#include <functional>
#include <optional>

namespace dao::JetSql {

namespace {

// Space is a token of its own so that the printed SQL keeps the spacing of the input. For the same
// reason code that looks at a neighbour goes through next() and prev() instead of adding or
// subtracting one.
enum class Tok { Space, Word, Bracket, DString, SString, Number, Date, Param, Semicolon, LParen,
                 RParen, Comma, Dot, Op };

struct Token {
    Tok kind;
    QString text; // for Bracket/DString/SString/Date: the inner text, quotes undone
};

// Every character from U+0080 up counts as a letter, so Japanese table and column names work
// without brackets. A digit may continue a word but not start one.
bool isWordStart(QChar c)
{
    return c.isLetter() || c == u'_' || c.unicode() >= 0x80;
}

bool isWordChar(QChar c)
{
    return isWordStart(c) || c.isDigit();
}

// Splits Jet SQL into tokens; an unterminated text, name or date gives an error.
std::vector<Token> tokenize(const QString& s, QString* error)
{
    std::vector<Token> out;
    const int n = s.size();
    int i = 0;
    // Reads from the opening mark at i to the closing one. On success it pushes the inner text and
    // moves i behind the closing mark; on failure it leaves i alone and the caller reports the
    // error. With doubling, two closing marks in a row stand for one character, so 'it''s' gives
    // it's. Names and dates have no doubling, so their first closing mark ends them.
    auto quoted = [&](QChar close, Tok kind, bool doubling) -> bool {
        QString inner;
        int j = i + 1;
        while (j < n) {
            if (s[j] == close) {
                if (doubling && j + 1 < n && s[j + 1] == close) {
                    inner += close;
                    j += 2;
                    continue;
                }
                out.push_back({kind, inner});
                i = j + 1;
                return true;
            }
            inner += s[j++];
        }
        return false;
    };
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            int j = i;
            while (j < n && s[j].isSpace())
                ++j;
            out.push_back({Tok::Space, s.mid(i, j - i)});
            i = j;
        } else if (c == u'\'') {
            if (!quoted(u'\'', Tok::SString, true)) {
                *error = QStringLiteral("文字列が閉じられていません。");
                return {};
            }
        } else if (c == u'"') {
            if (!quoted(u'"', Tok::DString, true)) {
                *error = QStringLiteral("文字列が閉じられていません。");
                return {};
            }
        } else if (c == u'[') {
            if (!quoted(u']', Tok::Bracket, false)) {
                *error = QStringLiteral("名前の角かっこが閉じられていません。");
                return {};
            }
        } else if (c == u'#') {
            if (!quoted(u'#', Tok::Date, false)) {
                *error = QStringLiteral("日付の # が閉じられていません。");
                return {};
            }
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && s[i + 1].isDigit())) {
            int j = i;
            while (j < n && (s[j].isDigit() || s[j] == u'.'))
                ++j;
            // An exponent belongs to the number only when a digit follows the e, with or without a
            // sign: 1e5 and 2E-3 are one token each, while 1e is the number 1 followed by the word
            // e.
            if (j < n && (s[j] == u'e' || s[j] == u'E') && j + 1 < n
                && (s[j + 1].isDigit() || ((s[j + 1] == u'+' || s[j + 1] == u'-') && j + 2 < n && s[j + 2].isDigit()))) {
                j += 2;
                while (j < n && s[j].isDigit())
                    ++j;
            }
            out.push_back({Tok::Number, s.mid(i, j - i)});
            i = j;
        } else if (isWordStart(c)) {
            int j = i;
            while (j < n && isWordChar(s[j]))
                ++j;
            out.push_back({Tok::Word, s.mid(i, j - i)});
            if (j < n && s[j] == u'$') // Left$, Format$: the text forms of the same functions
                ++j;
            i = j;
        } else if ((c == u'-' && i + 1 < n && s[i + 1] == u'-') || (c == u'/' && i + 1 < n && s[i + 1] == u'*')) {
            // comments are no Jet syntax; SQLite would hide from it what this translation checks
            *error = QStringLiteral("構文エラーです。");
            return {};
        } else {
            // Anything not recognised becomes a one-character Op, and SQLite decides later whether
            // it makes sense. Only <=, >=, !=, and <> are joined into one token; a lone ! stays an
            // Op and serves as the separator in [Table]![Field].
            Tok k = Tok::Op;
            QString t(c);
            if (c == u'?') k = Tok::Param;
            else if (c == u';') k = Tok::Semicolon;
            else if (c == u'(') k = Tok::LParen;
            else if (c == u')') k = Tok::RParen;
            else if (c == u',') k = Tok::Comma;
            else if (c == u'.') k = Tok::Dot;
            else if ((c == u'<' || c == u'>' || c == u'!') && i + 1 < n
                     && (s[i + 1] == u'=' || (c == u'<' && s[i + 1] == u'>')))
                t = s.mid(i, 2);
            out.push_back({k, t});
            i += t.size();
        }
    }
    return out;
}

// Matches unquoted words only. A bracketed [from] or a text 'from' has another kind, so it can
// never be mistaken for the SQL word, and every keyword test in the translator relies on that.
bool is(const Token& t, const char* word)
{
    return t.kind == Tok::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Jet functions that SQLite lacks or means otherwise, and the names of ours.
const QHash<QString, QString>& functionNames()
{
    // Keys are in lower case, so look up with toLower(). The value is the name the function must
    // be registered under: Left gives jet_left. The calls the translator writes itself (jet_power,
    // jet_divide, jet_intdiv, jet_mod, jet_assign) are not in the map, so checkUserNames() refuses
    // them when they appear in user SQL.
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m;
        for (const char* f : {"Chr", "Left", "Right", "Mid", "InStr", "UCase", "LCase", "Len", "Year",
                              "Month", "Day", "Hour", "Minute", "Second", "Now", "Date", "Time", "Format",
                              "IIf", "Nz", "Val", "Str", "CStr", "CLng", "CInt", "CDbl", "CDate", "CBool",
                              "Trim", "LTrim", "RTrim", "Asc", "Space", "DateSerial",
                              "Weekday", "DateAdd", "DateDiff", "DatePart", "DateValue", "TimeValue", "Int", "Fix", "Sgn", "StrComp", "Replace", "IsNull", "InStrRev",
                              "String"})
            m.insert(QString::fromLatin1(f).toLower(), QStringLiteral("jet_") + QString::fromLatin1(f).toLower());
        return m;
    }();
    return map;
}

// Words that stay SQL words; any other word is a name and goes in double quotes.
const QSet<QString>& keywords()
{
    // A column that shares one of these names must be bracketed in the query, or it is printed as
    // the SQL word. The words true, false, mod, top, table and distinctrow are missing here
    // because the output loop in run() handles each of them by itself.
    static const QSet<QString> set = [] {
        QSet<QString> s;
        for (const char* k : {"select", "from", "where", "and", "or", "not", "in", "like", "is", "null",
                              "order", "by", "group", "having", "as", "on", "inner", "left", "right",
                              "outer", "join", "union", "all", "distinct", "insert", "into", "values",
                              "update", "set", "delete", "create", "drop", "alter", "index", "between",
                              "asc", "desc", "exists", "any", "some", "primary", "key", "unique",
                              "constraint", "add", "column", "references", "foreign", "count", "max",
                              "min", "sum", "avg", "cross", "case", "when", "then", "else", "end", "escape",
                              "collate", "nocase", "cast", "glob", "limit", "offset", "default", "check", "with"})
            s.insert(QString::fromLatin1(k));
        return s;
    }();
    return set;
}

// A double quote inside the name is doubled, so a"b is printed as "a""b" and cannot end the name
// early. quoteText() does the same for texts with the single quote.
QString quoteName(const QString& name)
{
    QString q = name;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

QString quoteText(const QString& text)
{
    QString q = text;
    q.replace(u'\'', QStringLiteral("''"));
    return u'\'' + q + u'\'';
}

// #date# in either Jet form: year first (yyyy/mm/dd, yyyy-mm-dd) or month first (m/d/yyyy),
// with an optional time; or a time alone.
std::optional<double> parseDate(const QString& text)
{
    // The result of VbDate::parse counts only when the text starts with four digits. Anything
    // else, such as 3/4/2020, goes on to the month-first pattern and is read as March 4, however
    // VbDate::parse would have read it.
    const QString t = text.trimmed();
    if (auto d = VbDate::parse(t); d && QRegularExpression(QStringLiteral("^\\d{4}")).match(t).hasMatch())
        return d->value;
    static const QRegularExpression us(QStringLiteral(
        "^(\\d{1,2})/(\\d{1,2})/(\\d{2,4})(?:\\s+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?\\s*([AaPp][Mm])?)?$"));
    static const QRegularExpression timeOnly(QStringLiteral(
        "^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?\\s*([AaPp][Mm])?$"));
    // With AM or PM the hour must be 1 to 12, and 12 counts as 0 before the half day is added: 12
    // AM is 0, 12 PM is 12, 3 PM is 15. Missing seconds arrive as an empty capture and count as 0.
    // An impossible time such as 25:00 gives no value, which makes the whole date literal fail.
    auto clock = [](int h, int m, int s, const QString& ampm) -> std::optional<QTime> {
        if (!ampm.isEmpty()) {
            if (h < 1 || h > 12)
                return std::nullopt;
            h = h % 12 + (ampm.toUpper() == QLatin1String("PM") ? 12 : 0);
        }
        QTime tm(h, m, s);
        return tm.isValid() ? std::optional<QTime>(tm) : std::nullopt;
    };
    if (auto m = us.match(t); m.hasMatch()) {
        // A year of one or two digits is placed in a century with the border at 30: 29 becomes
        // 2029 and 30 becomes 1930. Longer years are taken as written.
        int y = m.captured(3).toInt();
        if (m.capturedLength(3) <= 2)
            y += y < 30 ? 2000 : 1900;
        QDate d(y, m.captured(1).toInt(), m.captured(2).toInt());
        if (!d.isValid())
            return std::nullopt;
        QTime tm(0, 0);
        if (m.capturedLength(4) > 0) {
            auto c = clock(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), m.captured(7));
            if (!c)
                return std::nullopt;
            tm = *c;
        }
        return VbDate::fromDate(d, tm).value;
    }
    if (auto m = timeOnly.match(t); m.hasMatch()) {
        auto c = clock(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4));
        if (!c)
            return std::nullopt;
        // A time alone is the fraction of a day, with no day part: #6:00# is 0.25 and #6:00 PM# is
        // 0.75.
        return c->msecsSinceStartOfDay() / 86400000.0;
    }
    return std::nullopt;
}

// Several Jet types fold into one: each whole-number type, counters included, becomes dbLong, and
// each fractional type, currency and decimal included, becomes dbDouble. The result is -1 for a
// word that names no type, and callers use that to tell a type from an ordinary name.
int typeOfName(const QString& word)
{
    const QString w = word.toLower();
    if (w == u"text" || w == u"char" || w == u"varchar" || w == u"string" || w == u"alphanumeric")
        return dbText;
    if (w == u"memo" || w == u"longtext" || w == u"longchar" || w == u"note")
        return dbMemo;
    if (w == u"long" || w == u"integer" || w == u"int" || w == u"short" || w == u"smallint" || w == u"byte"
        || w == u"counter" || w == u"autoincrement" || w == u"integer4" || w == u"long_integer")
        return dbLong;
    if (w == u"bit" || w == u"yesno" || w == u"logical" || w == u"boolean" || w == u"logical1")
        return dbBoolean;
    if (w == u"datetime" || w == u"date" || w == u"time" || w == u"timestamp")
        return dbDate;
    if (w == u"double" || w == u"float" || w == u"single" || w == u"real" || w == u"currency"
        || w == u"numeric" || w == u"decimal" || w == u"money" || w == u"value")
        return dbDouble;
    return -1;
}

// Text columns carry COLLATE NOCASE, so comparisons, sorting and indexes on them ignore the case
// of ASCII letters. A size of 0 or less means none was given and becomes 255. SQLite does not
// enforce the length; it stays in the declaration as information.
QString sqliteType(int type, int size)
{
    switch (type) {
    case dbText: return QStringLiteral("TEXT(%1) COLLATE NOCASE").arg(size > 0 ? size : 255);
    case dbMemo: return QStringLiteral("LONGTEXT COLLATE NOCASE");
    case dbLong: return QStringLiteral("INTEGER");
    case dbBoolean: return QStringLiteral("BOOLEAN");
    case dbDate: return QStringLiteral("DATETIME");
    default: return QStringLiteral("DOUBLE");
    }
}

namespace {

// SQLite stops well before this (its parser at about 100 parentheses, expressions at 1000
// levels); the translation's own recursion must stop too, within any thread's stack.
constexpr int kMaxNesting = 1000;

// The operators that bind more tightly than &, and the default joins test of operandStart() and
// operandEnd(). With it the right operand of a & b + 1 is b + 1, while a comparison or AND ends
// the operand.
bool isArithmetic(const Token& t)
{
    return (t.kind == Tok::Op && (t.text == u"+" || t.text == u"-" || t.text == u"*" || t.text == u"/"
                                  || t.text == u"\\" || t.text == u"^"))
        || is(t, "mod");
}

// Tells whether a token can be an operand by itself. SQL words such as FROM or AND cannot, and
// this is what stops the operand search at the edge of an expression. The aggregate names and null
// are keywords too, but they do form operands and are let through by name.
bool isPrimary(const Token& t)
{
    switch (t.kind) {
    case Tok::Word:
        return !keywords().contains(t.text.toLower()) || is(t, "count") || is(t, "max") || is(t, "min")
            || is(t, "sum") || is(t, "avg") || is(t, "null");
    case Tok::Bracket:
    case Tok::DString:
    case Tok::SString:
    case Tok::Number:
    case Tok::Date:
    case Tok::Param:
        return true;
    default:
        return false;
    }
}

// Left( and Right( are functions although left and right are join words.
bool isFunctionWord(const Token& t)
{
    return t.kind == Tok::Word && (isPrimary(t) || functionNames().contains(t.text.toLower()));
}

} // namespace

// Serves a single run(): the token list is edited in place and is no longer the Jet text
// afterwards. Token indexes are the common currency between the methods, so any insertion makes
// indexes behind it stale, and a method that inserts either reports how much it added or works
// from the back.
class Translator {
public:
    Translator(std::vector<Token> toks, int options, Mode mode, const QStringList& params, const ColumnLookup& columns)
        : t_(std::move(toks)), options_(options), mode_(mode), columns_(columns)
    {
        for (const QString& p : params)
            params_.push_back(p);
    }

    Translation run();

private:
    // index of the next token after i that is not a space; t_.size() when none
    size_t next(size_t i) const
    {
        // The increment wraps on purpose: next(SIZE_MAX) starts at 0 and gives the first token
        // that is not a space. That is how the code finds the start of the statement, even when
        // spaces lead it.
        ++i;
        while (i < t_.size() && t_[i].kind == Tok::Space)
            ++i;
        return i;
    }
    size_t prev(size_t i) const
    {
        while (i > 0) {
            --i;
            if (t_[i].kind != Tok::Space)
                return i;
        }
        return SIZE_MAX;
    }
    // Doubles as the range test: a null pointer means the index is past the end, and SIZE_MAX
    // counts as that too. The pointer leads into t_, so it must not be kept across an insertion or
    // erasure.
    const Token* at(size_t i) const { return i < t_.size() ? &t_[i] : nullptr; }
    // Slots of named parameters follow those of the ? placeholders. With two placeholders and the
    // names a and b, a has slot 3 and b has slot 4. Zero means the name is no parameter. The
    // numbers are right only once run() has counted the placeholders into positional_.
    int paramSlot(const QString& name) const
    {
        for (size_t k = 0; k < params_.size(); ++k)
            if (params_[k].compare(name, Qt::CaseInsensitive) == 0)
                return positional_ + 1 + static_cast<int>(k);
        return 0;
    }
    bool parseParameters(Translation& tr);
    void rewriteConcatenation();
    void rewriteOperators();
    std::vector<TypeNode> resultTypeRules(size_t select) const;
    TypeNode typeRule(const std::vector<size_t>& x, int level = 0) const;
    void nameExpressions(size_t select);
    bool rewriteAssignments(size_t first, int type, Translation& tr);
    bool boundAlready(size_t start, size_t last) const;
    int nullRule(const Declared& column) const;
    size_t assign(size_t start, size_t last, const Declared* column, const QString& name, Translation& tr);
    bool checkUserNames(Translation& tr, bool ddl) const;
    bool refuseCommonTables(Translation& tr) const;
    size_t nameAt(size_t i, QString* name) const;
    size_t matching(size_t i, int step) const; // the parenthesis that closes (opens) t_[i]
    using Joins = bool (*)(const Token&);
    // the extent of an operand of the operator at op: primaries joined by operators in joins
    size_t operandStart(size_t op, Joins joins = isArithmetic) const;
    size_t operandEnd(size_t op, Joins joins = isArithmetic) const;

    std::vector<Token> t_;
    int options_;
    Mode mode_;
    // Held by reference, so the lookup passed to the constructor must live until run() has
    // returned.
    const ColumnLookup& columns_;
    // In slot order: first the names the caller gave, then names from the PARAMETERS clause that
    // the caller did not give.
    std::vector<QString> params_;
    int positional_ = 0;
    // Mutable because typeRule() is const and meets the limit deep in its recursion, where it can
    // return only an unknown type. run() looks at the flag after the rules are built and turns it
    // into an error.
    mutable bool tooComplex_ = false; // an expression nested deeper than kMaxNesting
};

// Does nothing and succeeds when the statement has no PARAMETERS clause. Otherwise it reads the
// name and type pairs up to the semicolon and removes the clause with that semicolon, so the check
// for a single statement in run() sees just the query.
bool Translator::parseParameters(Translation& tr)
{
    size_t i = next(SIZE_MAX);
    if (!at(i) || !is(t_[i], "parameters"))
        return true;
    size_t end = i;
    while (end < t_.size() && t_[end].kind != Tok::Semicolon)
        ++end;
    if (end == t_.size()) {
        tr.error = QStringLiteral("PARAMETERS 宣言が ; で終わっていません。");
        return false;
    }
    size_t j = next(i);
    while (j < end) {
        QString name;
        if (t_[j].kind == Tok::Bracket || t_[j].kind == Tok::Word)
            name = t_[j].text;
        else {
            tr.error = QStringLiteral("PARAMETERS 宣言の構文エラーです。");
            return false;
        }
        j = next(j);
        // A name without a type is declared as text. A type word that is not known is an error,
        // and a size in parentheses is stepped over without being kept.
        int type = dbText;
        if (j < end && t_[j].kind == Tok::Word) {
            type = typeOfName(t_[j].text);
            if (type < 0) {
                tr.error = QStringLiteral("PARAMETERS 宣言のデータ型 %1 を認識できません。").arg(t_[j].text);
                return false;
            }
            j = next(j);
            if (j < end && t_[j].kind == Tok::LParen) { // Text(50)
                while (j < end && t_[j].kind != Tok::RParen)
                    ++j;
                j = next(j);
            }
        }
        // Every declaration is reported, but the name gets a new slot only when it is not in the
        // list yet. A name the caller passed therefore keeps its place, and the slot numbers the
        // caller counts on do not shift.
        tr.declared.push_back({name, type});
        bool known = false;
        for (const QString& p : params_)
            known = known || p.compare(name, Qt::CaseInsensitive) == 0;
        if (!known)
            params_.push_back(name);
        if (j < end && t_[j].kind == Tok::Comma)
            j = next(j);
        else if (j < end) {
            tr.error = QStringLiteral("PARAMETERS 宣言の構文エラーです。");
            return false;
        }
    }
    t_.erase(t_.begin(), t_.begin() + static_cast<long>(end) + 1);
    return true;
}



size_t Translator::matching(size_t i, int step) const
{
    // The same loop walks both ways. With step 1 it starts on an opening parenthesis, with step -1
    // on a closing one, and the signs make depth rise at the start in either case and return to 0
    // at the partner. Index i must be a parenthesis; SIZE_MAX means it has no partner.
    int depth = 0;
    for (size_t k = i; k < t_.size(); k += step) {
        if (t_[k].kind == Tok::LParen) depth += step;
        else if (t_[k].kind == Tok::RParen) depth -= step;
        if (depth == 0)
            return k;
        if (step < 0 && k == 0)
            break;
    }
    return SIZE_MAX;
}

// Jet's & binds more loosely than arithmetic and more tightly than comparisons: its operands
// are primaries joined by arithmetic operators.
size_t Translator::operandStart(size_t amp, Joins joins) const
{
    // Walks left one primary at a time for as long as the operator before it passes joins. For 1 +
    // f(x) & y it meets the closing parenthesis, jumps to its partner, takes in the name f, then
    // passes the + and ends on 1, so the operand is 1 + f(x). SIZE_MAX comes back when nothing to
    // the left can be an operand or a parenthesis has no partner.
    size_t start = amp;
    size_t k = prev(amp);
    while (k != SIZE_MAX) {
        size_t first = SIZE_MAX;
        if (t_[k].kind == Tok::RParen) {
            first = matching(k, -1);
            if (first == SIZE_MAX)
                return SIZE_MAX;
            size_t fn = prev(first);
            if (fn != SIZE_MAX && isFunctionWord(t_[fn]))
                first = fn;
        } else if (isPrimary(t_[k])) {
            // A qualified name is one operand, so the walk goes back over each dot and the name
            // before it. Stopping at the last part would put a function call between a table and
            // its column.
            first = k;
            size_t d = prev(k);
            while (d != SIZE_MAX && t_[d].kind == Tok::Dot) {
                size_t q = prev(d);
                if (q == SIZE_MAX || !isPrimary(t_[q]))
                    break;
                first = q;
                d = prev(q);
            }
        } else {
            break;
        }
        start = first;
        size_t op = prev(first);
        if (op == SIZE_MAX || !joins(t_[op]))
            break;
        start = op; // a leading sign stays with its operand
        k = prev(op);
    }
    return start == amp ? SIZE_MAX : start;
}

size_t Translator::operandEnd(size_t amp, Joins joins) const
{
    // Mirror of operandStart(), walking right and returning the last token of the operand. Signs
    // are stepped over first, so 2 ^ -1 keeps its minus inside the operand. A word followed by a
    // parenthesis is a call and extends to the closing one, while other names are followed across
    // their dots.
    size_t end = SIZE_MAX;
    size_t k = next(amp);
    while (k < t_.size()) {
        if (t_[k].kind == Tok::Op && (t_[k].text == u"+" || t_[k].text == u"-")) { // a sign
            k = next(k);
            continue;
        }
        size_t last = SIZE_MAX;
        if (t_[k].kind == Tok::LParen) {
            last = matching(k, 1);
        } else if (isPrimary(t_[k]) || (isFunctionWord(t_[k]) && next(k) < t_.size() && t_[next(k)].kind == Tok::LParen)) {
            last = k;
            size_t nx = next(k);
            if (t_[k].kind == Tok::Word && nx < t_.size() && t_[nx].kind == Tok::LParen)
                last = matching(nx, 1);
            else
                while (nx < t_.size() && t_[nx].kind == Tok::Dot && next(nx) < t_.size() && isPrimary(t_[next(nx)])) {
                    last = next(nx);
                    nx = next(last);
                }
        }
        if (last == SIZE_MAX)
            return SIZE_MAX;
        end = last;
        size_t op = next(last);
        if (op >= t_.size() || !joins(t_[op]))
            break;
        k = next(op);
    }
    return end;
}

namespace {

bool isOp(const Token& t, const char16_t* op)
{
    return t.kind == Tok::Op && t.text == QStringView(op);
}

// Limits the operand to a single primary. In -a ^ 2 the minus is not taken into the left operand,
// so the result is -jet_power(a, 2), with the power computed before the sign.
bool joinsNothing(const Token&)
{
    return false;
}

bool joinsProducts(const Token& t) // what binds more tightly than \ (^ is a call by then)
{
    return isOp(t, u"*") || isOp(t, u"/");
}

bool joinsQuotients(const Token& t) // what binds more tightly than Mod
{
    return joinsProducts(t) || isOp(t, u"\\");
}

} // namespace

// Jet's ^, / (always a real division), \ and Mod become calls of ours, from the most tightly
// binding on, each with the operands its precedence gives it: Jet's \ and Mod bind more loosely
// than * and /, where SQLite's % binds as tightly.
void Translator::rewriteOperators()
{
    // One operator to replace: how to recognise it, which operators its operands may contain, and
    // the function that takes its place.
    struct Pass {
        bool (*matches)(const Token&);
        Joins joins;
        const char* function;
    };
    const Pass passes[] = {
        {[](const Token& t) { return isOp(t, u"^"); }, joinsNothing, "jet_power"},
        {[](const Token& t) { return isOp(t, u"/"); }, joinsNothing, "jet_divide"},
        {[](const Token& t) { return isOp(t, u"\\"); }, joinsProducts, "jet_intdiv"},
        {[](const Token& t) { return is(t, "mod"); }, joinsQuotients, "jet_mod"},
    };
    for (const Pass& pass : passes) {
        for (size_t i = 0; i < t_.size(); ++i) {
            if (!pass.matches(t_[i]))
                continue;
            const size_t a = operandStart(i, pass.joins);
            const size_t b = operandEnd(i, pass.joins);
            if (a == SIZE_MAX || b == SIZE_MAX)
                continue; // left to SQLite to refuse
            std::vector<Token> group;
            group.push_back({Tok::Word, QString::fromLatin1(pass.function)});
            group.push_back({Tok::LParen, QStringLiteral("(")});
            group.insert(group.end(), t_.begin() + static_cast<long>(a), t_.begin() + static_cast<long>(i));
            group.push_back({Tok::Comma, QStringLiteral(",")});
            group.insert(group.end(), t_.begin() + static_cast<long>(i) + 1, t_.begin() + static_cast<long>(b) + 1);
            group.push_back({Tok::RParen, QStringLiteral(")")});
            t_.erase(t_.begin() + static_cast<long>(a), t_.begin() + static_cast<long>(b) + 1);
            t_.insert(t_.begin() + static_cast<long>(a), group.begin(), group.end());
            // Goes on from the closing parenthesis of the new call. The call is then the left
            // operand of a following operator, which makes chains group from the left: a / b / c
            // becomes jet_divide(jet_divide(a, b), c).
            i = a + group.size() - 1;
        }
    }
}

// The type rule of one expression, x its tokens without spaces.
TypeNode Translator::typeRule(const std::vector<size_t>& x, int level) const
{
    // Builds a tree that TypeOf() can evaluate later, since column types are not known during
    // translation. A Column node holds the indexes of its first and last token, which stay valid
    // only as long as nothing more is inserted into t_. Whatever no rule covers is returned as
    // unknown, which is no error.
    TypeNode unknown;
    if (x.empty())
        return unknown;
    // Parentheses are not the only way to get deep: a + b + c + ... recurses into its left part
    // once per sign, so a plain sum of more than a thousand terms reaches this limit too.
    if (level > kMaxNesting) {
        tooComplex_ = true;
        return unknown;
    }
    const Token& head = t_[x.front()];
    auto column = [&](size_t first, size_t last) {
        TypeNode n;
        n.kind = TypeNode::Column;
        n.first = first;
        n.last = last;
        return n;
    };
    if (x.size() == 1) {
        if (head.kind == Tok::Date)
            return TypeNode{TypeNode::Fixed, dbDate, {}};
        if (is(head, "null"))
            return TypeNode{TypeNode::NullValue, 0, {}};
        if (head.kind == Tok::Bracket || (head.kind == Tok::Word && !keywords().contains(head.text.toLower())
                                          && !is(head, "true") && !is(head, "false")))
            return paramSlot(head.text) ? unknown : column(x.front(), x.front());
        return unknown;
    }
    auto isSeparator = [](const Token& t) { return t.kind == Tok::Dot || (t.kind == Tok::Op && t.text == u"!"); };
    if (x.size() == 3 && isSeparator(t_[x[1]]) && (head.kind == Tok::Word || head.kind == Tok::Bracket)
        && (t_[x[2]].kind == Tok::Word || t_[x[2]].kind == Tok::Bracket))
        return paramSlot(head.text + u'.' + t_[x[2]].text) ? unknown : column(x[0], x[2]);
    // a sum or difference at the top, the last one first: a - b + c is (a - b) + c
    auto operandEnds = [](const Token& t) {
        switch (t.kind) {
        case Tok::RParen: case Tok::Number: case Tok::Bracket: case Tok::SString: case Tok::DString:
        case Tok::Date: case Tok::Param:
            return true;
        case Tok::Word:
            return !keywords().contains(t.text.toLower()) || is(t, "null");
        default:
            return false;
        }
    };
    int depth = 0;
    size_t split = SIZE_MAX;
    // Looks for the last plus or minus outside parentheses. One that does not follow an operand is
    // a sign, so in a - -b the split is at the first minus. Any other operator outside parentheses
    // settles the matter at once, because its result is no date.
    for (size_t k = 0; k < x.size(); ++k) {
        const Token& t = t_[x[k]];
        if (t.kind == Tok::LParen) {
            ++depth;
        } else if (t.kind == Tok::RParen) {
            --depth;
        } else if (depth == 0) {
            if (t.kind == Tok::Op) {
                if ((t.text == u"+" || t.text == u"-") && k > 0 && operandEnds(t_[x[k - 1]]))
                    split = k;
                else if (t.text != u"+" && t.text != u"-")
                    return unknown; // comparisons, products, ||: not a date
            } else if (t.kind == Tok::Comma
                       || (t.kind == Tok::Word && keywords().contains(t.text.toLower())
                           && !(k + 1 < x.size() && t_[x[k + 1]].kind == Tok::LParen))) {
                return unknown;
            }
        }
    }
    if (split != SIZE_MAX) {
        TypeNode n;
        n.kind = t_[x[split]].text == u"+" ? TypeNode::Sum : TypeNode::Difference;
        n.operands.push_back(typeRule(std::vector<size_t>(x.begin(), x.begin() + static_cast<long>(split)), level + 1));
        n.operands.push_back(typeRule(std::vector<size_t>(x.begin() + static_cast<long>(split) + 1, x.end()), level + 1));
        return n;
    }
    if (head.kind == Tok::LParen && matching(x.front(), 1) == x.back())
        return typeRule(std::vector<size_t>(x.begin() + 1, x.end() - 1), level + 1);
    // At least two tokens are left at this point, since a single token has returned above, so x[1]
    // exists. The expression is a call only if the parenthesis after the name closes at the very
    // last token.
    if (head.kind != Tok::Word || t_[x[1]].kind != Tok::LParen || matching(x[1], 1) != x.back())
        return unknown;
    // a call: its arguments, split at the commas of its own parentheses
    std::vector<std::vector<size_t>> args(1);
    depth = 0;
    for (size_t k = 2; k + 1 < x.size(); ++k) {
        const Token& t = t_[x[k]];
        if (t.kind == Tok::LParen) ++depth;
        else if (t.kind == Tok::RParen) --depth;
        if (depth == 0 && t.kind == Tok::Comma)
            args.emplace_back();
        else
            args.back().push_back(x[k]);
    }
    const QString name = head.text.toLower();
    // Function names are still in their Jet form here, since the jet_ names are put in when the
    // output is printed. Calls written by rewriteOperators() match none of the names below and
    // stay unknown.
    for (const char* f : {"dateadd", "datevalue", "timevalue", "cdate", "dateserial", "now", "date", "time"})
        if (name == QLatin1String(f))
            return TypeNode{TypeNode::Fixed, dbDate, {}};
    if ((name == u"max" || name == u"min" || name == u"first" || name == u"last") && args.size() == 1)
        return typeRule(args[0], level + 1);
    if (name == u"nz" && !args.empty())
        return typeRule(args[0], level + 1);
    // The type of IIf is that of its two results, and the condition plays no part. TypeOf()
    // settles it when both agree or one of them is Null.
    if (name == u"iif" && args.size() == 3) {
        TypeNode n;
        n.kind = TypeNode::Same;
        n.operands.push_back(typeRule(args[1], level + 1));
        n.operands.push_back(typeRule(args[2], level + 1));
        return n;
    }
    return unknown;
}

// The rules of the columns of the SELECT at select, one per item; none when an item is a *
// (the columns are not known here) or when no item is an expression a rule types.
std::vector<TypeNode> Translator::resultTypeRules(size_t select) const
{
    // Steps over DISTINCT and TOP n PERCENT to the first item of the select list, just as
    // nameExpressions() does. Both must skip the same words, or a modifier would be taken for part
    // of the first column.
    size_t i = next(select);
    if (at(i) && (is(t_[i], "distinct") || is(t_[i], "distinctrow") || is(t_[i], "all")))
        i = next(i);
    if (at(i) && is(t_[i], "top")) {
        i = next(next(i));
        if (at(i) && is(t_[i], "percent"))
            i = next(i);
    }
    std::vector<TypeNode> rules;
    std::vector<size_t> item;
    bool aliased = false, needed = false;
    int depth = 0;
    auto endItem = [&] {
        if (!item.empty() && t_[item.back()].kind == Tok::Op && t_[item.back()].text == u"*")
            return false;
        rules.push_back(typeRule(item));
        const TypeNode& rule = rules.back();
        // A plain column does not ask for a rule. If the list holds nothing but plain columns and
        // expressions of unknown type, needed stays false and the result is empty, which spares
        // the probe query.
        const bool plainColumn = rule.kind == TypeNode::Column && rule.first == item.front() && rule.last == item.back();
        needed = needed || (rule.kind != TypeNode::Unknown && !plainColumn);
        item.clear();
        aliased = false;
        return true;
    };
    for (; i < t_.size(); ++i) {
        const Token& t = t_[i];
        if (t.kind == Tok::Space)
            continue;
        if (depth == 0 && (t.kind == Tok::Comma || is(t, "from") || is(t, "into") || is(t, "union")
                           || is(t, "where") || is(t, "order") || is(t, "group") || is(t, "having"))) {
            if (!endItem())
                return {};
            if (t.kind != Tok::Comma)
                break;
            continue;
        }
        if (t.kind == Tok::LParen)
            ++depth;
        else if (t.kind == Tok::RParen)
            --depth;
        if (depth == 0 && is(t, "as"))
            aliased = true;
        if (!aliased)
            item.push_back(i);
    }
    // A SELECT without FROM runs to the end of the tokens, so its last item has not been closed by
    // the loop.
    if (i == t_.size() && !endItem())
        return {};
    return needed ? rules : std::vector<TypeNode>();
}

// a & b becomes (ifnull(a, '') || ifnull(b, '')): Jet joins a Null as an empty text.
void Translator::rewriteConcatenation()
{
    for (size_t i = 0; i < t_.size(); ++i) {
        if (t_[i].kind != Tok::Op || t_[i].text != u"&")
            continue;
        const size_t a = operandStart(i);
        const size_t b = operandEnd(i);
        if (a == SIZE_MAX || b == SIZE_MAX)
            continue; // left to SQLite to refuse
        std::vector<Token> left(t_.begin() + static_cast<long>(a), t_.begin() + static_cast<long>(i));
        std::vector<Token> right(t_.begin() + static_cast<long>(i) + 1, t_.begin() + static_cast<long>(b) + 1);
        std::vector<Token> group;
        auto wrap = [&](const std::vector<Token>& operand) {
            group.push_back({Tok::Word, QStringLiteral("ifnull")});
            group.push_back({Tok::LParen, QStringLiteral("(")});
            group.insert(group.end(), operand.begin(), operand.end());
            group.push_back({Tok::Comma, QStringLiteral(",")});
            group.push_back({Tok::SString, QString()});
            group.push_back({Tok::RParen, QStringLiteral(")")});
        };
        // The outer parentheses make the joined pair one operand that matching() can step over. In
        // a & b & c the group made from a and b becomes the left side of the second &, and it is
        // wrapped in ifnull once more, which changes nothing.
        group.push_back({Tok::LParen, QStringLiteral("(")});
        wrap(left);
        group.push_back({Tok::Op, QStringLiteral("||")});
        wrap(right);
        group.push_back({Tok::RParen, QStringLiteral(")")});
        t_.erase(t_.begin() + static_cast<long>(a), t_.begin() + static_cast<long>(b) + 1);
        t_.insert(t_.begin() + static_cast<long>(a), group.begin(), group.end());
        i = a + group.size() - 1;
    }
}

// Jet names a result column that is an expression without AS Expr1000, Expr1001, ...; SQLite
// would name it after the translated text (jet_left("Subject", 2)), which the query window shows.
void Translator::nameExpressions(size_t select)
{
    size_t i = next(select);
    if (at(i) && (is(t_[i], "distinct") || is(t_[i], "distinctrow") || is(t_[i], "all")))
        i = next(i);
    if (at(i) && is(t_[i], "top")) {
        i = next(next(i));
        if (at(i) && is(t_[i], "percent"))
            i = next(i);
    }
    auto isName = [this](const Token& t) { // a column: no parameter
        return (t.kind == Tok::Bracket
                || (t.kind == Tok::Word && !keywords().contains(t.text.toLower()) && !is(t, "true") && !is(t, "false")))
            && paramSlot(t.text) == 0;
    };
    auto isSeparator = [](const Token& t) { return t.kind == Tok::Dot || (t.kind == Tok::Op && t.text == u"!"); };
    auto isStar = [](const Token& t) { return t.kind == Tok::Op && t.text == u"*"; };
    // a column as it stands: name, name.name, name.*, *
    auto plainColumn = [&](const std::vector<const Token*>& item) {
        // Names stand at the even places and separators at the odd ones, so a plain column has an
        // odd number of tokens: a has one, t.a and t.* have three. A star is accepted only at the
        // end. In a + b the plus stands where a separator should, so the item is an expression.
        for (size_t k = 0; k < item.size(); ++k) {
            const bool last = k + 1 == item.size();
            if (k % 2 == 1 ? !isSeparator(*item[k]) : !(isName(*item[k]) || (last && isStar(*item[k]))))
                return false;
        }
        return !item.empty() && item.size() % 2 == 1;
    };
    std::vector<std::pair<size_t, QString>> inserts; // after that token, the name
    int counter = 1000;
    int depth = 0;
    // These pointers lead into t_, which is why the loop below merely notes the insertions and
    // makes none.
    std::vector<const Token*> item; // its tokens outside parentheses, no spaces
    bool nested = false, aliased = false;
    size_t itemLast = SIZE_MAX;
    auto endItem = [&] {
        // The counter moves on only when a name is handed out: in SELECT a, b + 1, c AS x, Left(d,
        // 2) the second item becomes Expr1000 and the last one Expr1001.
        if (itemLast != SIZE_MAX && !aliased && (nested || !plainColumn(item)))
            inserts.push_back({itemLast, QStringLiteral("Expr%1").arg(counter++)});
        item.clear();
        nested = aliased = false;
        itemLast = SIZE_MAX;
    };
    for (; i < t_.size(); ++i) {
        const Token& t = t_[i];
        if (t.kind == Tok::Space)
            continue;
        if (depth == 0 && (t.kind == Tok::Comma || is(t, "from") || is(t, "into") || is(t, "union")
                           || is(t, "where") || is(t, "order") || is(t, "group") || is(t, "having"))) {
            endItem();
            if (t.kind != Tok::Comma)
                break;
            continue;
        }
        if (t.kind == Tok::LParen) {
            ++depth;
            nested = true;
        } else if (t.kind == Tok::RParen) {
            --depth;
        } else if (depth == 0) {
            aliased = aliased || is(t, "as");
            item.push_back(&t);
        }
        itemLast = i;
    }
    endItem();
    // Applied from the back, so that the positions noted for earlier items are still right when
    // their turn comes.
    for (auto it = inserts.rbegin(); it != inserts.rend(); ++it) {
        const Token alias[] = {{Tok::Space, QStringLiteral(" ")}, {Tok::Word, QStringLiteral("AS")},
                               {Tok::Space, QStringLiteral(" ")}, {Tok::Bracket, it->second}};
        t_.insert(t_.begin() + static_cast<long>(it->first) + 1, std::begin(alias), std::end(alias));
    }
}

namespace {

bool checked(int type) // text takes any value as its text, as Jet stores it
{
    return type == dbLong || type == dbDouble || type == dbBoolean || type == dbDate;
}

// The result points into the list passed in and lives as long as that list does. Null means the
// table has no such column, and callers then leave the value unwrapped for SQLite to judge.
const Declared* columnNamed(const std::vector<Declared>& columns, const QString& name)
{
    for (const Declared& c : columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

bool isName(const Token& t)
{
    return t.kind == Tok::Word || t.kind == Tok::Bracket;
}

} // namespace

// A name at i, or the second part of name.name; the token after it.
size_t Translator::nameAt(size_t i, QString* name) const
{
    // SIZE_MAX says there is no name at i. A name at the very end of the text is different: the
    // result is then just past the last token, so callers test it with at() before reading it.
    if (!at(i) || !isName(t_[i]))
        return SIZE_MAX;
    *name = t_[i].text;
    size_t k = next(i);
    if (at(k) && t_[k].kind == Tok::Dot && at(next(k)) && isName(t_[next(k)])) {
        *name = t_[next(k)].text;
        k = next(next(k));
    }
    return k;
}

// A value the program binds itself has its column's type already.
bool Translator::boundAlready(size_t start, size_t last) const
{
    // Holds only in Program mode and only when the whole value is a single placeholder or
    // parameter. An expression around a parameter is still converted, and so is a bound value in
    // user SQL.
    if (mode_ != Program || start != last)
        return false;
    const Token& t = t_[start];
    return t.kind == Tok::Param || (isName(t) && paramSlot(t.text) > 0);
}

namespace {

// jet_assign(value, type, 'column'[, nulls]): what goes before and after the value
std::vector<Token> assignHead()
{
    return {{Tok::Word, QStringLiteral("jet_assign")}, {Tok::LParen, QStringLiteral("(")}};
}

// The column name goes in as a text token, so quoting is left to the printing step. The last
// argument is written only when a Null rule applies; without it jet_assign gets three arguments.
std::vector<Token> assignTail(int type, const QString& column, int nulls)
{
    std::vector<Token> tail = {{Tok::Comma, QStringLiteral(",")}, {Tok::Space, QStringLiteral(" ")},
                               {Tok::Number, QString::number(type)}, {Tok::Comma, QStringLiteral(",")},
                               {Tok::Space, QStringLiteral(" ")}, {Tok::SString, column}};
    if (nulls != 0) {
        tail.push_back({Tok::Comma, QStringLiteral(",")});
        tail.push_back({Tok::Space, QStringLiteral(" ")});
        tail.push_back({Tok::Number, QString::number(nulls)});
    }
    tail.push_back({Tok::RParen, QStringLiteral(")")});
    return tail;
}

} // namespace

// How user SQL may fill the column: 0 any value, 1 no Null (a key), 2 no Null (a Boolean).
int Translator::nullRule(const Declared& column) const
{
    if (mode_ != UserSql)
        return 0;
    return column.key ? 1 : column.type == dbBoolean ? 2 : 0;
}

// The value's tokens in jet_assign when its column wants it; the number of tokens added.
size_t Translator::assign(size_t start, size_t last, const Declared* column, const QString& name, Translation& tr)
{
    // Records the assignment for every target before deciding whether to wrap it, so text columns
    // and already bound values appear in tr.assignments as well. The caller has to add the
    // returned count to each index it holds beyond the value.
    Assignment a;
    a.column = column ? column->name : name;
    a.type = column ? column->type : -1;
    if (start == last && t_[start].kind == Tok::Param) {
        a.value = Assignment::Placeholder;
        a.placeholder = 0;
        // The placeholder's number is the count of ? tokens before it, starting at 0: the third ?
        // of the statement gives 2. Wrapping adds no ? tokens, so values wrapped earlier do not
        // upset the count.
        for (size_t k = 0; k < start; ++k)
            a.placeholder += t_[k].kind == Tok::Param;
    } else if ((start == last && (is(t_[start], "true") || is(t_[start], "false")
                                  || (t_[start].kind == Tok::Number && t_[start].text == u"0")))
               || (next(start) == last && isOp(t_[start], u"-") && t_[last].kind == Tok::Number && t_[last].text == u"1")) {
        a.value = Assignment::TrueOrFalse;
    }
    tr.assignments.push_back(a);
    if (!column || boundAlready(start, last))
        return 0;
    const int nulls = nullRule(*column);
    if (!checked(column->type) && nulls == 0)
        return 0;
    const std::vector<Token> head = assignHead(), tail = assignTail(column->type, column->name, nulls);
    // The tail goes in first because inserting the head at start would move last.
    t_.insert(t_.begin() + static_cast<long>(last) + 1, tail.begin(), tail.end());
    t_.insert(t_.begin() + static_cast<long>(start), head.begin(), head.end());
    return head.size() + tail.size();
}

// The values of INSERT ... VALUES, INSERT ... SELECT and UPDATE ... SET: those that go into
// number, date and Boolean columns (and in user SQL into keys) go through jet_assign, and each
// is noted in tr.assignments. False when the statement is in a form whose targets are not read.
bool Translator::rewriteAssignments(size_t first, int type, Translation& tr)
{
    // True does not mean success by itself: for a missing key the method returns true with
    // tr.error set, and run() looks at the error first. For an unknown table it returns true and
    // changes nothing. False is kept for statements whose targets cannot be read.
    QString table;
    size_t k = next(first);
    if (type == dbQAppend) {
        if (!at(k) || !is(t_[k], "into"))
            return false;
        k = next(k);
    }
    if (at(k) && t_[k].kind == Tok::Word && keywords().contains(t_[k].text.toLower()))
        return false; // UPDATE OR ..., INSERT INTO (...
    k = nameAt(k, &table);
    if (k == SIZE_MAX)
        return false;
    const std::vector<Declared> columns = columns_(table);
    if (columns.empty())
        return true; // no such table: it fails as it is

    if (type == dbQUpdate) {
        if (at(k) && !is(t_[k], "set")) { // an alias
            if (is(t_[k], "as"))
                k = next(k);
            if (at(k) && isName(t_[k]) && !is(t_[k], "set"))
                k = next(k);
        }
        if (!at(k) || !is(t_[k], "set"))
            return false; // joins
        k = next(k);
        // One turn per column = value pair. The value reaches to the next comma or WHERE outside
        // parentheses, so the commas inside SET a = IIf(x, 1, 2), b = 3 do not end the first
        // value. After wrapping, j is moved by the number of tokens added so that it still points
        // at the separator.
        while (true) {
            QString column;
            const size_t eq = nameAt(k, &column);
            if (eq == SIZE_MAX || !at(eq) || !isOp(t_[eq], u"="))
                return false;
            const size_t start = next(eq);
            size_t j = start, last = SIZE_MAX;
            int depth = 0;
            for (; j < t_.size(); ++j) {
                const Token& t = t_[j];
                if (t.kind == Tok::Space)
                    continue;
                if (depth == 0 && (t.kind == Tok::Comma || t.kind == Tok::RParen || is(t, "where")))
                    break;
                depth += t.kind == Tok::LParen ? 1 : t.kind == Tok::RParen ? -1 : 0;
                last = j;
            }
            if (last == SIZE_MAX)
                return false;
            j += assign(start, last, columnNamed(columns, column), column, tr);
            if (j >= t_.size() || t_[j].kind != Tok::Comma)
                return j >= t_.size() || is(t_[j], "where");
            k = next(j);
        }
    }

    // INSERT: the listed columns, or all of them in order
    std::vector<QString> targets;
    // Kept so that Boolean columns left out of the list can be added at the end. It stays right in
    // the meantime because all insertions before then happen further to the right.
    size_t listClose = SIZE_MAX;
    if (at(k) && t_[k].kind == Tok::LParen) {
        listClose = matching(k, 1);
        if (listClose == SIZE_MAX)
            return false;
        for (size_t i = next(k); i < listClose;) {
            QString column;
            const size_t after = nameAt(i, &column);
            if (after == SIZE_MAX || after > listClose)
                return false;
            targets.push_back(column);
            i = at(after) && t_[after].kind == Tok::Comma ? next(after) : after;
        }
        k = next(listClose);
    } else {
        for (const Declared& c : columns)
            targets.push_back(c.name);
    }
    if (!at(k) || !(is(t_[k], "values") || is(t_[k], "select")))
        return false;
    // columns the list leaves out are Null: no key may be, and a Boolean is False
    QStringList keysLeft;
    std::vector<const Declared*> booleansLeft;
    // Matters for user SQL only, since nullRule() is 0 for every column otherwise. Without a
    // column list all columns are targets, and nothing is left out.
    for (const Declared& c : columns) {
        bool listed = false;
        for (const QString& t : targets)
            listed = listed || t.compare(c.name, Qt::CaseInsensitive) == 0;
        if (listed || nullRule(c) == 0)
            continue;
        if (c.key)
            keysLeft << c.name;
        else
            booleansLeft.push_back(&c);
    }
    if (!keysLeft.isEmpty()) {
        tr.errorNumber = errNullKey;
        tr.error = QString::fromUtf8(kNullKeyText).arg(keysLeft.join(QStringLiteral(", ")));
        return true;
    }
    // Gives each left-out Boolean an explicit 0. If b is such a column, INSERT INTO t (a) VALUES
    // ('x') becomes INSERT INTO t (a, b) VALUES ('x', 0). The names, the values and the notes from
    // noteFalse() all follow booleansLeft, which keeps the three in the same order.
    auto falseValues = [&](std::vector<Token>& out) {
        for (size_t b = 0; b < booleansLeft.size(); ++b) {
            out.push_back({Tok::Comma, QStringLiteral(",")});
            out.push_back({Tok::Space, QStringLiteral(" ")});
            out.push_back({Tok::Number, QStringLiteral("0")});
        }
    };
    auto noteFalse = [&] {
        for (const Declared* c : booleansLeft)
            tr.assignments.push_back({c->name, c->type, Assignment::TrueOrFalse, -1});
    };

    if (is(t_[k], "values")) {
        // One turn per row in parentheses. Values beyond the number of targets are passed over
        // without wrapping, and SQLite refuses the row for its count.
        for (k = next(k); at(k) && t_[k].kind == Tok::LParen;) {
            size_t close = matching(k, 1);
            if (close == SIZE_MAX)
                return false;
            size_t item = 0;
            for (size_t start = next(k); start < close; ++item) {
                size_t j = start, last = SIZE_MAX;
                int depth = 0;
                for (; j < close; ++j) {
                    const Token& t = t_[j];
                    if (t.kind == Tok::Space)
                        continue;
                    if (depth == 0 && t.kind == Tok::Comma)
                        break;
                    depth += t.kind == Tok::LParen ? 1 : t.kind == Tok::RParen ? -1 : 0;
                    last = j;
                }
                if (last == SIZE_MAX)
                    return false;
                if (item < targets.size()) {
                    const size_t added = assign(start, last, columnNamed(columns, targets[item]), targets[item], tr);
                    // Both the end of this value and the closing parenthesis of the row have moved
                    // by the tokens just added. Missing either one would make the loop read the
                    // wrapper's own arguments as further values.
                    j += added;
                    close += added;
                }
                start = j < close ? next(j) : close;
            }
            std::vector<Token> falses;
            falseValues(falses);
            t_.insert(t_.begin() + static_cast<long>(close), falses.begin(), falses.end());
            close += falses.size();
            noteFalse();
            k = next(close);
            if (!at(k) || t_[k].kind != Tok::Comma)
                break;
            k = next(k);
        }
    } else {
        // the rows of a SELECT: through a common table whose columns are named by position
        std::vector<Token> head = {{Tok::Word, QStringLiteral("WITH")}, {Tok::Space, QStringLiteral(" ")},
                                   {Tok::Word, QStringLiteral("__v")}, {Tok::LParen, QStringLiteral("(")}};
        // With a text column a and a number column n, INSERT INTO t (a, n) SELECT x, y FROM s
        // becomes INSERT INTO t (a, n) WITH __v(__v1, __v2) AS (SELECT x, y FROM s) SELECT __v1,
        // jet_assign(__v2, ...) FROM __v. Naming by position means the inner SELECT may have
        // expressions or repeated names as its columns.
        std::vector<Token> tail = {{Tok::RParen, QStringLiteral(")")}, {Tok::Space, QStringLiteral(" ")},
                                   {Tok::Word, QStringLiteral("SELECT")}, {Tok::Space, QStringLiteral(" ")}};
        for (size_t i = 0; i < targets.size(); ++i) {
            const QString name = QStringLiteral("__v%1").arg(i + 1);
            if (i > 0) {
                head.push_back({Tok::Comma, QStringLiteral(",")});
                tail.push_back({Tok::Comma, QStringLiteral(",")});
                tail.push_back({Tok::Space, QStringLiteral(" ")});
            }
            head.push_back({Tok::Word, name});
            const Declared* column = columnNamed(columns, targets[i]);
            tr.assignments.push_back({column ? column->name : targets[i], column ? column->type : -1, Assignment::Other, -1});
            const int nulls = column ? nullRule(*column) : 0;
            if (column && (checked(column->type) || nulls != 0)) {
                const std::vector<Token> call = assignHead(), close = assignTail(column->type, column->name, nulls);
                tail.insert(tail.end(), call.begin(), call.end());
                tail.push_back({Tok::Word, name});
                tail.insert(tail.end(), close.begin(), close.end());
            } else {
                tail.push_back({Tok::Word, name});
            }
        }
        falseValues(tail);
        noteFalse();
        for (const Token& t : {Token{Tok::RParen, QStringLiteral(")")}, Token{Tok::Space, QStringLiteral(" ")},
                               Token{Tok::Word, QStringLiteral("AS")}, Token{Tok::Space, QStringLiteral(" ")},
                               Token{Tok::LParen, QStringLiteral("(")}})
            head.push_back(t);
        for (const Token& t : {Token{Tok::Space, QStringLiteral(" ")}, Token{Tok::Word, QStringLiteral("FROM")},
                               Token{Tok::Space, QStringLiteral(" ")}, Token{Tok::Word, QStringLiteral("__v")}})
            tail.push_back(t);
        // Everything from the SELECT to the end of the statement ends up inside the common table,
        // with its WHERE, ORDER BY and any UNION, because the tail is put behind the last token
        // and the head right before the SELECT.
        t_.insert(t_.end(), tail.begin(), tail.end());
        t_.insert(t_.begin() + static_cast<long>(k), head.begin(), head.end());
    }
    if (!booleansLeft.empty() && listClose != SIZE_MAX) {
        std::vector<Token> names;
        for (const Declared* c : booleansLeft) {
            names.push_back({Tok::Comma, QStringLiteral(",")});
            names.push_back({Tok::Space, QStringLiteral(" ")});
            names.push_back({Tok::Bracket, c->name});
        }
        t_.insert(t_.begin() + static_cast<long>(listClose), names.begin(), names.end());
    }
    return true;
}

namespace {

// Words that can stand before a parenthesis without being a call, as in a Mod (b + 1).
// checkUserNames() runs before Mod is rewritten, so it still meets the word.
bool isJetOperator(const QString& lower)
{
    return lower == u"mod" || lower == u"xor" || lower == u"eqv" || lower == u"imp";
}

} // namespace

// Jet has no WITH: in user SQL it is a syntax error where it stands, before SQLite could run a
// recursive one without end. (The translation writes WITH of its own after this check.)
bool Translator::refuseCommonTables(Translation& tr) const
{
    for (size_t i = 0; i < t_.size(); ++i) {
        if (!is(t_[i], "with"))
            continue;
        const size_t open = prev(i);
        const size_t before = open != SIZE_MAX && t_[open].kind == Tok::LParen ? prev(open) : SIZE_MAX;
        if (before != SIZE_MAX && (is(t_[before], "from") || is(t_[before], "join"))) {
            tr.errorNumber = errFromSyntax;
            tr.error = QStringLiteral("FROM 句の構文エラーです。");
        } else {
            tr.errorNumber = errSyntax;
            tr.error = QStringLiteral("構文エラーです。'%1' の付近を確認してください。").arg(t_[i].text);
        }
        return false;
    }
    return true;
}

// User SQL calls Jet's functions and names the database's tables: SQLite's own functions and
// tables are unknown to Jet. (The authorizer refuses what the text reaches otherwise.)
bool Translator::checkUserNames(Translation& tr, bool ddl) const
{
    static const QSet<QString> alsoJet = {QStringLiteral("abs"), QStringLiteral("exp"), QStringLiteral("sin"),
                                          QStringLiteral("cos"), QStringLiteral("tan")}; // SQLite's, as Jet's
    for (size_t i = 0; i < t_.size(); ++i) {
        const Token& t = t_[i];
        if (!isName(t))
            continue;
        const QString lower = t.text.toLower();
        const size_t nx = next(i), pv = prev(i);
        // the names before "(" that are no call: INSERT INTO t (, CREATE TABLE t (, ... ON t (
        const bool table = pv != SIZE_MAX
            && (t_[pv].kind == Tok::Dot || is(t_[pv], "into") || is(t_[pv], "table") || is(t_[pv], "references")
                || (ddl && is(t_[pv], "on")));
        // Bracketed names are tested like plain ones, but the keyword exception is for plain words
        // alone. In a data definition a type with a size, such as Text(50), is no call either.
        // Count, Sum and the other aggregates pass because they are in keywords().
        const bool call = at(nx) && t_[nx].kind == Tok::LParen && !table
            && !(t.kind == Tok::Word && (keywords().contains(lower) || isJetOperator(lower) || (ddl && typeOfName(lower) >= 0)));
        if (call && !functionNames().contains(lower) && !alsoJet.contains(lower)) {
            tr.errorNumber = errUndefinedFunction;
            tr.error = QString::fromUtf8(kUndefinedFunctionText).arg(t.text);
            return false;
        }
        if (!call && lower.startsWith(QLatin1String("sqlite_"))) {
            tr.errorNumber = errTableNotFound;
            tr.error = QString::fromUtf8(kTableNotFoundText).arg(t.text);
            return false;
        }
    }
    return true;
}

// Each failure returns at once with tr.error set, and tr.sql is filled in at the very end, so a
// caller must look at the error before using the SQL. Checks on the user's words come first, then
// the rewrites of the token list, then the printing.
Translation Translator::run()
{
    Translation tr;
    // PARAMETERS names come first among the named slots
    if (!parseParameters(tr))
        return tr;

    // one statement: a ";" may end it, nothing may follow
    for (size_t i = 0; i < t_.size(); ++i) {
        if (t_[i].kind == Tok::Semicolon) {
            if (next(i) < t_.size()) {
                tr.error = QStringLiteral("SQL ステートメントの後に文字が見つかりました。");
                tr.errorNumber = errCharactersAfterEnd;
                return tr;
            }
            t_.erase(t_.begin() + static_cast<long>(i), t_.end());
            break;
        }
    }
    // the layer's own tables: the authorizer keeps user SQL off them, and no name may become one
    // (ALTER TABLE ... RENAME TO names no table the authorizer is asked about)
    if (mode_ == UserSql)
        for (const Token& t : t_)
            if ((t.kind == Tok::Word || t.kind == Tok::Bracket) && t.text.startsWith(QLatin1String("__dao"), Qt::CaseInsensitive)) {
                tr.error = QStringLiteral("名前 '%1' は使えません。").arg(t.text);
                tr.errorNumber = errRefused;
                return tr;
            }
    // Done before any rewriting so that deep input is turned away before typeRule() could recurse
    // into it. Only depth counts here: many parentheses side by side are fine.
    int nesting = 0;
    for (const Token& t : t_) {
        nesting += t.kind == Tok::LParen ? 1 : t.kind == Tok::RParen ? -1 : 0;
        if (nesting > kMaxNesting) {
            tr.error = QStringLiteral("クエリが複雑すぎます。");
            tr.errorNumber = errQueryTooComplex;
            return tr;
        }
    }
    // Must come before the rewrites below. They insert ifnull, jet_divide and the like, names that
    // checkUserNames() would refuse as undefined functions, and a WITH that refuseCommonTables()
    // would reject.
    if (mode_ == UserSql) { // (other statements are refused below)
        const size_t h = next(SIZE_MAX);
        const bool ddl = at(h) && (is(t_[h], "create") || is(t_[h], "alter") || is(t_[h], "drop"));
        const bool dml = at(h) && (is(t_[h], "select") || is(t_[h], "insert") || is(t_[h], "update") || is(t_[h], "delete"));
        if ((ddl || dml) && (!refuseCommonTables(tr) || !checkUserNames(tr, ddl)))
            return tr;
    }
    // Counted before anything calls paramSlot(), whose numbers start behind the placeholders. The
    // rewrites move operands around but never duplicate or drop a ?, so the count holds to the
    // end.
    for (const Token& t : t_)
        if (t.kind == Tok::Param)
            ++positional_;
    rewriteOperators();
    rewriteConcatenation();

    const size_t first = next(SIZE_MAX);
    if (first >= t_.size()) {
        tr.error = QStringLiteral("SQL ステートメントがありません。");
        return tr;
    }
    if (is(t_[first], "select"))
        nameExpressions(first);
    std::vector<TypeNode> typeRules;
    // Comes after nameExpressions() because the rules store token indexes, and the aliases
    // inserted there would have shifted them. No later step inserts tokens into a SELECT.
    if (is(t_[first], "select"))
        typeRules = resultTypeRules(first);
    if (tooComplex_) {
        tr.error = QStringLiteral("クエリが複雑すぎます。");
        tr.errorNumber = errQueryTooComplex;
        return tr;
    }
    const Token head = t_[first]; // a copy: the rewrites below insert tokens
    bool ddl = false;
    if (is(head, "select")) {
        tr.type = dbQSelect;
        // Only words outside parentheses decide the type, so a UNION within IN (SELECT ...) leaves
        // the query an ordinary SELECT. Once a UNION has been seen, a later INTO no longer makes
        // it a make-table query.
        int depth = 0;
        for (const Token& t : t_) {
            if (t.kind == Tok::LParen) ++depth;
            else if (t.kind == Tok::RParen) --depth;
            else if (depth == 0 && is(t, "union")) tr.type = dbQSetOperation;
            else if (depth == 0 && is(t, "into") && tr.type == dbQSelect) tr.type = dbQMakeTable;
        }
    } else if (is(head, "insert")) {
        tr.type = dbQAppend;
    } else if (is(head, "update")) {
        tr.type = dbQUpdate;
    } else if (is(head, "delete")) {
        tr.type = dbQDelete;
    } else if (is(head, "create") || is(head, "drop") || is(head, "alter")) {
        tr.type = dbQDDL;
        ddl = true;
        size_t w = next(first);
        if (is(head, "create") && at(w) && is(t_[w], "unique"))
            w = next(w);
        const bool allowed = at(w) && (is(t_[w], "table") || is(t_[w], "index"));
        if (!allowed && mode_ == UserSql) {
            tr.error = QStringLiteral("このデータ定義ステートメントは実行できません。");
            tr.errorNumber = errRefused;
            return tr;
        }
    } else if (is(head, "transform")) {
        tr.type = dbQCrosstab;
        tr.error = QStringLiteral("クロス集計クエリーには対応していません。");
        return tr;
    } else {
        tr.errorNumber = errInvalidStatement;
        tr.error = QStringLiteral("SQL ステートメントが正しくありません。"
                                  "'DELETE'、'INSERT'、'PROCEDURE'、'SELECT'、'UPDATE' のいずれかを使用してください。");
        return tr;
    }

    // Needs a column lookup; without one the values are printed as they stand. When the targets
    // cannot be read, a statement of the program goes on unwrapped with assignmentsRead false,
    // while user SQL is refused.
    if (columns_ && (tr.type == dbQAppend || tr.type == dbQUpdate)) {
        tr.assignmentsRead = rewriteAssignments(first, tr.type, tr);
        if (!tr.error.isEmpty())
            return tr;
        if (!tr.assignmentsRead && mode_ == UserSql) {
            // a form of SQLite's that would write past these checks
            tr.errorNumber = tr.type == dbQAppend ? errInsertSyntax : errUpdateSyntax;
            tr.error = tr.type == dbQAppend ? QStringLiteral("INSERT INTO ステートメントの構文エラーです。")
                                            : QStringLiteral("UPDATE ステートメントの構文エラーです。");
            return tr;
        }
    }

    QString out;
    out.reserve(256);
    // The part of the output that holds one ORDER BY key, without its ASC or DESC. An end of -1
    // means the key is still open, and topLimit() then closes it at the end of the output.
    struct Key {
        qsizetype start = -1, end = -1;
        bool desc = false;
    };
    // One open SELECT, innermost last in selects. The positions are offsets into out, not token
    // indexes, and they remain valid because out only grows at its end while the tokens are
    // printed. A position of -1 means that part has not been met.
    struct Scope {
        int depth;
        QString limit;           // TOP's number
        bool percent = false;
        bool distinct = false;
        bool afterUnion = false; // a later part of a union: its ORDER BY is the union's
        qsizetype listStart = -1, listEnd = -1, fromPos = -1, orderPos = -1;
        bool inKeys = false;
        std::vector<Key> keys;
    };
    std::vector<Scope> selects;
    int depth = 0;
    int positionalSeen = 0;
    QString makeTableTarget;
    // where columns are declared with Jet's types: CREATE TABLE t (a type, ...) inside its
    // parentheses, ALTER TABLE t ADD [COLUMN] a type outside any
    const bool inCreateTable = is(head, "create") && at(next(first)) && is(t_[next(first)], "table");
    const bool inAlterTable = is(head, "alter") && at(next(first)) && is(t_[next(first)], "table");
    const int columnDepth = inCreateTable ? 1 : inAlterTable ? 0 : -1;
    // A small state machine for column declarations. An opening parenthesis or comma at the right
    // depth, or ADD, sets expectColumn; the name clears it and sets expectType; the next name
    // clears that, whether or not it turns out to be a type.
    bool expectColumn = false, expectType = false;

    // Jet's TOP n keeps the rows that tie with the n-th under the ORDER BY, and TOP n PERCENT
    // is n percent of the rows rounded up. The LIMIT counts them on a copy of the query whose
    // select list also carries the sort keys; its WHERE reaches the indexes as the query's does.
    auto topLimit = [&](Scope& s) -> QString {
        const qsizetype end = out.size();
        // The LIMIT is the plain number when there is nothing to sort by and no percentage, since
        // without an ORDER BY no row ties with another.
        const bool ties = !s.afterUnion && !s.keys.empty() && s.keys.front().start >= 0;
        if (!ties && !s.percent)
            return s.limit;
        if (s.listEnd < 0)
            s.listEnd = end;
        const qsizetype restEnd = s.orderPos >= 0 ? s.orderPos : end;
        const QString list = out.mid(s.listStart, s.listEnd - s.listStart).trimmed();
        const QString rest = s.fromPos >= 0 ? out.mid(s.fromPos, restEnd - s.fromPos).trimmed() : QString();
        QString keyList, keyColumns, order;
        if (ties) {
            // Every key becomes an extra column of the copied query. SELECT TOP 2 a FROM t ORDER
            // BY b gives the copy SELECT "a", "b" AS __k1 FROM "t", and the ordering is then done
            // by __k1.
            for (size_t k = 0; k < s.keys.size(); ++k) {
                Key& key = s.keys[k];
                if (key.end < 0)
                    key.end = end;
                const QString name = QStringLiteral("__k%1").arg(k + 1);
                keyList += QStringLiteral(", ") + out.mid(key.start, key.end - key.start).trimmed() + QStringLiteral(" AS ") + name;
                keyColumns += (k ? QStringLiteral(", ") : QString()) + name;
                order += (k ? QStringLiteral(", ") : QString()) + name + (key.desc ? QStringLiteral(" DESC") : QString());
            }
        }
        const QString copy = QStringLiteral("SELECT ") + (s.distinct ? QStringLiteral("DISTINCT ") : QString()) + list
            + keyList + (rest.isEmpty() ? QString() : u' ' + rest);
        QString rows = s.limit;
        // Rounds up by adding 1 when a fraction is left over: 50 percent of 7 rows is 3.5, so 3 +
        // 1 = 4 rows; of 8 rows it is exactly 4, and nothing is added.
        if (s.percent)
            rows = QStringLiteral("(SELECT CAST(__v AS INTEGER) + (__v > CAST(__v AS INTEGER)) FROM "
                                  "(SELECT count(*) * %1 / 100.0 AS __v FROM __q))").arg(s.limit);
        if (!ties)
            return QStringLiteral("(WITH __q AS NOT MATERIALIZED (%1) SELECT %2)").arg(copy, rows);
        // Keys are compared with IS, so Null ties with Null. The count is n, less the rows among
        // the first n that have the n-th row's keys, plus all rows with those keys. For keys 1, 2,
        // 2, 2, 5 and TOP 3 that is 3 - 2 + 3 = 4. With fewer than n rows, or n = 0, __n is empty,
        // both counts are 0 and n stands.
        QString same, sameTop;
        for (size_t k = 0; k < s.keys.size(); ++k) {
            const QString name = QStringLiteral("__k%1").arg(k + 1);
            same += (k ? QStringLiteral(" AND ") : QString()) + QStringLiteral("__q.%1 IS __n.%1").arg(name);
            sameTop += (k ? QStringLiteral(" AND ") : QString()) + QStringLiteral("__a.%1 IS __n.%1").arg(name);
        }
        // rows before the n-th's keys, plus every row with them
        return QStringLiteral("(WITH __q AS NOT MATERIALIZED (%1), "
                              "__n AS (SELECT %2 FROM __q WHERE %4 > 0 ORDER BY %3 LIMIT 1 OFFSET %4 - 1) "
                              "SELECT %4 - (SELECT count(*) FROM (SELECT %2 FROM __q ORDER BY %3 LIMIT %4) AS __a, __n WHERE %5)"
                              " + (SELECT count(*) FROM __q, __n WHERE %6))")
            .arg(copy, keyColumns, order, rows, sameTop, same);
    };
    // A value of -2 means the first outer SELECT has not been closed yet, and -1 that it has no
    // FROM. The end lies before its ORDER BY and before the LIMIT, neither of which matters for
    // column types.
    qsizetype firstFrom = -2, firstEnd = -1;
    // One entry more than there are tokens, so the text of token k runs from entry k to entry k +
    // 1 even for the last one. Entries stay -1 for tokens the loop jumps over and are filled in
    // afterwards.
    std::vector<qsizetype> tokenAt(t_.size() + 1, -1); // where each token's text starts in out
    // Finishes every SELECT at this depth or deeper, innermost first, and writes the LIMIT that
    // TOP asked for. It has to run before the closing parenthesis or UNION is printed, since the
    // LIMIT belongs inside the part it ends.
    auto closeScopes = [&](int atDepth) {
        while (!selects.empty() && selects.back().depth >= atDepth) {
            Scope& s = selects.back();
            if (s.depth == 0 && firstFrom == -2) { // the first SELECT: what the type probe reads from
                firstFrom = s.fromPos;
                firstEnd = s.orderPos >= 0 ? s.orderPos : out.size();
            }
            if (!s.limit.isEmpty())
                out += QStringLiteral(" LIMIT ") + topLimit(s);
            selects.pop_back();
        }
    };
    bool lastWasUnion = false;

    for (size_t i = 0; i < t_.size(); ++i) {
        const Token& t = t_[i];
        const qsizetype here = out.size();
        tokenAt[i] = here;
        // where the parts of each SELECT lie in the output, for TOP's ties and percent
        if (!selects.empty() && selects.back().depth == depth && t.kind != Tok::Space && t.kind != Tok::RParen) {
            Scope& s = selects.back();
            if (s.listEnd < 0 && (is(t, "from") || is(t, "into")))
                s.listEnd = here;
            if (s.fromPos < 0 && is(t, "from"))
                s.fromPos = here;
            if (s.inKeys) {
                Key& k = s.keys.back();
                if (t.kind == Tok::Comma) {
                    if (k.end < 0)
                        k.end = here;
                    s.keys.push_back({});
                } else if (is(t, "asc") || is(t, "desc")) {
                    if (k.end < 0)
                        k.end = here;
                    k.desc = is(t, "desc");
                } else if (k.start < 0) {
                    k.start = here;
                }
            } else if (s.orderPos >= 0 && is(t, "by")) {
                s.inKeys = true;
                s.keys.push_back({});
            } else if (s.orderPos < 0 && is(t, "order")) {
                s.orderPos = here;
            }
        }
        switch (t.kind) {
        case Tok::Space:
            out += t.text;
            break;
        case Tok::SString:
            out += quoteText(t.text);
            break;
        case Tok::DString: // Jet reads double quotes as text
            out += quoteText(t.text);
            break;
        case Tok::Number:
            out += t.text;
            break;
        case Tok::Date: {
            auto v = parseDate(t.text);
            if (!v) {
                tr.error = QStringLiteral("日付 #%1# の構文エラーです。").arg(t.text);
                return tr;
            }
            // Seventeen significant digits are enough to give back exactly the same double when
            // SQLite reads the number, so a date with a time compares equal to the stored value.
            // The decimal point does not depend on the locale.
            out += QString::number(*v, 'g', 17);
            break;
        }
        case Tok::Param:
            // Printed with its number instead of a bare ?, because topLimit() and the type probe
            // copy pieces of this text. A copied ?2 still means the same bound value, where a
            // second bare ? would be a new parameter.
            out += QStringLiteral("?%1").arg(++positionalSeen);
            break;
        case Tok::Semicolon:
            break;
        case Tok::LParen:
            ++depth;
            out += t.text;
            if (inCreateTable && depth == 1)
                expectColumn = true;
            break;
        case Tok::RParen:
            closeScopes(depth);
            --depth;
            out += t.text;
            break;
        case Tok::Comma:
            out += t.text;
            if (inCreateTable && depth == 1)
                expectColumn = true;
            break;
        case Tok::Op:
            if (t.text == u"&")
                out += QStringLiteral("||");
            else if (t.text == u"!")
                out += u'.';
            else
                out += t.text;
            break;
        case Tok::Dot:
            out += t.text;
            break;
        case Tok::Bracket:
        case Tok::Word: {
            const bool bracket = t.kind == Tok::Bracket;
            const size_t nx = next(i);
            const size_t pv = prev(i);
            const bool afterDot = pv != SIZE_MAX && t_[pv].kind == Tok::Dot;
            const bool call = !bracket && at(nx) && t_[nx].kind == Tok::LParen;
            const QString lower = t.text.toLower();

            if (inAlterTable && depth == 0 && !bracket) {
                if (is(t, "add")) {
                    expectColumn = true;
                    out += t.text;
                    break;
                }
                // ADD COLUMN c type; ADD Column type names a column "Column"
                if (expectColumn && is(t, "column") && !(at(nx) && typeOfName(t_[nx].text) >= 0 && t_[nx].kind == Tok::Word)) {
                    out += t.text;
                    break;
                }
            }
            if (depth == columnDepth && expectType) {
                expectType = false;
                int type = bracket ? -1 : typeOfName(t.text);
                if (type >= 0) {
                    int size = 0;
                    size_t j = nx;
                    if (at(j) && t_[j].kind == Tok::LParen) {
                        size_t k = next(j);
                        if (at(k) && t_[k].kind == Tok::Number)
                            size = t_[k].text.toInt();
                        while (j < t_.size() && t_[j].kind != Tok::RParen)
                            ++j;
                        // Continues behind the size, which sqliteType() has already written:
                        // Text(50) is printed as TEXT(50) COLLATE NOCASE.
                        i = j; // the size is part of the type
                    }
                    out += sqliteType(type, size);
                    if (inAlterTable && type == dbBoolean)
                        out += QStringLiteral(" DEFAULT 0"); // the rows there are already hold No, as in Jet
                    break;
                }
            }
            if (depth == columnDepth && expectColumn) {
                expectColumn = false;
                // After a comma in CREATE TABLE these words start a table constraint and not a
                // column. In brackets they are column names like any other.
                if (bracket || !(is(t, "constraint") || is(t, "primary") || is(t, "unique"))) {
                    out += quoteName(t.text);
                    expectType = true;
                    break;
                }
            }
            // a name that is no column: a parameter (qualified names count whole)
            if (!call && !afterDot) {
                QString full = t.text;
                size_t j = i;
                if (at(nx) && t_[nx].kind == Tok::Dot) {
                    size_t k = next(nx);
                    if (at(k) && (t_[k].kind == Tok::Word || t_[k].kind == Tok::Bracket)) {
                        full += u'.' + t_[k].text;
                        j = k;
                    }
                }
                // The whole name has to match, so t.a is replaced only if a parameter is called
                // t.a, and the jump to j then swallows the dot and the second part. A parameter is
                // tested before the word is treated as a column, and an unbracketed SQL word is
                // never taken for one.
                if (int slot = paramSlot(full); slot > 0 && (bracket || !keywords().contains(lower))) {
                    out += QStringLiteral("?%1").arg(slot);
                    i = j;
                    break;
                }
            }
            if (bracket) {
                out += quoteName(t.text);
                break;
            }
            // What follows a dot is a name even if it is an SQL word, so t.order is printed with
            // "order" in quotes.
            if (afterDot) {
                out += quoteName(t.text);
                break;
            }
            if (call) {
                // Words in front of a parenthesis that are no functions also arrive here, such as
                // IN or VALUES, as do the calls the translator wrote itself. Not being in the map,
                // they are printed as they stand.
                if (auto f = functionNames().find(lower); f != functionNames().end())
                    out += *f;
                else
                    out += t.text;
                break;
            }
            if (lower == u"true") {
                // Jet's True is -1, while SQLite's own TRUE is 1. Passing the word through would
                // make flag = True miss every row that holds -1.
                out += QStringLiteral("-1");
                break;
            }
            if (lower == u"false") {
                out += QStringLiteral("0");
                break;
            }
            if (lower == u"mod") {
                out += QStringLiteral("%");
                break;
            }
            if (lower == u"distinctrow") // one table: every row is distinct already
                break;
            if (lower == u"select") {
                selects.push_back(Scope{depth, QString(), false, false, false, -1, -1, -1, -1, false, {}});
                Scope& scope = selects.back();
                scope.afterUnion = lastWasUnion;
                out += t.text;
                size_t j = nx;
                if (at(j) && (is(t_[j], "distinct") || is(t_[j], "distinctrow") || is(t_[j], "all"))) {
                    if (!is(t_[j], "distinctrow"))
                        out += u' ' + t_[j].text;
                    scope.distinct = is(t_[j], "distinct");
                    j = next(j);
                }
                if (at(j) && is(t_[j], "top")) {
                    size_t k = next(j);
                    bool ok = at(k) && t_[k].kind == Tok::Number;
                    const double n = ok ? t_[k].text.toDouble(&ok) : 0.0;
                    size_t after = next(k);
                    scope.percent = ok && at(after) && is(t_[after], "percent");
                    // Jet takes a whole number of rows, or a percentage up to 100
                    if (!ok || n < 0 || (scope.percent ? n > 100 : n != std::floor(n) || n > 2147483647.0)) {
                        tr.error = QStringLiteral("TOP の後の件数が正しくありません。");
                        return tr;
                    }
                    // TOP stands at the start in Jet but LIMIT at the end in SQLite, so the number
                    // waits in the scope until closeScopes() writes it. Going through an integer
                    // keeps forms such as 1e+06 out of the LIMIT.
                    scope.limit = scope.percent ? QString::number(n, 'g', 17) : QString::number(static_cast<qint64>(n));
                    i = scope.percent ? after : k;
                } else if (j != nx) {
                    // Goes back to the last word already printed, so that the loop's own step
                    // lands on the space behind DISTINCT and prints it.
                    i = j - 1;
                    while (i > 0 && t_[i].kind == Tok::Space)
                        --i;
                }
                scope.listStart = out.size();
                lastWasUnion = false;
                break;
            }
            if (lower == u"union") {
                // Ends the SELECT before the UNION, so its positions do not run on into the next
                // part. The SELECT that follows is marked through lastWasUnion, because an ORDER
                // BY behind it sorts the whole union and says nothing about ties in that part.
                closeScopes(depth);
                out += t.text;
                lastWasUnion = true;
                break;
            }
            if (lower == u"into" && tr.type == dbQMakeTable && depth == 0 && makeTableTarget.isEmpty()) {
                size_t k = next(i);
                if (!at(k) || (t_[k].kind != Tok::Word && t_[k].kind != Tok::Bracket)) {
                    tr.error = QStringLiteral("SELECT ... INTO の表名がありません。");
                    return tr;
                }
                // INTO and the table name are left out of the output and the name is kept for
                // later: SELECT a INTO n FROM t ends up as CREATE TABLE "n" AS SELECT "a" FROM
                // "t".
                makeTableTarget = quoteName(t_[k].text);
                i = k;
                break;
            }
            // Without dbFailOnError, rows that break a uniqueness, NOT NULL or CHECK constraint
            // are skipped and the others still go through. The test on first limits this to the
            // statement's own verb.
            if ((lower == u"insert" || lower == u"update") && i == first && !(options_ & dbFailOnError)) {
                out += t.text + QStringLiteral(" OR IGNORE");
                break;
            }
            if (lower == u"delete" && i == first) {
                out += t.text;
                // DELETE * FROM t, DELETE t.* FROM t
                size_t k = nx;
                // SQLite's DELETE takes no column list, so everything between DELETE and FROM is
                // dropped. If there is no FROM, nothing is skipped and SQLite sees the rest as
                // written.
                while (at(k) && !is(t_[k], "from"))
                    k = next(k);
                if (at(k))
                    i = k - 1;
                out += u' ';
                break;
            }
            if (lower == u"table") {
                // Table is an SQL word only right behind CREATE, DROP or ALTER; anywhere else it
                // is somebody's column or table and gets quotes.
                const bool keyword = pv != SIZE_MAX
                    && (is(t_[pv], "create") || is(t_[pv], "drop") || is(t_[pv], "alter"));
                out += keyword ? t.text : quoteName(t.text);
                break;
            }
            if (keywords().contains(lower) || (ddl && typeOfName(lower) >= 0)) {
                out += t.text;
                break;
            }
            out += quoteName(t.text);
            break;
        }
        }
    }
    // Set before the last scopes are closed, so that a final LIMIT does not count as part of the
    // last token's text and cannot slip into the probe's column list.
    tokenAt[t_.size()] = out.size();
    closeScopes(0);
    tr.makeTableTarget = makeTableTarget;
    if (!typeRules.empty() && tr.type != dbQMakeTable) {
        // Goes from the back, so the entry to the right is already filled when it is copied. A
        // skipped token thereby gets an empty stretch of output.
        for (size_t k = t_.size(); k-- > 0;) // tokens taken with the one before them
            if (tokenAt[k] < 0)
                tokenAt[k] = tokenAt[k + 1];
        auto types = std::make_shared<ResultTypes>();
        QStringList probeColumns;
        // Numbers the Column nodes in the order they are met and collects their printed text in
        // the same order, so a node's value is its column in the probe's result. For SELECT
        // PostDate + 1 FROM t the probe is SELECT "PostDate" FROM "t", and the node for PostDate
        // gets 0.
        std::function<void(TypeNode&)> number = [&](TypeNode& n) {
            if (n.kind == TypeNode::Column) {
                n.value = static_cast<int>(probeColumns.size());
                probeColumns << out.mid(tokenAt[n.first], tokenAt[n.last + 1] - tokenAt[n.first]).trimmed();
            }
            for (TypeNode& o : n.operands)
                number(o);
        };
        for (TypeNode& rule : typeRules)
            number(rule);
        types->columns = std::move(typeRules);
        // Without columns or without a FROM there is nothing to ask the database, and the probe is
        // not set. Rules made only of fixed types can be evaluated all the same.
        if (!probeColumns.isEmpty() && firstFrom >= 0)
            types->probe = QStringLiteral("SELECT ") + probeColumns.join(QStringLiteral(", ")) + u' '
                + out.mid(firstFrom, firstEnd - firstFrom).trimmed();
        tr.resultTypes = std::move(types);
    }
    if (!makeTableTarget.isEmpty())
        out = QStringLiteral("CREATE TABLE ") + makeTableTarget + QStringLiteral(" AS ") + out.trimmed();
    tr.sql = out;
    // In slot order: entry k of the list belongs to slot positional + 1 + k, the same numbering
    // paramSlot() used for the printed text.
    tr.parameters = QStringList(params_.begin(), params_.end());
    tr.positional = positional_;
    return tr;
}

// One pattern element at p[pi] against c: ? any character, # a digit, [abc] [a-z] [!abc] a set,
// else the character itself, letter case ignored. *next is where the next element starts;
// false also for a broken set ("[" without "]").
bool matchOne(const QString& p, int pi, QChar c, int* next)
{
    const QChar pc = p[pi];
    *next = pi + 1;
    if (pc == u'?')
        return true;
    // Full-width digits count as digits too, as in Japanese text.
    if (pc == u'#')
        return (c >= u'0' && c <= u'9') || (c >= u'\uFF10' && c <= u'\uFF19');
    if (pc != u'[')
        return pc.toCaseFolded() == c.toCaseFolded();
    const int close = static_cast<int>(p.indexOf(u']', pi + 1));
    if (close < 0)
        return false;
    *next = close + 1;
    QStringView set = QStringView(p).mid(pi + 1, close - pi - 1);
    const bool negate = set.startsWith(u'!');
    if (negate)
        set = set.mid(1);
    // Nothing between the brackets but the exclamation mark: [!] excludes no character, so it
    // matches any one.
    if (set.isEmpty())
        return negate;
    const QChar f = c.toCaseFolded();
    bool hit = false;
    for (int k = 0; k < set.size(); ++k) {
        // A hyphen makes a range only with a character on both sides, so [a-] matches a or the
        // hyphen itself. Both ends are case-folded like the tested character, which lets [A-Z]
        // match q.
        if (k + 2 < set.size() && set[k + 1] == u'-') {
            hit = hit || (f >= set[k].toCaseFolded() && f <= set[k + 2].toCaseFolded());
            k += 2;
        } else {
            hit = hit || set[k].toCaseFolded() == f;
        }
    }
    return hit != negate;
}

// Jet Like: * any run of characters, [] nothing at all, and the elements of matchOne.
// Backtracks only to the last *, so any pattern costs at most text length times pattern length.
bool likeAt(const QString& s, const QString& p)
{
    auto empty = [&](int at) { return at + 1 < p.size() && p[at] == u'[' && p[at + 1] == u']'; };
    // starPi is the pattern position behind the last *, and starSi the text position up to which
    // that * has swallowed. For abcb against a*b the first b matches, but c is left over; the *
    // then takes one more character at a time until the last b fits. Going back to an earlier * is
    // not needed, as the later one can absorb the same text.
    int si = 0, pi = 0, starPi = -1, starSi = 0;
    while (si < s.size()) {
        int next = 0;
        if (empty(pi)) {
            pi += 2;
        } else if (pi < p.size() && p[pi] == u'*') {
            starPi = ++pi;
            starSi = si;
        } else if (pi < p.size() && matchOne(p, pi, s[si], &next)) {
            pi = next;
            ++si;
        } else if (starPi >= 0) {
            pi = starPi;
            si = ++starSi;
        } else {
            return false;
        }
    }
    // The text is used up, so the rest of the pattern fits only if it can match nothing: any mix
    // of * and []. That also makes an empty text match * and an empty pattern.
    while (pi < p.size() && (p[pi] == u'*' || empty(pi)))
        pi += p[pi] == u'*' ? 1 : 2;
    return pi == p.size();
}

} // namespace

// The lookup is used only during the call. A tokenizing error returns before a Translator exists
// and sets just the message, so callers should test error and not rely on the error number.
Translation Translate(const QString& jet, int options, Mode mode, const QStringList& parameterNames,
                      const ColumnLookup& columns)
{
    QString error;
    std::vector<Token> toks = tokenize(jet, &error);
    if (!error.isEmpty()) {
        Translation tr;
        tr.error = error;
        return tr;
    }
    return Translator(std::move(toks), options, mode, parameterNames, columns).run();
}

// Evaluates a rule built during translation. probeTypes must hold the types of the probe's columns
// in their order, as the Column nodes carry indexes into it. An index out of range, like anything
// else that cannot be decided, gives 0 for unknown.
int TypeOf(const TypeNode& node, const std::vector<int>& probeTypes)
{
    switch (node.kind) {
    case TypeNode::Fixed:
        return node.value;
    case TypeNode::Column:
        return node.value >= 0 && node.value < static_cast<int>(probeTypes.size()) ? probeTypes[node.value] : 0;
    case TypeNode::Same: {
        int type = 0;
        // Null results are passed over, so IIf(x, Null, #2024-01-01#) is a date. Two different
        // types, or one unknown type, make the whole unknown, and so do two Nulls.
        for (const TypeNode& o : node.operands) {
            if (o.kind == TypeNode::NullValue)
                continue;
            const int t = TypeOf(o, probeTypes);
            if (t == 0 || (type != 0 && t != type))
                return 0;
            type = t;
        }
        return type;
    }
    case TypeNode::Sum:
    case TypeNode::Difference: {
        if (node.operands.size() != 2)
            return 0;
        // A date plus or minus something that is neither text nor a date is a date, and an unknown
        // type counts as such a something. A date minus a date is a number of days and therefore
        // gives 0 here, as does 1 minus a date.
        const int a = TypeOf(node.operands[0], probeTypes), b = TypeOf(node.operands[1], probeTypes);
        const bool numeric = [](int t) { return t != dbText && t != dbMemo && t != dbDate; }(b);
        if (a == dbDate && numeric)
            return dbDate;
        if (node.kind == TypeNode::Sum && b == dbDate && a != dbText && a != dbMemo && a != dbDate)
            return dbDate; // 1 + PostDate
        return 0;
    }
    default:
        return 0;
    }
}

std::optional<double> ParseDate(const QString& text)
{
    return parseDate(text);
}

// Gives the same answer by either way. The shortcut requires that the part between the outer stars
// has none of * ? # [, which leaves ordinary characters; a lone ] is one of those. The pattern **
// has an empty middle and matches every text.
bool Like(const QString& text, const QString& pattern)
{
    // the find box's form, *text*, over long bodies: a plain search
    if (pattern.size() >= 2 && pattern.startsWith(u'*') && pattern.endsWith(u'*')) {
        const QStringView inner = QStringView(pattern).mid(1, pattern.size() - 2);
        bool plain = true;
        for (QChar c : inner)
            plain = plain && c != u'*' && c != u'?' && c != u'#' && c != u'[';
        if (plain)
            return text.contains(inner, Qt::CaseInsensitive);
    }
    return likeAt(text, pattern);
}

// Lets code that creates columns without going through Jet SQL declare them just as a translated
// CREATE TABLE would.
QString ColumnType(int type, int size)
{
    return sqliteType(type, size);
}

int TypeOfName(const QString& word)
{
    return typeOfName(word);
}

} // namespace dao::JetSql
