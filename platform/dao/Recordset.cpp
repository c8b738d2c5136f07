/*
 * Runs an SQLite statement step by step and serves its rows as a DAO cursor. open() prepares the
 * SQL and reads one row; after that ensureRow() steps the statement as far as a move or a value
 * asks, and the rows stay in a RowStore until they are dropped. Cells keep SQLite's raw storage,
 * and cellValue() turns them into the field's type when they are read. pos is the state the
 * methods share: -1 is before the first row, rows.size() is past the last. Changes go through Edit
 * or AddNew, then setValue(), then Update(), and moving to another row drops them.
 */
#include "platform/dao/Recordset.h"

#include "platform/dao/RecordsetImpl.h"
#include "platform/dao/TableDef.h"

#include "platform/VbDate.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace dao {

namespace {

[[noreturn]] void noCurrentRecord()
{
    throw DaoError(errNoCurrentRecord, QStringLiteral("カレント レコードがありません。"));
}

[[noreturn]] void closedRecordset()
{
    throw DaoError(errObjectClosed, QStringLiteral("オブジェクトが無効か、設定されていません。(レコードセットは閉じられています)"));
}

// Numbers start at 1 and are not reused while the process runs. The counter is atomic, so
// recordsets made on two threads still get different numbers. DatabaseStamp() hands the number out
// as the identity of the result.
uint64_t nextSerial()
{
    static std::atomic<uint64_t> last{0};
    return ++last;
}

QString columnName(sqlite3_stmt* s, int i)
{
    const void* p = sqlite3_column_name16(s, i);
    return p ? QString::fromUtf16(static_cast<const char16_t*>(p)) : QString();
}

} // namespace

// Reads the type from the word before the parenthesis: "TEXT(50)" gives dbText with size 50, plain
// "TEXT" gives size 255. Other types leave the size at 0. A null or unknown declaration gives 0,
// which typeExpressions() takes as the sign that a type is still needed.
int TypeOfDecl(const char* decl, int32_t* size)
{
    if (size)
        *size = 0;
    if (!decl)
        return 0;
    const QString d = QString::fromUtf8(decl).trimmed().toUpper();
    const QString word = d.section(u'(', 0, 0).trimmed();
    if (word == u"BOOLEAN")
        return dbBoolean;
    if (word == u"INTEGER")
        return dbLong;
    if (word == u"DATETIME")
        return dbDate;
    if (word == u"LONGTEXT")
        return dbMemo;
    if (word == u"DOUBLE")
        return dbDouble;
    if (word == u"TEXT") {
        if (size)
            *size = d.contains(u'(') ? d.section(u'(', 1).section(u')', 0, 0).toInt() : 255;
        return dbText;
    }
    return 0;
}

RecordsetImpl::RecordsetImpl(std::shared_ptr<Connection> c, int t, Source s)
    : conn(std::move(c)), serial(nextSerial()), type(t), source(std::move(s))
{
}

// The connection holds this object as a reader, so it has to be taken off that list and its
// statement finalized before the memory goes.
RecordsetImpl::~RecordsetImpl()
{
    close();
}

// Also called again by setIndex() and Seek() with new SQL. They must detach() first, because stmt
// is overwritten here without being finalized.
void RecordsetImpl::open()
{
    conn->ensureOpen();
    stmt = conn->prepareFresh(source.sql, source.user);
    // SQLite counts parameters from 1, the list from 0.
    for (int i = 0; i < source.params.size(); ++i)
        conn->bind(stmt, i + 1, source.params[i]);
    done = false;
    rows.clear();
    pos = 0;
    const int n = sqlite3_column_count(stmt);
    // a table recordset reopened in index order keeps its fields: callers hold them
    if (fields.empty() || static_cast<int>(fields.size()) != n - offset())
        describeFields();
    // Registered before the first read: an empty result ends inside ensureRow(0), and readRow()
    // then takes the reader off again.
    conn->addReader(this);
    ensureRow(0);
}

// Builds the fields from the statement's columns, leaving out the row id that comes first in an
// updatable source. Fields and baseColumns therefore share one numbering, while a cell of a stored
// row lies offset() further on.
void RecordsetImpl::describeFields()
{
    const int n = sqlite3_column_count(stmt);
    fields.clear();
    baseColumns.clear();
    for (int i = offset(); i < n; ++i) {
        int32_t size = 0;
        const int t = TypeOfDecl(sqlite3_column_decltype(stmt, i), &size);
        Field f(columnName(stmt, i), t, size);
        f.setAllowZeroLength(true);
        fields.push_back(f);
        // SQLite names no origin for an expression. The empty entry kept for it tells refreshRow()
        // that the column cannot be read back from the table.
        const char* origin = sqlite3_column_origin_name(stmt, i);
        baseColumns.push_back(origin ? QString::fromUtf8(origin) : QString());
    }
    typeExpressions();
    // Done last, once the vector has stopped growing and the types are settled. The index passed
    // is the field's own, without offset().
    for (size_t i = 0; i < fields.size(); ++i)
        fields[i].bind(this, static_cast<int>(i));
}

