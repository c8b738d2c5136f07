#pragma once

#include <memory>

// Constants and forward declarations shared by the database classes.
namespace dao {

enum RecordsetType { dbOpenTable = 1, dbOpenDynaset = 2, dbOpenSnapshot = 4 };
enum { dbFailOnError = 128 };
enum FieldType { dbBoolean = 1, dbLong = 4, dbDouble = 7, dbDate = 8, dbText = 10, dbMemo = 12 };
enum { dbAttachedTable = 0x40000000, dbSystemObject = static_cast<int>(0x80000002) };
enum QueryType {
    dbQSelect = 0,
    dbQCrosstab = 16,
    dbQDelete = 32,
    dbQUpdate = 48,
    dbQAppend = 64,
    dbQMakeTable = 80,
    dbQDDL = 96,
    dbQSetOperation = 128, // union
};

class Database;
class Recordset;
class TableDef;
class QueryDef;
class Field;
class Index;
class Connection; // internal: the SQLite handle shared by a database and its objects

using DatabasePtr = std::shared_ptr<Database>;

} // namespace dao
