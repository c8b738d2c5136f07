#pragma once

#include "platform/dao/DaoError.h"
#include "platform/dao/Types.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <vector>

namespace dao {

// A parameter of a query: a name the SQL leaves unresolved ([Board number]) or one declared by
// a PARAMETERS clause. Its value is bound when the query runs; Null until set.
class Parameter {
public:
    Parameter(const QString& name, int type) : name_(name), type_(type) {}
    QString Name() const { return name_; }
    int Type() const { return type_; } // declared type, dbText when undeclared
    QVariant Value() const { return value_; }
    void setValue(const QVariant& value) { value_ = value; }

private:
    QString name_;
    int type_;
    QVariant value_;
};

// A query over user SQL: saved (Database::CreateQueryDef) or not (PrepareUserQuery). It runs
// under the authorizer that keeps user SQL away from the layer's private tables and from
// ATTACH, PRAGMA, VACUUM, transactions and extension loading.
class QueryDef {
public:
    QString Name() const { return name_; } // empty for an unsaved query
    QString SQL() const { return sql_; }
    // A saved query takes the new text in one write, after it was checked (throws as
    // PrepareUserQuery does): a text that fails leaves the stored one as it was. 3265 when the
    // saved query is gone. On an unsaved query only the text changes.
    void setSQL(const QString& sql);
    int Type() const;                      // QueryType, told from the statement
    std::vector<Parameter>& Parameters();  // in the order the statement needs them
    Parameter& Parameters(const QString& name); // any letter case; 3265 when unknown

    // Action queries; no options: rows that cannot be changed are skipped.
    void Execute(int options = 0);
    int32_t RecordsAffected() const { return recordsAffected_; }
    // Select and union queries, as a snapshot.
    std::unique_ptr<Recordset> OpenRecordset(int type = dbOpenSnapshot);

    // internal
    QueryDef(std::shared_ptr<Connection> conn, const QString& name, const QString& sql);
    void check(); // translates and prepares once: type, parameters; throws on bad SQL

private:
    std::shared_ptr<Connection> conn_;
    QString name_;
    QString sql_;
    int type_ = dbQSelect;
    std::vector<Parameter> parameters_;
    int32_t recordsAffected_ = 0;
    bool checked_ = false;
    void ensureChecked() const;
};

} // namespace dao
