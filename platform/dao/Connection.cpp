/*
 * Runs Jet SQL on one SQLite connection and turns SQLite's failures into DaoError. A statement
 * goes through prepare(), which translates it and keeps the result in a cache, then bind() and
 * run(); while SQLite compiles user SQL, the authorizer checks each table and function and notes
 * what it denied. fail() reads those notes, words the error through mapError() and, when a
 * transaction cannot go on, replaces it with one that is thrown away. Transactions nest by depth_:
 * the outermost level is a real transaction and the inner ones are savepoints. Changes of the
 * schema empty the cached translations, because these depend on column types.
 */
#include "platform/dao/Connection.h"

#include "platform/dao/JetFunctions.h"
#include "platform/dao/RecordsetImpl.h"

#include "platform/VbDate.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringEncoder>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <vector>

#include <unistd.h>

namespace dao {

namespace {

// Counted in statements: the 65th text put in the cache pushes out the one used longest ago.
constexpr int kCacheSize = 64;
// 64 MiB, or 67,108,864 bytes. A longer value makes SQLite answer SQLITE_TOOBIG, which mapError()
// reports as errOutOfResources.
constexpr int kMaxValueBytes = 64 * 1024 * 1024;
constexpr const char* kRefusedText =
    "この SQL ステートメントは実行できません。ログのテーブル以外のもの、または許可されていない操作を含んでいます。";

// A null name is not private, so the authorizer's arguments, which may be null, can be passed in
// as they come.
bool isPrivateName(const char* name)
{
    return name && sqlite3_strnicmp(name, "__dao", 5) == 0;
}

// User SQL may read and change the tables of the log, nothing else.
int authorize(void* self, int action, const char* a, const char* b, const char*, const char*)
{
    auto* conn = static_cast<Connection*>(self);
    // Looked at before the mode, so that the program's own table and index changes are noted as
    // well as the user's. It happens while the statement is compiled, before any of it runs.
    if (action == SQLITE_CREATE_TABLE || action == SQLITE_DROP_TABLE || action == SQLITE_ALTER_TABLE
        || action == SQLITE_CREATE_INDEX || action == SQLITE_DROP_INDEX)
        conn->schemaChanging();
    return conn->userMode() ? conn->authorizeUser(action, a, b) : SQLITE_OK;
}

bool isSqliteName(const char* name)
{
    return name && sqlite3_strnicmp(name, "sqlite_", 7) == 0;
}

// The functions user SQL reaches: ours, and SQLite's that Jet has with the same meaning or
// that the translation writes (ifnull for &, like for Like, count for TOP).
bool isJetFunction(const char* name)
{
    if (!name)
        return false;
    if (sqlite3_strnicmp(name, "jet_", 4) == 0)
        return true;
    // Whole names, in any letter case. SQLite's substr, for example, is not among them, so a user
    // query that calls it directly is denied and reads as an undefined function.
    for (const char* f : {"like", "ifnull", "count", "max", "min", "sum", "avg", "abs", "exp", "sin", "cos", "tan"})
        if (sqlite3_stricmp(name, f) == 0)
            return true;
    return false;
}

// What is done with a table (or a column of it).
constexpr int kTableActions[] = {SQLITE_READ, SQLITE_UPDATE, SQLITE_INSERT, SQLITE_DELETE};

} // namespace

// What a and b hold depends on the action: for a read or an update they are table and column, for
// a new index they are index and table, and for a function the name is in b. The order of the
// tests matters, since each later one relies on what the earlier ones have already turned away.
int Connection::authorizeUser(int action, const char* a, const char* b)
{
    switch (action) {
    // Denied for each kind of user statement. A BEGIN, COMMIT or SAVEPOINT typed by the user would
    // also put SQLite's state out of step with depth_, on which begin(), commit() and rollback()
    // rely.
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
        // Tested first, because the next condition lets a definition use any other function.
        if (b && sqlite3_stricmp(b, "load_extension") == 0)
            return SQLITE_DENY;
        if (userStatement_ == UserStatement::Definition || isJetFunction(b))
            return SQLITE_OK;
        // Kept for fail(), which words the refusal as "no such function" with this name.
        deniedFunction_ = QString::fromUtf8(b);
        return SQLITE_DENY;
    case SQLITE_CREATE_TABLE:
    case SQLITE_DROP_TABLE:
        return isPrivateName(a) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_CREATE_INDEX:
    case SQLITE_DROP_INDEX:
        return isPrivateName(a) || isPrivateName(b) ? SQLITE_DENY : SQLITE_OK;
    // For ALTER TABLE SQLite passes the database name first and the table second, so only b is
    // tested.
    case SQLITE_ALTER_TABLE:
        return isPrivateName(b) ? SQLITE_DENY : SQLITE_OK;
    default:
        break;
    }
    // Actions that are neither listed above nor work on a table's rows, such as SQLITE_SELECT,
    // pass here.
    if (std::find(std::begin(kTableActions), std::end(kTableActions), action) == std::end(kTableActions))
        return SQLITE_OK;
    // Comes before the test for definitions, so the layer's own tables stay closed to those too.
    // The name is not noted in deniedTable_, so this denial by itself gives the general refusal
    // text.
    if (isPrivateName(a))
        return SQLITE_DENY;
    // CREATE, DROP and ALTER make SQLite read and write its own schema table, which the tests
    // below would deny.
    if (userStatement_ == UserStatement::Definition)
        return SQLITE_OK;
    if (isSqliteName(a)) {
        // a make-table query enters its table in the schema: writes, and reads the row it wrote
        if (userStatement_ == UserStatement::MakeTable && (action != SQLITE_READ || (b && sqlite3_stricmp(b, "ROWID") == 0)))
            return SQLITE_OK;
    } else if (a && (userTables_.contains(QString::fromUtf8(a).toLower()) || (action == SQLITE_READ && b && !*b))) {
        return SQLITE_OK; // (no column at all: a table, a sub-select or a common table counted)
    }
    // SQLite's schema, its virtual tables (dbstat, json_each, ...): no table of the log
    if (deniedTable_.isEmpty() || deniedTable_.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
        deniedTable_ = QString::fromUtf8(a);
    // The first denied table is the one reported, but a sqlite_ name gives way to a later one,
    // because SQLite may read its schema before it comes to the table the user named.
    return SQLITE_DENY;
}

// Works on the translated text, not the Jet text. CREATE TABLE "A ""b""" AS SELECT ... is a
// MakeTable, CREATE TABLE T (N INTEGER) a Definition and a plain SELECT a Query. The make-table
// pattern has to be tried first, as its statements also begin with CREATE and would match the
// other one.
Connection::UserStatement Connection::kindOf(const char* sqliteSql)
{
    static const QRegularExpression makeTable(QStringLiteral("^\\s*CREATE\\s+TABLE\\s+(\"(?:[^\"]|\"\")*\"|\\S+)\\s+AS\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression definition(QStringLiteral("^\\s*(?:CREATE|DROP|ALTER)\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    const QString sql = QString::fromUtf8(sqliteSql ? sqliteSql : "");
    if (makeTable.match(sql).hasMatch())
        return UserStatement::MakeTable;
    return definition.match(sql).hasMatch() ? UserStatement::Definition : UserStatement::Query;
}

std::optional<int64_t> Connection::schemaVersion()
{
    // SQLite counts every change of the schema, by any connection
    sqlite3_stmt* v = prepareRaw(QStringLiteral("PRAGMA schema_version"));
    const std::optional<int64_t> version = sqlite3_step(v) == SQLITE_ROW ? std::optional<int64_t>(sqlite3_column_int64(v, 0))
                                                                         : std::nullopt;
    // Ends the read. A statement left in the middle of its rows would keep a read transaction
    // open.
    sqlite3_reset(v);
    return version;
}

void Connection::readUserTables()
{
    // kept while the schema stays as it was
    const std::optional<int64_t> version = schemaVersion();
    // When the version could not be read the test fails, and the names are read again on each
    // call.
    if (version && version == userTablesVersion_)
        return;
    // The version was taken before the names. If another program changes the schema between the
    // two reads, the older version is stored here, so the next call sees a difference and reads
    // again.
    userTablesVersion_ = version;
    userTables_.clear();
    sqlite3_stmt* s = prepareRaw(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    while (sqlite3_step(s) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        // Stored in lower case, the form in which authorizeUser() looks names up.
        if (name && !isSqliteName(name) && !isPrivateName(name))
            userTables_.insert(QString::fromUtf8(name).toLower());
    }
    sqlite3_reset(s);
}

// Needed around sqlite3_step as well as at compile time: when the schema has changed, SQLite
// compiles the statement again inside the step and asks the authorizer once more. The kind and
// text kept here must then be those of the statement being run, not of the last one prepared.
void Connection::setUserMode(bool on, sqlite3_stmt* stmt)
{
    userMode_ = on;
    if (!on)
        return;
    if (!stmt) { // the rows of a result
        userStatement_ = UserStatement::Query;
        return;
    }
    // Off while the table names are read: that query reads sqlite_master, which the authorizer
    // denies to a user query.
    userMode_ = false;
    readUserTables();
    userText_ = QString::fromUtf8(sqlite3_sql(stmt));
    userStatement_ = kindOf(sqlite3_sql(stmt));
    userMode_ = true;
}

Connection::Connection(sqlite3* db, const QString& path) : db_(db), path_(path)
{
    // No value or row one statement builds may pass this; the longest bodies the boards take are
    // a small part of it. (zeroblob(1000000000) would otherwise take the machine's memory.)
    sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
    // Without extended codes each failed constraint would arrive as plain SQLITE_CONSTRAINT, and
    // mapError() could not tell a duplicate key from a null or an overlong value.
    sqlite3_extended_result_codes(db_, 1);
    // With this setting off, a double-quoted name that matches no column is an error. With it on,
    // SQLite would take the misspelled name for a text value and give wrong rows without a word.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    // SQLite retries for up to five seconds when another program holds a lock; only then does
    // SQLITE_BUSY come back and become errLocked.
    sqlite3_busy_timeout(db_, 5000);
    JetFunctions::Register(db_);
    // SQLite keeps the plain pointer to this object, so the object must stay at its address as
    // long as the database is open.
    sqlite3_set_authorizer(db_, authorize, this);
}

Connection::~Connection()
{
    close();
}

// Does nothing the second time. The order counts: results let go of their statements, the cached
// statements are finalized, the transaction ends, and then the WAL is folded in, because a
// statement still reading could hold back both the commit and the checkpoint. A transaction marked
// as lost is rolled back, not committed.
void Connection::close()
{
    if (!db_)
        return;
    // results still open keep what they read; their statements go
    for (RecordsetImpl* rs : std::vector<RecordsetImpl*>(readers_.begin(), readers_.end()))
        rs->detach();
    readers_.clear();
    for (auto& e : cache_) {
        sqlite3_finalize(e.prepared->stmt);
        // A caller may still hold this Prepared through its shared pointer. The null makes the
        // finalize in its destructor a no-op instead of a second release.
        e.prepared->stmt = nullptr;
    }
    cache_.clear();
    ages_.clear();
    for (sqlite3_stmt* s : raw_)
        sqlite3_finalize(s);
    raw_.clear();
    // Closing in the middle of a transaction is the program shutting down during a receive or an
    // import: the rows stored so far are whole messages, so they are kept, not thrown away.
    // Callers that must undo (a failed conversion) roll back themselves first.
    if (depth_ > 0 && (lost_ || sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    depth_ = 0;
    lost_.reset();
    // fold the WAL into the file so that the file stands alone once closed
    sqlite3_exec(db_, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    // Accepts a connection that still has statements, such as one prepare() gave out without
    // caching it; SQLite then frees the connection when the last of them is finalized.
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

void Connection::ensureOpen() const
{
    if (!db_)
        throw DaoError(errObjectClosed, QStringLiteral("オブジェクトが無効か、設定されていません。(データベースは閉じられています)"));
}

namespace {

// Turns a name from an SQLite message back into the one the user wrote: "main.Log" becomes Log,
// and "jet_instr" becomes instr. Outer quotes go first, with doubled ones inside made single,
// since the prefixes can be seen only once the quotes are gone.
QString jetName(QString name)
{
    // SQLite quotes the token it stops at as the translation wrote it: "Subject", 'text'
    for (const QChar quote : {QChar(u'"'), QChar(u'\'')})
        if (name.size() >= 2 && name.front() == quote && name.back() == quote) {
            name = name.mid(1, name.size() - 2);
            name.replace(QString(2, quote), QString(quote));
            break;
        }

    if (name.startsWith(QLatin1String("main.")))
        name = name.mid(5);
    if (name.startsWith(QLatin1String("jet_")))
        name = name.mid(4);
    return name;
}

// The fields of "UNIQUE constraint failed: T.A, T.B", without their table.
QString constraintFields(const QString& message)
{
    const qsizetype at = message.indexOf(QLatin1String("failed: "));
    if (at < 0)
        return QString();
    QStringList fields;
    for (QString f : message.mid(at + 8).split(QStringLiteral(", "))) {
        // For an index on an expression SQLite names the index and not the columns, so there is no
        // field to show and the caller leaves that part out.
        if (f.startsWith(QLatin1String("index ")))
            return QString();
        // Takes what follows the last dot, so "T.A, T.B" ends as "A, B".
        fields << f.section(u'.', -1);
    }
    return fields.join(QStringLiteral(", "));
}

// An SQL statement that SQLite refused: its message read for what it names.
std::optional<DaoError> sqlError(const QString& message)
{
    struct Form {
        const char* pattern;
        int number;
        const char* text; // %1: the name the message carries
    };
    // The first pattern that matches wins, so the loose "syntax error" has to stay last. An entry
    // whose text holds %1 needs a first capture group in its pattern. For example, no such column:
    // Foo gives errTooFewParameters with Foo in the text, because Jet takes an unknown name for a
    // parameter.
    static const Form forms[] = {
        {"^no such column: (.+)$", errTooFewParameters, "パラメータが少なすぎます。1 を指定してください。(%1)"},
        {"^no such table: (.+)$", errTableNotFound, kTableNotFoundText},
        {"^no such function: (.+)$", errUndefinedFunction, kUndefinedFunctionText},
        {"^vtable constructor failed: (.+)$", errTableNotFound, kTableNotFoundText}, // SQLite's own, refused
        {"^no such index: (.+)$", errIndexNotFound, "インデックス '%1' が見つかりません。"},
        {"^(?:table|index|view|trigger) (.+) already exists$", errTableExists, "テーブル '%1' は既に存在します。"},
        {"^near \"(.*)\": syntax error$", errSyntax, "構文エラーです。'%1' の付近を確認してください。"},
        {"^unrecognized token: \"(.*)\"$", errSyntax, "構文エラーです。認識できない文字 %1 があります。"},
        {"^(incomplete input)$", errSyntax, "構文エラーです。SQL ステートメントが途中で終わっています。"},
        {"^wrong number of arguments to function (.+)\\(\\)$", errSyntax, "関数 '%1' の引数の数が正しくありません。"},
        {"^ambiguous column name: (.+)$", errAmbiguousField,
         "指定したフィールド '%1' は、SQL ステートメントの FROM 句にある複数のテーブルを参照しています。"},
        {"^misuse of (?:aggregate function|window function|aggregate) (.+)\\(\\)$", errAggregateMisuse,
         "集計関数 '%1' はこの位置には指定できません。"},
        {"^(.+) values for .+ columns$", errValueCount, "クエリの値の数と出力先のフィールドの数が一致しません。"},
        {"^table .+ has .+ columns but (.+) values were supplied$", errValueCount,
         "クエリの値の数と出力先のフィールドの数が一致しません。"},
        {"^(SELECTs to the left and right of .+) do not have the same number of result columns$", errUnionColumns,
         "ユニオン クエリの選択クエリの列数が一致しません。"},
        {"^sub-select returns (.+) columns - expected 1$", errSubqueryFields,
         "複数のフィールドを返すサブクエリは、この位置には指定できません。"},
        {"^(.+) (?:ORDER|GROUP) BY term out of range.*$", errSyntax, "ORDER BY 句または GROUP BY 句の列番号が範囲外です。"},
        {"^(?:a )?(GROUP BY) clause is required before HAVING$", errSyntax,
         "HAVING 句には GROUP BY 句が必要です。"},
        {"^no tables specified$", errSyntax, "構文エラーです。FROM 句がありません。"},
        {"^(parser stack overflow|Expression tree is too large .*)$", errQueryTooComplex, "クエリが複雑すぎます。"},
        {"^invalid procedure call \\((.+)\\)$", errInvalidCall, "プロシージャの呼び出し、または引数が不正です。(%1)"},
        {"^type mismatch \\((.+)\\)$", errTypeMismatch, "型が一致しません。(%1)"},
        {"^data type mismatch \\((.+)\\)$", errTypeMismatch, "抽出条件でデータ型が一致しません。(%1)"},
        {"^overflow \\((.+)\\)$", errOverflow, "オーバーフローしました。(%1)"},
        {"^invalid use of Null \\((.+)\\)$", errInvalidUseOfNull, "Null の使い方が不正です。(%1)"},
        {"^null key \\((.+)\\)$", errNullKey, kNullKeyText},
        {"^null value \\((.+)\\)$", errNullValue, kNullValueText},
        {"^(not authorized.*|access to .+ is prohibited)$", errRefused, kRefusedText},
        {"syntax error", errSyntax, "構文エラーです。"},
    };
    // Compiled once, at the first use, in the order of forms, so that one index serves both.
    static const std::vector<QRegularExpression> patterns = [] {
        std::vector<QRegularExpression> v;
        for (const Form& f : forms)
            v.emplace_back(QString::fromLatin1(f.pattern));
        return v;
    }();
    for (size_t i = 0; i < patterns.size(); ++i) {
        const auto m = patterns[i].match(message);
        if (!m.hasMatch())
            continue;
        QString text = QString::fromUtf8(forms[i].text);
        if (text.contains(QLatin1String("%1")))
            text = text.arg(jetName(m.captured(1)));
        return DaoError(forms[i].number, text);
    }
    // No form fits: mapError() then gives its general text for SQLITE_ERROR.
    return std::nullopt;
}

bool writable(const QString& path)
{
    // Also fails for a path that does not exist and for a file system mounted read-only, not just
    // for missing rights.
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

} // namespace

// Picks the most specific cause: first a file that cannot even be read, then a folder without
// write access, and otherwise the file itself. The folder matters even when the file is writable,
// because SQLite creates its journal or WAL beside the database.
DaoError readOnlyError(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (QFileInfo::exists(path) && ::access(QFile::encodeName(path).constData(), R_OK) != 0)
        return DaoError(errReadOnly, QStringLiteral("データベース '%1' を読み書きする権限がありません。"
                                                    "ファイルの権限を確認してください。").arg(path));
    if (!writable(folder))
        return DaoError(errReadOnly, QStringLiteral("フォルダ '%1' に書き込めないため、データベース '%2' を使えません。"
                                                    "フォルダの書き込み権限を確認してください。").arg(folder, path));
    return DaoError(errReadOnly, QStringLiteral("データベース '%1' は読み取り専用のため、変更できません。"
                                                "ファイルの書き込み権限を確認してください。").arg(path));
}

// Goes by the extended code first, where the kind of constraint counts, and then by the low byte,
// the primary code. A failed write, SQLITE_IOERR_WRITE, is 778; 778 & 0xFF is 10, which is
// SQLITE_IOERR. path only fills the texts and the tests of rights, and sysErrno is 0 when there is
// no system error to go by.
DaoError mapError(int rc, const QString& message, const QString& path, int sysErrno)
{
    switch (rc) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE: {
        const QString fields = constraintFields(message);
        return DaoError(errDuplicateKey,
                        QStringLiteral("インデックス、主キー、またはリレーションシップで値が重複しているので、"
                                       "テーブルを変更できませんでした。")
                            + (fields.isEmpty() ? QString() : QStringLiteral("(%1)").arg(fields)));
    }
    case SQLITE_CONSTRAINT_CHECK: {
        // The name of the CHECK constraint carries the rule and the field: "nz:Subject" reports an
        // empty text in Subject, "len:Subject" one that is too long. Constraints named otherwise
        // fall to the general validation text.
        static const QRegularExpression check(QStringLiteral("CHECK constraint failed: (nz|len):(.+)$"));
        if (auto m = check.match(message); m.hasMatch()) {
            if (m.captured(1) == u"nz")
                return DaoError(errZeroLength,
                                QStringLiteral("フィールド '%1' には長さ 0 の文字列を入力できません。").arg(m.captured(2)));
            return DaoError(errFieldTooSmall,
                            QStringLiteral("フィールド '%1' が小さすぎて、追加しようとしたデータを格納できません。")
                                .arg(m.captured(2)));
        }
        return DaoError(errValidationRule, QStringLiteral("テーブルの入力規則に反する値があるため、変更できませんでした。"));
    }
    case SQLITE_CONSTRAINT_NOTNULL:
        return DaoError(errNullValue, QString::fromUtf8(kNullValueText).arg(constraintFields(message)));
    default:
        break;
    }
    switch (rc & 0xFF) {
    case SQLITE_ERROR:
        if (auto e = sqlError(message))
            return *e;
        return DaoError(errSyntax, QStringLiteral("SQL ステートメントを実行できません。式、フィールド名、テーブル名を確認してください。"));
    case SQLITE_CONSTRAINT:
        return DaoError(errValidationRule, QStringLiteral("テーブルの入力規則に反する値があるため、変更できませんでした。"));
    case SQLITE_AUTH:
        return DaoError(errRefused, QString::fromUtf8(kRefusedText));
    case SQLITE_NOTADB:
        return DaoError(errNotADatabase, QStringLiteral("データベースの形式 '%1' を認識できません。").arg(path));
    case SQLITE_CORRUPT:
        return DaoError(errCorrupt, QStringLiteral("データベース '%1' は壊れています。").arg(path));
    case SQLITE_FULL:
        return DaoError(errDiskFull, QStringLiteral("ディスクの空き領域が不足しているため、データベース '%1' に書き込めませんでした。").arg(path));
    case SQLITE_READONLY:
        return readOnlyError(path);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DaoError(errLocked, QStringLiteral("データベース '%1' は他のプログラムがロックしているため、使えませんでした。"
                                                  "そのプログラムを終了してから、やり直してください。").arg(path));
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        // SQLite's errno is that of its last try, not of the reason: the folder tells
        if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
            return DaoError(errPathNotValid, QStringLiteral("'%1' は正しいパスではありません。フォルダが存在することを確認してください。").arg(path));
        // Either the error number or a direct test of the folder and the file marks this as a
        // matter of rights. A file that does not exist yet is judged by its folder alone.
        if (sysErrno == EACCES || sysErrno == EPERM || sysErrno == EROFS || (rc & 0xFF) == SQLITE_PERM
            || !writable(QFileInfo(path).absolutePath()) || (QFileInfo::exists(path) && !writable(path)))
            return readOnlyError(path);
        return DaoError(errReadOnly, QStringLiteral("データベース '%1' を開けません。").arg(path));
    case SQLITE_IOERR:
        // A file-size limit and a used-up quota read as a full disk too, since to the user they
        // are the same: no more can be written.
        if (sysErrno == ENOSPC || sysErrno == EFBIG || sysErrno == EDQUOT)
            return DaoError(errDiskFull, QStringLiteral("ディスクの空き領域が不足しているため、データベース '%1' に書き込めませんでした。").arg(path));
        if (sysErrno == EACCES || sysErrno == EPERM || sysErrno == EROFS)
            return readOnlyError(path);
        return DaoError(errDiskIo, QStringLiteral("ディスクまたはネットワークのエラーのため、データベース '%1' を読み書きできませんでした。").arg(path));
    case SQLITE_NOMEM:
    case SQLITE_TOOBIG:
        return DaoError(errOutOfResources, QStringLiteral("メモリが不足しているか値が大きすぎるため、データベース '%1' の処理を続けられません。").arg(path));
    default:
        return DaoError(errEngine, QStringLiteral("データベース '%1' の処理中に予期しないエラーが発生しました。").arg(path));
    }
}

DaoError Connection::errorFor(int rc, const QString& message) const
{
    return mapError(rc, message, path_, db_ ? sqlite3_system_errno(db_) : 0);
}

// Ends in a throw on each path. SQLite's message is read first, because later calls on the same
// connection would replace it.
void Connection::fail(int rc)
{
    QString message = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
    // what the authorizer kept from user SQL reads as Jet reads a name it does not know
    const bool refused = (rc & 0xFF) == SQLITE_AUTH || message.startsWith(QLatin1String("not authorized"))
        || (message.startsWith(QLatin1String("access to ")) && message.endsWith(QLatin1String(" is prohibited")));
    if (refused && deniedFunction_.isEmpty() && deniedTable_.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive)
        && !userText_.contains(deniedTable_, Qt::CaseInsensitive)) {
        // SQLite read its schema for a table of its own the statement names (pragma_table_info):
        // the error names that table
        static const QRegularExpression own(QStringLiteral("\\b(pragma_\\w+)"), QRegularExpression::CaseInsensitiveOption);
        if (const auto m = own.match(userText_); m.hasMatch())
            deniedTable_ = m.captured(1);
    }
    if (refused && (!deniedFunction_.isEmpty() || !deniedTable_.isEmpty())) {
        message = deniedFunction_.isEmpty() ? QStringLiteral("no such table: ") + deniedTable_
                                            : QStringLiteral("no such function: ") + deniedFunction_;
        // The message now has SQLite's form for an unknown name, and with this code mapError()
        // sends it to sqlError(), which finds the name in it. Left as SQLITE_AUTH it would give
        // only the general refusal.
        rc = SQLITE_ERROR;
    }
    // Cleared so that a later failure of another statement is not reported under these names.
    deniedTable_.clear();
    deniedFunction_.clear();
    const DaoError error = errorFor(rc, message);
    // A full disk or a failed write ends the whole transaction, so that none of its rows is
    // stored; SQLite may also have ended it by itself.
    if (db_ && depth_ > 0 && !lost_) {
        // Autocommit being on while depth_ is above zero means that SQLite has already rolled back
        // by itself. Other errors, a duplicate key for example, leave the transaction open for the
        // caller to decide.
        const int primary = rc & 0xFF;
        if (primary == SQLITE_FULL || primary == SQLITE_IOERR || primary == SQLITE_NOMEM || primary == SQLITE_CORRUPT
            || sqlite3_get_autocommit(db_))
            abandonTransaction(error);
    }
    throw error;
}

// Keys are put in at the front of ages_ and moved there again on each hit, so the back is the one
// unused for longest.
void Connection::trimCache()
{
    while (cache_.size() > kCacheSize) {
        const QString oldest = ages_.back();
        ages_.pop_back();
        cache_.remove(oldest); // a holder keeps its statement until it lets go
    }
}

Connection::Prepared::~Prepared()
{
    sqlite3_finalize(stmt);
}

// Gives a statement that nobody else is stepping, with its bindings empty. It comes from the cache
// when the cached one is free, and is otherwise translated and compiled anew. Throws DaoError when
// either step fails, in which case nothing is cached.
Connection::PreparedPtr Connection::prepare(const QString& jet, int options, JetSql::Mode mode,
                                            const QStringList& parameterNames)
{
    ensureOpen();
    QString key;
    key.reserve(jet.size() + 8);
    // The key joins the mode, the dbFailOnError bit, the parameter names and the text. The
    // separators are control characters, so that names and SQL do not run into one another: names
    // a and b give a, 0x1F, b, 0x1E and then the SQL. Of options only that one bit takes part.
    key += QChar(u'0' + mode);
    key += QChar(u'0' + ((options & dbFailOnError) ? 1 : 0));
    if (!parameterNames.isEmpty())
        key += parameterNames.join(QChar(0x1F));
    key += QChar(0x1E);
    key += jet;
    if (mode == JetSql::UserSql) { // another program may have changed a table meanwhile
        const std::optional<int64_t> version = schemaVersion();
        // A version that could not be read counts as changed: translating again costs time, while
        // a translation with old column types could give wrong results.
        schemaChanging_ = schemaChanging_ || !version || version != columnsVersion_;
        columnsVersion_ = version;
    }
    if (schemaChanging_) { // translations that knew the old columns' types go
        schemaChanging_ = false;
        tableColumns_.clear();
        cache_.clear();
        ages_.clear();
    }
    auto it = cache_.find(key);
    // A count of one means that only the cache holds it. Were a caller still reading rows from it,
    // the reset below would send that result back to its start.
    if (it != cache_.end() && it->prepared.use_count() == 1) {
        // Moves the list node itself, so the iterator kept in the entry stays valid.
        ages_.splice(ages_.begin(), ages_, it->age);
        sqlite3_reset(it->prepared->stmt);
        sqlite3_clear_bindings(it->prepared->stmt);
        return it->prepared;
    }
    auto p = std::make_shared<Prepared>();
    p->translation = JetSql::Translate(jet, options, mode, parameterNames,
                                       [this](const QString& table) { return columnsOf(table); });
    // The translator may leave the number at 0; it then counts as a syntax error.
    if (!p->translation.error.isEmpty())
        throw DaoError(p->translation.errorNumber ? p->translation.errorNumber : errSyntax, p->translation.error);
    if (mode != JetSql::UserSql)
        p->booleans = PlanBooleanWrites(p->translation);
    p->stmt = prepareFresh(p->translation.sql, mode == JetSql::UserSql);
    // Uses the iterator from the lookup above, so nothing in between may add to or remove from
    // cache_. columnsOf(), which the translation calls, touches only raw_ and tableColumns_.
    if (it != cache_.end())
        return p; // the cached one is in use: this one is the caller's alone
    ages_.push_front(key);
    cache_.insert(key, CacheEntry{p, ages_.begin()});
    trimCache();
    return p;
}

// The caller owns the statement and must finalize it. With user set, the authorizer judges the
// text as it is compiled, so the table names, text and kind have to be ready before, and the old
// notes of denials gone.
sqlite3_stmt* Connection::prepareFresh(const QString& sqliteSql, bool user)
{
    ensureOpen();
    sqlite3_stmt* stmt = nullptr;
    const void* tail = nullptr;
    if (user) {
        readUserTables();
        userText_ = sqliteSql;
        userStatement_ = kindOf(sqliteSql.toUtf8().constData());
        deniedTable_.clear();
        deniedFunction_.clear();
    }
    userMode_ = user;
    int rc = sqlite3_prepare16_v3(db_, sqliteSql.utf16(), static_cast<int>(sqliteSql.size() * 2),
                                  SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
    // Off again before anything else, including the error path, so that the layer's own statements
    // are not judged as the user's.
    userMode_ = false;
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        fail(rc);
    }
    // SQLite reports success with no statement for text that is empty or holds only spaces or
    // comments.
    if (!stmt)
        throw DaoError(errSyntax, QStringLiteral("SQL ステートメントがありません。"));
    // SQLite compiles just the first statement and points to the rest. "SELECT 1; " passes, since
    // only spaces and semicolons may follow, while "SELECT 1; DELETE FROM T" is refused instead of
    // losing its second half unnoticed.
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

// The statement stays the property of raw_: callers reset it and must not finalize it. There is
// one for each text, so asking for the same text while its rows are still being read starts that
// reading over.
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

// Text goes in as the database's own UTF-8, so that SQLite does not convert it again; the
// buffer becomes SQLite's. A lone surrogate has no UTF-8: SQLite's own conversion keeps it as
// it always has.
static int bindText(sqlite3_stmt* stmt, int slot, QStringView s)
{
    // An empty view may have a null data pointer, which SQLite would store as NULL; the literal
    // keeps it an empty text.
    if (s.isEmpty())
        return sqlite3_bind_text(stmt, slot, "", 0, SQLITE_STATIC);
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    // requiredSpace() is an upper bound, so the encoder cannot run past the buffer; the true
    // length is found from where it stopped.
    auto* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(utf8.requiredSpace(s.size()))));
    if (!buffer)
        return SQLITE_NOMEM;
    const char* end = utf8.appendToBuffer(buffer, s);
    if (utf8.hasError()) {
        std::free(buffer);
        return sqlite3_bind_text16(stmt, slot, s.utf16(), static_cast<int>(s.size() * 2), SQLITE_TRANSIENT);
    }
    // From here on SQLite owns the buffer and calls the function even when the bind fails, so
    // freeing it here as well would release it twice.
    return sqlite3_bind_text64(stmt, slot, buffer, static_cast<sqlite3_uint64>(end - buffer),
                               [](void* p) { std::free(p); }, SQLITE_UTF8);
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
            // True is stored as -1, as Jet does, so that comparisons with True in Jet's sense
            // hold.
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
            // The array is a local copy that ends with this block, so SQLite has to make its own.
            rc = sqlite3_bind_blob(stmt, slot, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QString:
            rc = bindText(stmt, slot, *static_cast<const QString*>(v.constData()));
            break;
        default:
            rc = bindText(stmt, slot, v.toString());
            break;
        }
    }
    // A slot the statement does not have is passed over: a value for slot 2 of a statement that
    // uses only ?1 does no harm.
    if (rc != SQLITE_OK && rc != SQLITE_RANGE)
        fail(rc);
}

// Steps to the end, dropping any rows, and returns the number of rows changed. Say an UPDATE
// changes 3 rows and a trigger 2 more: the total rises by 5 and the result is 3. A CREATE TABLE
// run next leaves the total as it was and gives 0.
int32_t Connection::run(sqlite3_stmt* stmt)
{
    const sqlite3_int64 before = sqlite3_total_changes64(db_);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        // A cached statement has to be usable again after a failure; the reset leaves the error
        // message for fail() to read.
        sqlite3_reset(stmt);
        fail(rc);
    }
    // sqlite3_changes keeps the count of the last INSERT, UPDATE or DELETE, so a DDL statement
    // would report someone else's rows; the total also counts what the layer's triggers did.
    // The statement's own rows: its count, once the total shows that it changed anything.
    const int32_t changed = sqlite3_total_changes64(db_) == before ? 0 : static_cast<int32_t>(sqlite3_changes64(db_));
    sqlite3_reset(stmt);
    return changed;
}

int32_t Connection::run(Prepared* p)
{
    int32_t changed = run(p->stmt);
    // A make-table query inserts through CREATE TABLE AS, which no change counter sees.
    if (p->translation.type == dbQMakeTable && !p->translation.makeTableTarget.isEmpty()) {
        // The target goes into the SQL as it stands, so it must already be quoted where needed.
        // The statement is finalized here and not kept in raw_, which would gain an entry for each
        // new table.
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
    // Transaction control and schema changes can disturb results that are half read, a ROLLBACK
    // for instance, so the rest of their rows is fetched first.
    drainReaders();
    sqlite3_stmt* s = prepareFresh(sqliteSql, false);
    // Finalizes the statement also when run() throws.
    struct Final {
        sqlite3_stmt* s;
        ~Final() { sqlite3_finalize(s); }
    } guard{s};
    run(s);
}

// Walks a copy of the set, so that a result which leaves readers_ during fetchAll() does not upset
// the loop.
void Connection::drainReaders()
{
    for (RecordsetImpl* rs : std::vector<RecordsetImpl*>(readers_.begin(), readers_.end()))
        rs->fetchAll();
}

// After a failure that ends the transaction, what the caller still writes in it goes into one
// that is thrown away when the caller ends it: nothing of it may be stored by itself.
void Connection::abandonTransaction(const DaoError& cause)
{
    if (!sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    // Plain sqlite3_exec, not execRaw(): lost_ is not set yet, so a failure there would go through
    // fail() and come back into this function.
    sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
    lost_ = std::make_unique<DaoError>(cause);
}

// SQLite ends a transaction by itself after some failures: found when the next one is asked for.
void Connection::checkTransaction()
{
    // SQLite in autocommit while depth_ is above zero means that the transaction counted here no
    // longer exists.
    if (depth_ > 0 && !lost_ && sqlite3_get_autocommit(db_))
        abandonTransaction(DaoError(errEngine, QStringLiteral("データベース '%1' の処理中にエラーが発生しました。").arg(path_)));
}

// The end of a lost transaction: the one thrown away goes when the outermost level ends.
void Connection::endLost()
{
    // Inner levels only count down. Lost at depth 2, an inner rollback() leaves depth 1 with lost_
    // still set, and an outer commit() then reaches 0, discards everything and throws the cause.
    if (--depth_ > 0)
        return;
    depth_ = 0;
    if (!sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    lost_.reset();
}

void Connection::begin()
{
    ensureOpen();
    checkTransaction();
    // IMMEDIATE takes the write lock at once, so a conflict with another program shows here and
    // not halfway through the changes.
    if (depth_ == 0)
        execRaw(QStringLiteral("BEGIN IMMEDIATE"));
    else
        execRaw(QStringLiteral("SAVEPOINT dao_%1").arg(depth_));
    // Counted only after SQLite has accepted it: if the statement throws, depth_ still tells the
    // true level. The savepoint opened at depth 1 is dao_1, and at depth 2 commit() and rollback()
    // find it as depth_ - 1.
    ++depth_;
}

void Connection::commit()
{
    ensureOpen();
    checkTransaction();
    if (lost_) {
        // A copy, because endLost() destroys the original when this is the outermost level.
        const DaoError cause = *lost_;
        endLost();
        throw DaoError(cause.Number(), cause.Description() + QStringLiteral("このトランザクションの変更は保存されていません。"));
    }
    if (depth_ == 0)
        throw DaoError(errNoTransaction, QStringLiteral("トランザクションを開始しないで、コミットまたはロールバックしようとしました。"));
    if (depth_ == 1)
        execRaw(QStringLiteral("COMMIT"));
    else
        execRaw(QStringLiteral("RELEASE dao_%1").arg(depth_ - 1));
    // Not reached when COMMIT throws, for example because the database is locked, so the caller
    // can try again or roll back at the same level.
    --depth_;
}

void Connection::rollback()
{
    ensureOpen();
    checkTransaction();
    if (lost_) {
        endLost();
        return; // already undone
    }
    if (depth_ == 0)
        throw DaoError(errNoTransaction, QStringLiteral("トランザクションを開始しないで、コミットまたはロールバックしようとしました。"));
    if (depth_ == 1) {
        execRaw(QStringLiteral("ROLLBACK"));
    } else {
        // ROLLBACK TO undoes the changes but leaves the savepoint in place; the RELEASE removes
        // it, so that SQLite's nesting matches depth_ again.
        execRaw(QStringLiteral("ROLLBACK TO dao_%1").arg(depth_ - 1));
        execRaw(QStringLiteral("RELEASE dao_%1").arg(depth_ - 1));
    }
    --depth_;
}

// Gives the translator each column's name, type and whether it belongs to the primary key. Answers
// are kept by lower-case table name until prepare() sees a schema change; an unknown table gives
// an empty list, which is kept as well.
std::vector<JetSql::Declared> Connection::columnsOf(const QString& table)
{
    const QString key = table.toLower();
    if (auto it = tableColumns_.find(key); it != tableColumns_.end())
        return *it;
    std::vector<JetSql::Declared> columns;
    // a column of PRIMARY KEY: of a single INTEGER column it is the rowid, with no index
    sqlite3_stmt* s = prepareRaw(QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?1)"));
    bind(s, 1, table);
    while (sqlite3_step(s) == SQLITE_ROW)
        columns.push_back({QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))),
                           TypeOfDecl(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))),
                           sqlite3_column_int(s, 2) > 0});
    sqlite3_reset(s);
    // the primary key of the program's tables: an index of ours marked so
    sqlite3_stmt* k = prepareRaw(QStringLiteral(
        "SELECT i.name FROM pragma_index_list(?1) AS l, pragma_index_info(l.name) AS i"
        " WHERE l.origin = 'pk' OR instr(l.name, '|P|') > 0"));
    bind(k, 1, table);
    while (sqlite3_step(k) == SQLITE_ROW) {
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(k, 0)));
        // Adds to the flag from the first query and does not replace it: a single INTEGER key
        // column has no index, so this second query would not find it.
        for (JetSql::Declared& c : columns)
            c.key = c.key || c.name.compare(name, Qt::CaseInsensitive) == 0;
    }
    sqlite3_reset(k);
    tableColumns_.insert(key, columns);
    return columns;
}

// Ignores the case of ASCII letters and gives the spelling stored in the schema through
// actualName. A private table counts as absent, though actualName may have been filled in by then.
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

// Inner quotes are doubled so that the name cannot end early: a"b becomes "a""b".
QString Connection::quoteName(const QString& name)
{
    QString q = name;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

} // namespace dao
