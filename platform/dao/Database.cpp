/*
 * Carries DAO-style calls out on SQLite through one shared Connection: running action SQL, reading
 * a single value, opening recordsets, and making, listing and dropping tables, saved queries and
 * indexes. SQL text from callers passes through the Jet translation, while statements composed
 * here go to SQLite as written. Recordsets, table definitions and queries handed out receive the
 * same Connection, so they depend on it staying open. Open results are drained before caller SQL
 * or saved-query rows are written. Statements from the raw cache are reset after reading, because
 * the next caller gets the same one.
 */
#include "platform/dao/Database.h"

#include "platform/dao/Connection.h"
#include "platform/dao/QueryDef.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/RecordsetImpl.h"
#include "platform/dao/TableDef.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <sqlite3.h>

namespace dao {

namespace {

// Tells the layer's own tables and indexes, and those of SQLite, by prefix. Case is ignored, so
// "__DAO_Queries" is private too. Callers treat a private table as if it did not exist.
bool isPrivate(const QString& name)
{
    return name.startsWith(QLatin1String("__dao"), Qt::CaseInsensitive)
        || name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive);
}

// The one base table of a translated SELECT whose rows can be written back: a plain list of
// columns (or *) from one table, then only WHERE, ORDER BY or LIMIT. Empty when it is not so.
QString updatableTable(const QString& sql)
{
    // The text is scanned once from left to right with i as the cursor, and both lambdas move it.
    // An answer other than empty lets OpenRecordset add _rowid_ to the select list, so a doubtful
    // form must give the empty string.
    int depth = 0;
    int i = 0;
    const int n = static_cast<int>(sql.size());
    auto skipSpace = [&] {
        while (i < n && sql[i].isSpace())
            ++i;
    };
    // Gives an empty string, without moving, when the cursor stands on something else, such as a
    // comma or a quote.
    auto word = [&]() -> QString {
        int b = i;
        while (i < n && (sql[i].isLetterOrNumber() || sql[i] == u'_'))
            ++i;
        return sql.mid(b, i - b);
    };
    skipSpace();
    if (word().compare(QLatin1String("SELECT"), Qt::CaseInsensitive) != 0)
        return QString();
    // the select list, up to FROM at depth 0
    while (i < n) {
        const QChar c = sql[i];
        // Quoted text is jumped over whole, so a FROM within a literal or a quoted column name
        // does not end the select list. A doubled quote counts as content: in 'it''s' the scan
        // passes both middle quotes and stops at the last one.
        if (c == u'\'' || c == u'"') {
            int j = i + 1;
            while (j < n && !(sql[j] == c && (j + 1 >= n || sql[j + 1] != c)))
                j += sql[j] == c ? 2 : 1;
            i = j + 1;
            continue;
        }
        if (c == u'(')
            return QString(); // an expression or aggregate
        if (c.isLetter()) {
            const QString w = word();
            // A DISTINCT row may stand for several table rows, so there is no single row to write
            // back.
            if (w.compare(QLatin1String("DISTINCT"), Qt::CaseInsensitive) == 0)
                return QString();
            if (w.compare(QLatin1String("FROM"), Qt::CaseInsensitive) == 0 && depth == 0)
                break;
            continue;
        }
        ++i;
    }
    skipSpace();
    QString table;
    // A quoted table name is unquoted here, with each doubled quote becoming one, because
    // OpenRecordset stores the bare name in Source::table.
    if (i < n && sql[i] == u'"') {
        int j = i + 1;
        while (j < n) {
            if (sql[j] == u'"') {
                if (j + 1 < n && sql[j + 1] == u'"') {
                    table += u'"';
                    j += 2;
                    continue;
                }
                break;
            }
            table += sql[j++];
        }
        i = j + 1;
    } else {
        table = word();
    }
    if (table.isEmpty())
        return QString();
    skipSpace();
    if (i >= n)
        return table;
    // For "FROM a, b" the cursor is on the comma, so the word is empty and the query is refused.
    // JOIN, GROUP, UNION or an alias straight after the table is refused in the same way.
    const QString next = word();
    for (const char* ok : {"WHERE", "ORDER", "LIMIT"})
        if (next.compare(QLatin1String(ok), Qt::CaseInsensitive) == 0)
            return table;
    return QString();
}

} // namespace

