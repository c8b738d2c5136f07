#pragma once

#include <QByteArray>
#include <QString>

// One member of an LHA archive (.lzh) read into memory, on the lhasa library.
namespace mdlArchive {

// Whether the LHA reader can be used. It is built in, so always True; callers still ask,
// as they choose their file filters and import paths by it.
bool IsUnlhaAvailable();

// The bytes of the first member of ArchivePath whose name matches FileName ("*" and "?"
// wildcards, letter case ignored; a pattern without "/" or "\" is matched against the
// member's name without its folder). Empty when nothing matches, the first match is an
// empty member, the file cannot be read or is not an archive, or the member is damaged
// (truncated data or a CRC that does not match). Never throws, never shows a message.
QByteArray ExtractArchiveFile(const QString& ArchivePath, const QString& FileName);

} // namespace mdlArchive
