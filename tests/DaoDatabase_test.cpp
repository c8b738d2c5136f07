/*
 * Runs the dao database layer against real files in a temporary folder and checks the values it
 * returns, the Jet error numbers it throws and the texts that go with them. The first fixture
 * starts from an empty three-column table, the second from a log made by mdlMakeDB with seven
 * messages in two boards. Failing calls are wrapped in lambdas, so that a DaoError becomes a
 * number to compare, with 0 for success. SQL takes two routes: the program's own goes straight to
 * the database object, the user's through a checked or saved query. Statements within a test build
 * on the rows left by the earlier ones, so their order matters.
 */
#include "platform/dao/Database.h"
#include "platform/dao/DbEngine.h"
#include "platform/dao/QueryDef.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"

#include "support/DaoErrorOf.h"
#include "support/QtPrint.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"

#include "platform/dao/Connection.h"

#include "engine/mdlMakeDB.h"

#include <QFile>
#include <QRegularExpression>

#include <sqlite3.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace dao;

namespace {

// A database with one small table T(K long key, S text 5 not empty, Z text allowing "").
class DaoDatabase : public ::testing::Test {
protected:
    // gtest builds a new fixture object for each test, so each one starts with its own folder and
    // an empty T.
    void SetUp() override
    {
        db = DbEngine::CreateDatabase(tmp.file("t.mdb"));
        makeTable();
    }
    // The rename test calls this a second time, while the renamed table still exists with its
    // index. Nothing in here may therefore depend on an otherwise empty database.
    void makeTable()
    {
        auto def = db->CreateTableDef("T");
        def->AppendField(def->CreateField("K", dbLong));
        // S keeps the default for empty text, which refuses ''. With the size of 5, 'a' is stored,
        // '123456' is too long and '' is an error of its own. Z differs in both points, so the
        // tests can put '' or long texts there.
        auto s = def->CreateField("S", dbText, 5);
        def->AppendField(s);
        auto z = def->CreateField("Z", dbText, 255);
        z->setAllowZeroLength(true);
        def->AppendField(z);
        auto pk = def->CreateIndex("PK");
        // The primary key on K is what turns a second row with the same K into errDuplicateKey;
        // several tests count on that.
        pk->AppendField("K");
        pk->setPrimary(true);
        def->AppendIndex(pk);
        db->AppendTableDef(def);
    }
    // The condition is appended directly to the table name, so it has to begin with a space, as in
    // " WHERE K = 2". A Count without GROUP BY gives one row even for an empty table, so no end
    // check is needed before reading N.
    int count(const QString& where = "")
    {
        auto rs = db->OpenRecordset("SELECT Count(*) AS N FROM T" + where, dbOpenSnapshot);
        return rs->Fields("N").Value().toInt();
    }
    // Declared before db and so destroyed after it: members go in reverse order, and the fixture
    // lets go of the database while its folder object still exists.
    TempFolder tmp;
    DatabasePtr db;
};

TEST_F(DaoDatabase, EngineErrorsCarryJetNumbers)
{
    // Opening must not create the file, although SQLite can do so by itself.
    EXPECT_EQ(DaoErrorOf([&] { DbEngine::OpenDatabase(tmp.file("missing.mdb")); }), errFileNotFound);
    // SQLite takes a file of zero bytes for a new, empty database, so this refusal has to come
    // from the layer.
    EXPECT_EQ(DaoErrorOf([&] { DbEngine::OpenDatabase(tmp.write("empty.mdb", "")); }), errNotADatabase);
    // sqlite3_open does not read the file header; a wrong one shows at the first read. The error
    // is expected from OpenDatabase itself, not from a later query.
    EXPECT_EQ(DaoErrorOf([&] { DbEngine::OpenDatabase(tmp.write("text.mdb", QByteArray(4096, 'x'))); }), errNotADatabase);
    // SetUp has already made t.mdb, and creating must not replace it.
    EXPECT_EQ(DaoErrorOf([&] { DbEngine::CreateDatabase(tmp.file("t.mdb")); }), errDatabaseExists);
    EXPECT_EQ(DaoErrorOf([&] { DbEngine::CreateDatabase(tmp.file("no/such/folder/x.mdb")); }), errPathNotValid);
    EXPECT_EQ(db->Name(), tmp.file("t.mdb"));
}

// What the user reads: Japanese, none of SQLite's own words (outside the quoted names).
bool readable(QString description)
{
    // File paths and table names are quoted in the messages and may hold any Latin letters, so
    // they are taken out before the search for English words.
    description.remove(QRegularExpression(QStringLiteral("'[^']*'")));
    // Four lower-case letters in a row count as an English word. Short names pass: "SQLite" has
    // just "ite" in lower case, "Jet" just "et". An SQLite text such as "no such table" fails
    // because of "such".
    static const QRegularExpression english(QStringLiteral("[a-z]{4,}"));
    // Hiragana and katakana, then the common kanji. At least one such character is required, so an
    // empty description is not readable either.
    static const QRegularExpression japanese(QStringLiteral("[\\x{3040}-\\x{30FF}\\x{4E00}-\\x{9FFF}]"));
    return japanese.match(description).hasMatch() && !english.match(description).hasMatch();
}

// The number stays 0 when nothing was thrown, so a comparison with an expected error number also
// fails if the call succeeded.
struct Failure {
    int number = 0;
    QString description;
};

// Like DaoErrorOf, but it keeps the description too. Just DaoError is caught; another exception
// passes through and fails the test.
Failure failureOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const DaoError& e) {
        return {e.Number(), e.Description()};
    }
    return {};
}

void chmodPath(const QString& path, int mode)
{
    ::chmod(QFile::encodeName(path).constData(), mode);
}

// The steps share one file and change its permissions as they go. Each step has to put back what
// the next one needs, and the single row stored at the start is counted again after the lock has
// gone.
TEST_F(DaoDatabase, FileFailuresSayWhatHappenedToWhichFile)
{
    db->Execute("INSERT INTO T VALUES(1, 'a', '')");
    // Closed before the permissions change, so that the attempts below open the file anew instead
    // of working through a handle that was opened with full rights.
    db->Close();
    const QString file = tmp.file("t.mdb");

    // a folder that takes no new file: not even the journal beside the log
    chmodPath(file, 0666);
    // Read and search, but no write for anybody: existing files can be opened, new ones cannot be
    // created. The file itself stays writable (0666), so the failure must be put down to the
    // folder.
    chmodPath(tmp.path(), 0555);
    // Permission bits do not hold back root, so the calls go through RunUnprivileged. The lambda
    // answers with one bool, which is why all conditions are joined with && rather than written as
    // separate EXPECT lines.
    EXPECT_TRUE(RunUnprivileged([&] {
        const Failure open = failureOf([&] { DbEngine::OpenDatabase(file); });
        const Failure create = failureOf([&] { DbEngine::CreateDatabase(tmp.file("new.mdb")); });
        return open.number == errReadOnly && open.description.contains(tmp.path()) && open.description.contains(file)
            && open.description.contains(u"フォルダ") && readable(open.description) && create.number == errReadOnly
            && create.description.contains(tmp.path()) && readable(create.description);
    }));
    // a file that may not be written, in a folder that may
    chmodPath(tmp.path(), 0777);
    // The reverse case: the folder takes new files and the file refuses writing. The number is
    // errReadOnly again, so the text has to tell the two cases apart, "フォルダ" above and "読み取り専用"
    // here.
    chmodPath(file, 0444);
    EXPECT_TRUE(RunUnprivileged([&] {
        const Failure open = failureOf([&] { DbEngine::OpenDatabase(file); });
        return open.number == errReadOnly && open.description.contains(file) && open.description.contains(u"読み取り専用")
            && readable(open.description);
    }));
    // Both are made writable for the owner again; the insert, the lock and junk.mdb below need it.
    chmodPath(file, 0644);
    chmodPath(tmp.path(), 0700);

    // another program in the middle of a write
    DbEngine::SetBusyTimeoutForTest(50);
    // Opened after the busy timeout was changed, so the new value applies whether it is read on
    // opening or on waiting.
    db = DbEngine::OpenDatabase(file);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once instead of at the first write, so the insert
    // below meets a lock that is surely held. The DELETE stays uncommitted.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; DELETE FROM T", nullptr, nullptr, nullptr), SQLITE_OK);
    const Failure locked = failureOf([&] { db->Execute("INSERT INTO T VALUES(2, 'b', '')", dbFailOnError); });
    EXPECT_EQ(locked.number, errLocked);
    EXPECT_TRUE(locked.description.contains(file) && readable(locked.description)) << locked.description.toStdString();
    // The rollback brings back the row deleted by the other connection and releases the lock. The
    // count of 1 further down then shows two things: row 1 is there again, and the refused row 2
    // was not stored late.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    DbEngine::SetBusyTimeoutForTest(5000);
    EXPECT_EQ(count(), 1);

    // no database at all
    const QString junk = tmp.write("junk.mdb", QByteArray(4096, 'x'));
    const Failure notDb = failureOf([&] { DbEngine::OpenDatabase(junk); });
    EXPECT_EQ(notDb.number, errNotADatabase);
    EXPECT_TRUE(notDb.description.contains(junk) && readable(notDb.description)) << notDb.description.toStdString();
    const Failure noPath = failureOf([&] { DbEngine::CreateDatabase(tmp.file("no/such/x.mdb")); });
    EXPECT_EQ(noPath.number, errPathNotValid);
    EXPECT_TRUE(noPath.description.contains(tmp.file("no/such/x.mdb")) && readable(noPath.description)) << noPath.description.toStdString();
}

