#pragma once

#include "platform/dao/Connection.h"
#include "platform/dao/Field.h"
#include "platform/dao/JetSql.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

struct sqlite3_stmt;

namespace dao {

// The rows of a recordset, read from its statement as they are reached. Internal to the layer.
class RecordsetImpl {
public:
    struct Source {
        QString sql;           // SQLite SQL; with a rowid first column when updatable
        QVariantList params;   // bound to slots 1..n
        bool user = false;     // prepared under the authorizer
        QString table;         // the one base table of an updatable result
        bool rowid = false;    // column 0 is the base table's rowid (not a field)
        std::shared_ptr<const JetSql::ResultTypes> types; // of columns that are expressions
    };

    RecordsetImpl(std::shared_ptr<Connection> conn, int type, Source source);
    ~RecordsetImpl();

    void open();       // prepares and reads the first row
    void fetchAll();   // reads the rest and lets the statement go
    void detach();     // the database closes: keep what was read, drop the statement
    void close();

    bool ensureRow(int index); // true when row index exists (reading up to it)
    QVariant value(int column) const;
    void setValue(int column, const QVariant& v);
    void checkCurrent() const;
    void refreshRow(int index); // reads an updated row back from its table

    std::shared_ptr<Connection> conn;
    int type;
    Source source;
    sqlite3_stmt* stmt = nullptr;
    bool done = false;
    bool closed = false;
    std::vector<std::vector<QVariant>> rows; // with the rowid first when source.rowid
    std::vector<Field> fields;
    std::vector<QString> baseColumns; // column of the base table behind each field
    int pos = 0;
    // table recordsets
    QString indexName;
    QStringList indexColumns;
    bool noMatch = false;
    // editing
    int editMode = 0;
    std::vector<QVariant> buffer;
    std::vector<bool> dirty;

private:
    void readRow();
    void describeFields();
    void typeExpressions();
    static QVariant columnValue(sqlite3_stmt* stmt, int column, int type);
    int offset() const { return source.rowid ? 1 : 0; }
};

// The Jet field type of an SQLite declared column type (0 when it is not one of ours), and
// the size of a text type.
int TypeOfDecl(const char* decl, int32_t* size = nullptr);

} // namespace dao