// SQLite declares no type for an expression; Jet types Max(PostDate) or PostDate + 1 as a
// date. The columns the rules name are read from a probe over the query's FROM, prepared only.
void RecordsetImpl::typeExpressions()
{
    // The rules are matched to the fields by position, so a differing count makes them unusable
    // and the fields stay as they are.
    const auto& types = source.types;
    if (!types || types->columns.size() != fields.size())
        return;
    // The probe costs a prepare, so it is made just when an untyped field has a rule that can give
    // it a type.
    bool untyped = false;
    for (size_t i = 0; i < fields.size(); ++i)
        untyped = untyped || (fields[i].Type() == 0 && types->columns[i].kind != JetSql::TypeNode::Unknown);
    if (!untyped)
        return;
    std::vector<int> probeTypes;
    // The probe is never stepped; its declared column types are all that is needed. If it fails to
    // prepare, probeTypes stays empty and the rules are applied without it.
    if (!types->probe.isEmpty()) {
        try {
            sqlite3_stmt* probe = conn->prepareFresh(types->probe, source.user);
            for (int c = 0; c < sqlite3_column_count(probe); ++c)
                probeTypes.push_back(TypeOfDecl(sqlite3_column_decltype(probe, c)));
            sqlite3_finalize(probe);
        } catch (const DaoError&) {
            // the values keep their own types
        }
    }
    // A type declared by the table wins; the rules fill in the fields still at 0.
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].Type() == 0)
            fields[i].setType(JetSql::TypeOf(types->columns[i], probeTypes));
}

// Gives the memory back, unlike recycle(), which keeps a chunk for the next rows.
void RowStore::clear()
{
    rows_.clear();
    rows_.shrink_to_fit();
    chunks_.clear();
    free_ = nullptr;
    left_ = 0;
}

// Empties the store for reuse; pointers to its rows must not be used afterwards. With a single
// common chunk nothing is freed, so a long forward pass can run without allocating again.
void RowStore::recycle()
{
    rows_.clear();
    // free_ is set only by a chunk of the common size; a row of its own chunk is let go
    if (chunks_.size() == 1 && free_) {
        // Adds the used part back to the rest: with 320 bytes taken from a chunk of 1048576, left_
        // is 1048256 and becomes 1048576 again.
        left_ += static_cast<size_t>(free_ - chunks_.front().get());
        free_ = chunks_.front().get();
        return;
    }
    chunks_.clear();
    free_ = nullptr;
    left_ = 0;
}

// Copies the pending row into one block, the cells first and their text and blob bytes behind
// them. The copy is needed because the pending cells point into SQLite's memory, which the next
// step reuses. Chunks are never moved, so the returned pointer holds until clear() or recycle().
RowStore::Cell* RowStore::store()
{
    constexpr size_t kChunk = size_t(1) << 20;
    const size_t head = pending_.size() * sizeof(Cell);
    size_t bytes = head;
    for (const Cell& c : pending_)
        if (c.storage == Text || c.storage == Blob)
            bytes += static_cast<size_t>(c.size);
    // Rounds up to the alignment of Cell so that the next row in the chunk starts on a valid
    // address: with an alignment of 8, 101 bytes become 104.
    bytes = (bytes + alignof(Cell) - 1) & ~(alignof(Cell) - 1);
    char* block;
    if (bytes > kChunk) {
        // a row larger than a chunk gets one of its own; the current chunk goes on
        chunks_.emplace_back(new char[bytes]);
        block = chunks_.back().get();
    } else {
        // A row is not split over two chunks; what is left of the old one stays unused.
        if (bytes > left_) {
            chunks_.emplace_back(new char[kChunk]);
            free_ = chunks_.back().get();
            left_ = kChunk;
        }
        block = free_;
        free_ += bytes;
        left_ -= bytes;
    }
    Cell* cells = reinterpret_cast<Cell*>(block);
    char* tail = block + head;
    for (size_t i = 0; i < pending_.size(); ++i) {
        Cell c = pending_[i];
        // SQLite returns a null pointer for an empty blob, so cells of size 0 are not copied.
        if ((c.storage == Text || c.storage == Blob) && c.size > 0) {
            std::memcpy(tail, c.bytes, static_cast<size_t>(c.size));
            c.bytes = tail;
            tail += c.size;
        }
        cells[i] = c;
    }
    return cells;
}