Database::Database(std::shared_ptr<Connection> connection) : conn_(std::move(connection)) {}

// Closes the connection outright instead of just releasing this share of it: definitions, queries
// and recordsets still holding the Connection then find it closed.
Database::~Database()
{
    conn_->close();
}

QString Database::Name() const
{
    return conn_->path();
}

void Database::Close()
{
    conn_->close();
}

bool Database::IsOpen() const
{
    return conn_->isOpen();
}

// Runs one action statement. Parameters are positional: params[0] goes to slot 1, since SQLite
// counts slots from 1. The local p keeps the prepared statement alive until the run has ended,
// even if the cache drops it.
void Database::Execute(const QString& sql, int options, const QVariantList& params)
{
    conn_->ensureOpen();
    const Connection::PreparedPtr p = conn_->prepare(sql, options);
    // switching expires the statement: SQLite prepares it again at its first step
    UseBooleanTriggers(*conn_, ClassifyBooleanWrites(p->booleans, params));
    if (p->translation.type == dbQSelect || p->translation.type == dbQSetOperation)
        throw DaoError(errCannotExecuteSelect, QStringLiteral("選択クエリーは実行できません。"));
    // Results still open on this connection are read to their end first, so that they do not see
    // rows changed by this statement halfway through.
    conn_->drainReaders();
    for (int i = 0; i < params.size(); ++i)
        conn_->bind(p->stmt, i + 1, params[i]);
    // Cleared just before the run, so a statement that fails while running leaves 0, whereas one
    // refused earlier leaves the count of the previous call.
    conn_->recordsAffected = 0;
    conn_->recordsAffected = conn_->run(p.get());
}

// Gives the first column of the first row. No row gives nullopt, while a row holding Null gives an
// invalid QVariant inside the optional, so callers can tell the two apart.
std::optional<QVariant> Database::LookupValue(const QString& sql, const QVariantList& params)
{
    conn_->ensureOpen();
    const Connection::PreparedPtr p = conn_->prepare(sql, 0);
    if (p->translation.type != dbQSelect && p->translation.type != dbQSetOperation)
        throw DaoError(errInvalidOperation, QStringLiteral("アクション クエリーはレコードセットとして開けません。"));
    for (int i = 0; i < params.size(); ++i)
        conn_->bind(p->stmt, i + 1, params[i]);
    // The statement is shared with the cache and would stay in the middle of its read, keeping
    // SQLite's read lock. The destructor resets it on each way out, including the throw from
    // fail(), and after the return value has been built from its column.
    struct Reset {
        sqlite3_stmt* s;
        ~Reset() { sqlite3_reset(s); }
    } reset{p->stmt};
    const int rc = sqlite3_step(p->stmt);
    if (rc == SQLITE_DONE)
        return std::nullopt;
    if (rc != SQLITE_ROW)
        conn_->fail(rc);
    switch (sqlite3_column_type(p->stmt, 0)) {
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_INTEGER: {
        const qlonglong v = sqlite3_column_int64(p->stmt, 0);
        // Values that fit become int, larger ones stay 64-bit: 2147483647 comes back as int,
        // 2147483648 as qlonglong.
        if (v >= INT32_MIN && v <= INT32_MAX)
            return QVariant(static_cast<int>(v));
        return QVariant(v);
    }
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(p->stmt, 0));
    default: {
        // The text must be fetched before its length, because this call makes the UTF-16
        // conversion that the byte count refers to. Halving the bytes gives code units: "abc" is 6
        // bytes, so 3. fromUtf16 copies them before the reset invalidates the pointer.
        const void* t = sqlite3_column_text16(p->stmt, 0);
        return QVariant(QString::fromUtf16(static_cast<const char16_t*>(t), sqlite3_column_bytes16(p->stmt, 0) / 2));
    }
    }
}

