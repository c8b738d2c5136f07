#include "platform/dao/Database.h"
#include "platform/dao/DbEngine.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"

#include "platform/VbDate.h"
#include "support/DaoErrorOf.h"
#include "support/QtPrint.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace dao;

namespace {

// R(A long, B bool, D date, T text, M memo) with index "PK" on A, rows A = 1..5.
class DaoRecordset : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = DbEngine::CreateDatabase(tmp.file("r.mdb"));
        auto def = db->CreateTableDef("R");
        def->AppendField(def->CreateField("A", dbLong));
        def->AppendField(def->CreateField("B", dbBoolean));
        def->AppendField(def->CreateField("D", dbDate));
        auto t = def->CreateField("T", dbText, 20);
        t->setAllowZeroLength(true);
        def->AppendField(t);
        def->AppendField(def->CreateField("M", dbMemo));
        auto pk = def->CreateIndex("PK");
        pk->AppendField("A");
        pk->setPrimary(true);
        def->AppendIndex(pk);
        db->AppendTableDef(def);
        for (int i = 1; i <= 5; ++i)
            db->Execute("INSERT INTO R VALUES(?, ?, ?, ?, NULL)", dbFailOnError,
                        {i * 10, i % 2 == 0, QVariant::fromValue(VbDate::fromDate(QDate(2024, 1, i))), QString("t%1").arg(i)});
    }
    TempFolder tmp;
    DatabasePtr db;
};

TEST_F(DaoRecordset, MovesAndCountsAsJetDoes)
{
    auto rs = db->OpenRecordset("SELECT * FROM R ORDER BY A", dbOpenSnapshot);
    EXPECT_FALSE(rs->isBOF());
    EXPECT_FALSE(rs->isEOF());
    EXPECT_EQ(rs->RecordCount(), 1); // rows reached so far
    rs->Move(3);
    EXPECT_EQ(rs->Fields("a").Value(), QVariant(40));
    rs->MoveLast();
    EXPECT_EQ(rs->RecordCount(), 5);
    EXPECT_EQ(rs->Fields(0).Value(), QVariant(50));
    rs->MoveNext();
    EXPECT_TRUE(rs->isEOF());
    EXPECT_EQ(DaoErrorOf([&] { rs->MoveNext(); }), errNoCurrentRecord);
    EXPECT_EQ(DaoErrorOf([&] { rs->Fields("A").Value(); }), errNoCurrentRecord);
    rs->MoveFirst();
    rs->MovePrevious();
    EXPECT_TRUE(rs->isBOF());
    EXPECT_EQ(DaoErrorOf([&] { rs->MovePrevious(); }), errNoCurrentRecord);
    rs->MoveFirst();
    rs->Move(10);
    EXPECT_TRUE(rs->isEOF());
    rs->MoveLast();
    rs->Move(-10);
    EXPECT_TRUE(rs->isBOF());

    auto empty = db->OpenRecordset("SELECT * FROM R WHERE A < 0", dbOpenSnapshot);
    EXPECT_TRUE(empty->isBOF());
    EXPECT_TRUE(empty->isEOF());
    EXPECT_EQ(empty->RecordCount(), 0);
    EXPECT_EQ(DaoErrorOf([&] { empty->MoveFirst(); }), errNoCurrentRecord);
    EXPECT_EQ(DaoErrorOf([&] { empty->MoveLast(); }), errNoCurrentRecord);
    EXPECT_EQ(empty->FieldCount(), 5); // the fields are known without rows
}

TEST_F(DaoRecordset, FieldsHaveTheirTypesAndNulls)
{
    auto rs = db->OpenRecordset("SELECT * FROM R WHERE A = 20", dbOpenSnapshot);
    EXPECT_EQ(rs->FieldCount(), 5);
    EXPECT_EQ(rs->Fields("B").Type(), dbBoolean);
    EXPECT_EQ(rs->Fields("B").Value(), QVariant(true));
    EXPECT_EQ(rs->Fields("D").Value().value<VbDate>(), VbDate::fromDate(QDate(2024, 1, 2)));
    EXPECT_EQ(rs->Fields("t").Value(), QVariant(QString("t2")));
    EXPECT_EQ(rs->Fields("T").Size(), 20);
    EXPECT_TRUE(rs->Fields("M").Value().isNull());
    EXPECT_EQ(rs->Fields(4).Name(), "M");
    EXPECT_EQ(DaoErrorOf([&] { rs->Fields("Nope"); }), errItemNotFound);
    EXPECT_EQ(DaoErrorOf([&] { rs->Fields(5); }), errItemNotFound);
    auto agg = db->OpenRecordset("SELECT Count(*) AS 件数, Max(T) AS Top, Min(D) AS First FROM R", dbOpenSnapshot);
    EXPECT_EQ(agg->Fields("件数").Value(), QVariant(5));
    EXPECT_EQ(agg->Fields("Top").Value().toString(), "t5");
    EXPECT_DOUBLE_EQ(agg->Fields("First").Value().toDouble(), VbDate::fromDate(QDate(2024, 1, 1)).value);
}