// Takes one step: either a row is added to the store or the statement ends. Fields decide how a
// column is taken, so describeFields() must have run before.
void RecordsetImpl::readRow()
{
    // a schema change makes SQLite prepare the statement again here: user SQL stays user SQL
    const bool wasUser = conn->userMode();
    conn->setUserMode(source.user);
    int rc = sqlite3_step(stmt);
    // Restored straight after the step, before anything below can throw, so the mode does not leak
    // into other statements of the connection.
    conn->setUserMode(wasUser);
    if (rc == SQLITE_ROW) {
        const int n = sqlite3_column_count(stmt);
        std::vector<RowStore::Cell>& row = rows.pending();
        row.resize(static_cast<size_t>(n));
        // Cell 0 holds the row id that refreshRow(), Update() and Seek() use to find the row in
        // the table.
        if (source.rowid) {
            row[0].integer = sqlite3_column_int64(stmt, 0);
            row[0].size = 0;
            row[0].storage = RowStore::Integer;
        }
        for (int i = offset(); i < n; ++i)
            takeColumn(stmt, i, fields[i - offset()].Type(), row[i]);
        rows.append();
        return;
    }
    // The statement is finished and taken off the readers before an error is reported. The
    // recordset then stays usable with the rows read so far and does not step a failed statement
    // again.
    done = true;
    sqlite3_finalize(stmt);
    stmt = nullptr;
    conn->removeReader(this);
    if (rc != SQLITE_DONE)
        conn->fail(rc);
}

// Fills the cell without copying: bytes points into SQLite's memory and holds until the statement
// is stepped or reset. The caller has to store the row before that.
void RecordsetImpl::takeColumn(sqlite3_stmt* stmt, int i, int t, RowStore::Cell& cell)
{
    // One call that locks the connection; the value is read on this thread only.
    sqlite3_value* v = sqlite3_column_value(stmt, i);
    cell.integer = 0;
    cell.size = 0;
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        cell.storage = RowStore::Null;
        return;
    case SQLITE_INTEGER:
        if (t == dbText || t == dbMemo)
            break; // a number in a text column reads as SQLite's text of it
        cell.storage = RowStore::Integer;
        cell.integer = sqlite3_value_int64(v);
        return;
    case SQLITE_FLOAT:
        if (t == dbText || t == dbMemo)
            break;
        cell.storage = RowStore::Real;
        cell.real = sqlite3_value_double(v);
        return;
    case SQLITE_BLOB:
        cell.storage = RowStore::Blob;
        cell.bytes = static_cast<const char*>(sqlite3_value_blob(v));
        cell.size = sqlite3_value_bytes(v);
        return;
    default:
        break;
    }
    cell.storage = RowStore::Text;
    // The text is asked for before its size, because this call converts a number to text and the
    // size must be that of the converted value.
    cell.bytes = reinterpret_cast<const char*>(sqlite3_value_text(v));
    cell.size = sqlite3_value_bytes(v);
}

namespace {

// A REAL read as an integer, as SQLite converts it (truncated, clamped to the 64-bit range).
int64_t IntegerOf(double r)
{
    // Written as a negated comparison so that NaN, which fails every comparison, lands here too
    // and gives 0.
    if (!(r > -9223372036854775808.0))
        return r != r ? 0 : INT64_MIN;
    // This bound is 2 to the 63rd, one more than INT64_MAX, and casting it would be undefined.
    // Inside the range the cast cuts towards zero: 2.9 gives 2, -2.9 gives -2.
    if (r >= 9223372036854775808.0)
        return INT64_MAX;
    return static_cast<int64_t>(r);
}

// A date column holds numbers; another program may have stored a date as its text instead:
// "2026-12-01 09:01:00" as SQLite's own date functions write it, ISO's "T" between date and
// time, a fraction of a second. Nothing when the text is no date: it is then read as it stands.
std::optional<VbDate> DateOfText(QString text)
{
    text = text.trimmed();
    if (const qsizetype t = text.indexOf(u'T'); t > 0)
        text[t] = u' ';
    // The point must follow the first colon, so the points of a date such as "1.12.2026 09:01" are
    // left alone. "2026-12-01T09:01:00.250" reaches the parser as "2026-12-01 09:01:00".
    if (const qsizetype dot = text.lastIndexOf(u'.'); dot > 0 && text.indexOf(u':') > 0 && dot > text.indexOf(u':')) {
        bool digits = dot + 1 < text.size();
        for (qsizetype i = dot + 1; digits && i < text.size(); ++i)
            digits = text[i] >= u'0' && text[i] <= u'9';
        if (digits)
            text.truncate(dot);
    }
    return VbDate::parse(text);
}

} // namespace

