#pragma once

#include "platform/dao/Database.h"
#include "platform/dao/TableDef.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

// The log database file: its layout and default rows, opening, converting and compacting.
// Every message box carries the application title.
namespace mdlMakeDB {

inline constexpr const char* kVersionBBS = "Ver.0.42"; // also the whole file's version
inline constexpr const char* kVersionMessage = "Ver.0.13";
inline constexpr const char* kVersionMark = "Ver.0.40";

// A new file with the four tables and their default rows; nullptr when the file cannot be
// made (for instance because it exists). A failing table step leaves that table missing.
dao::DatabasePtr CreateLogDatabase(const QString& FileName);
bool CreateBBSTable(dao::DatabasePtr& DB);
bool CreateMessageTable(dao::DatabasePtr& DB);
bool CreateMarkTable(dao::DatabasePtr& DB);
// What keeps the file's tables BBS, Message and Mark from being read as this program's: a
// table or a column that is missing, or Message's columns out of their order (its rows are read
// by position). One line each, empty when there is nothing.
QStringList TableProblems(dao::DatabasePtr& DB);
// Drops and rebuilds table Version: every table at Version, or at its current version when
// Version is "".
bool UpdateVersionTable(dao::DatabasePtr& DB, const QString& Version);
bool AppendField(const std::shared_ptr<dao::TableDef>& Table, const QString& FieldName,
                 int32_t FieldType, int32_t Size, bool AllowZeroLength);
// Throw on failure (callers turn it into False).
void InsertDefaultBBS(dao::DatabasePtr& DB);
void InsertDefaultMark(dao::DatabasePtr& DB);

// The program's one database: made when missing, an unreadable file set aside as ".bak",
// an older layout converted after asking; nullptr when the program cannot go on (the user
// has been told). Never throws. The conversion runs as one transaction, so a failed step
// leaves the file as it was.
dao::DatabasePtr OpenLogDatabase(const QString& FileName);
// Compacts in place; DB is closed meanwhile and holds the reopened database afterwards
// (nullptr when reopening failed, or when a failed compaction could not put the file back: it
// then stays under its "QVR" name), also when the file could not be moved aside. True when the
// compaction succeeded; on failure the file is as it was. The file moves only when no WAL
// stands beside it. Every holder of the old database (gDB, DatabaseHolder) is handed the new
// one through mdlMain::ReplaceDatabase.
bool CompactLogDatabase(dao::DatabasePtr& DB);
// "Ver.d.dd" of a table, or of the whole file for an empty name; "Ver.0.00" when unknown.
QString GetTableVersion(dao::DatabasePtr& DB, const QString& TableName);
bool ConvertVersionTable(dao::DatabasePtr& DB);
bool ConvertBBSTable(dao::DatabasePtr& DB);
bool ConvertMessageTable(dao::DatabasePtr& DB);
bool ConvertMarkTable(dao::DatabasePtr& DB);

} // namespace mdlMakeDB
