#pragma once

#include "platform/dao/Types.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Jet SQL to SQLite SQL. Handles TOP n (as LIMIT), #dates# (as their day numbers), True/False
// (-1/0), Like (a function of ours: * ? # [..] [!..], letter case ignored), & (||), Chr() and
// the other Jet functions (jet_* functions of ours), [bracketed] and double-quoted texts,
// the bare column name Table, DELETE * FROM, SELECT ... INTO (make-table), DISTINCTROW, a
// PARAMETERS clause, a trailing ";". A second statement is an error.
namespace dao::JetSql {

struct Declared {
    QString name;
    int type; // FieldType
    bool key = false; // a column of the table's primary key
};

// One value an INSERT or UPDATE gives a column, as the translation read it.
struct Assignment {
    QString column;
    int type = -1; // the column's FieldType; -1 when the table has no such column
    enum Value { Placeholder, TrueOrFalse, Other } value = Other; // TrueOrFalse: -1, 0, True, False
    int placeholder = -1; // of a Placeholder: its index among the text's "?", from 0
};

// How the type of a result column that is an expression follows from the columns in it, as
// Jet types it: Max(PostDate), IIf(..., PostDate, Null) and PostDate + 1 are dates.
struct TypeNode {
    enum Kind {
        Unknown,    // left to the value
        Fixed,      // value: the type
        Column,     // value: the column of ResultTypes::probe whose declared type it has
        Same,       // the operands' type when they agree (Null literals aside)
        Sum,        // a date plus a number is a date
        Difference, // a date minus a number is a date
        NullValue,
    };
    Kind kind = Unknown;
    int value = 0;
    std::vector<TypeNode> operands;
    size_t first = 0, last = 0; // of a Column: its tokens while translating
};

struct ResultTypes {
    QString probe;                 // a SELECT of the columns the types follow, over the query's FROM
    std::vector<TypeNode> columns; // one per result column
};

struct Translation {
    QString sql;                 // for sqlite3_prepare
    int type = dbQSelect;        // QueryType told from the statement
    QStringList parameters;      // names bound as parameters, in order of their slots
    std::vector<Declared> declared; // of a PARAMETERS clause
    int positional = 0;          // "?" placeholders of the text (slots 1..positional)
    QString error;               // non-empty: the text cannot be translated
    int errorNumber = 0;         // its DaoError number; 0: a syntax error (3075)
    QString makeTableTarget;     // SELECT ... INTO: the new table's quoted name
    std::shared_ptr<const ResultTypes> resultTypes; // none when SQLite's declared types tell all
    // INSERT and UPDATE, given the columns: what they assign, or assignmentsRead false when the
    // statement is in a form whose targets are not read (joins, ...)
    std::vector<Assignment> assignments;
    bool assignmentsRead = false;
};

// The type of a result column by its rule, given the declared types of the probe's columns.
int TypeOf(const TypeNode& node, const std::vector<int>& probeTypes);

enum Mode {
    Program = 0,   // the program's own texts
    UserSql = 1,   // refuses statements other than queries, DML and table DDL
};
// The columns of a table, in order, with their Jet types; none when the table is unknown.
using ColumnLookup = std::function<std::vector<Declared>(const QString& table)>;

// options: dbFailOnError or 0 (then INSERT/UPDATE become OR IGNORE).
// parameterNames: names to bind as parameters (slot positional + 1 + their index).
// columns: where given, values an INSERT or UPDATE assigns to a number, date or Boolean column
// are converted as Jet stores them, and refused (jet_assign) when they do not convert. The
// program's own bound values are left alone: they are bound with their columns' types. User
// SQL may not put Null into a key or a Boolean column (a Boolean it leaves out is False), and
// calls only the Jet functions and reads only the tables of the database.
Translation Translate(const QString& jet, int options = 0, Mode mode = Program,
                      const QStringList& parameterNames = {}, const ColumnLookup& columns = {});

// A #date# literal's text (year or month first, or a time alone) as a day number.
std::optional<double> ParseDate(const QString& text);

// The Jet Like test over UTF-16 text; the SQL function matches stored UTF-8 alike (LikePattern).
bool Like(const QString& text, const QString& pattern);

} // namespace dao::JetSql

namespace dao::JetSql {
// The SQLite column type of a Jet field type, and the Jet type of a Jet DDL type word
// (-1 when unknown).
QString ColumnType(int type, int size);
int TypeOfName(const QString& word);
} // namespace dao::JetSql