TEST_F(DaoRecordset, DynasetsWriteBackSnapshotsDoNot)
{
    auto rs = db->OpenRecordset("SELECT * FROM R WHERE A >= 30 ORDER BY A", dbOpenDynaset);
    rs->Edit();
    rs->Fields("T").setValue("changed");
    rs->Fields("B").setValue(true);
    EXPECT_EQ(rs->Fields("T").Value().toString(), "changed"); // the edit buffer
    rs->Update();
    EXPECT_EQ(rs->Fields("T").Value().toString(), "changed");
    rs->MoveNext();
    rs->Edit();
    rs->Fields("T").setValue(QString(21, u'x'));
    EXPECT_EQ(DaoErrorOf([&] { rs->Update(); }), errFieldTooSmall);
    rs->CancelUpdate();
    EXPECT_EQ(db->OpenRecordset("SELECT T FROM R WHERE A = 30 AND B = True", dbOpenSnapshot)->Fields(0).Value().toString(), "changed");
    EXPECT_EQ(db->OpenRecordset("SELECT T FROM R WHERE A = 40", dbOpenSnapshot)->Fields(0).Value().toString(), "t4");

    auto snap = db->OpenRecordset("SELECT * FROM R", dbOpenSnapshot);
    EXPECT_EQ(DaoErrorOf([&] { snap->Edit(); }), errNotUpdatable);
    auto joined = db->OpenRecordset("SELECT Count(*) AS N FROM R", dbOpenDynaset);
    EXPECT_EQ(DaoErrorOf([&] { joined->Edit(); }), errNotUpdatable);
    EXPECT_EQ(DaoErrorOf([&] { rs->Fields("T").setValue("x"); }), errUpdateWithoutEdit); // no Edit
}

TEST_F(DaoRecordset, BooleansStayJetsMinusOneWhateverSetsThem)
{
    // SQLite's NOT and comparisons give 1; Jet's True is -1
    db->Execute("UPDATE R SET B = Not B");
    db->Execute("UPDATE R SET B = (A > 30) WHERE A >= 40");
    db->Execute("INSERT INTO R (A, B) VALUES(60, 7)");
    auto rs = db->OpenRecordset("SELECT A FROM R WHERE B = True ORDER BY A", dbOpenSnapshot);
    QList<int> trueRows;
    for (; !rs->isEOF(); rs->MoveNext())
        trueRows << rs->Fields(0).Value().toInt();
    EXPECT_EQ(trueRows, QList<int>({10, 30, 40, 50, 60}));
    EXPECT_EQ(db->OpenRecordset("SELECT Count(*) AS N FROM R WHERE B = False", dbOpenSnapshot)->Fields(0).Value().toInt(), 1);
    // a renamed table keeps the rule
    db->TableDef("R")->setName("R2");
    db->Execute("UPDATE R2 SET B = 1 WHERE A = 20");
    EXPECT_EQ(db->OpenRecordset("SELECT Count(*) AS N FROM R2 WHERE B = True", dbOpenSnapshot)->Fields(0).Value().toInt(), 6);
}

TEST_F(DaoRecordset, AResultStaysAsReadWhileTheTableChanges)
{
    auto rs = db->OpenRecordset("SELECT * FROM R ORDER BY A", dbOpenSnapshot);
    db->Execute("DELETE FROM R WHERE A > 10");
    db->Execute("UPDATE R SET T = 'new'");
    rs->MoveLast();
    EXPECT_EQ(rs->RecordCount(), 5);
    EXPECT_EQ(rs->Fields("T").Value().toString(), "t5");
    rs->MoveFirst();
    EXPECT_EQ(rs->Fields("T").Value().toString(), "t1");
}

TEST_F(DaoRecordset, TableRecordsetsSeekAndAddRows)
{
    auto rs = db->OpenRecordset("R", dbOpenTable);
    EXPECT_EQ(rs->RecordCount(), 5);
    EXPECT_EQ(DaoErrorOf([&] { rs->Seek("=", {30}); }), errInvalidOperation); // no index yet
    Field& held = rs->Fields("T");
    rs->setIndex("pk");
    EXPECT_TRUE(rs->Seek("=", {30}));
    EXPECT_EQ(held.Value().toString(), "t3"); // a field taken before stays good
    EXPECT_FALSE(rs->NoMatch());
    EXPECT_EQ(rs->Fields("T").Value().toString(), "t3");
    rs->MoveNext();
    EXPECT_EQ(rs->Fields("A").Value().toInt(), 40); // on in index order
    EXPECT_FALSE(rs->Seek("=", {35}));
    EXPECT_TRUE(rs->NoMatch());
    EXPECT_EQ(DaoErrorOf([&] { rs->Edit(); }), errNoCurrentRecord);
    EXPECT_TRUE(rs->Seek(">=", {35}));
    EXPECT_EQ(rs->Fields("A").Value().toInt(), 40);
    EXPECT_TRUE(rs->Seek("<", {35}));
    EXPECT_EQ(rs->Fields("A").Value().toInt(), 30);
    EXPECT_EQ(DaoErrorOf([&] { rs->setIndex("Nope"); }), errIndexNotFound);

    rs->Seek("=", {10});
    rs->Edit();
    rs->Fields("M").setValue(QString("memo"));
    rs->Update();
    rs->AddNew();
    rs->Fields("A").setValue(60);
    rs->Fields("T").setValue("");
    rs->Update();
    EXPECT_EQ(rs->Fields("A").Value().toInt(), 10); // AddNew leaves the current row
    rs->AddNew();
    rs->Fields("A").setValue(60);
    EXPECT_EQ(DaoErrorOf([&] { rs->Update(); }), errDuplicateKey);
    EXPECT_EQ(rs->RecordCount(), 6);
    EXPECT_EQ(DaoErrorOf([&] { db->OpenRecordset("SELECT * FROM R", dbOpenTable); }), errInvalidOperation);
    EXPECT_EQ(DaoErrorOf([&] { db->OpenRecordset("Nowhere", dbOpenTable); }), errTableNotFound);
    rs->Close();
    EXPECT_EQ(DaoErrorOf([&] { rs->MoveFirst(); }), errObjectClosed);
}

} // namespace
