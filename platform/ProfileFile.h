#pragma once

#include <QString>
#include <QStringList>

// The section calls of a profile (INI) file in code page 932: list the section names, read one
// whole section, replace one whole section. The file is never held open between calls.
namespace ProfileFile {

// Section names in file order, as spelled in the file (a missing file has none).
QStringList sectionNames(const QString& path);

// The non-blank lines of the first section of that name (letter case aside), unchanged.
QStringList readSection(const QString& path, const QString& section);

// Replaces the first section of that name with the given lines (or appends it), keeping every
// other line of the file; creates the file when missing. The old file stays intact until the
// new one is complete. False when the file cannot be written.
bool writeSection(const QString& path, const QString& section, const QStringList& lines);

} // namespace ProfileFile
