#include "platform/ProfileFile.h"

#include "platform/AnsiCodePage.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace ProfileFile {
namespace {

QStringList readLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = AnsiCodePage::toUnicode(f.readAll());
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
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
    for (const QString& line : readLines(path)) {
        QString name = headerName(line);
        if (!name.isNull())
            names << name;
    }
    return names;
}

QStringList readSection(const QString& path, const QString& section)
{
    QStringList out;
    bool inside = false, done = false;
    for (const QString& line : readLines(path)) {
        QString name = headerName(line);
        if (!name.isNull()) {
            if (inside)
                done = true;
            inside = !done && name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (inside && !line.trimmed().isEmpty())
            out << line;
    }
    return out;
}

bool writeSection(const QString& path, const QString& section, const QStringList& lines)
{
    QFileInfo info(path);
    // An unreadable file would be rewritten without its other sections: refuse it.
    if (info.exists() && (!info.isFile() || !info.isWritable() || !info.isReadable()))
        return false;

    const QStringList old = readLines(path);
    QStringList result;
    bool written = false, skipping = false;
    // A section already in the file keeps the spelling of its header.
    auto emitSection = [&](const QString& spelling) {
        result << QLatin1Char('[') + spelling + QLatin1Char(']');
        result << lines;
        written = true;
    };
    for (const QString& line : old) {
        QString name = headerName(line);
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
            result << line;
    }
    if (!written)
        emitSection(section);

    QByteArray bytes;
    for (const QString& line : result) {
        bytes += AnsiCodePage::fromUnicode(line);
        bytes += "\r\n";
    }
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
