#pragma once

#include "platform/dao/Connection.h"
#include "platform/dao/Field.h"
#include "platform/dao/JetSql.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <vector>

struct sqlite3_stmt;

namespace dao {

// The rows a result has read, as SQLite gave them: a row is one block of cells followed by
// the bytes of its texts (UTF-8) and blobs, cut from large chunks, so that reading a row costs
// no allocation and a value is made only when it is asked for.
class RowStore {
public:
    enum Storage : int32_t { Null, Integer, Real, Text, Blob };
    struct Cell {
        union {
            int64_t integer;
            double real;
            const char* bytes; // Text, Blob
        };
        int32_t size;          // bytes of a Text or Blob
        Storage storage;
    };

    RowStore() = default;
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;

    size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    const Cell* row(size_t index) const { return rows_[index]; }
    // The cells of the next row to store or replace; byte pointers may point anywhere that
    // stays valid until append/replace copies them.
    std::vector<Cell>& pending() { return pending_; }
    void append() { rows_.push_back(store()); }
    void replace(size_t index) { rows_[index] = store(); } // the old block stays until clear
    void clear();
    // Forgets every row but keeps one chunk for the rows to come.
    void recycle();

private:
    Cell* store();

    std::vector<Cell*> rows_;
    std::vector<std::unique_ptr<char[]>> chunks_;
    char* free_ = nullptr;
    size_t left_ = 0;
    std::vector<Cell> pending_;
};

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
    const uint64_t serial; // one per result the process opens
    int type;
    Source source;
    sqlite3_stmt* stmt = nullptr;
    bool done = false;
    bool closed = false;
    RowStore rows; // with the rowid first when source.rowid
    qlonglong rowid(size_t index) const { return rows.row(index)[0].integer; }
    std::vector<Field> fields;
    std::vector<QString> baseColumns; // column of the base table behind each field
    int pos = 0;
    size_t passed = 0; // rows read once and let go (Recordset::ReadOnce)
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
    // Takes column of stmt into cell: a number read as Text or Memo as SQLite writes it.
    static void takeColumn(sqlite3_stmt* stmt, int column, int type, RowStore::Cell& cell);
    static QVariant cellValue(const RowStore::Cell& cell, int type);
    int offset() const { return source.rowid ? 1 : 0; }
};

// The Jet field type of an SQLite declared column type (0 when it is not one of ours), and
// the size of a text type.
int TypeOfDecl(const char* decl, int32_t* size = nullptr);

} // namespace dao