int32_t Database::RecordsAffected() const
{
    return conn_->recordsAffected;
}

// Accepts either a table name or a SELECT. Both paths fill a Source, which RecordsetImpl then
// opens. Source::table and Source::rowid are set together only when rows can be traced back to one
// table by _rowid_.
std::unique_ptr<Recordset> Database::OpenRecordset(const QString& sqlOrTableName, int type, const QVariantList& params)
{
    conn_->ensureOpen();
    const QString text = sqlOrTableName.trimmed();
    // Group 1 is a bracketed name, which may hold spaces, as in [Log Data]; group 2 is a bare word
    // without spaces, brackets, quotes, parentheses or semicolons. Text matching neither is taken
    // as SQL.
    static const QRegularExpression plainName(QStringLiteral("^(?:\\[([^\\]]+)\\]|([^\\s\\[\\];()'\"]+))$"));
    RecordsetImpl::Source src;
    auto m = plainName.match(text);
    // The lone word SELECT is sent to the translator, so it is reported as faulty SQL and not as a
    // missing table.
    if (m.hasMatch() && m.captured(2).compare(QLatin1String("SELECT"), Qt::CaseInsensitive) != 0) {
        const QString name = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
        QString actual;
        if (isPrivate(name) || !conn_->tableExists(name, &actual))
            throw DaoError(errTableNotFound,
                           QStringLiteral("入力テーブルまたはクエリ '%1' が見つかりません。"
                                          "存在すること、および名前のつづりが正しいことを確認してください。").arg(name));
        src.table = actual;
        // A snapshot is not written back and needs no row number. For the other types _rowid_
        // comes first in the result, ahead of the table's own columns.
        src.rowid = type != dbOpenSnapshot;
        src.sql = src.rowid ? QStringLiteral("SELECT _rowid_, * FROM %1").arg(Connection::quoteName(actual))
                            : QStringLiteral("SELECT * FROM %1").arg(Connection::quoteName(actual));
    } else {
        if (type == dbOpenTable)
            throw DaoError(errInvalidOperation, QStringLiteral("テーブル タイプのレコードセットはテーブル名からだけ開けます。"));
        JetSql::Translation tr = JetSql::Translate(text);
        if (!tr.error.isEmpty())
            throw DaoError(tr.errorNumber ? tr.errorNumber : errSyntax, tr.error);
        if (tr.type != dbQSelect && tr.type != dbQSetOperation)
            throw DaoError(errInvalidOperation, QStringLiteral("アクション クエリーはレコードセットとして開けません。"));
        src.sql = tr.sql;
        src.types = tr.resultTypes;
        // Only a dynaset tries for write access. If the query is not a plain read of one table it
        // still opens, but without a table or row number in the Source.
        if (type == dbOpenDynaset) {
            const QString table = updatableTable(tr.sql);
            if (!table.isEmpty()) {
                // The position just after SELECT, 6 letters long: "SELECT a FROM t" becomes
                // "SELECT _rowid_, a FROM t". The first match is the right one, as updatableTable
                // accepts only text that begins with SELECT.
                const int at = static_cast<int>(tr.sql.indexOf(QLatin1String("SELECT"), 0, Qt::CaseInsensitive)) + 6;
                src.sql = tr.sql.left(at) + QStringLiteral(" _rowid_,") + tr.sql.mid(at);
                src.table = table;
                src.rowid = true;
            }
        }
    }
    src.params = params;
    auto impl = std::make_unique<RecordsetImpl>(conn_, type, src);
    impl->open();
    return std::make_unique<Recordset>(std::move(impl));
}