// What SQLite stored decides first, the field's type second, since a column can hold values that
// do not match its declaration. Null gives an invalid QVariant for every type.
QVariant RecordsetImpl::cellValue(const RowStore::Cell& c, int t)
{
    switch (c.storage) {
    case RowStore::Null:
        return QVariant();
    case RowStore::Text:
        if (t == dbDate) {
            if (const std::optional<VbDate> d = DateOfText(QString::fromUtf8(c.bytes, c.size)))
                return QVariant::fromValue(*d);
        }
        return QString::fromUtf8(c.bytes, c.size);
    case RowStore::Blob:
        return QByteArray(c.bytes, c.size);
    case RowStore::Integer:
    case RowStore::Real:
        break;
    }
    const bool integer = c.storage == RowStore::Integer;
    switch (t) {
    case dbBoolean:
        // Any whole number but 0 is true, so both -1 and 1 are. A REAL is cut first, which makes
        // 0.5 false.
        return (integer ? c.integer : IntegerOf(c.real)) != 0;
    case dbLong:
        if (integer)
            return static_cast<int>(c.integer);
        break;
    case dbDate:
        return QVariant::fromValue(VbDate(integer ? static_cast<double>(c.integer) : c.real));
    default:
        break;
    }
    if (integer) {
        // Without a type that decides, the smallest fitting integer is returned: 70000 comes as
        // int, 3000000000 as qlonglong.
        if (c.integer >= INT32_MIN && c.integer <= INT32_MAX)
            return static_cast<int>(c.integer);
        return static_cast<qlonglong>(c.integer);
    }
    return c.real;
}

// Reads an edited row back from the table, so the stored row shows what the database made of the
// written values. If the row is no longer found, the old cells stay.
void RecordsetImpl::refreshRow(int index)
{
    QStringList all;
    // A column without origin is selected as NULL to keep the column numbers in step; its result
    // is skipped below.
    for (size_t i = 0; i < fields.size(); ++i)
        all << (baseColumns[i].isEmpty() ? QStringLiteral("NULL") : Connection::quoteName(baseColumns[i]));
    sqlite3_stmt* back = conn->prepareRaw(QStringLiteral("SELECT %1 FROM %2 WHERE _rowid_ = ?1")
                                              .arg(all.join(u", "), Connection::quoteName(source.table)));
    conn->bind(back, 1, rowid(static_cast<size_t>(index)));
    if (sqlite3_step(back) == SQLITE_ROW) {
        std::vector<RowStore::Cell>& row = rows.pending();
        const RowStore::Cell* old = rows.row(static_cast<size_t>(index));
        // Starts from the old cells, the row id included, so that expression columns keep the
        // value they had.
        row.assign(old, old + fields.size() + 1);
        for (size_t i = 0; i < fields.size(); ++i)
            if (!baseColumns[i].isEmpty())
                takeColumn(back, static_cast<int>(i), fields[i].Type(), row[i + 1]);
        // Must come before the reset below, as the new cells still point into the memory of that
        // statement.
        rows.replace(static_cast<size_t>(index));
    }
    sqlite3_reset(back);
}

// Reads forward until the row is there or the result ends, and tells whether it exists. A negative
// index reads nothing and gives false.
bool RecordsetImpl::ensureRow(int index)
{
    while (index >= static_cast<int>(rows.size()) && !done && stmt)
        readRow();
    return index >= 0 && index < static_cast<int>(rows.size());
}

void RecordsetImpl::fetchAll()
{
    while (!done && stmt)
        readRow();
}

// Stops reading but keeps the rows already read. With done set, ensureRow() answers from the store
// alone.
void RecordsetImpl::detach()
{
    if (stmt) {
        sqlite3_finalize(stmt);
        stmt = nullptr;
    }
    done = true;
    conn->removeReader(this);
}

void RecordsetImpl::close()
{
    if (closed)
        return;
    detach();
    closed = true;
    rows.clear();
}

// Looks at the rows already read and fetches nothing, so callers run ensureRow(pos) first.
void RecordsetImpl::checkCurrent() const
{
    if (closed)
        closedRecordset();
    if (pos < 0 || pos >= static_cast<int>(rows.size()))
        noCurrentRecord();
}

// During AddNew every field comes from the buffer, and one not yet set reads as Null. During Edit
// just the changed fields do; the others still show the stored row.
QVariant RecordsetImpl::value(int column) const
{
    if (editMode == 2 || (editMode == 1 && dirty[column]))
        return buffer[column];
    // A row already in the store skips the fetch. The cast is needed because reading on changes
    // the store, though not what a caller sees.
    if (closed || pos < 0 || pos >= static_cast<int>(rows.size())) {
        const_cast<RecordsetImpl*>(this)->ensureRow(pos);
        checkCurrent();
    }
    return cellValue(rows.row(static_cast<size_t>(pos))[column + offset()], fields[static_cast<size_t>(column)].Type());
}

