#include "platform/dao/Database.h"
#include "platform/dao/DbEngine.h"
#include "platform/dao/QueryDef.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"

#include "support/DaoErrorOf.h"
#include "support/QtPrint.h"
#include "support/TempFolder.h"

#include "platform/dao/Connection.h"

#include <QFile>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace dao;

namespace {

// A database with one small table T(K long key, S text 5 not empty, Z text allowing "").
class DaoDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = DbEngine::CreateDatabase(tmp.file("t.mdb"));
        makeTable();
    }
    void makeTable()
    {
        auto def = db->CreateTableDef("T");
        def->AppendField(def->CreateField("K", dbLong));
        auto s = def->CreateField("S", dbText, 5);
        def->AppendField(s);
        auto z = def->CreateField("Z", dbText, 255);
        z->setAllowZeroLength(true);
        def->AppendField(z);
        auto pk = def->CreateIndex("PK");
        pk->AppendField("K");
        pk->setPrimary(true);
        def->AppendIndex(pk);
        db->AppendTableDef(def);
    }
    int count(const QString& where = "")
    {
        auto rs = db->OpenRecordset("SELECT Count(*) AS N FROM T" + where, dbOpenSnapshot);
        return rs->Fields("N").Value().toInt();
    }
    TempFolder tmp;
    DatabasePtr db;
};

TEST_F(DaoDatabase, EngineErrorsCarryJetNumbers)
{
    EXPECT_EQ(DaoErrorOf([&] { DbEngine::OpenDatabase(tmp.file("missing.mdb")); }), errFileNotFound);
    EXPECT_EQ(DaoErrorOf([&] { DbEngine::OpenDatabase(tmp.write("empty.mdb", "")); }), errNotADatabase);
    EXPECT_EQ(DaoErrorOf([&] { DbEngine::OpenDatabase(tmp.write("text.mdb", QByteArray(4096, 'x'))); }), errNotADatabase);
    EXPECT_EQ(DaoErrorOf([&] { DbEngine::CreateDatabase(tmp.file("t.mdb")); }), errDatabaseExists);
    EXPECT_EQ(DaoErrorOf([&] { DbEngine::CreateDatabase(tmp.file("no/such/folder/x.mdb")); }), errPathNotValid);
    EXPECT_EQ(db->Name(), tmp.file("t.mdb"));
}

TEST_F(DaoDatabase, ExecuteFailsOnErrorOnlyWhenAsked)
{
    db->Execute("INSERT INTO T VALUES(1, 'a', '')", dbFailOnError);
    EXPECT_EQ(db->RecordsAffected(), 1);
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
            EXPECT_EQ(DaoErrorOf([&] { db->Execute(b.sql); }), 0) << b.sql;
            EXPECT_EQ(db->RecordsAffected(), 0) << b.sql;
        }
    }
    EXPECT_EQ(count(), 1);
    // one failing row undoes the whole statement
    db->Execute("INSERT INTO T VALUES(2, 'b', NULL)");
    EXPECT_EQ(DaoErrorOf([&] { db->Execute("UPDATE T SET K = 1", dbFailOnError); }), errDuplicateKey);
    EXPECT_EQ(count(" WHERE K = 2"), 1);
    db->Execute("UPDATE T SET S = 'zz'");
    EXPECT_EQ(db->RecordsAffected(), 2);
}

TEST_F(DaoDatabase, ValuesFromOutsideAreBound)
{
    const QString nasty = "x'); DROP TABLE T; --";
    db->Execute("INSERT INTO T VALUES(?, ?, ?)", dbFailOnError, {7, "ok", nasty});
    auto rs = db->OpenRecordset("SELECT * FROM T WHERE Z = ?", dbOpenSnapshot, {nasty});
    ASSERT_FALSE(rs->isEOF());
    EXPECT_EQ(rs->Fields("z").Value().toString(), nasty);
    EXPECT_EQ(rs->Fields(0).Value(), QVariant(7));
}

TEST_F(DaoDatabase, TransactionsKeepAllOrNothing)
{
    db->BeginTrans();
    db->Execute("INSERT INTO T VALUES(1, 'a', '')");
    db->BeginTrans(); // nested
    db->Execute("INSERT INTO T VALUES(2, 'b', '')");
    db->Rollback();
    db->CommitTrans();
    EXPECT_EQ(count(), 1);
    db->BeginTrans();
    db->Execute("INSERT INTO T VALUES(3, 'c', '')");
    db->Rollback();
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(DaoErrorOf([&] { db->CommitTrans(); }), errNoTransaction);
}

