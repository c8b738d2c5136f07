/*
 * Turns settings text into sections of entries and back, leaving the reading and writing of the
 * file to ProfileFile. Load fills sections_ and leaves no section current. setNowSection then
 * chooses one, adding it if the name is new, and Data, setData, Keys and DeleteData act on that
 * section alone. Edits stay in memory until Save, which makes each section current in turn to
 * write it. InitData puts typed reads on top of Data, using the To conversions, where an empty
 * optional means the text does not convert.
 */
#include "common/CIniFile.h"

#include "platform/ProfileFile.h"

#include <QRegularExpression>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <limits>

namespace {

// Stands between key and value in an entry's text, so a value may itself hold "=", and an entry
// without it is known as a line that had none.
constexpr QChar kNul = QChar(0);

// A decimal number with optional sign and blanks around it; nothing for anything else.
std::optional<double> toNumber(const QString& str)
{
    static const QRegularExpression re(
        QStringLiteral("^[ \\t]*[+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?[ \\t]*$"));
    if (!re.match(str).hasMatch())
        return std::nullopt;
    bool ok = false;
    double v = str.trimmed().toDouble(&ok);
    // "1e999" has the right form but overflows a double, so it gives nothing.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Rounds halves to the even neighbour, as the integer conversions do.
double roundHalfEven(double v)
{
    double r = std::round(v);
    // std::round takes halves away from zero, so they are redone on half the value: 2.5 gives 2 *
    // round(1.25) = 2, and 3.5 gives 2 * round(1.75) = 4.
    if (std::fabs(v - std::trunc(v)) == 0.5)
        r = 2.0 * std::round(v / 2.0);
    return r;
}

} // namespace

// The pointer leads into sections_, so it must not be used after a section has been added or the
// list cleared.
CIniFile::Section* CIniFile::find(const QString& name)
{
    for (Section& s : sections_)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

const CIniFile::Section* CIniFile::find(const QString& name) const
{
    return const_cast<CIniFile*>(this)->find(name);
}

// Removing before appending keeps one entry per key whatever its letter case. The newest wins and
// moves to the end: A=1, B=2, then a=3 leaves B=2, a=3.
void CIniFile::put(Section& s, const QString& key, const QString& text)
{
    const QString lower = key.toLower();
    std::erase_if(s.entries, [&](const Entry& e) { return e.lowerKey == lower; });
    s.entries.push_back({lower, text});
}

bool CIniFile::Load(const QString& IniFileName)
{
    // The name is kept even when Load returns false, and a later Save writes to it. An empty list
    // of names is no failure: it loads as no sections.
    fileName_ = IniFileName;
    sections_.clear();
    current_.clear();
    exists_ = false;

    const QStringList names = ProfileFile::sectionNames(IniFileName);
    // A file that names only a section without a name is not a settings file we can use.
    bool onlyUnnamed = !names.isEmpty();
    for (const QString& n : names)
        if (!n.trimmed().isEmpty())
            onlyUnnamed = false;
    if (onlyUnnamed)
        return false;

    for (const QString& name : names) {
        // Of names that differ only in letter case the first is kept, so find has one section to
        // return for a name.
        if (name.trimmed().isEmpty() || find(name))
            continue;
        sections_.push_back({name, {}});
        Section& s = sections_.back();
        for (const QString& line : ProfileFile::readSection(IniFileName, name)) {
            if (line.trimmed().isEmpty())
                continue;
            qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq < 0) {
                put(s, line, line);
            } else {
                QString text = line;
                // Only the first "=" is replaced: "Path=a=b" becomes key "Path" and value "a=b".
                // Blanks on either side of it stay part of the key or the value.
                text[eq] = kNul;
                put(s, line.left(eq), text);
            }
        }
    }
    return true;
}

void CIniFile::setNowSection(const QString& NewSection)
{
    if (NewSection == current_)
        return;
    // A known section gives current_ its stored spelling, so Save keeps that spelling. An unknown
    // one is added empty at once, ready for setData.
    if (const Section* s = find(NewSection)) {
        current_ = s->name;
        exists_ = true;
    } else {
        current_ = NewSection;
        sections_.push_back({NewSection, {}});
        exists_ = false;
    }
}

QStringList CIniFile::Sections() const
{
    QStringList out;
    for (const Section& s : sections_)
        out << s.name;
    return out;
}

QStringList CIniFile::Keys() const
{
    QStringList out;
    if (const Section* s = currentSection())
        for (const Entry& e : s->entries) {
            // The key is cut from the text because lowerKey has lost its letter case. Entries
            // without the separator are not listed.
            qsizetype nul = e.text.indexOf(kNul);
            if (nul >= 0)
                out << e.text.left(nul);
        }
    return out;
}

void CIniFile::DeleteData(const QString& Key)
{
    Section* s = currentSection();
    if (!s)
        return;
    // Whatever stands under the key goes, also a line without "=" read under that name.
    const QString lower = Key.toLower();
    std::erase_if(s->entries, [&](const Entry& e) { return e.lowerKey == lower; });
}

void CIniFile::Clear()
{
    // Keys returns a separate list, so deleting entries while going through it is sound.
    for (const QString& k : Keys())
        DeleteData(k);
}

QString CIniFile::Data(const QString& Key) const
{
    const Section* s = currentSection();
    if (!s)
        return QString();
    const QString lower = Key.toLower();
    for (const Entry& e : s->entries)
        if (e.lowerKey == lower) {
            // For "Color", NUL, "red" the separator is at 5 and the value starts at 6. A line
            // without "=" is returned whole.
            qsizetype nul = e.text.indexOf(kNul);
            return nul < 0 ? e.text : e.text.mid(nul + 1);
        }
    return QString();
}

void CIniFile::setData(const QString& Key, const QString& NewData)
{
    Section* s = currentSection();
    if (!s) {
        // Only reached before any section was chosen: the empty-named one, like the others.
        sections_.push_back({current_, {}});
        s = &sections_.back();
    }
    put(*s, Key, Key + kNul + NewData);
}

// A missing key reads as empty text, which does not convert, so types 0 to 3 give Default, handed
// back unconverted. So does a number out of range, such as "3000000000" for type 1. Other types
// ignore Default.
QVariant CIniFile::InitData(const QString& Key, int32_t IniType, const QVariant& Default) const
{
    const QString v = Data(Key);
    switch (IniType) {
    case 0:
        return v.trimmed().isEmpty() ? Default : QVariant(v);
    case 1:
        if (auto n = ToLng(v))
            return QVariant(static_cast<int>(*n));
        return Default;
    case 2:
        if (auto f = ToSng(v))
            return QVariant(*f);
        return Default;
    case 3:
        if (auto b = ToBool(v))
            return QVariant(*b);
        return Default;
    default:
        return QVariant(v);
    }
}

bool CIniFile::Save(const QString& Section)
{
    if (!Section.isEmpty())
        return saveSection(Section);
    bool result = false;
    const QStringList names = Sections();
    for (const QString& name : names) {
        // The first failure ends the loop, with the earlier sections already written. With no
        // sections at all the result is false. The current section afterwards is the last one
        // tried.
        result = saveSection(name);
        if (!result)
            break;
    }
    return result;
}

bool CIniFile::saveSection(const QString& Section)
{
    // Keys and Data see only the current section, so it has to be switched first; it stays
    // switched afterwards. A name not yet known is added and written as an empty section.
    setNowSection(Section);
    QStringList lines;
    for (const QString& k : Keys())
        lines << k + QLatin1Char('=') + Data(k);
    if (!ProfileFile::writeSection(fileName_, current_, lines))
        return false;
    exists_ = true;
    return true;
}

std::optional<bool> CIniFile::ToBool(const QString& Str)
{
    const QString t = Str.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    // Any number other than zero counts as true, so "-1" and "0.5" do; "yes" gives nothing.
    if (auto n = toNumber(Str))
        return *n != 0.0;
    return std::nullopt;
}

std::optional<int32_t> CIniFile::ToLng(const QString& Str)
{
    auto n = toNumber(Str);
    if (!n)
        return std::nullopt;
    // Rounding comes before the range test: "2147483647.4" still fits, while "2147483647.5" rounds
    // to 2147483648 and gives nothing. The test is made on the double because casting a value out
    // of range is undefined.
    double r = roundHalfEven(*n);
    if (r < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
        r > static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::nullopt;
    return static_cast<int32_t>(r);
}

std::optional<int16_t> CIniFile::ToInt(const QString& Str)
{
    auto n = toNumber(Str);
    if (!n)
        return std::nullopt;
    double r = roundHalfEven(*n);
    // "-32768.5" rounds to the even -32768 and fits; "32767.5" rounds to 32768 and does not.
    if (r < -32768.0 || r > 32767.0)
        return std::nullopt;
    return static_cast<int16_t>(r);
}

std::optional<float> CIniFile::ToSng(const QString& Str)
{
    auto n = toNumber(Str);
    // Tested before narrowing, so "1e39", fine as a double, gives nothing here.
    if (!n || std::fabs(*n) > static_cast<double>(FLT_MAX))
        return std::nullopt;
    return static_cast<float>(*n);
}

bool CIniFile::IsBool(const QString& Str) { return ToBool(Str).has_value(); }
bool CIniFile::IsInt(const QString& Str) { return ToInt(Str).has_value(); }
bool CIniFile::IsLng(const QString& Str) { return ToLng(Str).has_value(); }
bool CIniFile::IsSng(const QString& Str) { return ToSng(Str).has_value(); }