// The value waits in the buffer until Update(); the stored row is not touched.
void RecordsetImpl::setValue(int column, const QVariant& v)
{
    if (closed)
        closedRecordset();
    if (editMode == 0)
        throw DaoError(errUpdateWithoutEdit, QStringLiteral("Edit または AddNew を使わずに Update またはキャンセル更新しようとしました。"));
    buffer[column] = v;
    dirty[column] = true;
}

Recordset::Recordset(std::unique_ptr<RecordsetImpl> impl) : impl_(std::move(impl)) {}

Recordset::~Recordset() = default;

// An empty result is at BOF and at EOF at once.
bool Recordset::isBOF() const
{
    if (impl_->closed)
        closedRecordset();
    impl_->ensureRow(0);
    return impl_->pos < 0 || impl_->rows.empty();
}

bool Recordset::isEOF() const
{
    if (impl_->closed)
        closedRecordset();
    // EOF can be told only after trying to read the row at pos. Before the first row, row 0 is
    // tried instead.
    impl_->ensureRow(std::max(impl_->pos, 0));
    return impl_->pos >= static_cast<int>(impl_->rows.size());
}

void Recordset::MoveFirst()
{
    if (impl_->closed)
        closedRecordset();
    CancelUpdate();
    if (!impl_->ensureRow(0))
        noCurrentRecord();
    impl_->pos = 0;
}

// Reads the whole result into memory, after which RecordCount() is the full count for a snapshot.
void Recordset::MoveLast()
{
    if (impl_->closed)
        closedRecordset();
    CancelUpdate();
    impl_->fetchAll();
    if (impl_->rows.empty())
        noCurrentRecord();
    impl_->pos = static_cast<int>(impl_->rows.size()) - 1;
}

// From before the first row this goes to row 0. From the last of 3 rows pos becomes 3, which is
// EOF; a further call throws.
void Recordset::MoveNext()
{
    if (isEOF())
        noCurrentRecord();
    CancelUpdate();
    ++impl_->pos;
    if (!impl_->ensureRow(impl_->pos))
        impl_->pos = static_cast<int>(impl_->rows.size());
}

// From EOF this returns to the last row; from row 0 it goes to -1, where isBOF() is true.
void Recordset::MovePrevious()
{
    if (isBOF())
        noCurrentRecord();
    CancelUpdate();
    --impl_->pos;
}

void Recordset::Move(int n)
{
    if (isBOF() || isEOF())
        noCurrentRecord();
    CancelUpdate();
    // A target outside the result stops just beyond its end: in 3 rows at pos 1, Move(5) gives pos
    // 3 and Move(-5) gives -1.
    const int target = impl_->pos + n;
    if (target < 0)
        impl_->pos = -1;
    else if (impl_->ensureRow(target))
        impl_->pos = target;
    else
        impl_->pos = static_cast<int>(impl_->rows.size());
}

// A table recordset counts its table anew on each call. For other types this is the number of rows
// read so far, including those ReadOnce() has dropped, so it can still grow until the end is
// reached.
int32_t Recordset::RecordCount() const
{
    if (impl_->closed)
        closedRecordset();
    if (impl_->type == dbOpenTable) {
        sqlite3_stmt* s = impl_->conn->prepareRaw(QStringLiteral("SELECT count(*) FROM ")
                                                  + Connection::quoteName(impl_->source.table));
        int32_t n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : 0;
        sqlite3_reset(s);
        return n;
    }
    impl_->ensureRow(0);
    return static_cast<int32_t>(impl_->passed + impl_->rows.size());
}

// Gives the full count without loading the rows where it can, by running a count around the same
// SQL with the same parameters.
int32_t Recordset::TotalCount() const
{
    if (impl_->closed)
        closedRecordset();
    RecordsetImpl& r = *impl_;
    r.ensureRow(0);
    if (r.type == dbOpenTable || r.done || !r.stmt)
        return RecordCount();
    // The statement is still running: a count on the same connection reads the same snapshot.
    sqlite3_stmt* s = nullptr;
    try {
        QString sql = r.source.sql.trimmed();
        // A semicolon inside the parentheses would be a syntax error.
        while (sql.endsWith(u';'))
            sql.chop(1);
        // The line break before the closing parenthesis keeps it out of a "--" comment at the end
        // of the SQL.
        s = r.conn->prepareFresh(QStringLiteral("SELECT count(*) FROM (") + sql + QStringLiteral("\n)"), r.source.user);
        for (int i = 0; i < r.source.params.size(); ++i)
            r.conn->bind(s, i + 1, r.source.params[i]);
    } catch (const DaoError&) {
        // The statement may already be prepared when a bind throws.
        if (s)
            sqlite3_finalize(s);
        s = nullptr;
    }
    const bool wasUser = r.conn->userMode();
    r.conn->setUserMode(r.source.user);
    const int rc = s ? sqlite3_step(s) : SQLITE_ERROR;
    r.conn->setUserMode(wasUser);
    if (rc == SQLITE_ROW) {
        const int64_t n = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        // Counts above 2147483647 are held at that value.
        return static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
    }
    if (s)
        sqlite3_finalize(s);
    // SQL that does not take the wrapping: read it to the end.
    r.fetchAll();
    return static_cast<int32_t>(r.passed + r.rows.size());
}