// SQL that SQLite refuses comes back as Jet numbers and Japanese texts.
TEST_F(DaoDatabase, SqlFailuresCarryJetNumbersAndJapaneseTexts)
{
    // This row makes the last case a duplicate key, and it gives Chr(-99999) a row to be worked
    // out for.
    db->Execute("INSERT INTO T VALUES(1, 'a', '')");
    struct Case {
        const char* sql;
        int number;
    } cases[] = {
        {"SELECT K FROM T WHERE K = 1 @", errSyntax},
        {"SELECT K FROM T WHERE", errSyntax},
        {"SELECT K FROM T ORDER BY 5", errSyntax},
        {"SELECT T.K FROM T, T AS U WHERE K = 1", errAmbiguousField},
        {"SELECT K FROM T WHERE Count(K) > 1", errAggregateMisuse},
        {"SELECT K FROM T UNION SELECT K, S FROM T", errUnionColumns},
        {"SELECT K FROM T WHERE K IN (SELECT K, S FROM T)", errSubqueryFields},
        {"INSERT INTO T VALUES(2)", errValueCount},
        {"SELECT Chr(-99999) AS C FROM T", errInvalidCall},
        {"SELECT K FROM Nope", errTableNotFound},
        {"INSERT INTO T VALUES(1, 'b', '')", errDuplicateKey},
    };
    // Some statements are refused while they are prepared, others fail when a row is fetched or
    // stored. All stages run inside one lambda, so each case names its error without saying where
    // it arises.
    for (const Case& c : cases) {
        const Failure f = failureOf([&] {
            auto q = db->PrepareUserQuery(c.sql);
            // The type known after preparing decides how to go on. Queries that give rows are read
            // to the end, because an error in an expression may come up during the fetch. The
            // inserts are checked as user SQL and then run by db->Execute.
            if (q->Type() == dbQSelect || q->Type() == dbQSetOperation) {
                auto rs = q->OpenRecordset();
                while (!rs->isEOF())
                    rs->MoveNext();
            } else {
                db->Execute(c.sql, dbFailOnError);
            }
        });
        EXPECT_EQ(f.number, c.number) << c.sql << " " << f.description.toStdString();
        EXPECT_TRUE(readable(f.description)) << c.sql << " " << f.description.toStdString();
    }
}

TEST_F(DaoDatabase, ExecuteFailsOnErrorOnlyWhenAsked)
{
    // Row 1 has to be there before the list runs, since the first bad insert collides with it.
    db->Execute("INSERT INTO T VALUES(1, 'a', '')", dbFailOnError);
    EXPECT_EQ(db->RecordsAffected(), 1);
    // A name that is no column counts as a parameter without a value, as in Jet. "UPDATE T SET
    // Nope = 1" therefore gives errTooFewParameters, while an unknown table has an error of its
    // own.
    struct Bad {
        const char* sql;
        int number;
    } bad[] = {
        {"INSERT INTO T VALUES(1, 'b', 'x')", errDuplicateKey},
        {"INSERT INTO T VALUES(2, '', 'x')", errZeroLength},
        {"INSERT INTO T VALUES(3, '123456', 'x')", errFieldTooSmall},
        {"INSERT INTO Nope VALUES(1)", errTableNotFound},
        {"UPDATE T SET Nope = 1", errTooFewParameters},
        {"UPDATE T SET", errSyntax},
    };
    for (const Bad& b : bad) {
        EXPECT_EQ(DaoErrorOf([&] { db->Execute(b.sql, dbFailOnError); }), b.number) << b.sql;
        // without the option a row that cannot be stored is skipped, not an error
        if (b.number == errDuplicateKey || b.number == errZeroLength || b.number == errFieldTooSmall) {
            // The three row errors are tried again without dbFailOnError: the call succeeds and
            // the affected count of 0 is the sole sign that nothing was stored. The errors in the
            // statement itself are not tried that way.
            EXPECT_EQ(DaoErrorOf([&] { db->Execute(b.sql); }), 0) << b.sql;
            EXPECT_EQ(db->RecordsAffected(), 0) << b.sql;
        }
    }
    // Still just row 1: none of the bad statements left anything behind, with or without the
    // option.
    EXPECT_EQ(count(), 1);
    // one failing row undoes the whole statement
    db->Execute("INSERT INTO T VALUES(2, 'b', NULL)");
    // Row 1 may keep K = 1, but row 2 then collides with it. Row 2 must still have its old key
    // afterwards, so a statement that fails halfway leaves no changed rows.
    EXPECT_EQ(DaoErrorOf([&] { db->Execute("UPDATE T SET K = 1", dbFailOnError); }), errDuplicateKey);
    EXPECT_EQ(count(" WHERE K = 2"), 1);
    db->Execute("UPDATE T SET S = 'zz'");
    // Both rows count as affected, 1 and 2, since the UPDATE has no condition.
    EXPECT_EQ(db->RecordsAffected(), 2);
}

// A statement handed out stays whole while its holder uses it: the cache around it may grow,
// drop it or be asked for the same text again.
TEST_F(DaoDatabase, APreparedStatementStaysValidWhileHeld)
{
    const auto conn = db->connection();
    const QString insert = "INSERT INTO T VALUES(?, 'a', '')";
    const auto first = conn->prepare(insert, dbFailOnError);
    // Bound before the cache is put under pressure. If the statement were reset, reused or
    // finalized meanwhile, the row with K = 41 would not turn up at the end.
    conn->bind(first->stmt, 1, 41);
    // 500 different texts, K = 0 to K = 499, none of them held by the caller, so the cache has to
    // grow or drop entries while first is still in use.
    for (int i = 0; i < 500; ++i)
        conn->prepare(QString("SELECT K FROM T WHERE K = %1").arg(i), 0);
    const auto again = conn->prepare(insert, dbFailOnError);
    // The same text asked for while first is held must give another sqlite3_stmt. With a shared
    // one, binding 42 would overwrite the waiting 41.
    EXPECT_NE(again->stmt, first->stmt);
    // Reads the text out of the live statement, which works just as long as SQLite has not
    // finalized it.
    EXPECT_EQ(QString::fromUtf8(sqlite3_sql(first->stmt)), first->translation.sql);
    EXPECT_EQ(conn->run(first.get()), 1);
    EXPECT_EQ(count(" WHERE K = 41"), 1);
    conn->bind(again->stmt, 1, 42);
    // The second holder runs its own binding. Rows 41 and 42 both arrive, which makes the count 2.
    EXPECT_EQ(conn->run(again.get()), 1);
    EXPECT_EQ(count(), 2);
}

TEST_F(DaoDatabase, ValuesFromOutsideAreBound)
{
    // Pasted between quotes, this text would end the literal at its apostrophe and go on as a
    // statement of its own. As a bound value it is plain data, and it must come back unchanged
    // both as the search value and as the stored one.
    const QString nasty = "x'); DROP TABLE T; --";
    db->Execute("INSERT INTO T VALUES(?, ?, ?)", dbFailOnError, {7, "ok", nasty});
    auto rs = db->OpenRecordset("SELECT * FROM T WHERE Z = ?", dbOpenSnapshot, {nasty});
    ASSERT_FALSE(rs->isEOF());
    // The column is called Z; field names are found without regard to letter case.
    EXPECT_EQ(rs->Fields("z").Value().toString(), nasty);
    EXPECT_EQ(rs->Fields(0).Value(), QVariant(7));
}