void Database::BeginTrans()
{
    conn_->begin();
}

void Database::CommitTrans()
{
    conn_->commit();
}

void Database::Rollback()
{
    conn_->rollback();
}

bool Database::InTransaction() const
{
    return conn_->transactionDepth() > 0;
}

// Lists the tables by name without regard to case, leaving out private ones, each with its
// definition loaded.
std::vector<std::shared_ptr<dao::TableDef>> Database::TableDefs()
{
    conn_->ensureOpen();
    QStringList names;
    sqlite3_stmt* s = conn_->prepareRaw(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name COLLATE NOCASE"));
    // The names are gathered and the cached statement reset before load() is called on the first
    // definition, so no read of sqlite_master is pending meanwhile.
    while (sqlite3_step(s) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_reset(s);
    std::vector<std::shared_ptr<dao::TableDef>> out;
    for (const QString& n : names) {
        if (isPrivate(n))
            continue;
        auto def = std::make_shared<dao::TableDef>(n, conn_);
        def->load();
        out.push_back(def);
    }
    return out;
}

// Gives nullptr for an unknown or private name instead of throwing. The definition carries the
// spelling stored in the database, not the one asked for.
std::shared_ptr<dao::TableDef> Database::TableDef(const QString& name)
{
    conn_->ensureOpen();
    QString actual;
    if (isPrivate(name) || !conn_->tableExists(name, &actual))
        return nullptr;
    auto def = std::make_shared<dao::TableDef>(actual, conn_);
    def->load();
    return def;
}

// The definition has no connection yet and nothing is written. The caller adds fields and indexes,
// then passes it to AppendTableDef, which creates the table.
std::shared_ptr<dao::TableDef> Database::CreateTableDef(const QString& name)
{
    return std::make_shared<dao::TableDef>(name, nullptr);
}

void Database::AppendTableDef(const std::shared_ptr<dao::TableDef>& def)
{
    conn_->ensureOpen();
    if (def->IsAppended() || conn_->tableExists(def->Name()))
        throw DaoError(errTableExists, QStringLiteral("テーブル '%1' は既に存在します。").arg(def->Name()));
    if (def->Name().trimmed().isEmpty() || isPrivate(def->Name()))
        throw DaoError(errInvalidOperation, QStringLiteral("テーブル名 '%1' は使えません。").arg(def->Name()));
    if (def->Fields().empty())
        throw DaoError(errNoFields, QStringLiteral("フィールドが定義されていません。"));
    // the table and its indexes appear together or not at all
    conn_->begin();
    // begin() stands before the try, so if it throws, the rollback in the handler does not run for
    // a transaction that was never started here.
    try {
        conn_->execRaw(def->createSql());
        for (const QString& sql : def->indexSql())
            conn_->execRaw(sql);
        // Attached only after the table and its indexes have been made, and before
        // saveProperties() stores what belongs to them. On failure the handler detaches it again,
        // so the definition does not pass for an existing table.
        def->attach(conn_);
        def->saveProperties();
        conn_->commit();
    } catch (...) {
        def->attach(nullptr);
        conn_->rollback();
        throw;
    }
}

void Database::DeleteTableDef(const QString& name)
{
    conn_->ensureOpen();
    QString actual;
    if (isPrivate(name) || !conn_->tableExists(name, &actual))
        throw DaoError(errItemNotFound, QStringLiteral("このコレクションには項目 '%1' がありません。").arg(name));
    conn_->execRaw(QStringLiteral("DROP TABLE %1").arg(Connection::quoteName(actual)));
}

// Makes an index for the layer's own use unless a matching one exists, so it can be called
// repeatedly. A private or missing table, an empty field list or an unknown field ends the call
// quietly, without an index or an error. An empty where means an index over all rows.
void Database::EnsureHiddenIndex(const QString& table, const QStringList& fields, const QString& where)
{
    conn_->ensureOpen();
    QString actual;
    if (isPrivate(table) || fields.isEmpty() || !conn_->tableExists(table, &actual))
        return;
    auto def = TableDef(actual);
    for (const QString& f : fields)
        if (!def->Field(f))
            return;
    auto text = [](sqlite3_stmt* s, int i) {
        const unsigned char* p = sqlite3_column_text(s, i);
        return p ? QString::fromUtf8(reinterpret_cast<const char*>(p)) : QString();
    };
    const QString whereClause = where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where;
    // These statements are nested and run for several indexes in turn, so each is a fresh one
    // finalised here, not a shared one from the cache.
    sqlite3_stmt* list = conn_->prepareFresh(QStringLiteral("PRAGMA index_list(%1)").arg(Connection::quoteName(actual)), false);
    bool found = false;
    while (!found && sqlite3_step(list) == SQLITE_ROW) {
        const QString name = text(list, 1);
        // Column 1 of index_list is the index name and column 4 tells whether it is partial.
        // Indexes with an ordinary name are passed over, but SQLite's automatic ones for unique
        // keys begin with sqlite_ and can match when no condition is asked for.
        if (!isPrivate(name) || (sqlite3_column_int(list, 4) != 0) != !where.isEmpty())
            continue;
        QStringList columns;
        sqlite3_stmt* info = conn_->prepareFresh(QStringLiteral("PRAGMA index_info(%1)").arg(Connection::quoteName(name)), false);
        while (sqlite3_step(info) == SQLITE_ROW)
            columns << text(info, 2);
        sqlite3_finalize(info);
        // The order of the fields counts: Day, Time matches an index on day, time but not one on
        // Time, Day.
        found = columns.join(u',').compare(fields.join(u','), Qt::CaseInsensitive) == 0;
        // The partial flag does not say which condition applies, so the stored CREATE INDEX text
        // is compared. This relies on the condition standing last in the statement built below;
        // the same condition worded differently leads to a second index.
        if (found && !where.isEmpty()) {
            sqlite3_stmt* sql = conn_->prepareFresh(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?1"), false);
            conn_->bind(sql, 1, name);
            found = sqlite3_step(sql) == SQLITE_ROW && text(sql, 0).endsWith(whereClause, Qt::CaseInsensitive);
            sqlite3_finalize(sql);
        }
    }
    // Finalised before the CREATE INDEX, so that no read of the schema is open while it changes.
    sqlite3_finalize(list);
    if (found)
        return;
    QStringList quoted;
    for (const QString& f : fields)
        quoted << Connection::quoteName(f);
    // index names are global and the table may be renamed: a random tail keeps them apart
    const QString name = QStringLiteral("__dao_index|") + actual + u'|'
        + QString::number(QRandomGenerator::global()->generate64(), 16);
    // The arg() call with several strings fills all places in one pass, so a "%1" inside a name or
    // condition is left as it is. The last place is empty or brings its own leading space.
    conn_->execRaw(QStringLiteral("CREATE INDEX %1 ON %2 (%3)%4")
                       .arg(Connection::quoteName(name), Connection::quoteName(actual), quoted.join(QStringLiteral(", ")), whereClause));
}

namespace {

// The table of saved queries is made only when the first one is stored, so a database without it
// is normal and the readers must ask before selecting from it.
bool hasQueryTable(Connection& c)
{
    sqlite3_stmt* s = c.prepareRaw(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = '__dao_queries'"));
    const bool has = sqlite3_step(s) == SQLITE_ROW;
    sqlite3_reset(s);
    return has;
}

} // namespace

std::vector<std::shared_ptr<dao::QueryDef>> Database::QueryDefs()
{
    conn_->ensureOpen();
    std::vector<std::shared_ptr<dao::QueryDef>> out;
    if (!hasQueryTable(*conn_))
        return out;
    sqlite3_stmt* s = conn_->prepareRaw(QStringLiteral("SELECT Name, SQL FROM \"__dao_queries\" ORDER BY Name"));
    while (sqlite3_step(s) == SQLITE_ROW) {
        const auto* name = static_cast<const char16_t*>(sqlite3_column_text16(s, 0));
        const auto* sql = static_cast<const char16_t*>(sqlite3_column_text16(s, 1));
        out.push_back(std::make_shared<dao::QueryDef>(conn_, QString::fromUtf16(name), sql ? QString::fromUtf16(sql) : QString()));
    }
    sqlite3_reset(s);
    return out;
}

// Name was declared COLLATE NOCASE, so "daily" finds "Daily"; the result carries the stored
// spelling. Gives nullptr when there is no such query, or no query table yet.
std::shared_ptr<dao::QueryDef> Database::QueryDef(const QString& name)
{
    conn_->ensureOpen();
    if (!hasQueryTable(*conn_))
        return nullptr;
    sqlite3_stmt* s = conn_->prepareRaw(QStringLiteral("SELECT Name, SQL FROM \"__dao_queries\" WHERE Name = ?1"));
    conn_->bind(s, 1, name);
    std::shared_ptr<dao::QueryDef> q;
    if (sqlite3_step(s) == SQLITE_ROW) {
        const auto* n = static_cast<const char16_t*>(sqlite3_column_text16(s, 0));
        const auto* sql = static_cast<const char16_t*>(sqlite3_column_text16(s, 1));
        q = std::make_shared<dao::QueryDef>(conn_, QString::fromUtf16(n), sql ? QString::fromUtf16(sql) : QString());
    }
    sqlite3_reset(s);
    return q;
}

// With an empty name the query is only prepared for the caller and not stored. Otherwise it is
// saved under a name that must be new, where upper and lower case of ASCII letters count as the
// same.
std::shared_ptr<dao::QueryDef> Database::CreateQueryDef(const QString& name, const QString& sql)
{
    conn_->ensureOpen();
    if (name.isEmpty())
        return PrepareUserQuery(sql);
    if (QueryDef(name))
        throw DaoError(errQueryExists, QStringLiteral("オブジェクト '%1' は既に存在します。").arg(name));
    auto q = std::make_shared<dao::QueryDef>(conn_, name, sql);
    // Checked before anything is written, so a query that throws here leaves neither a row nor a
    // newly made query table.
    q->check();
    conn_->execRaw(QStringLiteral("CREATE TABLE IF NOT EXISTS \"__dao_queries\" (Name TEXT PRIMARY KEY COLLATE NOCASE, SQL TEXT NOT NULL)"));
    conn_->drainReaders();
    sqlite3_stmt* s = conn_->prepareRaw(QStringLiteral("INSERT INTO \"__dao_queries\" (Name, SQL) VALUES (?1, ?2)"));
    conn_->bind(s, 1, name);
    conn_->bind(s, 2, sql);
    conn_->run(s);
    return q;
}

void Database::DeleteQueryDef(const QString& name)
{
    conn_->ensureOpen();
    // Looked up first because a DELETE that matches no row succeeds in SQLite, and the caller
    // would not learn that the name was wrong.
    if (!QueryDef(name))
        throw DaoError(errItemNotFound, QStringLiteral("このコレクションには項目 '%1' がありません。").arg(name));
    conn_->drainReaders();
    sqlite3_stmt* s = conn_->prepareRaw(QStringLiteral("DELETE FROM \"__dao_queries\" WHERE Name = ?1"));
    conn_->bind(s, 1, name);
    conn_->run(s);
}

// Gives a nameless query that is checked at once but not stored in the database, so faulty SQL is
// reported here and not at its first run.
std::shared_ptr<dao::QueryDef> Database::PrepareUserQuery(const QString& sql)
{
    conn_->ensureOpen();
    auto q = std::make_shared<dao::QueryDef>(conn_, QString(), sql);
    q->check();
    return q;
}

} // namespace dao