// Passes over the rows from the current one on, calling each() with pos on the row, until it
// returns false or the rows end. Rows are dropped as soon as those in the store have been visited,
// so memory does not grow with the result. Afterwards the recordset is empty and at EOF.
void Recordset::ReadOnce(const std::function<bool()>& each)
{
    if (impl_->closed)
        closedRecordset();
    CancelUpdate();
    RecordsetImpl& r = *impl_;
    if (r.pos < 0)
        r.pos = 0;
    // Works as a destructor so that the clean-up also happens when each() throws. Of the rows
    // still in the store, those before pos count as passed: stopping after 2 of 3 adds 2.
    struct Done {
        RecordsetImpl& r;
        ~Done()
        {
            r.passed += std::min(r.rows.size(), static_cast<size_t>(std::max(r.pos, 0)));
            r.detach();
            r.rows.clear();
            r.pos = 0;
        }
    } done{r};
    bool more = true;
    while (more && r.ensureRow(r.pos)) {
        more = each();
        ++r.pos;
        // The store is used up, so it is emptied and the next row read becomes row 0 again.
        if (r.pos >= static_cast<int>(r.rows.size())) {
            r.passed += r.rows.size();
            r.rows.recycle();
            r.pos = 0;
        }
    }
}

Recordset::Stamp Recordset::DatabaseStamp() const
{
    Connection& conn = *impl_->conn;
    conn.ensureOpen();
    // the pragma's read sees other connections' commits, which then move the data version
    sqlite3_stmt* s = conn.prepareRaw(QStringLiteral("PRAGMA schema_version"));
    Stamp stamp;
    stamp.result = impl_->serial;
    stamp.schema = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_reset(s);
    unsigned int data = 0;
    sqlite3_file_control(conn.handle(), "main", SQLITE_FCNTL_DATA_VERSION, &data);
    stamp.data = data;
    stamp.changes = sqlite3_total_changes64(conn.handle());
    return stamp;
}

int Recordset::FieldCount() const
{
    return static_cast<int>(impl_->fields.size());
}

// Any letter case matches, and with two columns of the same name the first is returned.
Field& Recordset::Fields(const QString& name)
{
    for (Field& f : impl_->fields)
        if (f.Name().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    throw DaoError(errItemNotFound, QStringLiteral("このコレクションには項目 '%1' がありません。").arg(name));
}

Field& Recordset::Fields(int index)
{
    if (index < 0 || index >= static_cast<int>(impl_->fields.size()))
        throw DaoError(errItemNotFound, QStringLiteral("このコレクションには項目 %1 がありません。").arg(index));
    return impl_->fields[index];
}

QString Recordset::Index() const
{
    return impl_->indexName;
}

// Finds the index by its Jet name and reopens the table in that order, at the first row. The type
// and name are checked before the running statement is given up, so an unknown index leaves the
// recordset as it was.
void Recordset::setIndex(const QString& indexName)
{
    if (impl_->type != dbOpenTable)
        throw DaoError(errInvalidOperation, QStringLiteral("この操作は、このタイプのオブジェクトには無効です。(Index)"));
    auto conn = impl_->conn;
    // our index names are the Jet name, then "|" and the flags
    sqlite3_stmt* s = conn->prepareRaw(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 COLLATE NOCASE"));
    conn->bind(s, 1, impl_->source.table);
    QString found;
    while (sqlite3_step(s) == SQLITE_ROW) {
        const QString n = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        if (n.section(u'|', 0, 0).compare(indexName, Qt::CaseInsensitive) == 0) {
            found = n;
            break;
        }
    }
    sqlite3_reset(s);
    if (found.isEmpty())
        throw DaoError(errIndexNotFound, QStringLiteral("'%1' はこのテーブルのインデックスではありません。").arg(indexName));
    QStringList cols;
    sqlite3_stmt* info = conn->prepareFresh(QStringLiteral("PRAGMA index_info(%1)").arg(Connection::quoteName(found)), false);
    while (sqlite3_step(info) == SQLITE_ROW)
        cols << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info, 2)));
    sqlite3_finalize(info);
    impl_->indexName = indexName;
    impl_->indexColumns = cols;
    // the rows follow the index from now on
    QStringList quotedCols;
    for (const QString& c : cols)
        quotedCols << Connection::quoteName(c);
    impl_->detach();
    // The row id has to stay the first column, since readRow() takes it from there.
    impl_->source.sql = QStringLiteral("SELECT _rowid_, * FROM %1 ORDER BY %2")
                            .arg(Connection::quoteName(impl_->source.table), quotedCols.join(u", "));
    // An earlier Seek() leaves a row id in the parameters, and this SQL has no place to bind it.
    impl_->source.params.clear();
    impl_->open();
}

