#pragma once

#include "platform/dao/DaoError.h"
#include "platform/dao/Types.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace dao {

// One open database file (SQLite, WAL journal, synchronous=NORMAL).
//
// SQL given to Execute and OpenRecordset is the program's own Jet SQL: it is translated (TOP n,
// #dates#, True/False, Like with * ? # [..], &, Chr(), [names], the column Table) and prepared
// once per distinct text; values from outside go in as "?" placeholders bound from params, left
// to right, never spliced into the text. A name that is no column is an error there (3061).
//
// User SQL (the query window, the SQL runner) goes through a QueryDef instead, saved or not:
//
//     auto q = db->PrepareUserQuery(text);   // or CreateQueryDef(name, text) for a saved one
//     // throws DaoError: syntax (3075), a second statement, refused statements (3112), ...
//     for (auto& p : q->Parameters())        // names the SQL leaves unresolved, and those of a
//         p.setValue(InputBox(p.Name()));    // PARAMETERS clause, in order of appearance
//     if (q->Type() == dbQSelect || q->Type() == dbQSetOperation)
//         auto rs = q->OpenRecordset();      // a snapshot
//     else {
//         q->Execute();                      // no options: rows that cannot change are skipped
//         q->RecordsAffected();
//     }
//
// User SQL runs under an authorizer: the layer's private tables (saved queries) are out of
// reach, and ATTACH, DETACH, PRAGMA, VACUUM, transactions and extension loading are refused.
class Database {
public:
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    QString Name() const; // full path
    // Ends open recordsets, finalises every statement and checkpoints the WAL, so that the file
    // stands alone (no -wal beside it) and can be renamed. Closing twice is harmless.
    void Close();
    bool IsOpen() const;

    // One action statement. Without dbFailOnError rows that cannot be changed are skipped
    // (INSERT/UPDATE OR IGNORE); with it the first failing row ends the statement, which then
    // changes nothing, and throws (3022 duplicate key, 3315 empty text, 3163 too long, ...).
    void Execute(const QString& sql, int options = 0, const QVariantList& params = {});
    int32_t RecordsAffected() const;

    // The first column of the first row of a SELECT (Jet SQL, "?" bound from params), through a
    // statement prepared once for its text: for lookups run again and again. No value when
    // there is no row; a null one for Null.
    std::optional<QVariant> LookupValue(const QString& sql, const QVariantList& params = {});

    // A table name (dbOpenTable, or any type) or a SELECT.
    std::unique_ptr<Recordset> OpenRecordset(const QString& sqlOrTableName, int type = dbOpenDynaset,
                                             const QVariantList& params = {});

    // Nested calls nest (savepoints inside the outer transaction).
    void BeginTrans();
    void CommitTrans();
    void Rollback();
    bool InTransaction() const;

    // Schema. Names match in any letter case; the layer's private tables are not listed.
    std::vector<std::shared_ptr<dao::TableDef>> TableDefs();         // fresh each call (Refresh)
    std::shared_ptr<dao::TableDef> TableDef(const QString& name);    // nullptr when missing
    std::shared_ptr<dao::TableDef> CreateTableDef(const QString& name);
    void AppendTableDef(const std::shared_ptr<dao::TableDef>& def); // 3010 when the name is taken
    void DeleteTableDef(const QString& name);                       // 3011 when missing
    // An index of the layer's own over fields of table, for queries no index of the layout
    // serves: not among the table's Indexes, renamed, compacted and dropped with the table.
    // Made when missing (a table that is missing or lacks a field is left alone). With where
    // (SQLite SQL over the table's columns) it holds only the rows that meet it, for queries
    // that name the same condition.
    void EnsureHiddenIndex(const QString& table, const QStringList& fields, const QString& where = QString());

    // Saved queries, kept in a private table; names match in any letter case.
    std::vector<std::shared_ptr<dao::QueryDef>> QueryDefs(); // in name order
    std::shared_ptr<dao::QueryDef> QueryDef(const QString& name);    // nullptr when missing
    // Checks the SQL (throws as PrepareUserQuery does) and stores it at once; 3012 if taken.
    std::shared_ptr<dao::QueryDef> CreateQueryDef(const QString& name, const QString& sql);
    void DeleteQueryDef(const QString& name);                        // 3011 when missing
    // An unsaved query over user SQL: type and parameters known, nothing stored.
    std::shared_ptr<dao::QueryDef> PrepareUserQuery(const QString& sql);

    // internal
    explicit Database(std::shared_ptr<Connection> connection);
    const std::shared_ptr<Connection>& connection() const { return conn_; }

private:
    std::shared_ptr<Connection> conn_;
};

} // namespace dao
