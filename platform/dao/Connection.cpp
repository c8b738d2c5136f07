#include "platform/dao/Connection.h"

#include "platform/dao/JetFunctions.h"
#include "platform/dao/RecordsetImpl.h"

#include "platform/VbDate.h"

#include <QDateTime>
#include <QRegularExpression>

#include <sqlite3.h>

#include <vector>

namespace dao {

namespace {

constexpr int kCacheSize = 64;

bool isPrivateName(const char* name)
{
    return name && sqlite3_strnicmp(name, "__dao", 5) == 0;
}

// User SQL may read and change the tables of the log, nothing else.
int authorize(void* self, int action, const char* a, const char* b, const char*, const char*)
{
    auto* conn = static_cast<Connection*>(self);
    if (!conn->userMode())
        return SQLITE_OK;
    switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
    case SQLITE_PRAGMA:
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_VTABLE:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_INDEX:
        return SQLITE_DENY;
    case SQLITE_FUNCTION:
        return b && sqlite3_stricmp(b, "load_extension") == 0 ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_READ:
    case SQLITE_UPDATE:
    case SQLITE_INSERT:
    case SQLITE_DELETE:
    case SQLITE_CREATE_TABLE:
    case SQLITE_DROP_TABLE:
        return isPrivateName(a) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_CREATE_INDEX:
    case SQLITE_DROP_INDEX:
    case SQLITE_ALTER_TABLE:
        return isPrivateName(b) ? SQLITE_DENY : SQLITE_OK;
    default:
        return SQLITE_OK;
    }
}

} // namespace

Connection::Connection(sqlite3* db, const QString& path) : db_(db), path_(path)
{
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_busy_timeout(db_, 5000);
    JetFunctions::Register(db_);
    sqlite3_set_authorizer(db_, authorize, this);
}

Connection::~Connection()
{
    close();
}