// Whatever way a text goes in, the file holds what SQLite makes of the same UTF-16 text itself.
TEST_F(DaoDatabase, BoundTextsAreStoredAsSqliteStoresTheirUtf16)
{
    // Each text is stored twice: once through the layer under a positive key, once by a plain
    // SQLite call under the same key made negative. The two are then compared byte by byte.
    const auto conn = db->connection();
    // V has no declared type, so SQLite stores a value as it was bound and typeof tells what
    // arrived. K is no primary key, just a number to pair the rows by.
    conn->execRaw("CREATE TABLE Raw(K INTEGER, V)");
    const QChar nul(0);
    const QVariant texts[] = {
        QString(""),
        QString(),
        QString("plain ASCII text"),
        QString("件名～①ｱ＼"),
        QString("a") + nul + QString("b"),
        QString::fromUcs4(U"\U0001F600 beyond the BMP"),
        QString("x") + QChar(0xD800),              // a high surrogate at the end
        QString("a") + QChar(0xDC00) + QString("b"), // a low surrogate alone
        QString(QChar(0xD800)) + QChar(0xD800) + QChar(0xDC00),
        QString("長い本文の一行です。\r\n").repeated(5000),
        QVariant(QChar(0x3042)),                    // converted to text
    };
    // Prepared on the raw handle, so neither the layer's translation nor its way of binding texts
    // touches this copy.
    sqlite3_stmt* own = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(conn->handle(), "INSERT INTO Raw VALUES(?, ?)", -1, &own, nullptr), SQLITE_OK);
    for (int k = 0; k < static_cast<int>(std::size(texts)); ++k) {
        db->Execute("INSERT INTO Raw VALUES(?, ?)", dbFailOnError, {k + 1, texts[k]});
        const QString s = texts[k].toString();
        sqlite3_bind_int(own, 1, -(k + 1));
        // The length is given in bytes, two for each UTF-16 unit. The text a, NUL, b has 3 units
        // and so 6 bytes; without a length SQLite would stop at the NUL. SQLITE_TRANSIENT makes
        // SQLite copy the text, because s ends with this pass of the loop.
        sqlite3_bind_text16(own, 2, s.utf16(), static_cast<int>(s.size() * 2), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(own), SQLITE_DONE);
        // A statement has to be reset before new values can be bound to it; without this the next
        // pass would fail to bind.
        sqlite3_reset(own);
    }
    sqlite3_finalize(own);
    for (int k = 1; k <= static_cast<int>(std::size(texts)); ++k) {
        // hex compares the stored bytes, so neither a collation nor an embedded NUL can hide a
        // difference. The typeof check is needed besides: hex(NULL) is an empty text, so a null
        // QString stored as NULL would otherwise look equal to the empty text.
        const auto same = db->LookupValue("SELECT typeof(a.V) = 'text' AND hex(a.V) = hex(b.V) FROM Raw AS a, Raw AS b"
                                          " WHERE a.K = ? AND b.K = ?", {k, -k});
        ASSERT_TRUE(same.has_value()) << k;
        EXPECT_EQ(same->toInt(), 1) << k;
    }
    // Keys start at 1 and the array at 0, so K = 4 is texts[3]. These three are also read back
    // through the layer: Japanese, an embedded NUL and a character that takes two UTF-16 units.
    EXPECT_EQ(db->LookupValue("SELECT V FROM Raw WHERE K = 4")->toString(), texts[3].toString());
    EXPECT_EQ(db->LookupValue("SELECT V FROM Raw WHERE K = 5")->toString(), texts[4].toString());
    EXPECT_EQ(db->LookupValue("SELECT V FROM Raw WHERE K = 6")->toString(), texts[5].toString());
}

TEST_F(DaoDatabase, TransactionsKeepAllOrNothing)
{
    db->BeginTrans();
    db->Execute("INSERT INTO T VALUES(1, 'a', '')");
    db->BeginTrans(); // nested
    db->Execute("INSERT INTO T VALUES(2, 'b', '')");
    // Ends the inner transaction alone: row 2 goes, and the outer transaction stays open with row
    // 1, which the commit after it keeps.
    db->Rollback();
    db->CommitTrans();
    EXPECT_EQ(count(), 1);
    db->BeginTrans();
    db->Execute("INSERT INTO T VALUES(3, 'c', '')");
    db->Rollback();
    EXPECT_EQ(count(), 1);
    // All levels are closed by now, so a further commit is an error rather than a call without
    // effect.
    EXPECT_EQ(DaoErrorOf([&] { db->CommitTrans(); }), errNoTransaction);
}

TEST_F(DaoDatabase, AFullDiskLosesAtMostThePageBeingStored)
{
    // Committed by itself before the limit is set, so it stands for the pages stored earlier,
    // which a full disk must not touch.
    db->Execute("INSERT INTO T VALUES(1, 'kept', '')");
    // a full disk: the file may not grow beyond its present pages and a few more
    sqlite3_exec(db->connection()->handle(), "PRAGMA max_page_count = 20", nullptr, nullptr, nullptr);
    db->BeginTrans();
    Failure full;
    int i = 2;
    // Stops at the first failure. The counter goes up once more after that, so a failing key of 10
    // leaves i at 11, with keys 2 to 9 stored before it. If the limit were not reached at all,
    // full.number would stay 0 and the next check would fail. 250 characters fit into Z, which
    // takes 255.
    for (; i < 5000 && !full.number; ++i)
        full = failureOf([&] { db->Execute("INSERT INTO T VALUES(?, 'a', ?)", dbFailOnError, {i, QString(250, 'z')}); });
    EXPECT_EQ(full.number, errDiskFull);
    EXPECT_TRUE(full.description.contains(tmp.file("t.mdb")) && readable(full.description)) << full.description.toStdString();
    EXPECT_GT(i, 10); // rows went in before the disk filled
    // what follows in the same transaction is lost with it, and the commit says so
    DaoErrorOf([&] { db->Execute("INSERT INTO T VALUES(9000, 'late', '')", dbFailOnError); });
    EXPECT_EQ(DaoErrorOf([&] { db->CommitTrans(); }), errDiskFull);
    // Although the commit failed, the transaction is over. If it stayed open, the next BeginTrans
    // would be a nested one and its commit would not reach the file.
    EXPECT_FALSE(db->InTransaction());
    // Neither the rows stored before the disk filled nor the late one survive.
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(count(" WHERE S = 'kept'"), 1);
    // Gives the same connection room again; it has to go on working without being reopened.
    sqlite3_exec(db->connection()->handle(), "PRAGMA max_page_count = 100000", nullptr, nullptr, nullptr);
    db->BeginTrans();
    db->Execute("INSERT INTO T VALUES(1000, 'next', '')", dbFailOnError);
    db->CommitTrans();
    EXPECT_EQ(count(" WHERE S = 'kept' OR S = 'next'"), 2);
    EXPECT_EQ(count(), 2);
    db->Close();
    // Counts from a new connection, so the two rows are known to be in the file and not just
    // visible to the connection that wrote them.
    db = DbEngine::OpenDatabase(tmp.file("t.mdb"));
    EXPECT_EQ(count(), 2);
}

// In WAL mode fresh rows can sit in the -wal file beside the database. Close has to bring them
// into the main file and remove the other one; otherwise renaming the .mdb alone would leave rows
// behind.
TEST_F(DaoDatabase, CloseLeavesTheFileAlone)
{
    db->Execute("INSERT INTO T VALUES(1, 'a', '')");
    // Kept open across Close: a snapshot still in somebody's hands must not prevent the -wal file
    // from going away.
    auto rs = db->OpenRecordset("SELECT * FROM T", dbOpenSnapshot);
    EXPECT_TRUE(QFile::exists(tmp.file("t.mdb-wal")));
    db->Close();
    EXPECT_FALSE(db->IsOpen());
    EXPECT_FALSE(QFile::exists(tmp.file("t.mdb-wal")));
    EXPECT_EQ(rs->Fields("S").Value().toString(), "a"); // what was read stays
    EXPECT_EQ(DaoErrorOf([&] { db->Execute("DELETE FROM T"); }), errObjectClosed);
    // A second Close on a closed database does nothing and throws nothing.
    db->Close();
    // and renaming it keeps every row
    ASSERT_TRUE(QFile::rename(tmp.file("t.mdb"), tmp.file("u.mdb")));
    auto again = DbEngine::OpenDatabase(tmp.file("u.mdb"));
    EXPECT_EQ(again->OpenRecordset("T", dbOpenSnapshot)->RecordCount(), 1);
}

// SQLite rolls an open transaction back when its connection closes, so the layer has to commit
// before that for the row to be found again.
TEST_F(DaoDatabase, CloseDuringATransactionKeepsWhatWasStored)
{
    db->BeginTrans();
    db->Execute("INSERT INTO T VALUES(1, 'a', '')");
    db->Close();
    auto again = DbEngine::OpenDatabase(tmp.file("t.mdb"));
    EXPECT_EQ(again->OpenRecordset("T", dbOpenSnapshot)->RecordCount(), 1);
}

