/*
 * Makes, opens and compacts SQLite files for the dao layer and reports failures as DaoError. The
 * three entry points turn the path into an absolute one and check the file system before SQLite
 * sees it, then go through connect, which returns a probed connection. Creating and opening wrap
 * that connection in a Database; compaction uses it for one VACUUM INTO and closes it again. When
 * creation fails after connecting, or compaction fails, the unfinished file is removed with its
 * companions before the error goes on.
 */
#include "platform/dao/DbEngine.h"

#include "platform/dao/Connection.h"
#include "platform/dao/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

namespace dao::DbEngine {

namespace {

bool failNextCompaction = false;

QString fullPath(const QString& file)
{
    return QFileInfo(file).absoluteFilePath();
}

DaoError notADatabase(const QString& path)
{
    return DaoError(errNotADatabase, QStringLiteral("データベースの形式 '%1' を認識できません。").arg(path));
}

// Ignores the result, so a setting that cannot be applied does not stop the open.
void pragma(sqlite3* db, const char* sql)
{
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Milliseconds, read at each connect: a change leaves connections that are already open as they
// were.
int busyTimeout = 5000;

// Opens and sets the connection up; probes with a read, since SQLite opens lazily.
std::shared_ptr<Connection> connect(const QString& path, bool create)
{
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it holds the error
        // details. They are read before the close below; without a handle, the text comes from the
        // code alone.
        const int sysErrno = db ? sqlite3_system_errno(db) : 0;
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        // The low byte is the primary code: SQLITE_IOERR_WRITE, 778, masks to 10, SQLITE_IOERR.
        if ((rc & 0xFF) == SQLITE_NOTADB || (rc & 0xFF) == SQLITE_CORRUPT)
            throw notADatabase(path);
        throw mapError(rc, message, path, sysErrno);
    }
    sqlite3_extended_result_codes(db, 1);
    auto conn = std::make_shared<Connection>(db, path);
    // Set before the probe, so that the probe itself waits for a lock instead of failing at once.
    sqlite3_busy_timeout(db, busyTimeout);
    // Reading the schema brings out a foreign, damaged or locked file here rather than in the
    // caller's first statement.
    rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const int primary = rc & 0xFF;
        const int sysErrno = sqlite3_system_errno(db);
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        conn->close();
        if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
            throw notADatabase(path);
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
            throw DaoError(errFileInUse, QStringLiteral("データベース '%1' は他のプログラムが使用中のため、開けません。"
                                                        "そのプログラムを終了してから、やり直してください。").arg(path));
        throw mapError(rc, message, path, sysErrno);
    }
    // SQLite opens a file it may not write read-only without a word: the log must be written
    if (sqlite3_db_readonly(db, "main") == 1) {
        conn->close();
        throw readOnlyError(path);
    }
    // a page of the log is one transaction: WAL keeps the file whole if the program dies in it
    pragma(db, "PRAGMA journal_mode = WAL");
    // With WAL, NORMAL syncs at checkpoints and not at each commit: a power cut can lose the last
    // commits but leaves the file consistent.
    pragma(db, "PRAGMA synchronous = NORMAL");
    return conn;
}

void removeWithCompanions(const QString& path)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

void syncFile(const QString& path)
{
    // A folder can be opened for reading but not for writing, so a read-only descriptor lets the
    // same helper sync files and folders.
    int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

DatabasePtr CreateDatabase(const QString& file, const QString& /*locale*/)
{
    const QString path = fullPath(file);
    // exists() follows links and is false for a link whose target is missing; the second test
    // stops SQLite from creating that target.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        throw DaoError(errDatabaseExists, QStringLiteral("データベース '%1' は既に存在します。").arg(path));
    auto conn = connect(path, true);
    // write the header now, so that the file is a database from the start
    int rc = sqlite3_exec(conn->handle(), "PRAGMA user_version = 1", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        // The error is built while the handle is still open, and the file is removed so that a
        // second try does not meet errDatabaseExists.
        const DaoError error = conn->errorFor(rc, QString::fromUtf8(sqlite3_errmsg(conn->handle())));
        conn->close();
        removeWithCompanions(path);
        throw error;
    }
    return std::make_shared<Database>(conn);
}

DatabasePtr OpenDatabase(const QString& file)
{
    const QString path = fullPath(file);
    QFileInfo info(path);
    if (!info.exists())
        throw DaoError(errFileNotFound, QStringLiteral("ファイル '%1' が見つかりません。").arg(path));
    // SQLite would take a zero-length file for a new, empty database, so it is refused before
    // connecting.
    if (info.isDir() || info.size() == 0)
        throw notADatabase(path);
    return std::make_shared<Database>(connect(path, false));
}

void CompactDatabase(const QString& source, const QString& destination)
{
    const QString src = fullPath(source);
    const QString dst = fullPath(destination);
    if (!QFileInfo::exists(src))
        throw DaoError(errFileNotFound, QStringLiteral("ファイル '%1' が見つかりません。").arg(src));
    if (QFileInfo::exists(dst) || QFileInfo(dst).isSymLink())
        throw DaoError(errDatabaseExists, QStringLiteral("データベース '%1' は既に存在します。").arg(dst));
    if (QFileInfo(src).size() == 0)
        throw notADatabase(src);
    auto conn = connect(src, false);
    try {
        if (failNextCompaction) {
            // Cleared before the throw, so that one request fails one compaction.
            failNextCompaction = false;
            QFile partial(dst);
            if (partial.open(QIODevice::WriteOnly))
                partial.write(QByteArray("SQLite format 3\0partial", 23));
            throw mapError(SQLITE_IOERR_WRITE, QString(), dst, 0);
        }
        sqlite3_stmt* s = conn->prepareFresh(QStringLiteral("VACUUM INTO ?1"), false);
        // Bound as a parameter, so a quote in the path needs no escaping.
        conn->bind(s, 1, dst);
        int rc = sqlite3_step(s);
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE)
            conn->fail(rc);
        syncFile(dst);
        // The folder is synced after the file, so that the new name, too, survives a power cut.
        syncFile(QFileInfo(dst).absolutePath());
    } catch (...) {
        conn->close();
        removeWithCompanions(dst);
        throw;
    }
    conn->close();
}

DaoError ReadOnlyError(const QString& file)
{
    return readOnlyError(fullPath(file));
}

void FailNextCompactionForTest()
{
    failNextCompaction = true;
}

void SetBusyTimeoutForTest(int milliseconds)
{
    busyTimeout = milliseconds;
}

} // namespace dao::DbEngine
