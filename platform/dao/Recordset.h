#pragma once

#include "platform/dao/DaoError.h"
#include "platform/dao/Field.h"
#include "platform/dao/Types.h"

#include <QString>
#include <QVariantList>

#include <cstdint>
#include <functional>
#include <memory>

namespace dao {

class RecordsetImpl;

// Rows of a table or a SELECT. A snapshot is read only; a dynaset over one table, and a table
// recordset, can Edit/AddNew/Update. Rows are read from SQLite as they are reached and kept, so
// moving back is cheap and the rows stay as they were when read (a write through the same
// database first reads the rest of every open result).
class Recordset {
public:
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    bool isBOF() const;
    bool isEOF() const;
    // MoveFirst/MoveLast on an empty result, MoveNext at EOF and MovePrevious at BOF throw 3021.
    void MoveFirst();
    void MoveNext();
    void MovePrevious();
    void MoveLast();
    void Move(int n); // from the current row; beyond either end gives BOF or EOF
    // Rows reached so far; complete once MoveLast was done. A table recordset knows all.
    int32_t RecordCount() const;
    // The rows of the whole result, read or not: those not read yet are counted by SQLite and
    // not kept. The current row stays where it is.
    int32_t TotalCount() const;
    // From the current row on, makes each row the current one in turn and calls each(), keeping
    // no row once it has passed; stops at the end or when each() returns false. Afterwards the
    // result is empty (BOF and EOF) and reads nothing more: for reading a large result once.
    // The rows it passed still count in RecordCount and TotalCount.
    void ReadOnce(const std::function<bool()>& each);

    // This result and what has been written to the database it reads: equal stamps taken at
    // two moments mean the same result, and nothing written in between by this connection
    // (committed or not, data or schema) or by another one.
    struct Stamp {
        uint64_t result = 0;
        int64_t schema = 0, changes = 0;
        uint32_t data = 0;
        bool operator==(const Stamp&) const = default;
    };
    Stamp DatabaseStamp() const;

    int FieldCount() const;
    Field& Fields(const QString& name); // any letter case; 3265 when unknown
    Field& Fields(int index);           // 3265 when out of range

    // Table recordsets: the index to Seek on, by its name ("PK").
    QString Index() const;
    void setIndex(const QString& indexName);
    // Only "=" (also "<", "<=", ">", ">=" on the index order); key values in index field order.
    // Found: that row is current, NoMatch false. Else NoMatch true and no current row.
    bool Seek(const QString& op, const QVariantList& key);
    bool NoMatch() const;

    void Edit();   // 3027 on a snapshot, 3021 with no current row
    void AddNew(); // a new row of Nulls
    // Writes the edited or new row (3022, 3315, 3163 as Execute with dbFailOnError). After
    // AddNew the current row stays where it was.
    void Update();
    void CancelUpdate();
    int EditMode() const; // 0 none, 1 Edit, 2 AddNew
    void Close();

    // internal
    explicit Recordset(std::unique_ptr<RecordsetImpl> impl);
    RecordsetImpl* impl() const { return impl_.get(); }

private:
    std::unique_ptr<RecordsetImpl> impl_;
};

} // namespace dao