TEST_F(DaoDatabase, CompactionWritesACopyOrNothing)
{
    db->BeginTrans();
    for (int i = 0; i < 2000; ++i)
        db->Execute("INSERT INTO T VALUES(?, 'a', ?)", 0, {i, QString(200, 'z')});
    db->CommitTrans();
    // SQLite normally keeps freed pages in the file, so after this delete the file stays large
    // with just keys 0 to 9 left in it. That gives the compaction something to shrink.
    db->Execute("DELETE FROM T WHERE K >= 10");
    db->Close();
    // Taken after the delete and the close, so the size is that of the complete main file.
    const qint64 before = QFile(tmp.file("t.mdb")).size();
    DbEngine::CompactDatabase(tmp.file("t.mdb"), tmp.file("c.mdb"));
    EXPECT_LT(QFile(tmp.file("c.mdb")).size(), before / 4);
    EXPECT_EQ(DbEngine::OpenDatabase(tmp.file("c.mdb"))->OpenRecordset("T", dbOpenTable)->RecordCount(), 10);
    // an existing destination is refused and left as it is
    EXPECT_EQ(DaoErrorOf([&] { DbEngine::CompactDatabase(tmp.file("t.mdb"), tmp.file("c.mdb")); }), errDatabaseExists);
    // a failure in the middle leaves no partial output
    DbEngine::FailNextCompactionForTest();
    // Any error will do here. What matters is that d.mdb does not exist afterwards, not even in
    // part, and that no -wal file is left beside the source.
    EXPECT_NE(DaoErrorOf([&] { DbEngine::CompactDatabase(tmp.file("t.mdb"), tmp.file("d.mdb")); }), 0);
    EXPECT_FALSE(QFile::exists(tmp.file("d.mdb")));
    EXPECT_FALSE(QFile::exists(tmp.file("t.mdb-wal")));
}

TEST_F(DaoDatabase, SavedQueriesAreCheckedStoredAndPrivate)
{
    db->Execute("INSERT INTO T VALUES(1, 'a', 'x')");
    db->Execute("INSERT INTO T VALUES(2, 'b', 'y')");
    // Names in brackets that match no column become parameters, numbered in the order in which
    // they stand in the text.
    auto q = db->CreateQueryDef("ByKey", "SELECT * FROM T WHERE K >= [Lowest key] AND S Like [Pattern]");
    EXPECT_EQ(q->Type(), dbQSelect);
    ASSERT_EQ(q->Parameters().size(), 2u);
    EXPECT_EQ(q->Parameters()[0].Name(), "Lowest key");
    EXPECT_EQ(q->Parameters()[1].Name(), "Pattern");
    // Query names are unique without letter case, so "bykey" collides with "ByKey". A text that
    // does not parse is refused when the query is created, and nothing is saved under its name.
    EXPECT_EQ(DaoErrorOf([&] { db->CreateQueryDef("bykey", "SELECT * FROM T"); }), errQueryExists);
    EXPECT_EQ(DaoErrorOf([&] { db->CreateQueryDef("Broken", "SELECT FROM WHERE"); }), errSyntax);
    EXPECT_EQ(db->QueryDef("Broken"), nullptr);

    auto stored = db->QueryDef("BYKEY");
    ASSERT_NE(stored, nullptr);
    // Parameters are found by name without letter case, and a text such as "2" can be compared
    // with a number column. K >= 2 leaves row 2, and the pattern * lets any S through.
    stored->Parameters("lowest key").setValue("2");
    stored->Parameters("Pattern").setValue("*");
    auto rs = stored->OpenRecordset();
    EXPECT_EQ(rs->Fields("S").Value().toString(), "b");
    // One query alone: the refused duplicate and the broken one have left no entry.
    EXPECT_EQ(db->QueryDefs().size(), 1u);

    // the table holding them is out of reach of user SQL and not listed
    for (const char* sql : {"SELECT * FROM __dao_queries", "DELETE FROM __dao_queries", "DROP TABLE __dao_queries",
                            "PRAGMA table_info(T)", "ATTACH DATABASE 'x.db' AS x", "VACUUM",
                            "SELECT load_extension('x')", "ALTER TABLE T RENAME TO __dao_queries",
                            "SELECT * FROM [__DAO_QUERIES]", "SELECT * FROM main.__dao_queries",
                            "INSERT INTO T SELECT 9, Name, SQL FROM __dao_queries", "SAVEPOINT x", "COMMIT",
                            "SELECT * FROM T /* x */"})
        EXPECT_NE(DaoErrorOf([&] { db->PrepareUserQuery(sql)->Execute(); }), 0) << sql;
    for (const auto& def : db->TableDefs())
        EXPECT_FALSE(def->Name().startsWith("__")) << def->Name().toStdString();

    db->DeleteQueryDef("ByKey");
    EXPECT_TRUE(db->QueryDefs().empty());
    EXPECT_EQ(DaoErrorOf([&] { db->DeleteQueryDef("ByKey"); }), errItemNotFound);
}

TEST_F(DaoDatabase, UserQueriesRunWithTheirParameters)
{
    db->Execute("INSERT INTO T VALUES(1, 'a', 'x')");
    db->Execute("INSERT INTO T VALUES(2, 'b', 'y')");
    auto upd = db->PrepareUserQuery("UPDATE T SET Z = [New text] WHERE K = [Key]");
    EXPECT_EQ(upd->Type(), dbQUpdate);
    ASSERT_EQ(upd->Parameters().size(), 2u);
    // A parameter value is given as it is, apostrophe included. The count below writes the same
    // text as an SQL literal and therefore has to double it.
    upd->Parameters()[0].setValue("it's");
    upd->Parameters()[1].setValue("2");
    upd->Execute();
    EXPECT_EQ(upd->RecordsAffected(), 1);
    EXPECT_EQ(count(" WHERE Z = 'it''s'"), 1);

    auto typed = db->PrepareUserQuery("PARAMETERS K1 Long; SELECT * FROM T WHERE K = K1");
    ASSERT_EQ(typed->Parameters().size(), 1u);
    typed->Parameters()[0].setValue("abc");
    // The PARAMETERS clause makes K1 a Long, and "abc" cannot be turned into one. Setting the
    // value is accepted; the mismatch shows when the query is opened.
    EXPECT_EQ(DaoErrorOf([&] { typed->OpenRecordset(); }), errTypeMismatch);
    // a name that is no column, without a value, is Null: no rows, no error
    auto unset = db->PrepareUserQuery("SELECT * FROM T WHERE K = Whatever");
    EXPECT_TRUE(unset->OpenRecordset()->isEOF());
    // One semicolon at the end is allowed, as the query window's texts have it. Anything after it
    // is refused, even a second semicolon with no statement.
    EXPECT_EQ(DaoErrorOf([&] { db->PrepareUserQuery("SELECT 1; SELECT 2"); }), errCharactersAfterEnd);
    EXPECT_EQ(DaoErrorOf([&] { db->PrepareUserQuery("SELECT 1;;"); }), errCharactersAfterEnd);
    EXPECT_EQ(DaoErrorOf([&] { db->PrepareUserQuery("PRAGMA table_info(T)"); }), errInvalidStatement);
    EXPECT_EQ(DaoErrorOf([&] { db->PrepareUserQuery("CREATE VIEW V AS SELECT * FROM T"); }), errRefused);
    EXPECT_EQ(DaoErrorOf([&] { db->PrepareUserQuery("ALTER TABLE T RENAME TO __dao_x"); }), errRefused);
    // data definition in Jet's words
    for (const char* sql : {"CREATE TABLE Extra (Name TEXT(10), N LONG, Flag BIT, At DATETIME, Note MEMO)",
                            "INSERT INTO Extra VALUES('名前', 1, True, #2024/01/01#, 'x')",
                            "ALTER TABLE Extra ADD COLUMN More TEXT(5)",
                            "SELECT * INTO Copy FROM Extra", "DROP TABLE Copy"})
        EXPECT_EQ(DaoErrorOf([&] { db->PrepareUserQuery(sql)->Execute(); }), 0) << sql;
    // The loop above built this table step by step, each statement using what the earlier ones
    // left. Here the declared types must come back as Jet types, though SQLite itself does not
    // enforce them.
    auto extra = db->TableDef("Extra");
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->Field("Name")->Type(), dbText);
    EXPECT_EQ(extra->Field("Name")->Size(), 10);
    EXPECT_EQ(extra->Field("N")->Type(), dbLong);
    EXPECT_EQ(extra->Field("Flag")->Type(), dbBoolean);
    EXPECT_EQ(extra->Field("At")->Type(), dbDate);
    EXPECT_EQ(extra->Field("Note")->Type(), dbMemo);
    auto row = db->PrepareUserQuery("SELECT Left$(Name, 1) AS L, Flag FROM Extra WHERE name = '名前'")->OpenRecordset();
    EXPECT_EQ(row->Fields("L").Value().toString(), "名");
    // A Boolean column comes back as a bool and not as the number stored for it.
    EXPECT_EQ(row->Fields("Flag").Value(), QVariant(true));
    // These three fail while being prepared, before a row is read: an unknown table, an unknown
    // function, and a known function with too few arguments.
    EXPECT_EQ(DaoErrorOf([&] { db->PrepareUserQuery("SELECT * FROM Nowhere"); }), errTableNotFound);
    EXPECT_EQ(DaoErrorOf([&] { db->PrepareUserQuery("SELECT Nowhere(S) FROM T"); }), errUndefinedFunction);
    EXPECT_EQ(DaoErrorOf([&] { db->PrepareUserQuery("SELECT Left(S) FROM T"); }), errSyntax);
}

