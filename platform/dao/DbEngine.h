#pragma once

#include "platform/dao/DaoError.h"
#include "platform/dao/Types.h"

#include <QString>

// The engine: making, opening and compacting database files.
namespace dao::DbEngine {

// A new, empty database; DaoError 3204 when the file exists, another number when it cannot be
// made. The locale text is accepted for what callers pass; text compares ignore letter case.
DatabasePtr CreateDatabase(const QString& file,
                           const QString& locale = QStringLiteral(";LANGID=0x0411;CP=932;COUNTRY=0"));
// Opens read-write: 3024 when the file is missing, 3343 when it is not a database (also an
// empty file or a damaged one).
DatabasePtr OpenDatabase(const QString& file);
// Writes a compacted copy of the closed database source to destination, which must not exist
// (3204). A failure removes whatever part of destination was written and throws.
void CompactDatabase(const QString& source, const QString& destination);

// Why file cannot be written (itself, or its folder), as the user reads it: for callers
// that move or make files beside a database.
DaoError ReadOnlyError(const QString& file);

// Tests only: the next CompactDatabase writes part of its output and then fails.
void FailNextCompactionForTest();
// Tests only: how long a connection opened from now on waits for another program's lock
// (5 seconds unless set).
void SetBusyTimeoutForTest(int milliseconds);

} // namespace dao::DbEngine