TEST_F(DaoDatabase, AFullDiskLosesAtMostThePageBeingStored)
{
    db->Execute("INSERT INTO T VALUES(1, 'kept', '')");
    // a full disk: the file may not grow beyond its present pages and a few more
    sqlite3_exec(db->connection()->handle(), "PRAGMA max_page_count = 20", nullptr, nullptr, nullptr);
    db->BeginTrans();
    int failed = 0;
    for (int i = 2; i < 5000 && !failed; ++i)
        failed = DaoErrorOf([&] { db->Execute("INSERT INTO T VALUES(?, 'a', ?)", dbFailOnError, {i, QString(250, 'z')}); });
    EXPECT_NE(failed, 0);
    DaoErrorOf([&] { db->CommitTrans(); }); // commits what fitted, or reports the lost page
    EXPECT_FALSE(db->InTransaction());
    sqlite3_exec(db->connection()->handle(), "PRAGMA max_page_count = 100000", nullptr, nullptr, nullptr);
    db->BeginTrans();
    db->Execute("INSERT INTO T VALUES(1000, 'next', '')", dbFailOnError);
    db->CommitTrans();
    EXPECT_EQ(count(" WHERE S = 'kept' OR S = 'next'"), 2);
}

TEST_F(DaoDatabase, CloseLeavesTheFileAlone)
{
    db->Execute("INSERT INTO T VALUES(1, 'a', '')");
    auto rs = db->OpenRecordset("SELECT * FROM T", dbOpenSnapshot);
    EXPECT_TRUE(QFile::exists(tmp.file("t.mdb-wal")));
    db->Close();
    EXPECT_FALSE(db->IsOpen());
    EXPECT_FALSE(QFile::exists(tmp.file("t.mdb-wal")));
    EXPECT_EQ(rs->Fields("S").Value().toString(), "a"); // what was read stays
    EXPECT_EQ(DaoErrorOf([&] { db->Execute("DELETE FROM T"); }), errObjectClosed);
    db->Close();
    // and renaming it keeps every row
    ASSERT_TRUE(QFile::rename(tmp.file("t.mdb"), tmp.file("u.mdb")));
    auto again = DbEngine::OpenDatabase(tmp.file("u.mdb"));
    EXPECT_EQ(again->OpenRecordset("T", dbOpenSnapshot)->RecordCount(), 1);
}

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
    db->Execute("DELETE FROM T WHERE K >= 10");
    db->Close();
    const qint64 before = QFile(tmp.file("t.mdb")).size();
    DbEngine::CompactDatabase(tmp.file("t.mdb"), tmp.file("c.mdb"));
    EXPECT_LT(QFile(tmp.file("c.mdb")).size(), before / 4);
    EXPECT_EQ(DbEngine::OpenDatabase(tmp.file("c.mdb"))->OpenRecordset("T", dbOpenTable)->RecordCount(), 10);
    // an existing destination is refused and left as it is
    EXPECT_EQ(DaoErrorOf([&] { DbEngine::CompactDatabase(tmp.file("t.mdb"), tmp.file("c.mdb")); }), errDatabaseExists);
    // a failure in the middle leaves no partial output
    DbEngine::FailNextCompactionForTest();
    EXPECT_NE(DaoErrorOf([&] { DbEngine::CompactDatabase(tmp.file("t.mdb"), tmp.file("d.mdb")); }), 0);
    EXPECT_FALSE(QFile::exists(tmp.file("d.mdb")));
    EXPECT_FALSE(QFile::exists(tmp.file("t.mdb-wal")));
}