TEST_F(DaoDatabase, TableDefsRenameDeleteAndDescribe)
{
    // The lookup ignores letter case, but the name comes back as it was created.
    auto t = db->TableDef("t");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Name(), "T");
    EXPECT_EQ(t->Attributes(), 0);
    ASSERT_EQ(t->Fields().size(), 3u);
    EXPECT_EQ(t->Fields()[1]->Type(), dbText);
    EXPECT_EQ(t->Fields()[1]->Size(), 5);
    EXPECT_FALSE(t->Fields()[1]->AllowZeroLength());
    EXPECT_TRUE(t->Fields()[2]->AllowZeroLength());
    ASSERT_EQ(t->Indexes().size(), 1u);
    EXPECT_EQ(t->Indexes()[0]->Name(), "PK");
    EXPECT_TRUE(t->Indexes()[0]->Primary());
    EXPECT_EQ(t->Indexes()[0]->Fields(), QStringList{"K"});

    db->Execute("INSERT INTO T VALUES(1, 'a', 'x')");
    // Takes effect in the database at once, without a further call: the old name is gone on the
    // next lookup.
    t->setName("T_BACK");
    EXPECT_EQ(db->TableDef("T"), nullptr);
    // the old index name does not stand in the way of a new table with the same layout
    makeTable();
    EXPECT_NE(db->TableDef("T"), nullptr);
    EXPECT_EQ(DaoErrorOf([&] { db->TableDef("T")->setName("t_back"); }), errTableExists);
    EXPECT_EQ(db->OpenRecordset("T_BACK", dbOpenTable)->RecordCount(), 1);
    db->DeleteTableDef("t_back");
    EXPECT_EQ(db->TableDef("T_BACK"), nullptr);
    EXPECT_EQ(DaoErrorOf([&] { db->DeleteTableDef("T_BACK"); }), errItemNotFound);

    auto d = db->CreateTableDef("D");
    // WHEN is a reserved word in SQLite, so the column can be created just if the layer quotes the
    // names it writes.
    auto f = d->CreateField("When", dbDate);
    f->setProperty("Description", "投稿日時");
    d->AppendField(f);
    d->AppendField(d->CreateField("Flag", dbBoolean));
    d->AppendField(d->CreateField("Note", dbMemo));
    db->AppendTableDef(d);
    // Fetched anew from the database, so the description and the types have to come from what was
    // stored and not from the objects built above.
    auto back = db->TableDef("D");
    EXPECT_EQ(back->Field("when")->Properties("Description").toString(), "投稿日時");
    // A property that was not set is an error, not an empty value.
    EXPECT_EQ(DaoErrorOf([&] { back->Field("Flag")->Properties("Description"); }), errPropertyNotFound);
    EXPECT_EQ(back->Field("Flag")->Type(), dbBoolean);
    EXPECT_EQ(back->Field("Note")->Type(), dbMemo);
    EXPECT_EQ(DaoErrorOf([&] { db->AppendTableDef(db->CreateTableDef("d")); }), errTableExists);
}

TEST_F(DaoDatabase, JetFunctionsGiveJetResults)
{
    // One row, so each expression is worked out once, with K = 1, S = 'Abc' and Z Null.
    db->Execute("INSERT INTO T VALUES(1, 'Abc', NULL)");
    // DateSerial carries over: month 14 of 2024 is February 2025, and day 0 is the day before the
    // 1st, so 2025/01/31. Two-digit years split at 30: year 0 is 2000 and 99 is 1999, one day
    // apart in the example. Chr takes its code as a signed 16-bit number too: -32096 + 65536 =
    // 33440, the same character.
    struct F {
        const char* expr;
        QVariant value;
    } cases[] = {
        {"IIf(K = 1, 'one', 'other')", "one"},
        {"Nz(Z, 'none')", "none"},
        {"Nz(Z) = 0", 1}, // a comparison gives 1 (Jet: -1); both read as True
        {"Len(S)", 3},
        {"Left(S, 2) & Right(S, 1)", "Abc"},
        {"Mid(S, 2)", "bc"},
        {"Mid(S, 2, 1)", "b"},
        {"InStr(S, 'C')", 3},
        {"InStr(2, S, 'a')", 0},
        {"UCase(S) & LCase(S)", "ABCabc"},
        {"Year(#2024/03/04 05:06#) * 10000 + Month(#2024/03/04#) * 100 + Day(#2024/03/04#)", 20240304},
        {"Format(#2024/03/04 05:06#, 'yyyy/mm/dd hh:nn')", "2024/03/04 05:06"},
        {"Format(42, '0000')", "0042"},
        {"Format(1234567, '#,##0')", "1,234,567"},
        {"Chr(65) & Chr(124)", "A|"},
        {"Chr(13) & Chr(10)", "\r\n"},
        {"Chr(33440)", "あ"},              // the Japanese code page, as Jet reads codes above 127
        {"Chr(-32096) & Chr(177)", "あｱ"},
        {"Trim('  x  ') & '.'", "x."},
        {"CLng('12') + 1", 13},
        {"Val('3.5kg') * 2", 7.0},
        {"Year(Date()) > 2000", 1},
        {"Format(DateSerial(2024, 14, 0), 'yyyy/mm/dd')", "2025/01/31"},
        {"Format(DateSerial(24, 1, 2), 'yyyy/mm/dd')", "2024/01/02"}, // two digits: 1930 to 2029
        {"Format(DateSerial(0, 1, 1) - DateSerial(99, 12, 31), '0')", "1"},
        {"Now() >= Date()", 1},
        {"S Like 'a*'", 1},
        {"S = 'ABC'", 1}, // text compares ignore letter case
        {"'a' & 'b'", "ab"},
        {"'a' & Null & Z & 'b'", "ab"},          // Null joins as empty text
        {"'n' & K + 2 & '!'", "n3!"},            // & binds looser than +
        {"IIf(S & 'x' = 'Abcx', 'yes', 'no')", "yes"},
        {"Left(S & 'def', 4)", "Abcd"},
        {"T.S & '-' & Format(K, '00')", "Abc-01"},
        {"True", -1},
    };
    for (const F& f : cases) {
        auto rs = db->OpenRecordset(QString("SELECT %1 AS X FROM T").arg(f.expr), dbOpenSnapshot);
        // Compared as text, so it makes no difference whether a result arrives as a whole or a
        // floating number: 7.0 and 7 both read "7".
        EXPECT_EQ(rs->Fields("X").Value().toString(), f.value.toString()) << f.expr;
    }
    // A negative length is an error, not an empty text.
    EXPECT_NE(DaoErrorOf([&] { db->OpenRecordset("SELECT Left(S, -1) FROM T", dbOpenSnapshot); }), 0);
}