// Finds one row by the index columns, then reopens the recordset from that row's key onwards.
// setIndex() must have been called first.
bool Recordset::Seek(const QString& op, const QVariantList& key)
{
    if (impl_->type != dbOpenTable || impl_->indexColumns.isEmpty())
        throw DaoError(errInvalidOperation, QStringLiteral("この操作は、このタイプのオブジェクトには無効です。(Seek)"));
    CancelUpdate();
    auto conn = impl_->conn;
    const QString table = Connection::quoteName(impl_->source.table);
    // A key may be shorter than the index: for an index on A and B, the key 5 compares A alone.
    // Values beyond the index columns are ignored.
    const int n = std::min<int>(static_cast<int>(key.size()), static_cast<int>(impl_->indexColumns.size()));
    if (n == 0)
        throw DaoError(errInvalidOperation, QStringLiteral("Seek のキーがありません。"));
    QStringList cols, holes, order, orderDesc;
    for (int i = 0; i < n; ++i) {
        cols << Connection::quoteName(impl_->indexColumns[i]);
        holes << QStringLiteral("?%1").arg(i + 1);
    }
    for (const QString& c : impl_->indexColumns) {
        order << Connection::quoteName(c);
        orderDesc << Connection::quoteName(c) + QStringLiteral(" DESC");
    }
    const QString lhs = u'(' + cols.join(u", ") + u')';
    const QString rhs = u'(' + holes.join(u", ") + u')';
    QString cond, sort = order.join(u", ");
    const QString o = op.trimmed();
    // "=" searches like ">=", as the first row not below the key is an equal one if any exists.
    // "<" and "<=" sort descending to get the nearest row below: with keys 10, 20 and 30, "<" 20
    // finds 10.
    if (o == u"=" || o == u">=")
        cond = lhs + QStringLiteral(" >= ") + rhs;
    else if (o == u">")
        cond = lhs + QStringLiteral(" > ") + rhs;
    else if (o == u"<=")
        cond = lhs + QStringLiteral(" <= ") + rhs, sort = orderDesc.join(u", ");
    else if (o == u"<")
        cond = lhs + QStringLiteral(" < ") + rhs, sort = orderDesc.join(u", ");
    else
        throw DaoError(errInvalidOperation, QStringLiteral("Seek の比較演算子 '%1' が正しくありません。").arg(op));

    // find the row, then read on from it in index order
    sqlite3_stmt* s = conn->prepareFresh(QStringLiteral("SELECT _rowid_ FROM %1 WHERE %2 ORDER BY %3 LIMIT 1")
                                             .arg(table, cond, sort), false);
    for (int i = 0; i < n; ++i)
        conn->bind(s, i + 1, key[i]);
    qlonglong rowid = 0;
    bool found = sqlite3_step(s) == SQLITE_ROW;
    if (found)
        rowid = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    // Checks that the row found really equals the key. With keys 10, 20 and 30, seeking "=" 15
    // finds 20, which fails here and becomes a NoMatch, while ">=" 15 stays on 20.
    if (found && o == u"=") {
        QStringList eq;
        for (int i = 0; i < n; ++i)
            eq << cols[i] + QStringLiteral(" = ") + holes[i];
        sqlite3_stmt* e = conn->prepareFresh(QStringLiteral("SELECT 1 FROM %1 WHERE _rowid_ = ?%2 AND %3")
                                                 .arg(table).arg(n + 1).arg(eq.join(QStringLiteral(" AND "))), false);
        for (int i = 0; i < n; ++i)
            conn->bind(e, i + 1, key[i]);
        conn->bind(e, n + 1, rowid);
        found = sqlite3_step(e) == SQLITE_ROW;
        sqlite3_finalize(e);
    }
    impl_->noMatch = !found;
    if (!found) {
        // Everything is read first, because otherwise a row fetched later would land at pos and
        // become current.
        impl_->fetchAll();
        impl_->pos = static_cast<int>(impl_->rows.size()); // no current row
        return false;
    }
    QStringList all;
    for (const QString& c : impl_->indexColumns)
        all << Connection::quoteName(c);
    impl_->detach();
    impl_->source.sql = QStringLiteral("SELECT _rowid_, * FROM %1 WHERE (%2) >= (SELECT %2 FROM %1 WHERE _rowid_ = ?1) ORDER BY %3")
                            .arg(table, all.join(u", "), order.join(u", "));
    // Bound as ?1 in the SQL above, which looks up the full index key of that row.
    impl_->source.params = {rowid};
    impl_->open();
    // equal keys of a non-unique index: start at the row found
    for (int i = 0; impl_->ensureRow(i); ++i) {
        if (impl_->rowid(static_cast<size_t>(i)) == rowid) {
            impl_->pos = i;
            break;
        }
    }
    return true;
}