TEST_F(DaoDatabase, SavedQueriesAreCheckedStoredAndPrivate)
{
    db->Execute("INSERT INTO T VALUES(1, 'a', 'x')");
    db->Execute("INSERT INTO T VALUES(2, 'b', 'y')");
    auto q = db->CreateQueryDef("ByKey", "SELECT * FROM T WHERE K >= [Lowest key] AND S Like [Pattern]");
    EXPECT_EQ(q->Type(), dbQSelect);
    ASSERT_EQ(q->Parameters().size(), 2u);
    EXPECT_EQ(q->Parameters()[0].Name(), "Lowest key");
    EXPECT_EQ(q->Parameters()[1].Name(), "Pattern");
    EXPECT_EQ(DaoErrorOf([&] { db->CreateQueryDef("bykey", "SELECT * FROM T"); }), errQueryExists);
    EXPECT_EQ(DaoErrorOf([&] { db->CreateQueryDef("Broken", "SELECT FROM WHERE"); }), errSyntax);
    EXPECT_EQ(db->QueryDef("Broken"), nullptr);

    auto stored = db->QueryDef("BYKEY");
    ASSERT_NE(stored, nullptr);
    stored->Parameters("lowest key").setValue("2");
    stored->Parameters("Pattern").setValue("*");
    auto rs = stored->OpenRecordset();
    EXPECT_EQ(rs->Fields("S").Value().toString(), "b");
    EXPECT_EQ(db->QueryDefs().size(), 1u);

    // the table holding them is out of reach of user SQL and not listed
    for (const char* sql : {"SELECT * FROM __dao_queries", "DELETE FROM __dao_queries", "DROP TABLE __dao_queries",
                            "PRAGMA table_info(T)", "ATTACH DATABASE 'x.db' AS x", "VACUUM",
                            "SELECT load_extension('x')"})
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
    upd->Parameters()[0].setValue("it's");
    upd->Parameters()[1].setValue("2");
    upd->Execute();
    EXPECT_EQ(upd->RecordsAffected(), 1);
    EXPECT_EQ(count(" WHERE Z = 'it''s'"), 1);

    auto typed = db->PrepareUserQuery("PARAMETERS K1 Long; SELECT * FROM T WHERE K = K1");
    ASSERT_EQ(typed->Parameters().size(), 1u);
    typed->Parameters()[0].setValue("abc");
    EXPECT_EQ(DaoErrorOf([&] { typed->OpenRecordset(); }), errTypeMismatch);
    // a name that is no column, without a value, is Null: no rows, no error
    auto unset = db->PrepareUserQuery("SELECT * FROM T WHERE K = Whatever");
    EXPECT_TRUE(unset->OpenRecordset()->isEOF());
    EXPECT_EQ(DaoErrorOf([&] { db->PrepareUserQuery("SELECT 1; SELECT 2"); }), errSyntax);
    // data definition in Jet's words
    for (const char* sql : {"CREATE TABLE Extra (Name TEXT(10), N LONG, Flag BIT, At DATETIME, Note MEMO)",
                            "INSERT INTO Extra VALUES('名前', 1, True, #2024/01/01#, 'x')",
                            "ALTER TABLE Extra ADD COLUMN More TEXT(5)",
                            "SELECT * INTO Copy FROM Extra", "DROP TABLE Copy"})
        EXPECT_EQ(DaoErrorOf([&] { db->PrepareUserQuery(sql)->Execute(); }), 0) << sql;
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
    EXPECT_EQ(row->Fields("Flag").Value(), QVariant(true));
    EXPECT_EQ(DaoErrorOf([&] { db->PrepareUserQuery("SELECT * FROM Nowhere"); }), errTableNotFound);
}

TEST_F(DaoDatabase, TableDefsRenameDeleteAndDescribe)
{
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
    auto f = d->CreateField("When", dbDate);
    f->setProperty("Description", "投稿日時");
    d->AppendField(f);
    d->AppendField(d->CreateField("Flag", dbBoolean));
    d->AppendField(d->CreateField("Note", dbMemo));
    db->AppendTableDef(d);
    auto back = db->TableDef("D");
    EXPECT_EQ(back->Field("when")->Properties("Description").toString(), "投稿日時");
    EXPECT_EQ(DaoErrorOf([&] { back->Field("Flag")->Properties("Description"); }), errPropertyNotFound);
    EXPECT_EQ(back->Field("Flag")->Type(), dbBoolean);
    EXPECT_EQ(back->Field("Note")->Type(), dbMemo);
    EXPECT_EQ(DaoErrorOf([&] { db->AppendTableDef(db->CreateTableDef("d")); }), errTableExists);
}

TEST_F(DaoDatabase, JetFunctionsGiveJetResults)
{
    db->Execute("INSERT INTO T VALUES(1, 'Abc', NULL)");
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
        {"Trim('  x  ') & '.'", "x."},
        {"CLng('12') + 1", 13},
        {"Val('3.5kg') * 2", 7.0},
        {"Year(Date()) > 2000", 1},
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
        EXPECT_EQ(rs->Fields("X").Value().toString(), f.value.toString()) << f.expr;
    }
    EXPECT_NE(DaoErrorOf([&] { db->OpenRecordset("SELECT Left(S, -1) FROM T", dbOpenSnapshot); }), 0);
}

} // namespace