// The log as the program makes it, with a few messages stored the way a receive stores them.
class LogSql : public ::testing::Test {
protected:
    // The messages are stored with RootThread 0 and linked afterwards, board by board, in the same
    // two steps for both boards. An error number or a clash of keys while storing shows up here
    // with the board and message number.
    void SetUp() override
    {
        db = mdlMakeDB::CreateLogDatabase(tmp.file("log.mdb"));
        ASSERT_NE(db, nullptr);
        struct M {
            int board, id;
            bool read;
            int inReplyTo;
            const char* body;
        } messages[] = {
            {3, 1, false, 0, "it's|here"}, {3, 2, true, 1, "plain"}, {3, 3, false, 0, "ＡＢＣ全角"},
            {3, 4, true, 3, "日本語の本文"}, {3, 5, false, 2, "x"}, {4, 1, false, 0, "other"}, {4, 2, false, 1, "other2"},
        };
        for (const M& m : messages)
            EXPECT_EQ(save(m.board, m.id, m.read, m.inReplyTo, QString::fromUtf8(m.body)), 0) << m.board << "/" << m.id;
        threadRoots(3);
        threadRoots(4);
    }
    static QString quoted(QString v)
    {
        // Apostrophes are doubled first. The second replacement puts in apostrophes of its own,
        // which would be doubled as well if the order were turned round. Example: it's|here
        // becomes 'it''s' & Chr(124) & 'here'.
        v.replace("'", "''");
        v.replace("|", "' & Chr(124) & '");
        return "'" + v + "'";
    }
    // 0 stored, 1 the key exists, 2 any other failure
    int save(int board, int id, bool read, int inReplyTo, const QString& body)
    {
        // The day is written as "0" followed by the message number, so id has to stay between 1
        // and 9: message 4 is posted on #2024/01/04 03:04#. Tests that compare dates rely on this
        // link between number and day.
        const QString sql = "INSERT INTO Message(BBS_ID, ID, Read, Subject, HomePage, Mail, PostName, PostDate, InReplyTo, Body, RootThread, Mark)"
                            " VALUES(" + QString::number(board) + "," + QString::number(id) + "," + (read ? "True" : "False") + ","
            + quoted("Re|" + body.left(5)) + "," + quoted("") + "," + quoted("") + "," + quoted("名無し") + ",#2024/01/0"
            + QString::number(id) + " 03:04#," + QString::number(inReplyTo) + "," + quoted(body) + ",0,0)";
        const int n = DaoErrorOf([&] { db->Execute(sql, dbFailOnError); });
        return n == 0 ? 0 : n == errDuplicateKey ? 1 : 2;
    }
    // Gives each unlinked message the root of its parent, or its own number if the parent is not
    // found, as with InReplyTo 0. Going by ascending ID matters: a parent with a lower number has
    // its final root by the time a reply asks for it.
    void threadRoots(int board)
    {
        auto rs = db->OpenRecordset("SELECT *  FROM Message WHERE BBS_ID = " + QString::number(board)
                                        + "   AND RootThread = 0 ORDER BY ID", dbOpenDynaset);
        for (; !rs->isEOF(); rs->MoveNext()) {
            // Queried anew for each message, so it sees the roots written earlier in this same
            // loop.
            auto parent = db->OpenRecordset("SELECT RootThread FROM Message WHERE BBS_ID = " + QString::number(board)
                                                + " AND   ID = " + rs->Fields("InReplyTo").Value().toString(),
                                            dbOpenSnapshot);
            // Values can be set between Edit and Update; it is Update that stores them.
            rs->Edit();
            rs->Fields("RootThread").setValue(parent->isEOF() ? rs->Fields("ID").Value() : parent->Fields(0).Value());
            rs->Update();
        }
    }
    // Rows as "board/id" when the result has both columns, else the first column's values.
    static QString rows(Recordset& rs)
    {
        QStringList out;
        bool keyed = false;
        for (int i = 0; i < rs.FieldCount(); ++i)
            keyed = keyed || rs.Fields(i).Name() == "ID";
        // The pair is used when the first column is BBS_ID and there is an ID column too, as in
        // SELECT * FROM Message. SELECT * FROM BBS has no ID and gives plain board numbers. A
        // query with several other columns shows just the first.
        keyed = keyed && rs.FieldCount() > 1 && rs.Fields(0).Name() == "BBS_ID";
        // Walks the recordset to its end, so the caller cannot read rows from it afterwards.
        for (; !rs.isEOF(); rs.MoveNext())
            out << (keyed ? rs.Fields("BBS_ID").Value().toString() + "/" + rs.Fields("ID").Value().toString()
                          : rs.Fields(0).Value().toString());
        return out.join(",");
    }
    // What the SQL runner does with a text: a temporary saved query, run by its type.
    QString runUser(const QString& sql, int* type)
    {
        auto q = db->CreateQueryDef("__TEMP__", sql);
        // Deletes the temporary query on every way out, also when running it throws; otherwise the
        // next call would find the name taken. It is made after the query, so if CreateQueryDef
        // throws there is nothing to delete.
        struct Drop {
            Database* db;
            ~Drop() { db->DeleteQueryDef("__TEMP__"); }
        } drop{db.get()};
        *type = q->Type();
        if (*type == dbQSelect || *type == dbQSetOperation) {
            auto rs = q->OpenRecordset();
            return rows(*rs);
        }
        q->Execute();
        // The leading = keeps a number of changed rows apart from a result whose first value is
        // that number.
        return "=" + QString::number(q->RecordsAffected());
    }
    QString runProgram(const QString& sql)
    {
        // Goes by the first letters of the text, in capitals and without a space before them.
        // Other statements run without dbFailOnError.
        if (sql.startsWith("SELECT")) {
            auto rs = db->OpenRecordset(sql, dbOpenSnapshot);
            return rows(*rs);
        }
        db->Execute(sql);
        return "=" + QString::number(db->RecordsAffected());
    }
    TempFolder tmp;
    DatabasePtr db;
};

TEST_F(LogSql, TheProgramsTextsRunAsTheyStand)
{
    // The texts run in this order on one database and later results depend on earlier changes.
    // Board 3 has 3 unread messages at first and 2 after message 1 is marked as read; message 5 is
    // deleted further down, so the last text gives 4,3,2,1. A type of -1 means that the type is
    // not checked.
    struct Text {
        bool user;      // through a saved query, as the SQL runner runs it
        const char* sql;
        const char* result; // rows (see rows()), "#n" for n rows in any order, "=n" for n rows changed
        int type = -1;
    } texts[] = {
        // start-up: the board to show
        {false, "SELECT BBS_ID  FROM BBS WHERE BBS_ID = 5   AND ListOrder >= 0", "5"},
        {false, "SELECT BBS_ID  FROM BBS WHERE BBS_ID = 99   AND ListOrder >= 0", ""},
        {false, "SELECT BBS_ID  FROM BBS WHERE ListOrder = (SELECT Min(ListOrder)                      FROM BBS"
                "                     WHERE ListOrder >= 0)", "3"},
        // table versions
        {false, "SELECT Max(Version) AS VER FROM Version", "Ver.0.42"},
        {false, "SELECT Version AS VER FROM Version WHERE Table = 'Message'", "Ver.0.13"},
        // the board record and its unread count
        {false, "SELECT * FROM BBS WHERE BBS_ID = 13", "13"},
        {false, "SELECT Count(*) AS 件数  FROM Message WHERE BBS_ID = 3   AND Read = False", "3"},
        {false, "SELECT RootThread FROM Message WHERE BBS_ID = 3 AND   ID = 5", "1"},
        // board menus and the page counts
        {false, "SELECT BBS_ID  FROM BBS WHERE ListOrder >= 0 ORDER BY ListOrder", "3,16,4,17,5,6,7,8,13,14,18,9,10,11,12,15"},
        {false, "SELECT TOP 100 ID  FROM Message WHERE BBS_ID = 3", "#5"},
        {false, "SELECT TOP 100 ID  FROM Message WHERE BBS_ID = 3   AND ID < 3", "#2"},
        {false, "SELECT TOP 100 ID  FROM Message WHERE BBS_ID = 3   AND ID > 3", "#2"},
        {false, "SELECT TOP 3 ID  FROM Message WHERE BBS_ID = 3   AND ID > 0", "#3"},
        // message list views
        {false, "SELECT TOP 2 *  FROM Message WHERE BBS_ID = 3 ORDER BY ID DESC", "3/5,3/4"},
        {false, "SELECT TOP 2 *  FROM Message WHERE BBS_ID = 3   AND ID > 2 ORDER BY ID", "3/3,3/4"},
        {false, "SELECT TOP 2 *  FROM Message WHERE BBS_ID = 3   AND ID < 4 ORDER BY ID DESC", "3/3,3/2"},
        {false, "SELECT *  FROM Message WHERE BBS_ID = 3   AND Read = False ORDER BY ID DESC", "3/5,3/3,3/1"},
        {false, "SELECT *  FROM Message WHERE BBS_ID = 3 ORDER BY ID DESC", "3/5,3/4,3/3,3/2,3/1"},
        {false, "SELECT BBS_ID  FROM BBS WHERE Hitokoto = 1", "14"},
        // query window default, related search, text find
        {true, "SELECT *\r\n  FROM Message\r\n WHERE BBS_ID = 4\r\n;", "#2", dbQSelect},
        {false, "SELECT *  FROM BBS WHERE BBS_Name Like '*一言*'    OR ShortName Like '*一言*'", "#2"},
        {false, "SELECT *  FROM BBS WHERE BBS_Name Like '*右*'    OR ShortName Like '*右*'", "14"},
        {false, "SELECT *  FROM BBS WHERE BBS_Name Like '*a''b*'    OR ShortName Like '*a''b*'", ""},
        {true, "SELECT *\r\n  FROM Message\r\n WHERE BBS_ID = 3\r\n   AND Body Like '*it''s|*'\r\n;", "3/1", dbQSelect},
        {true, "SELECT *\r\n  FROM Message\r\n WHERE BBS_ID = 3\r\n   AND Body Like '*ａｂｃ*'\r\n;", "3/3", dbQSelect},
        {true, "SELECT *\r\n  FROM Message\r\n WHERE BBS_ID = 3\r\n   AND Body Like '*日本語*'\r\n;", "3/4", dbQSelect},
        {true, "SELECT *\r\n  FROM Message\r\n WHERE BBS_ID = 3\r\n   AND Body Like '*[*]*'\r\n;", "", dbQSelect},
        // the SQL runner's comparison of columns
        {true, "SELECT TOP 1 *  FROM Message", "#1", dbQSelect},
        {true, "SELECT *  FROM Message WHERE RootThread =   (SELECT RootThread     FROM Message    WHERE BBS_ID = 3"
               "     AND ID     = 2  )", "3/1,3/2,3/5,4/1,4/2", dbQSelect}, // the root alone decides: other boards' too
        // read state, marks, deleting
        {false, "UPDATE Message SET Read = True WHERE BBS_ID = 003   AND ID = 000001", "=1"},
        {false, "UPDATE Message SET Read = False WHERE BBS_ID = 003   AND ID = 000099", "=0"},
        {false, "SELECT Count(*) AS 件数  FROM Message WHERE BBS_ID = 3   AND Read = False", "2"},
        {false, "SELECT * FROM Mark ORDER BY ID", "1,2,3,4"},
        {false, "UPDATE Message SET Mark = 2 WHERE BBS_ID = 003   AND ID = 000003", "=1"},
        {true, "SELECT ID FROM Message WHERE Mark = 2", "3", dbQSelect},
        {false, "DELETE FROM Message WHERE BBS_ID = 003   AND ID = 000005", "=1"},
        {true, "UPDATE Message SET Read = True WHERE BBS_ID = 4", "=2", dbQUpdate},
        {true, "DELETE FROM Message WHERE BBS_ID = 4 AND ID = 2", "=1", dbQDelete},
        {true, "SELECT ID FROM Message WHERE BBS_ID = 3 ORDER BY ID DESC", "4,3,2,1", dbQSelect},
    };
    for (const Text& t : texts) {
        const QString sql = QString::fromUtf8(t.sql);
        QString got;
        int type = -1;
        const int error = DaoErrorOf([&] { got = t.user ? runUser(sql, &type) : runProgram(sql); });
        // Stops at the first error, because the texts after it count on the changes made by this
        // one.
        ASSERT_EQ(error, 0) << t.sql;
        const QString want = QString::fromUtf8(t.result);
        // Without ORDER BY the order of rows is not fixed, so these are counted by their commas:
        // "3,4" has one comma and two rows. An empty result has to be treated apart, since it
        // would otherwise count as one row.
        if (want.startsWith("#"))
            EXPECT_EQ(got.isEmpty() ? 0 : got.count(',') + 1, want.mid(1).toInt()) << t.sql << " gave " << got.toStdString();
        else
            EXPECT_EQ(got, want) << t.sql;
        if (t.type >= 0) {
            EXPECT_EQ(type, t.type) << t.sql;
        }
    }
    // No temporary query may be left over after all those runs.
    EXPECT_EQ(db->QueryDef("__TEMP__"), nullptr);
    // a stored key again: 3022, which the store counts as "already there"
    EXPECT_EQ(save(3, 1, false, 0, "again"), 1);
}