bool Recordset::NoMatch() const
{
    return impl_->noMatch;
}

// Needs a current row and a source with row ids. The buffer starts as Nulls, and dirty tells a
// field set to Null from one not touched.
void Recordset::Edit()
{
    if (impl_->closed)
        closedRecordset();
    if (!impl_->source.rowid)
        throw DaoError(errNotUpdatable, QStringLiteral("データベースまたはオブジェクトは読み取り専用なので、更新できません。"));
    impl_->ensureRow(impl_->pos);
    impl_->checkCurrent();
    impl_->editMode = 1;
    impl_->buffer.assign(impl_->fields.size(), QVariant());
    impl_->dirty.assign(impl_->fields.size(), false);
}

// Needs no current row, and pos stays where it is, so after Update() the former row is current
// again.
void Recordset::AddNew()
{
    if (impl_->closed)
        closedRecordset();
    if (!impl_->source.rowid)
        throw DaoError(errNotUpdatable, QStringLiteral("データベースまたはオブジェクトは読み取り専用なので、更新できません。"));
    impl_->editMode = 2;
    impl_->buffer.assign(impl_->fields.size(), QVariant());
    impl_->dirty.assign(impl_->fields.size(), false);
}

void Recordset::Update()
{
    RecordsetImpl& r = *impl_;
    if (r.closed)
        closedRecordset();
    if (r.editMode == 0)
        throw DaoError(errUpdateWithoutEdit, QStringLiteral("Edit または AddNew を使わずに Update またはキャンセル更新しようとしました。"));
    auto conn = r.conn;
    // SQLite leaves it undefined whether a running SELECT sees rows changed on its own connection,
    // so the open readers are dealt with before the write.
    conn->drainReaders();
    QStringList cols;
    QVariantList values;
    for (size_t i = 0; i < r.fields.size(); ++i) {
        if (!r.dirty[i])
            continue;
        // An aliased field is written to the table's column, not to its alias.
        const QString base = r.baseColumns[i].isEmpty() ? r.fields[i].Name() : r.baseColumns[i];
        cols << Connection::quoteName(base);
        values << r.buffer[i];
    }
    const QString table = Connection::quoteName(r.source.table);
    QString sql;
    if (r.editMode == 2) {
        if (cols.isEmpty()) {
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table);
        } else {
            QStringList holes;
            for (int i = 0; i < cols.size(); ++i)
                holes << QStringLiteral("?%1").arg(i + 1);
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(u", "), holes.join(u", "));
        }
    } else {
        // An Edit that changed no field ends here without a write.
        if (cols.isEmpty()) {
            r.editMode = 0;
            return;
        }
        QStringList sets;
        for (int i = 0; i < cols.size(); ++i)
            sets << QStringLiteral("%1 = ?%2").arg(cols[i]).arg(i + 1);
        // The row id takes the number after the values: two changed fields give "SET A = ?1, B =
        // ?2 WHERE _rowid_ = ?3".
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE _rowid_ = ?%3").arg(table, sets.join(u", ")).arg(cols.size() + 1);
        values << r.rowid(static_cast<size_t>(r.pos));
    }
    UseBooleanTriggers(*conn, BooleanWrites::Other); // the values are the caller's, of any type
    sqlite3_stmt* s = conn->prepareRaw(sql);
    for (int i = 0; i < values.size(); ++i)
        conn->bind(s, i + 1, values[i]);
    // If this throws, editMode and the buffer are still in place, so the caller can correct a
    // value and call Update() again, or cancel.
    conn->run(s);
    // An added row is not put into the rows already read; just an edited one is read back.
    if (r.editMode == 1)
        r.refreshRow(r.pos);
    r.editMode = 0;
}

// Does nothing when no edit is open, so the move methods can call it freely. The buffer is left as
// it is, since the next Edit() or AddNew() refills it.
void Recordset::CancelUpdate()
{
    impl_->editMode = 0;
}

int Recordset::EditMode() const
{
    return impl_->editMode;
}

void Recordset::Close()
{
    impl_->close();
}

} // namespace dao
