#pragma once

#include "platform/VbError.h"

// A failure of the log database, with the number callers test and a description.
namespace dao {

class DaoError : public VbError {
public:
    using VbError::VbError;
};

inline constexpr int errTableExists = 3010;     // a table of that name exists
inline constexpr int errObjectNotFound = 3011;  // no table, index or field of that name
inline constexpr int errQueryExists = 3012;     // a saved query of that name exists
inline constexpr int errNoCurrentRecord = 3021; // BOF or EOF
inline constexpr int errDuplicateKey = 3022;
inline constexpr int errFileNotFound = 3024;
inline constexpr int errTooFewParameters = 3061; // a name in the SQL that is no column
inline constexpr int errSyntax = 3075;           // the SQL cannot be parsed
inline constexpr int errTableNotFound = 3078;
inline constexpr int errUndefinedFunction = 3085; // a function the SQL names is unknown
inline constexpr int errNoTransaction = 3034;   // commit or rollback without BeginTrans
inline constexpr int errPathNotValid = 3044;    // the file cannot be made there
inline constexpr int errInvalidOperation = 3219;
inline constexpr int errUpdateWithoutEdit = 3020; // Update or a field's value set without Edit/AddNew
inline constexpr int errCannotExecuteSelect = 3065;
inline constexpr int errNoFields = 3264;
inline constexpr int errTypeMismatch = 3464;      // a parameter value of the wrong type
inline constexpr int errIndexNotFound = 3800;
inline constexpr int errFieldTooSmall = 3163;   // text longer than the field's size
inline constexpr int errDatabaseExists = 3204;
inline constexpr int errNotUpdatable = 3027;    // snapshot, or a result that is not one table
inline constexpr int errItemNotFound = 3265;    // no field of that name in the collection
inline constexpr int errPropertyNotFound = 3270;
inline constexpr int errZeroLength = 3315;      // empty text in a field that refuses it
inline constexpr int errNotADatabase = 3343;
inline constexpr int errObjectClosed = 3420;    // the database or recordset was closed
inline constexpr int errRefused = 3112;         // user SQL touching what it may not
inline constexpr int errInvalidStatement = 3129; // no DELETE, INSERT, SELECT, UPDATE, ... at the start
inline constexpr int errCharactersAfterEnd = 3142; // a second statement after the first
inline constexpr int errDiskFull = 3026;        // the disk (or the file's size limit) is full
inline constexpr int errDiskIo = 3043;          // the disk or the network failed a read or write
inline constexpr int errFileInUse = 3045;       // another program holds the file at open
inline constexpr int errCorrupt = 3049;         // the file is damaged
inline constexpr int errReadOnly = 3051;        // the file or its folder cannot be written
inline constexpr int errLocked = 3218;          // another program holds the file at a write
inline constexpr int errOutOfResources = 3035;  // memory ran out, or a value is too big
inline constexpr int errAmbiguousField = 3079;  // a name found in two tables of the FROM clause
inline constexpr int errAggregateMisuse = 3096; // an aggregate where none may stand
inline constexpr int errSubqueryFields = 3306;  // a sub-select giving more than one field
inline constexpr int errUnionColumns = 3307;    // the SELECTs of a union differ in columns
inline constexpr int errNullValue = 3314;       // Null in a field that needs a value
inline constexpr int errNullKey = 3058;         // Null in a column of the primary key
inline constexpr int errFromSyntax = 3131;      // the FROM clause cannot be parsed
inline constexpr int errInsertSyntax = 3134;    // an INSERT INTO in a form that is not Jet's
inline constexpr int errUpdateSyntax = 3144;    // an UPDATE in a form that is not Jet's
inline constexpr int errValidationRule = 3317;  // a value a rule of the table refuses
inline constexpr int errQueryTooComplex = 3360;   // nesting deeper than the engine follows
inline constexpr int errValueCount = 3346;      // values and destination fields differ in number
inline constexpr int errInvalidCall = 5;        // a function given an argument it refuses
inline constexpr int errOverflow = 6;
inline constexpr int errInvalidUseOfNull = 94;
inline constexpr int errEngine = 3000;          // any other failure of the engine

// Descriptions raised both by the translation and by SQLite's refusals; %1 is the name.
inline constexpr const char* kTableNotFoundText =
    "入力テーブルまたはクエリ '%1' が見つかりません。存在すること、および名前のつづりが正しいことを確認してください。";
inline constexpr const char* kUndefinedFunctionText = "式に未定義関数 '%1' があります。";
inline constexpr const char* kNullKeyText = "インデックスまたは主キーには Null 値を使用できません。(%1)";
inline constexpr const char* kNullValueText = "フィールド '%1' には Null 値を入力できません。";

} // namespace dao