TEST_F(LogSql, ThreadRootsFollowTheParents)
{
    auto rs = db->OpenRecordset("SELECT BBS_ID, ID, RootThread FROM Message ORDER BY BBS_ID, ID", dbOpenSnapshot);
    QStringList roots;
    for (; !rs->isEOF(); rs->MoveNext())
        roots << rs->Fields("RootThread").Value().toString();
    // Board 3 gives 1,1,3,3,1 and board 4 gives 1,1. Message 3/5 answers 2, which itself answers
    // 1, so its root is 1 and not its direct parent 2.
    EXPECT_EQ(roots.join(","), "1,1,3,3,1,1,1");
}


TEST_F(LogSql, QueryWindowFormsRun)
{
    // Points worth knowing in the list: in Like, _ and % are ordinary characters, unlike in
    // SQLite, while * ? # and [ ] are wildcards. A date such as #1/5/2024# has the month first, so
    // it is 5 January at midnight; message 5, posted that day at 03:04, falls outside. Letter case
    // is ignored for full-width letters too.
    struct Text {
        const char* sql;
        const char* result;
    } texts[] = {
        {"SELECT ID FROM Message WHERE BBS_ID = 3 AND Subject Like 'RE[|]IT*' ORDER BY ID DESC", "1"},
        {"SELECT BBS_ID FROM BBS WHERE ShortName Like '[雑質]*' ORDER BY BBS_ID", "3,4"},
        {"SELECT BBS_ID FROM BBS WHERE ShortName Like '[!雑質一]?' AND ListOrder < 3 ORDER BY BBS_ID", "16"},
        {"SELECT BBS_ID FROM BBS WHERE Identifier Like 'test?bbs'", "15"},
        {"SELECT BBS_ID FROM BBS WHERE Identifier Like 'area_*' ORDER BY BBS_ID DESC", "18,17,16"},
        {"SELECT BBS_ID FROM BBS WHERE Identifier Like 'area%'", ""},
        {"SELECT BBS_ID FROM BBS WHERE BBS_Name Like '*(#)*'", ""},
        {"SELECT ID FROM Message WHERE Body Like '*ａｂｃ全角' AND Body Like 'ａ[Ａ-Ｚ]Ｃ*'", "3"},
        {"SELECT ID FROM Message WHERE Body Like '日本語?本文'", "4"},
        {"SELECT ID FROM Message WHERE Body NOT Like '*e*' AND BBS_ID = 3 ORDER BY ID", "2,3,4,5"},
        {"SELECT Count(*) AS 件数, Max(ID) AS 最大, Min(ID) AS 最小 FROM Message WHERE BBS_ID = 3", "5"},
        {"SELECT Format(Max(PostDate), 'yyyy/mm/dd hh:nn') AS 最新 FROM Message WHERE BBS_ID = 4", "2024/01/02 03:04"},
        {"SELECT BBS_ID FROM BBS WHERE BBS_ID IN (3, 5, 99) ORDER BY BBS_ID DESC", "5,3"},
        {"SELECT BBS_ID FROM BBS WHERE BBS_ID NOT IN (SELECT BBS_ID FROM Message) AND BBS_ID < 7 ORDER BY BBS_ID", "5,6"},
        {"SELECT Version FROM Version WHERE Table = 'Mark'", "Ver.0.40"},
        {"SELECT Table FROM Version WHERE Version.Table Like 'M*' ORDER BY Table", "Mark,Message"},
        {"SELECT [BBS_ID] FROM [BBS] WHERE [ShortName] = '雑談'", "3"},
        {"SELECT ID FROM Message WHERE BBS_ID = 3 AND PostDate >= #2024/01/03 03:04# AND PostDate < #1/5/2024# ORDER BY ID", "3,4"},
        {"SELECT ID FROM Message WHERE BBS_ID = 3 AND Read = True ORDER BY ID", "2,4"},
        {"SELECT ID FROM Message WHERE BBS_ID = 3 AND Read = -1 AND Read <> False ORDER BY ID", "2,4"},
        {"SELECT ShortName & Chr(124) & BBS_ID AS X FROM BBS WHERE BBS_ID = 3", "雑談|3"},
        {"SELECT TOP 2 ID FROM Message WHERE BBS_ID = 3 ORDER BY ID DESC", "5,4"},
        {"SELECT IIf(Read, '既読', '未読') & Nz(Null, '-') & Len(Body) FROM Message WHERE BBS_ID = 3 AND ID = 4", "既読-6"},
        {"SELECT Left(Body, 3) & Right(Body, 2) & Mid(Body, 4, 1) & InStr(Body, '本') FROM Message WHERE BBS_ID = 3 AND ID = 4", "日本語本文の2"},
        {"SELECT UCase(Identifier) & LCase('ÄB') FROM BBS WHERE BBS_ID = 3", "ZATSUDANäb"},
        {"SELECT Year(PostDate) & '-' & Month(PostDate) & '-' & Day(PostDate) FROM Message WHERE BBS_ID = 3 AND ID = 4", "2024-1-4"},
        {"SELECT Format(PostDate, 'yyyy/mm/dd hh:nn') FROM Message WHERE BBS_ID = 3 AND ID = 4", "2024/01/04 03:04"},
        {"SELECT Count(*) FROM Message WHERE PostDate < Now() AND PostDate < Date()", "7"},
        {"SELECT BBS_ID FROM BBS WHERE BBS_ID = 3 UNION SELECT BBS_ID FROM Message WHERE BBS_ID = 4 ORDER BY 1", "3,4"},
        {"SELECT DISTINCT BBS_ID FROM Message ORDER BY BBS_ID DESC", "4,3"},
        {"SELECT M.ID FROM Message AS M INNER JOIN BBS AS B ON M.BBS_ID = B.BBS_ID WHERE B.ShortName = '質問' ORDER BY M.ID", "1,2"},
    };
    // All of these just read, so one failure does not disturb the others and the loop carries on
    // with EXPECT.
    for (const Text& t : texts) {
        QString got;
        int type = -1;
        const int error = DaoErrorOf([&] { got = runUser(QString::fromUtf8(t.sql), &type); });
        EXPECT_EQ(error, 0) << t.sql;
        EXPECT_EQ(got, QString::fromUtf8(t.result)) << t.sql;
    }
    // the Japanese aliases name the columns
    auto q = db->PrepareUserQuery("SELECT Count(*) AS 件数, Max(ID) AS 最大, Min(ID) AS 最小 FROM Message WHERE BBS_ID = 3");
    // The loop above sees the first column alone; the other two are checked here by their aliases.
    auto rs = q->OpenRecordset();
    EXPECT_EQ(rs->Fields("最大").Value(), QVariant(5));
    EXPECT_EQ(rs->Fields("最小").Value(), QVariant(1));
    // an expression without a name is shown as Jet names it, not as its translation
    auto e = db->PrepareUserQuery("SELECT Left(ShortName, 1), ShortName, BBS.BBS_ID FROM BBS WHERE BBS_ID = 3")->OpenRecordset();
    // An expression without an alias is named Expr1000. A plain column keeps its name, and one
    // written with its table, BBS.BBS_ID, loses the table part.
    EXPECT_EQ(e->Fields(0).Name(), "Expr1000");
    EXPECT_EQ(e->Fields(0).Value().toString(), "雑");
    EXPECT_EQ(e->Fields(1).Name(), "ShortName");
    EXPECT_EQ(e->Fields(2).Name(), "BBS_ID");

    // names that are no column are asked for, a PARAMETERS clause types them
    auto p = db->PrepareUserQuery("SELECT ID FROM Message WHERE BBS_ID = [掲示板番号] AND ID >= 最小番号 ORDER BY ID");
    // Both the bracketed and the bare unknown name become parameters, in the order of the text.
    ASSERT_EQ(p->Parameters().size(), 2u);
    EXPECT_EQ(p->Parameters()[0].Name(), "掲示板番号");
    EXPECT_EQ(p->Parameters()[1].Name(), "最小番号");
    p->Parameters()[0].setValue("3");
    p->Parameters()[1].setValue("4");
    EXPECT_EQ(rows(*p->OpenRecordset()), "4,5");
    auto d = db->PrepareUserQuery("PARAMETERS [日付] DateTime; SELECT ID FROM Message WHERE BBS_ID = 4 AND PostDate > [日付]");
    ASSERT_EQ(d->Parameters().size(), 1u);
    EXPECT_EQ(d->Parameters()[0].Type(), dbDate);
    d->Parameters()[0].setValue("2024/01/01 12:00");
    // Message 1 of board 4 was posted on 1 January at 03:04, before the given noon, and message 2
    // a day later. The text given as value must therefore be compared as a date.
    EXPECT_EQ(rows(*d->OpenRecordset()), "2");
}