void Connection::close()
{
    if (!db_)
        return;
    // results still open keep what they read; their statements go
    for (RecordsetImpl* rs : std::vector<RecordsetImpl*>(readers_.begin(), readers_.end()))
        rs->detach();
    readers_.clear();
    for (auto& e : cache_)
        sqlite3_finalize(e.prepared.stmt);
    cache_.clear();
    ages_.clear();
    for (sqlite3_stmt* s : raw_)
        sqlite3_finalize(s);
    raw_.clear();
    // Closing in the middle of a transaction is the program shutting down during a receive or an
    // import: the rows stored so far are whole messages, so they are kept, not thrown away.
    // Callers that must undo (a failed conversion) roll back themselves first.
    if (depth_ > 0 && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    depth_ = 0;
    // fold the WAL into the file so that the file stands alone once closed
    sqlite3_exec(db_, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

void Connection::ensureOpen() const
{
    if (!db_)
        throw DaoError(errObjectClosed, QStringLiteral("オブジェクトが無効か、設定されていません。(データベースは閉じられています)"));
}

DaoError Connection::errorFor(int rc, const QString& message) const
{
    static const QRegularExpression noColumn(QStringLiteral("^no such column: (.+)$"));
    static const QRegularExpression noTable(QStringLiteral("^no such table: (.+)$"));
    static const QRegularExpression noFunction(QStringLiteral("^no such function: (.+)$"));
    static const QRegularExpression exists(QStringLiteral("^(?:table|index) (.+) already exists$"));
    static const QRegularExpression check(QStringLiteral("CHECK constraint failed: (nz|len):(.+)$"));
    switch (rc) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE:
        return DaoError(errDuplicateKey,
                        QStringLiteral("インデックス、主キー、またはリレーションシップで値が重複しているので、"
                                       "テーブルを変更できませんでした。(%1)").arg(message));
    case SQLITE_CONSTRAINT_CHECK:
        if (auto m = check.match(message); m.hasMatch()) {
            if (m.captured(1) == u"nz")
                return DaoError(errZeroLength,
                                QStringLiteral("フィールド '%1' には長さ 0 の文字列を入力できません。").arg(m.captured(2)));
            return DaoError(errFieldTooSmall,
                            QStringLiteral("フィールド '%1' が小さすぎて、追加しようとしたデータを格納できません。")
                                .arg(m.captured(2)));
        }
        break;
    case SQLITE_NOTADB:
        return DaoError(errNotADatabase, QStringLiteral("データベースの形式 '%1' を認識できません。").arg(path_));
    case SQLITE_AUTH:
        return DaoError(errRefused, QStringLiteral("この SQL ステートメントは実行できません。(%1)").arg(message));
    case SQLITE_ERROR:
        if (auto m = noColumn.match(message); m.hasMatch())
            return DaoError(errTooFewParameters,
                            QStringLiteral("パラメータが少なすぎます。1 を指定してください。(%1)").arg(m.captured(1)));
        if (auto m = noTable.match(message); m.hasMatch())
            return DaoError(errTableNotFound,
                            QStringLiteral("入力テーブルまたはクエリ '%1' が見つかりません。"
                                           "存在すること、および名前のつづりが正しいことを確認してください。")
                                .arg(m.captured(1)));
        if (auto m = noFunction.match(message); m.hasMatch()) {
            QString name = m.captured(1);
            if (name.startsWith(QLatin1String("jet_")))
                name = name.mid(4);
            return DaoError(errUndefinedFunction, QStringLiteral("式に未定義関数 '%1' があります。").arg(name));
        }
        if (auto m = exists.match(message); m.hasMatch())
            return DaoError(errTableExists, QStringLiteral("テーブル '%1' は既に存在します。").arg(m.captured(1)));
        if (message.contains(QLatin1String("syntax error")) || message.contains(QLatin1String("incomplete input"))
            || message.startsWith(QLatin1String("wrong number of arguments")))
            return DaoError(errSyntax, QStringLiteral("構文エラーです。(%1)").arg(message));
        break;
    default:
        break;
    }
    return DaoError(errEngine, message);
}

void Connection::fail(int rc, const QString& context) const
{
    QString message = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
    if (!context.isEmpty() && errorFor(rc, message).Number() == errEngine)
        message = context + QStringLiteral(": ") + message;
    throw errorFor(rc, message);
}

void Connection::trimCache()
{
    while (cache_.size() > kCacheSize) {
        const QString oldest = ages_.back();
        ages_.pop_back();
        auto it = cache_.find(oldest);
        if (it != cache_.end()) {
            sqlite3_finalize(it->prepared.stmt);
            cache_.erase(it);
        }
    }
}

Connection::Prepared* Connection::prepare(const QString& jet, int options, JetSql::Mode mode,
                                          const QStringList& parameterNames)
{
    ensureOpen();
    QString key;
    key.reserve(jet.size() + 8);
    key += QChar(u'0' + mode);
    key += QChar(u'0' + ((options & dbFailOnError) ? 1 : 0));
    if (!parameterNames.isEmpty())
        key += parameterNames.join(QChar(0x1F));
    key += QChar(0x1E);
    key += jet;
    auto it = cache_.find(key);
    if (it != cache_.end()) {
        ages_.splice(ages_.begin(), ages_, it->age);
        sqlite3_reset(it->prepared.stmt);
        sqlite3_clear_bindings(it->prepared.stmt);
        return &it->prepared;
    }
    Prepared p;
    p.translation = JetSql::Translate(jet, options, mode, parameterNames);
    if (!p.translation.error.isEmpty())
        throw DaoError(p.translation.errorNumber ? p.translation.errorNumber : errSyntax, p.translation.error);
    p.stmt = prepareFresh(p.translation.sql, mode == JetSql::UserSql);
    ages_.push_front(key);
    auto inserted = cache_.insert(key, CacheEntry{p, ages_.begin()});
    trimCache();
    inserted = cache_.find(key);
    return &inserted->prepared;
}

sqlite3_stmt* Connection::prepareFresh(const QString& sqliteSql, bool user)
{
    ensureOpen();
    sqlite3_stmt* stmt = nullptr;
    const void* tail = nullptr;
    userMode_ = user;
    int rc = sqlite3_prepare16_v3(db_, sqliteSql.utf16(), static_cast<int>(sqliteSql.size() * 2),
                                  SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
    userMode_ = false;
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        fail(rc);
    }
    if (!stmt)
        throw DaoError(errSyntax, QStringLiteral("SQL ステートメントがありません。"));
    if (tail) {
        const auto* rest = static_cast<const char16_t*>(tail);
        const auto* end = reinterpret_cast<const char16_t*>(sqliteSql.utf16()) + sqliteSql.size();
        for (; rest < end; ++rest) {
            if (!QChar(*rest).isSpace() && *rest != u';') {
                sqlite3_finalize(stmt);
                throw DaoError(errCharactersAfterEnd, QStringLiteral("SQL ステートメントの後に文字が見つかりました。"));
            }
        }
    }
    return stmt;
}

sqlite3_stmt* Connection::prepareRaw(const QString& sqliteSql)
{
    auto it = raw_.find(sqliteSql);
    if (it != raw_.end()) {
        sqlite3_reset(*it);
        sqlite3_clear_bindings(*it);
        return *it;
    }
    sqlite3_stmt* s = prepareFresh(sqliteSql, false);
    raw_.insert(sqliteSql, s);
    return s;
}

void Connection::bind(sqlite3_stmt* stmt, int slot, const QVariant& v)
{
    int rc = SQLITE_OK;
    if (!v.isValid() || v.isNull()) {
        rc = sqlite3_bind_null(stmt, slot);
    } else if (v.userType() == qMetaTypeId<VbDate>()) {
        rc = sqlite3_bind_double(stmt, slot, v.value<VbDate>().value);
    } else {
        switch (v.userType()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(stmt, slot, v.toBool() ? -1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::UShort:
            rc = sqlite3_bind_int(stmt, slot, v.toInt());
            break;
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
            rc = sqlite3_bind_int64(stmt, slot, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt, slot, v.toDouble());
            break;
        case QMetaType::QDateTime:
            rc = sqlite3_bind_double(stmt, slot, VbDate::fromDateTime(v.toDateTime()).value);
            break;
        case QMetaType::QDate:
            rc = sqlite3_bind_double(stmt, slot, VbDate::fromDate(v.toDate()).value);
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob(stmt, slot, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QString: {
            const QString& s = *static_cast<const QString*>(v.constData());
            rc = sqlite3_bind_text16(stmt, slot, s.utf16(), static_cast<int>(s.size() * 2), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QString s = v.toString();
            rc = sqlite3_bind_text16(stmt, slot, s.utf16(), static_cast<int>(s.size() * 2), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK && rc != SQLITE_RANGE)
        fail(rc);
}

int32_t Connection::run(sqlite3_stmt* stmt)
{
    const sqlite3_int64 before = sqlite3_total_changes64(db_);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        sqlite3_reset(stmt);
        fail(rc);
    }
    // sqlite3_changes keeps the count of the last INSERT, UPDATE or DELETE: a DDL statement
    // would report someone else's rows, so count only what this one did.
    const int32_t changed = static_cast<int32_t>(sqlite3_total_changes64(db_) - before);
    sqlite3_reset(stmt);
    return changed;
}

int32_t Connection::run(Prepared* p)
{
    int32_t changed = run(p->stmt);
    // A make-table query inserts through CREATE TABLE AS, which no change counter sees.
    if (p->translation.type == dbQMakeTable && !p->translation.makeTableTarget.isEmpty()) {
        sqlite3_stmt* s = prepareFresh(QStringLiteral("SELECT count(*) FROM ") + p->translation.makeTableTarget, false);
        if (sqlite3_step(s) == SQLITE_ROW)
            changed = static_cast<int32_t>(sqlite3_column_int64(s, 0));
        sqlite3_finalize(s);
    }
    return changed;
}

void Connection::execRaw(const QString& sqliteSql)
{
    ensureOpen();
    drainReaders();
    sqlite3_stmt* s = prepareFresh(sqliteSql, false);
    struct Final {
        sqlite3_stmt* s;
        ~Final() { sqlite3_finalize(s); }
    } guard{s};
    run(s);
}

void Connection::drainReaders()
{
    for (RecordsetImpl* rs : std::vector<RecordsetImpl*>(readers_.begin(), readers_.end()))
        rs->fetchAll();
}

// SQLite ends a transaction by itself after some failures (a full disk, for one); the depth
// follows, and the commit that meets it reports the loss instead of committing nothing.
bool Connection::transactionLost()
{
    if (depth_ > 0 && sqlite3_get_autocommit(db_)) {
        depth_ = 0;
        return true;
    }
    return false;
}

void Connection::begin()
{
    ensureOpen();
    transactionLost();
    if (depth_ == 0)
        execRaw(QStringLiteral("BEGIN IMMEDIATE"));
    else
        execRaw(QStringLiteral("SAVEPOINT dao_%1").arg(depth_));
    ++depth_;
}

void Connection::commit()
{
    ensureOpen();
    if (transactionLost())
        throw DaoError(errEngine, QStringLiteral("トランザクションは障害のため取り消されました。変更は保存されていません。"));
    if (depth_ == 0)
        throw DaoError(errNoTransaction, QStringLiteral("トランザクションを開始しないで、コミットまたはロールバックしようとしました。"));
    if (depth_ == 1)
        execRaw(QStringLiteral("COMMIT"));
    else
        execRaw(QStringLiteral("RELEASE dao_%1").arg(depth_ - 1));
    --depth_;
}

void Connection::rollback()
{
    ensureOpen();
    if (transactionLost())
        return; // already undone
    if (depth_ == 0)
        throw DaoError(errNoTransaction, QStringLiteral("トランザクションを開始しないで、コミットまたはロールバックしようとしました。"));
    if (depth_ == 1) {
        execRaw(QStringLiteral("ROLLBACK"));
    } else {
        execRaw(QStringLiteral("ROLLBACK TO dao_%1").arg(depth_ - 1));
        execRaw(QStringLiteral("RELEASE dao_%1").arg(depth_ - 1));
    }
    --depth_;
}

bool Connection::tableExists(const QString& name, QString* actualName)
{
    sqlite3_stmt* s = prepareRaw(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE"));
    bind(s, 1, name);
    bool found = false;
    if (sqlite3_step(s) == SQLITE_ROW) {
        found = true;
        if (actualName)
            *actualName = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    }
    sqlite3_reset(s);
    return found && !isPrivateName(name.toUtf8().constData());
}

QString Connection::quoteName(const QString& name)
{
    QString q = name;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

} // namespace dao
