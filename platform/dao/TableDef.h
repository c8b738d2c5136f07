#pragma once

#include "platform/dao/DaoError.h"
#include "platform/dao/Field.h"
#include "platform/dao/Index.h"
#include "platform/dao/JetSql.h"
#include "platform/dao/Types.h"

#include <QString>
#include <QVariantList>

#include <memory>
#include <vector>

namespace dao {

// Booleans are kept at -1/0 by triggers on their tables (a file is read by older builds too).
// The program's own statements that write nothing but -1/0 into them need no trigger, and an
// INSERT on a table with a trigger keeps a statement journal, which spills to a temporary file
// in a long transaction: the connection runs those with the file's triggers switched off.
// Switching expires the prepared statements, so it happens only when the kind of writer changes.
enum class BooleanWrites {
    None,  // writes no Boolean column (reads, DELETE, DDL, other columns)
    Exact, // writes them only with -1, 0 or Null
    Other, // may write any other value: the triggers must run
};
// What a program statement (Jet text, "?" placeholders) writes into Boolean columns, read once
// from what its translation assigns: an INSERT or UPDATE whose targets the translation does
// not read counts as Other.
struct BooleanPlan {
    bool writes = false;     // it writes a Boolean column
    bool other = false;      // with something other than -1, 0, True, False or a placeholder
    std::vector<int> params; // 0-based indexes of the placeholders that go into one
};
BooleanPlan PlanBooleanWrites(const JetSql::Translation& translation);
BooleanWrites ClassifyBooleanWrites(const BooleanPlan& plan, const QVariantList& params);
void UseBooleanTriggers(Connection& c, BooleanWrites writes);

// A table's definition: a new one (CreateTableDef, then fields and indexes, then
// Database::AppendTableDef) or one of the database (TableDefs, TableDef(name)).
class TableDef {
public:
    QString Name() const { return name_; }
    // On a table of the database this renames it (3010 name taken, 3011 table gone).
    void setName(const QString& name);
    int Attributes() const { return attributes_; } // 0: an ordinary table

    std::vector<std::shared_ptr<dao::Field>> Fields() const { return fields_; } // in column order
    std::shared_ptr<dao::Field> Field(const QString& name) const;         // nullptr when missing
    std::shared_ptr<dao::Field> CreateField(const QString& name, int type, int32_t size = 0);
    // Fields.Append: on a table of the database it adds the column.
    void AppendField(const std::shared_ptr<dao::Field>& field);

    std::vector<std::shared_ptr<dao::Index>> Indexes() const { return indexes_; }
    std::shared_ptr<dao::Index> CreateIndex(const QString& name);
    // Indexes.Append: on a table of the database it builds the index (3022 when a unique index
    // meets duplicates).
    void AppendIndex(const std::shared_ptr<dao::Index>& index);

    bool IsAppended() const { return conn_ != nullptr; }

    // internal
    TableDef(const QString& name, std::shared_ptr<Connection> conn);
    void attach(std::shared_ptr<Connection> conn) { conn_ = std::move(conn); }
    void load(); // reads columns and indexes from the database
    QString createSql() const;
    std::vector<QString> indexSql() const; // and the triggers that keep Booleans at -1/0
    void saveProperties(); // field descriptions, once appended

private:
    QString name_;
    int attributes_ = 0;
    std::vector<std::shared_ptr<dao::Field>> fields_;
    std::vector<std::shared_ptr<dao::Index>> indexes_;
    std::shared_ptr<Connection> conn_;
};

} // namespace dao