// What a statement of the program writes into Boolean columns is read from its translation:
// only values other than -1, 0, True and False need the triggers that keep them at -1/0.
TEST_F(LogSql, BooleanWritesAreReadFromTheTranslation)
{
    // Without a column list the values follow the order of the table's columns, and Read is the
    // third. The position in the list is all that tells which parameter lands in a Boolean column.
    const QString all = "INSERT INTO Message VALUES(?,?,?,?,?,?,?,?,?,?,?,?)";
    const QVariantList row = {3, 9, false, "s", "", "", "n", 1.0, 0, "b", 9, 0};
    QVariantList readOne = row, boardSeven = row;
    // Read gets the number 1, which is neither -1 nor 0, so it counts as Other. In the second
    // variant the 7 goes to BBS_ID, which is no Boolean column, and changes nothing.
    readOne[2] = 1;
    boardSeven[0] = 7;
    struct Case {
        QString sql;
        QVariantList params;
        BooleanWrites writes;
    };
    // None means that no Boolean column is written; values compared in WHERE do not count, not
    // even Read = 5. In the insert with two rows the first row takes parameters 1 and 2 and the
    // second 3, 4 and 5, so the 5 lands in Read and gives Other. Values that are worked out, such
    // as Not Read or those of a SELECT, are Other as well.
    const Case cases[] = {
        {all, row, BooleanWrites::Exact},
        {all, readOne, BooleanWrites::Other},
        {all, boardSeven, BooleanWrites::Exact},
        {"INSERT INTO Message (ID, Read, BBS_ID) VALUES (?, ?, ?)", {9, 2, 3}, BooleanWrites::Other},
        {"INSERT INTO Message (ID, Read, BBS_ID) VALUES (?, ?, ?)", {2, -1, 2}, BooleanWrites::Exact},
        {"INSERT INTO Message (ID, BBS_ID, Read) VALUES (?, ?, False), (?, ?, ?)", {1, 2, 3, 4, 5}, BooleanWrites::Other},
        {"INSERT INTO Message (ID, BBS_ID) VALUES (?, ?)", {5, 5}, BooleanWrites::None},
        {"INSERT INTO Message SELECT * FROM Message", {}, BooleanWrites::Other},
        {"UPDATE Message SET Read = ? WHERE BBS_ID = ? AND ID = ?", {true, 3, 1}, BooleanWrites::Exact},
        {"UPDATE Message SET Read = ? WHERE BBS_ID = ? AND ID = ?", {5, 3, 1}, BooleanWrites::Other},
        {"UPDATE Message SET Subject = ?, Read = True WHERE Read = ?", {"x", 5}, BooleanWrites::Exact},
        {"UPDATE Message SET Subject = ? WHERE Read = ?", {"x", 5}, BooleanWrites::None},
        {"UPDATE Message SET [read] = - 1, Mark = ?", {7}, BooleanWrites::Exact},
        {"UPDATE Message SET Read = Not Read", {}, BooleanWrites::Other},
        {"UPDATE BBS SET ListOrder = ?, VisitLoad = ?", {2, 1}, BooleanWrites::Other},
        {"DELETE FROM Message WHERE Read = ?", {5}, BooleanWrites::None},
        {"SELECT * FROM Message WHERE Read = ?", {5}, BooleanWrites::None},
    };
    for (const Case& c : cases) {
        // The statement is prepared but not run. The columns come from the translation and the
        // values are handed over separately, so one prepared statement can be Exact for one set of
        // values and Other for the next.
        const auto p = db->connection()->prepare(c.sql, 0);
        EXPECT_EQ(static_cast<int>(ClassifyBooleanWrites(p->booleans, c.params)), static_cast<int>(c.writes))
            << c.sql.toStdString() << " " << c.params.size();
    }
}

// The query window answers with every Jet function the layer has, and with the operators whose
// translation calls SQLite's (&, Like, TOP ... PERCENT).
TEST_F(LogSql, JetFunctionsAnswerInUserSql)
{
    // Checks that each call is accepted and runs; the results are not compared here.
    const char* calls[] = {
        "Chr(65)", "Left('ab', 1)", "Right('ab', 1)", "Mid('abc', 2, 1)", "InStr('abc', 'b')", "InStrRev('abcb', 'b')",
        "UCase('a')", "LCase('A')", "Len('abc')", "Trim(' a ')", "LTrim(' a')", "RTrim('a ')", "Asc('A')",
        "Space(2)", "String(2, 'x')", "Replace('aba', 'a', 'c')", "StrComp('a', 'b')", "Val('12x')", "Str(1)",
        "CStr(1)", "CLng('2')", "CInt(2.5)", "CDbl('1.5')", "CDate('2024/01/02')", "CBool(1)", "Int(1.5)",
        "Fix(-1.5)", "Sgn(-2)", "Abs(-2)", "Exp(0)", "Sin(0)", "Cos(0)", "Tan(0)", "IIf(1 = 1, 'y', 'n')",
        "Nz(Null, 1)", "IsNull(Null)", "Year(PostDate)", "Month(PostDate)", "Day(PostDate)", "Hour(PostDate)",
        "Minute(PostDate)", "Second(PostDate)", "Weekday(PostDate)", "DatePart('yyyy', PostDate)",
        "DateAdd('d', 1, PostDate)", "DateDiff('d', PostDate, Now())", "DateValue(PostDate)", "TimeValue(PostDate)",
        "DateSerial(2024, 1, 2)", "Now()", "Date()", "Time()", "Format(PostDate, 'yyyy')",
        "Count(*)", "Sum(ID)", "Avg(ID)", "Min(ID)", "Max(ID)", "ID Mod 2", "ID \\ 2", "2 ^ ID", "ID / 2",
        "Subject & Chr(124)", "Subject Like 'Re*'",
    };
    for (const char* call : calls) {
        // Grouping by ID, PostDate and Subject lets one statement serve both kinds of call:
        // Count(*) or Sum(ID) have their groups, and plain uses of these three columns stay valid
        // beside them. ID is unique within the board, so each of its five messages is a group of
        // its own.
        const QString sql = QString("SELECT TOP 50 PERCENT %1 AS X FROM Message WHERE BBS_ID = 3 GROUP BY ID, PostDate, Subject")
                                .arg(QString::fromUtf8(call));
        int type = 0;
        EXPECT_EQ(DaoErrorOf([&] { runUser(sql, &type); }), 0) << call;
    }
}

} // namespace
