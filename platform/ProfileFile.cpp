#include "platform/ProfileFile.h"

#include "platform/AnsiCodePage.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>
#include <vector>

namespace ProfileFile {
namespace {

// One line of the file: its bytes as they stand (without the line end) and their text.
struct Line {
    QByteArray raw;
    QString text;
};

// The file's lines; nothing for a missing file, nullopt for one that exists but cannot be read.
// A CP932 character never holds a CR or LF byte, so the bytes split safely before decoding.
std::optional<std::vector<Line>> readLines(const QString& path)
{
    std::vector<Line> lines;
    QFile f(path);
    if (!f.exists())
        return lines;
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        QByteArray raw = bytes.mid(start, end - start);
        lines.push_back({raw, AnsiCodePage::toUnicode(raw)});
        if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

// The section name of a header line, or a null string for any other line.
QString headerName(const QString& line)
{
    QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return {};
    qsizetype close = t.indexOf(QLatin1Char(']'));
    if (close < 0)
        return {};
    QString name = t.mid(1, close - 1).trimmed();
    return name.isNull() ? QString(QLatin1String("")) : name;
}

} // namespace

QStringList sectionNames(const QString& path)
{
    QStringList names;
    for (const Line& line : readLines(path).value_or(std::vector<Line>())) {
        QString name = headerName(line.text);
        if (!name.isNull())
            names << name;
    }
    return names;
}

QStringList readSection(const QString& path, const QString& section)
{
    QStringList out;
    bool inside = false, done = false;
    for (const Line& line : readLines(path).value_or(std::vector<Line>())) {
        QString name = headerName(line.text);
        if (!name.isNull()) {
            if (inside)
                done = true;
            inside = !done && name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (inside && !line.text.trimmed().isEmpty())
            out << line.text;
    }
    return out;
}

bool writeSection(const QString& path, const QString& section, const QStringList& lines)
{
    QFileInfo info(path);
    // An unreadable file would be rewritten without its other sections: refuse it.
    if (info.exists() && (!info.isFile() || !info.isWritable() || !info.isReadable()))
        return false;

    const std::optional<std::vector<Line>> old = readLines(path);
    if (!old)
        return false;
    // The other lines keep their bytes: a byte that does not decode must not turn into "?".
    QByteArray bytes;
    auto put = [&bytes](const QByteArray& raw) {
        bytes += raw;
        bytes += "\r\n";
    };
    bool written = false, skipping = false;
    // A section already in the file keeps the spelling of its header.
    auto emitSection = [&](const QString& spelling) {
        put(AnsiCodePage::fromUnicode(QLatin1Char('[') + spelling + QLatin1Char(']')));
        for (const QString& line : lines)
            put(AnsiCodePage::fromUnicode(line));
        written = true;
    };
    for (const Line& line : *old) {
        QString name = headerName(line.text);
        if (!name.isNull()) {
            if (skipping)
                skipping = false;
            if (!written && name.compare(section, Qt::CaseInsensitive) == 0) {
                emitSection(name);
                skipping = true;
                continue;
            }
        }
        if (!skipping)
            put(line.raw);
    }
    if (!written)
        emitSection(section);

    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

} // namespace ProfileFile
