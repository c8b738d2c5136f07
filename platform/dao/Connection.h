#pragma once

#include "platform/dao/DaoError.h"
#include "platform/dao/JetSql.h"
#include "platform/dao/TableDef.h"
#include "platform/dao/Types.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace dao {

class RecordsetImpl;

// The error for an SQLite failure: rc (extended), SQLite's message (read for the names it
// carries, never shown), the database file and errno of the failing system call. The
// description is Japanese and says what happened to which file.
DaoError mapError(int rc, const QString& message, const QString& path, int sysErrno = 0);
// The file, or the folder it lies in, cannot be written.
DaoError readOnlyError(const QString& path);

// The SQLite handle of one open database and what hangs on it: prepared statements kept for
// texts run again, open results, the transaction depth. Internal to the layer.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    static constexpr const char* kQueryTable = "__dao_queries";
    static constexpr const char* kPropertyTable = "__dao_properties";

    Connection(sqlite3* db, const QString& path);
    ~Connection();

    sqlite3* handle() const { return db_; }
    QString path() const { return path_; }
    bool isOpen() const { return db_ != nullptr; }
    void close();
    void ensureOpen() const; // 3420 when closed

    // A prepared statement for the translated text, from the cache when it was made before.
    // The statement is reset and its bindings cleared when handed out. The holder shares it
    // with the cache: it stays valid whatever is prepared or dropped from the cache meanwhile,
    // and a text asked for again while its statement is held gets a statement of its own.
    struct Prepared {
        Prepared() = default;
        Prepared(const Prepared&) = delete;
        Prepared& operator=(const Prepared&) = delete;
        ~Prepared();
        sqlite3_stmt* stmt = nullptr;
        JetSql::Translation translation;
        BooleanPlan booleans; // what a program statement writes into Boolean columns
    };
    using PreparedPtr = std::shared_ptr<Prepared>;
    PreparedPtr prepare(const QString& jet, int options, JetSql::Mode mode = JetSql::Program,
                        const QStringList& parameterNames = {});
    sqlite3_stmt* prepareRaw(const QString& sqliteSql); // cached, not translated
    // A statement of its own (the caller finalises it), under the authorizer when user is set.
    sqlite3_stmt* prepareFresh(const QString& sqliteSql, bool user);
    bool tableExists(const QString& name, QString* actualName = nullptr);
    static QString quoteName(const QString& name);
    void bind(sqlite3_stmt* stmt, int slot, const QVariant& value);
    // Steps an action statement to its end; rows changed.
    int32_t run(sqlite3_stmt* stmt);
    int32_t run(Prepared* p); // also counts the rows of a make-table query
    void execRaw(const QString& sqliteSql); // DDL and pragmas of the layer itself

    // Throws the DaoError for SQLite result code rc (read from the handle); a failure that
    // ends the transaction leaves it lost: CommitTrans then reports it and stores nothing.
    [[noreturn]] void fail(int rc);
    DaoError errorFor(int rc, const QString& message) const;

    // A table is made, dropped or altered: the column types translations were made with go.
    void schemaChanging() { schemaChanging_ = true; }
    std::vector<JetSql::Declared> columnsOf(const QString& table); // in order, with Jet types

    // User SQL is prepared and run under the authorizer: it reads the tables of the log and
    // calls the Jet functions, nothing of SQLite's own. stmt: the user statement about to run
    // (SQLite may prepare it again meanwhile); none for a result's rows.
    void setUserMode(bool on, sqlite3_stmt* stmt = nullptr);
    bool userMode() const { return userMode_; }
    int authorizeUser(int action, const char* a, const char* b); // SQLITE_OK or SQLITE_DENY

    // Open results are read to their end before anything writes.
    void addReader(RecordsetImpl* rs) { readers_.insert(rs); }
    void removeReader(RecordsetImpl* rs) { readers_.erase(rs); }
    void drainReaders();

    void begin();
    void commit();
    void rollback();
    int transactionDepth() const { return depth_; }

    int32_t recordsAffected = 0;

private:
    // What SQLite's own work for a user statement touches: a make-table query writes the
    // schema, data definition reads and rewrites it (and calls SQLite's functions to do so).
    enum class UserStatement { Query, MakeTable, Definition };
    static UserStatement kindOf(const char* sqliteSql);
    std::optional<int64_t> schemaVersion();
    void readUserTables();
    void trimCache();
    void abandonTransaction(const DaoError& cause);
    void checkTransaction();
    void endLost();

    sqlite3* db_;
    QString path_;
    bool userMode_ = false;
    UserStatement userStatement_ = UserStatement::Query;
    QSet<QString> userTables_; // lower case, read before user SQL is prepared
    std::optional<int64_t> userTablesVersion_; // the schema's version they were read at
    QString deniedTable_, deniedFunction_; // what the authorizer last refused, for the error
    QString userText_;                     // the user statement last prepared, for the error
    bool schemaChanging_ = false;
    QHash<QString, std::vector<JetSql::Declared>> tableColumns_; // by lower-case table name
    std::optional<int64_t> columnsVersion_; // the schema's version user SQL was last prepared at
    int depth_ = 0;
    std::unique_ptr<DaoError> lost_; // why the open transaction was given up
    std::set<RecordsetImpl*> readers_;
    struct CacheEntry {
        PreparedPtr prepared;
        std::list<QString>::iterator age;
    };
    QHash<QString, CacheEntry> cache_; // key: mode, options and the text
    std::list<QString> ages_;          // most recently used first
    QHash<QString, sqlite3_stmt*> raw_;
};

} // namespace dao
