/*
 * Tests the recordset layer against a real database file holding one small table. SetUp builds
 * that table afresh for each test, so tests may rewrite or rename it without affecting one
 * another. A test opens a recordset from SQL or a table name, moves or writes through it, then
 * compares values, field types, positions and error numbers with what Jet would give. Where the
 * layer itself would refuse or convert a value, or where a change must come from elsewhere, the
 * test writes to the same file through a second connection.
 */
#include "platform/dao/Database.h"
#include "platform/dao/DbEngine.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"

#include "platform/VbDate.h"
#include "support/DaoErrorOf.h"
#include "support/QtPrint.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

using namespace dao;

namespace {

// R(A long, B bool, D date, T text, M memo) with index "PK" on A, rows A = 1..5.
class DaoRecordset : public ::testing::Test {
protected:
    // Order matters here: fields join the table definition and the index before the definition is
    // appended to the database, and the rows go in last. A is ten times the loop counter, so i = 2
    // gives A = 20, B = True, D = 2024/01/02, T = "t2" and M Null. B is therefore True for 20 and
    // 40 and False for 10, 30 and 50, which many expected results below build on.
    void SetUp() override
    {
        db = DbEngine::CreateDatabase(tmp.file("r.mdb"));
        auto def = db->CreateTableDef("R");
        def->AppendField(def->CreateField("A", dbLong));
        def->AppendField(def->CreateField("B", dbBoolean));
        def->AppendField(def->CreateField("D", dbDate));
        auto t = def->CreateField("T", dbText, 20);
        // Needed by the test that adds a row with an empty T through AddNew.
        t->setAllowZeroLength(true);
        def->AppendField(t);
        def->AppendField(def->CreateField("M", dbMemo));
        auto pk = def->CreateIndex("PK");
        pk->AppendField("A");
        // A must stay unique: the duplicate key test relies on a second A = 60 being refused.
        pk->setPrimary(true);
        def->AppendIndex(pk);
        db->AppendTableDef(def);
        for (int i = 1; i <= 5; ++i)
            db->Execute("INSERT INTO R VALUES(?, ?, ?, ?, NULL)", dbFailOnError,
                        {i * 10, i % 2 == 0, QVariant::fromValue(VbDate::fromDate(QDate(2024, 1, i))), QString("t%1").arg(i)});
    }
    // the first column of every row, as text
    QString column(const QString& sql)
    {
        // Null becomes an empty piece and booleans become "true" or "false". A result without rows
        // and a single Null both give "", so an expected "" does not tell the two apart.
        QStringList values;
        for (auto rs = db->OpenRecordset(sql, dbOpenSnapshot); !rs->isEOF(); rs->MoveNext())
            values << rs->Fields(0).Value().toString();
        return values.join(u',');
    }
    // Members are destroyed in reverse order, so db lets go of the database before the folder
    // object that holds its file is destroyed.
    TempFolder tmp;
    DatabasePtr db;
};

// Walks past both ends of a result. One step or a long jump beyond an end lands on EOF or BOF
// without an error; a further step in the same direction, or reading a field there, raises
// errNoCurrentRecord.
TEST_F(DaoRecordset, MovesAndCountsAsJetDoes)
{
    auto rs = db->OpenRecordset("SELECT * FROM R ORDER BY A", dbOpenSnapshot);
    EXPECT_FALSE(rs->isBOF());
    EXPECT_FALSE(rs->isEOF());
    EXPECT_EQ(rs->RecordCount(), 1); // rows reached so far
    // Three rows on from A = 10 is A = 40. The field is then asked for as "a", since field names
    // are matched without regard to letter case.
    rs->Move(3);
    EXPECT_EQ(rs->Fields("a").Value(), QVariant(40));
    // Reaching the last row makes RecordCount final, which is why it goes from 1 to 5 only now.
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

    // A result without rows is at both ends at once, and MoveFirst and MoveLast fail instead of
    // doing nothing.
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
    // Field positions start at 0, so 4 is the last of the five fields and 5 is just past the end.
    EXPECT_EQ(DaoErrorOf([&] { rs->Fields(5); }), errItemNotFound);
    auto agg = db->OpenRecordset("SELECT Count(*) AS 件数, Max(T) AS Top, Min(D) AS First FROM R", dbOpenSnapshot);
    EXPECT_EQ(agg->Fields("件数").Value(), QVariant(5));
    EXPECT_EQ(agg->Fields("Top").Value().toString(), "t5");
    EXPECT_EQ(agg->Fields("First").Value().value<VbDate>(), VbDate::fromDate(QDate(2024, 1, 1)));
}

// SQLite has no date type of its own, so the type of a computed column has to be worked out from
// the expression. Adding a number to a date, or choosing between dates and Null, must yield a
// date; both the field's type and its value are checked.
TEST_F(DaoRecordset, ExpressionsOfDatesAreDates)
{
    const VbDate jan1 = VbDate::fromDate(QDate(2024, 1, 1)), jan5 = VbDate::fromDate(QDate(2024, 1, 5));
    // Expected dates are those of the first row. With A = 10, IIf(A > 10, [D], D + 1) takes the
    // second branch and gives January 2, and 0.5 + (D) is noon on January 1. Grouping by B in
    // descending order puts False first, as True is -1, and the False group starts at January 1.
    // The UNION sorted by its first column descending starts with A = 50, hence January 5.
    const std::pair<const char*, VbDate> dates[] = {
        {"SELECT Max(D) FROM R", jan5},
        {"SELECT Min(R.D) AS Low, B FROM R GROUP BY B ORDER BY B DESC", jan1},
        {"SELECT IIf(B, D, Null) AS X FROM R WHERE A = 20", VbDate::fromDate(QDate(2024, 1, 2))},
        {"SELECT IIf(A > 10, [D], D + 1) FROM R WHERE A = 10", VbDate::fromDate(QDate(2024, 1, 2))},
        {"SELECT D + 1 FROM R WHERE A = 10", VbDate::fromDate(QDate(2024, 1, 2))},
        {"SELECT 0.5 + (D) FROM R WHERE A = 10", VbDate::fromDate(QDate(2024, 1, 1), QTime(12, 0))},
        {"SELECT D - 1 - 1 FROM R WHERE A = 10", VbDate::fromDate(QDate(2023, 12, 30))},
        {"SELECT Nz(Max(D), 0) FROM R WHERE A < 20", jan1},
        {"SELECT DateAdd('d', 4, #2024/01/01#), A FROM R", jan5},
        {"SELECT DateValue(D), A FROM R", jan1},
        {"SELECT A, Max(D) FROM R GROUP BY A UNION SELECT 0, Min(D) FROM R ORDER BY 1 DESC", jan5},
    };
    for (const auto& [sql, date] : dates) {
        auto rs = db->OpenRecordset(sql, dbOpenSnapshot);
        // Queries that begin with A carry their date in the second column; the others have it in
        // the first.
        const int column = QString(sql).startsWith("SELECT A,") ? 1 : 0;
        EXPECT_EQ(rs->Fields(column).Type(), dbDate) << sql;
        EXPECT_EQ(rs->Fields(column).Value().value<VbDate>(), date) << sql;
    }
    // no dates: a difference of dates, parts of dates, comparisons, mixed branches
    for (const char* sql : {"SELECT D - D FROM R", "SELECT Year(D) FROM R", "SELECT D > 1 FROM R", "SELECT Count(D) FROM R",
                            "SELECT IIf(B, D, 'none') FROM R", "SELECT D & '' FROM R", "SELECT D * 1 FROM R"}) {
        auto rs = db->OpenRecordset(sql, dbOpenSnapshot);
        EXPECT_NE(rs->Fields(0).Type(), dbDate) << sql;
        // The value is tested besides the type, so a date value under a field of another type
        // would also fail.
        EXPECT_FALSE(rs->Fields(0).Value().canConvert<VbDate>() && rs->Fields(0).Value().metaType() == QMetaType::fromType<VbDate>()) << sql;
    }
    // other types follow their columns too
    auto rs = db->OpenRecordset("SELECT Min(B), Min(T) FROM R", dbOpenDynaset); // True is -1
    EXPECT_EQ(rs->Fields(0).Type(), dbBoolean);
    EXPECT_EQ(rs->Fields(0).Value(), QVariant(true));
    EXPECT_EQ(rs->Fields(1).Type(), dbText);
}

// Edits go to a buffer that the fields read from, and reach the table at Update. A fresh snapshot
// is opened afterwards to prove what was really stored.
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
    // T holds 20 characters. The 21 are accepted into the buffer and refused at Update, so the
    // check belongs to writing, not to setValue.
    rs->Fields("T").setValue(QString(21, u'x'));
    EXPECT_EQ(DaoErrorOf([&] { rs->Update(); }), errFieldTooSmall);
    // Ends the pending edit. The last check of this test depends on it: setValue is then refused
    // because no Edit is open.
    rs->CancelUpdate();
    EXPECT_EQ(db->OpenRecordset("SELECT T FROM R WHERE A = 30 AND B = True", dbOpenSnapshot)->Fields(0).Value().toString(), "changed");
    EXPECT_EQ(db->OpenRecordset("SELECT T FROM R WHERE A = 40", dbOpenSnapshot)->Fields(0).Value().toString(), "t4");

    auto snap = db->OpenRecordset("SELECT * FROM R", dbOpenSnapshot);
    EXPECT_EQ(DaoErrorOf([&] { snap->Edit(); }), errNotUpdatable);
    // A count has no table row behind it to write to, so Edit is refused even though a dynaset was
    // asked for.
    auto joined = db->OpenRecordset("SELECT Count(*) AS N FROM R", dbOpenDynaset);
    EXPECT_EQ(DaoErrorOf([&] { joined->Edit(); }), errNotUpdatable);
    EXPECT_EQ(DaoErrorOf([&] { rs->Fields("T").setValue("x"); }), errUpdateWithoutEdit); // no Edit
}

TEST_F(DaoRecordset, BooleansStayJetsMinusOneWhateverSetsThem)
{
    // SQLite's NOT and comparisons give 1; Jet's True is -1
    db->Execute("UPDATE R SET B = Not B");
    // After the first update True stands at 10, 30 and 50. This one sets 40 and 50 from a
    // comparison that holds for both, so 40 joins them. A stored 1 would be missed by B = True,
    // which looks for -1.
    db->Execute("UPDATE R SET B = (A > 30) WHERE A >= 40");
    // Any nonzero number counts as True, so 7 must be stored as -1 as well.
    db->Execute("INSERT INTO R (A, B) VALUES(60, 7)");
    auto rs = db->OpenRecordset("SELECT A FROM R WHERE B = True ORDER BY A", dbOpenSnapshot);
    QList<int> trueRows;
    for (; !rs->isEOF(); rs->MoveNext())
        trueRows << rs->Fields(0).Value().toInt();
    EXPECT_EQ(trueRows, QList<int>({10, 30, 40, 50, 60}));
    // Only A = 20 is left False.
    EXPECT_EQ(db->OpenRecordset("SELECT Count(*) AS N FROM R WHERE B = False", dbOpenSnapshot)->Fields(0).Value().toInt(), 1);
    // a renamed table keeps the rule
    db->TableDef("R")->setName("R2");
    // With 20 set as well, all six rows are True, provided the 1 was turned into -1 under the new
    // table name too.
    db->Execute("UPDATE R2 SET B = 1 WHERE A = 20");
    EXPECT_EQ(db->OpenRecordset("SELECT Count(*) AS N FROM R2 WHERE B = True", dbOpenSnapshot)->Fields(0).Value().toInt(), 6);
}

TEST_F(DaoRecordset, AResultStaysAsReadWhileTheTableChanges)
{
    auto rs = db->OpenRecordset("SELECT * FROM R ORDER BY A", dbOpenSnapshot);
    // Four of the five rows go while the result stands at its first row. Moving on must still
    // deliver them with their old text, so later rows may not be read from the changed table.
    db->Execute("DELETE FROM R WHERE A > 10");
    db->Execute("UPDATE R SET T = 'new'");
    rs->MoveLast();
    EXPECT_EQ(rs->RecordCount(), 5);
    EXPECT_EQ(rs->Fields("T").Value().toString(), "t5");
    rs->MoveFirst();
    EXPECT_EQ(rs->Fields("T").Value().toString(), "t1");
}

TEST_F(DaoRecordset, ValuesReadBackAsStoredWhateverTheColumnHolds)
{
    // SQLite keeps what a column's affinity cannot convert: each comes back as its own kind.
    const QString wide = QString::fromUtf8("a\0b\xF0\x9F\x98\x80\xE9\xAB\x99", 10);
    // written by another program: the layer itself stores only what converts to the column's type
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(tmp.file("r.mdb").toUtf8().constData(), &other), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(other, "INSERT INTO R (A, D, T, M) VALUES(60, 'not a date', ?1, ?2)", -1, &s, nullptr);
    // The length is given in bytes while size() counts UTF-16 units, hence the doubling. An
    // explicit length is also what carries the text past its embedded zero. SQLITE_TRANSIENT makes
    // SQLite take its own copy.
    sqlite3_bind_text16(s, 1, wide.utf16(), static_cast<int>(wide.size() * 2), SQLITE_TRANSIENT);
    sqlite3_bind_blob(s, 2, "\0\xff", 2, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
    sqlite3_finalize(s);
    // Puts a fraction, a word and 2 to the power 40 into the Long column, and dates as text into
    // D. SQLite accepts them since column types are only preferences there.
    EXPECT_EQ(sqlite3_exec(other, "INSERT INTO R (A, T) VALUES(2.5, ''); INSERT INTO R (A, T) VALUES('abc', NULL);"
                                  "INSERT INTO R (A) VALUES(1099511627776);"
                                  "INSERT INTO R (A, D) VALUES(70, '2026-12-01 09:01:00');"
                                  "INSERT INTO R (A, D) VALUES(71, '2026-12-01T09:01:05.250');"
                                  "INSERT INTO R (A, D) VALUES(72, ' 2026/12/01 ');"
                                  "INSERT INTO R (A, D) VALUES(73, '2026-02-30 09:01:00');",
                           nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    const VbDate minute = VbDate::fromDate(QDate(2026, 12, 1), QTime(9, 1));
    // Text that says a date is read as one, whether with dashes, slashes, a T or blanks around it,
    // and a fraction of a second is dropped: 09:01:05.250 becomes 09:01:05. February 30 does not
    // exist, so that text comes back unchanged instead of moving into March.
    const std::pair<const char*, QVariant> cases[] = {
        {"SELECT D FROM R WHERE A = 60", QVariant(QString("not a date"))},
        {"SELECT T FROM R WHERE A = 60", QVariant(wide)},
        {"SELECT M FROM R WHERE A = 60", QVariant(QByteArray("\0\xff", 2))},
        {"SELECT A FROM R WHERE A = 2.5", QVariant(2.5)},
        {"SELECT T FROM R WHERE A = 2.5", QVariant(QString(""))},
        {"SELECT A FROM R WHERE A = 'abc'", QVariant(QString("abc"))},
        {"SELECT T FROM R WHERE A = 'abc'", QVariant()},
        {"SELECT A + 0 FROM R WHERE A > 2147483647", QVariant(qlonglong(1) << 40)},
        {"SELECT M FROM R WHERE A = 10", QVariant()},
        // a date kept as text is the date it says
        {"SELECT D FROM R WHERE A = 70", QVariant::fromValue(minute)},
        {"SELECT D FROM R WHERE A = 71", QVariant::fromValue(VbDate::fromDate(QDate(2026, 12, 1), QTime(9, 1, 5)))},
        {"SELECT D FROM R WHERE A = 72", QVariant::fromValue(VbDate::fromDate(QDate(2026, 12, 1)))},
        {"SELECT D FROM R WHERE A = 73", QVariant(QString("2026-02-30 09:01:00"))},
    };
    for (const auto& [sql, value] : cases) {
        auto rs = db->OpenRecordset(sql, dbOpenSnapshot);
        ASSERT_FALSE(rs->isEOF()) << sql;
        const QVariant v = rs->Fields(0).Value();
        // QVariant compares numbers of different types by value, so equality alone would not
        // notice a whole number coming back as a double.
        EXPECT_EQ(v.metaType(), value.metaType()) << sql;
        EXPECT_EQ(v, value) << sql;
    }
}

TEST_F(DaoRecordset, RowsOfAnySizeReadBackWhole)
{
    // rows of a few bytes around rows larger than the blocks rows are kept in
    const QString big = QString(u'\u9AD9').repeated(700000), bigger = QString(u'x').repeated(3 << 20);
    // The two memos are 700,000 and 3,145,728 characters long and sit between short rows, so
    // reading must get past a large row and find the next small one intact.
    db->Execute("UPDATE R SET M = ? WHERE A = 20", dbFailOnError, {big});
    db->Execute("UPDATE R SET M = ? WHERE A = 40", dbFailOnError, {bigger});
    // Adds 2900 rows to the five, 2905 in all, with memo lengths running through 0 to 499 so that
    // row sizes keep changing.
    for (int i = 100; i < 3000; ++i)
        db->Execute("INSERT INTO R (A, T, M) VALUES(?, ?, ?)", dbFailOnError, {i, QString("t%1").arg(i), QString(i % 500, u'm')});
    auto rs = db->OpenRecordset("SELECT A, T, M FROM R ORDER BY A", dbOpenSnapshot);
    rs->MoveLast();
    EXPECT_EQ(rs->RecordCount(), 2905);
    int rows = 0;
    // The rows were already passed once by MoveLast; this second pass checks that they can be read
    // again from the start.
    for (rs->MoveFirst(); !rs->isEOF(); rs->MoveNext(), ++rows) {
        const int a = rs->Fields(0).Value().toInt();
        const QVariant m = rs->Fields(2).Value();
        if (a < 100) {
            EXPECT_EQ(rs->Fields(1).Value().toString(), QString("t%1").arg(a / 10));
            // The original rows other than 20 and 40 never got a memo and must read as Null, not
            // as text left over from a neighbouring row.
            EXPECT_EQ(m, a == 20 ? QVariant(big) : a == 40 ? QVariant(bigger) : QVariant()) << a;
        } else {
            ASSERT_EQ(rs->Fields(1).Value().toString(), QString("t%1").arg(a));
            ASSERT_EQ(m.toString(), QString(a % 500, u'm')) << a;
        }
    }
    EXPECT_EQ(rows, 2905);
}

// The whole result is counted without moving: the rows then read from the first are the ones
// counted, also when another connection changed the table in between.
TEST_F(DaoRecordset, TotalCountCountsWhatTheResultReads)
{
    // Gives 30 rows, A from 10 to 300. The added T values run over t0 to t3, which with t1 to t5
    // makes six groups. B is True for nine of the new rows and for 20 and 40, so 11 rows tie for
    // first place when ordered by B.
    for (int i = 6; i <= 30; ++i)
        db->Execute("INSERT INTO R (A, B, T) VALUES(?, ?, ?)", dbFailOnError, {i * 10, i % 3 == 0, QString("t%1").arg(i % 4)});
    struct Case {
        const char* sql;
        QVariantList params;
        int count;
    } const cases[] = {
        {"SELECT * FROM R ORDER BY A DESC", {}, 30},
        {"SELECT TOP 4 * FROM R ORDER BY A", {}, 4},
        {"SELECT TOP 1 * FROM R ORDER BY B", {}, 11}, // Jet keeps the rows tied with the last
        {"SELECT * FROM R WHERE A > ? ORDER BY A", {250}, 5},
        {"SELECT T, Count(*) FROM R GROUP BY T", {}, 6},
        {"SELECT DISTINCT B FROM R", {}, 2},
        {"SELECT A FROM R WHERE A <= 20 UNION ALL SELECT A FROM R WHERE A >= 290", {}, 4},
        {"SELECT * FROM R WHERE A = 10;", {}, 1},
        {"SELECT * FROM R WHERE A < 0", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        auto rs = db->OpenRecordset(c.sql, dbOpenSnapshot, c.params);
        EXPECT_EQ(rs->TotalCount(), c.count);
        int rows = 0;
        for (; !rs->isEOF(); rs->MoveNext())
            ++rows;
        EXPECT_EQ(rows, c.count);
        // The count must be the same before reading and at the end, so it does not depend on the
        // position.
        EXPECT_EQ(rs->TotalCount(), c.count);
    }

    auto rs = db->OpenRecordset("SELECT * FROM R ORDER BY A", dbOpenSnapshot);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(tmp.file("r.mdb").toUtf8().constData(), &other), SQLITE_OK);
    // Leaves the 10 rows up to A = 100 in the table. The result opened before must still count and
    // read 30, while the one opened at the end sees 10.
    EXPECT_EQ(sqlite3_exec(other, "DELETE FROM R WHERE A > 100", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    EXPECT_EQ(rs->TotalCount(), 30);
    EXPECT_EQ(rs->Fields("A").Value(), QVariant(10)); // still at the first row
    rs->MoveLast();
    EXPECT_EQ(rs->RecordCount(), 30);
    EXPECT_EQ(db->OpenRecordset("SELECT * FROM R", dbOpenSnapshot)->TotalCount(), 10);
}

// Reading once hands each row from the current one on, in order and whole, until told to stop;
// the result is left with no rows.
TEST_F(DaoRecordset, ReadOnceHandsEachRowOnceUntilToldToStop)
{
    const QString bigger = QString(u'x').repeated(3 << 20);
    db->Execute("UPDATE R SET M = ? WHERE A = 40", dbFailOnError, {bigger});
    for (int i = 100; i < 3000; ++i)
        db->Execute("INSERT INTO R (A, T, M) VALUES(?, ?, ?)", dbFailOnError, {i, QString("t%1").arg(i), QString(i % 500, u'm')});
    // Stopping is tried early and exactly on the last of the 2905 rows; skipping two leaves 2903.
    struct Case {
        int skip, stopAfter, expected; // rows moved over first; -1: to the end
    } const cases[] = {{0, -1, 2905}, {2, -1, 2903}, {0, 3, 3}, {0, 2905, 2905}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skip * 10000 + c.stopAfter);
        auto rs = db->OpenRecordset("SELECT A, T, M FROM R ORDER BY A", dbOpenSnapshot);
        if (c.skip)
            rs->Move(c.skip);
        std::vector<int> seen;
        bool whole = true;
        // The fields of rs show the row being handed over during each call. Returning true asks
        // for the next one. With stopAfter = 3 the third call finds three rows seen and returns
        // false, so the row on which the reading stops still counts.
        rs->ReadOnce([&] {
            const int a = rs->Fields(0).Value().toInt();
            seen.push_back(a);
            const QString m = rs->Fields(2).Value().toString();
            // Gathers the outcome of all rows in one flag, as gtest's ASSERT macros cannot be used
            // in a function that returns a value.
            whole = whole && (a < 100 ? m == (a == 40 ? bigger : QString())
                                      : m == QString(a % 500, u'm') && rs->Fields(1).Value() == QString("t%1").arg(a));
            return c.stopAfter < 0 || static_cast<int>(seen.size()) < c.stopAfter;
        });
        ASSERT_EQ(static_cast<int>(seen.size()), c.expected);
        EXPECT_TRUE(whole);
        for (size_t i = 0; i < seen.size(); ++i) {
            // n is the position in the whole result. After skipping two, the first row has n = 2
            // and A = 30; the fourth has n = 5, the first of the added rows, and A = 100.
            const size_t n = i + static_cast<size_t>(c.skip);
            ASSERT_EQ(seen[i], n < 5 ? 10 * static_cast<int>(n + 1) : 100 + static_cast<int>(n - 5)) << i;
        }
        // Holds also when the callback stopped early: the remaining rows are gone, and reading
        // again takes a new recordset.
        EXPECT_TRUE(rs->isBOF());
        EXPECT_TRUE(rs->isEOF());
    }
}

// A stamp is compared with an earlier one from the same recordset. It changes with a write even if
// no value ends up different, so unequal stamps do not prove that data changed.
TEST_F(DaoRecordset, StampsTellWhetherAnythingWasWritten)
{
    auto rs = db->OpenRecordset("SELECT * FROM R", dbOpenSnapshot);
    rs->MoveLast();
    Recordset::Stamp before = rs->DatabaseStamp();
    db->OpenRecordset("SELECT * FROM R WHERE A = 10", dbOpenDynaset)->MoveLast(); // reading writes nothing
    EXPECT_EQ(rs->DatabaseStamp(), before);
    // Nothing was written in between, yet the stamps differ, so stamps of two recordsets must not
    // be compared.
    EXPECT_NE(db->OpenRecordset("SELECT * FROM R", dbOpenSnapshot)->DatabaseStamp(), before); // another result

    auto other = DbEngine::OpenDatabase(tmp.file("r.mdb"));
    // The order is part of the test. The third entry opens a transaction and the fourth rolls it
    // back, undoing both deletes. Left open, it would keep the second connection from writing in
    // the last entry, because SQLite allows one writer at a time.
    const std::pair<const char*, std::function<void()>> writes[] = {
        {"an update here", [&] { db->Execute("UPDATE R SET T = 'x' WHERE A = 10"); }},
        {"one that changes no row", [&] { db->Execute("UPDATE R SET T = T WHERE A = 10"); }},
        {"an update not yet committed", [&] { db->BeginTrans(); db->Execute("DELETE FROM R WHERE A = 50"); }},
        {"one rolled back", [&] { db->Execute("DELETE FROM R WHERE A = 40"); db->Rollback(); }},
        {"a new table", [&] { db->Execute("CREATE TABLE S (X INTEGER)"); }},
        {"another connection's commit", [&] { other->Execute("UPDATE R SET T = 'y' WHERE A = 20"); }},
    };
    for (const auto& [what, write] : writes) {
        write();
        const Recordset::Stamp after = rs->DatabaseStamp();
        EXPECT_NE(after, before) << what;
        // Moves the baseline on, so every write has to change the stamp by itself.
        before = after;
    }
    other->Close();
}

// Covers recordsets opened on a table by name. Unlike a snapshot they know their RecordCount at
// once, and Seek works after an index has been chosen.
TEST_F(DaoRecordset, TableRecordsetsSeekAndAddRows)
{
    auto rs = db->OpenRecordset("R", dbOpenTable);
    EXPECT_EQ(rs->RecordCount(), 5);
    EXPECT_EQ(DaoErrorOf([&] { rs->Seek("=", {30}); }), errInvalidOperation); // no index yet
    // Taken before the index is set and the row changes; the reference must go on showing the
    // current row rather than dangle or keep an old value.
    Field& held = rs->Fields("T");
    rs->setIndex("pk");
    EXPECT_TRUE(rs->Seek("=", {30}));
    EXPECT_EQ(held.Value().toString(), "t3"); // a field taken before stays good
    EXPECT_FALSE(rs->NoMatch());
    EXPECT_EQ(rs->Fields("T").Value().toString(), "t3");
    rs->MoveNext();
    EXPECT_EQ(rs->Fields("A").Value().toInt(), 40); // on in index order
    // A failed Seek leaves no current row, which is why the Edit after it is refused.
    EXPECT_FALSE(rs->Seek("=", {35}));
    EXPECT_TRUE(rs->NoMatch());
    EXPECT_EQ(DaoErrorOf([&] { rs->Edit(); }), errNoCurrentRecord);
    // With no key 35, ">=" finds the next higher key, 40, and "<" the nearest lower one, 30.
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
    // A = 60 exists by now. The clash shows at Update, and the refused row is not counted: five
    // rows and one added make 6.
    rs->AddNew();
    rs->Fields("A").setValue(60);
    EXPECT_EQ(DaoErrorOf([&] { rs->Update(); }), errDuplicateKey);
    EXPECT_EQ(rs->RecordCount(), 6);
    EXPECT_EQ(DaoErrorOf([&] { db->OpenRecordset("SELECT * FROM R", dbOpenTable); }), errInvalidOperation);
    EXPECT_EQ(DaoErrorOf([&] { db->OpenRecordset("Nowhere", dbOpenTable); }), errTableNotFound);
    rs->Close();
    EXPECT_EQ(DaoErrorOf([&] { rs->MoveFirst(); }), errObjectClosed);
}

TEST_F(DaoRecordset, TopKeepsTheRowsTiedWithTheLastAndTakesPercentsRoundedUp)
{
    db->Execute("UPDATE R SET T = 'T1' WHERE A = 20"); // ties with t1 in any letter case
    // Ties are judged by the ORDER BY values alone. Ordered by T, rows 10 and 20 tie, and adding B
    // breaks the tie in favour of 20, whose True sorts first. All dates lie in one year, so
    // ordering by Year(D) returns every row. Percents round up before ties are added: 30 percent
    // of 5 is 1.5, so 2 rows, and the third False row follows as a tie.
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT TOP 1 A FROM R ORDER BY B DESC", "10,30,50"},      // False (0) three times
        {"SELECT TOP 2 A FROM R ORDER BY B, A", "20,40"},            // True is -1
        {"SELECT TOP 4 A FROM R ORDER BY B DESC, A DESC", "50,30,10,40"},
        {"SELECT TOP 1 A FROM R ORDER BY T, B", "20"},
        {"SELECT TOP 1 A FROM R ORDER BY T", "10,20"},
        {"SELECT TOP 2 A FROM R WHERE A > 10 ORDER BY Year(D)", "20,30,40,50"},
        {"SELECT TOP 9 A FROM R ORDER BY A", "10,20,30,40,50"},
        {"SELECT TOP 0 A FROM R ORDER BY A", ""},
        {"SELECT TOP 2 A FROM R", "10,20"},                          // no order: no ties
        {"SELECT TOP 40 PERCENT A FROM R ORDER BY A DESC", "50,40"},
        {"SELECT TOP 41 PERCENT A FROM R ORDER BY A DESC", "50,40,30"}, // 2.05 rows: 3
        {"SELECT TOP 30 PERCENT A FROM R ORDER BY B DESC", "10,30,50"}, // 2 rows, then the ties
        {"SELECT TOP 1 PERCENT A FROM R", "10"},
        {"SELECT TOP 100 PERCENT A FROM R WHERE A < 0", ""},
        {"SELECT TOP 1 B, Count(*) AS N FROM R GROUP BY B ORDER BY Count(*) DESC", "false"},
        {"SELECT DISTINCT TOP 1 B FROM R ORDER BY B", "true"},
        {"SELECT Count(*) AS N FROM R WHERE A IN (SELECT TOP 1 A FROM R ORDER BY B DESC)", "3"},
        {"SELECT A FROM R WHERE A IN (SELECT TOP 50 PERCENT A FROM R ORDER BY A DESC) ORDER BY A", "30,40,50"},
    };
    for (const auto& [sql, rows] : cases)
        EXPECT_EQ(column(sql), rows) << sql;
    // a make-table query takes the same rows
    db->Execute("SELECT TOP 1 A INTO Low FROM R ORDER BY B DESC");
    EXPECT_EQ(column("SELECT Count(*) FROM Low"), "3");
}

TEST_F(DaoRecordset, OperatorsAndDateFunctionsComputeAsJetDoes)
{
    // the row A = 10 has D = 2024/01/01, a Monday
    const std::pair<const char*, const char*> cases[] = {
        {"7 \\ 2", "3"}, {"7.5 \\ 2", "4"}, {"6.5 \\ 2", "3"}, {"-7 \\ 2", "-3"}, {"A \\ 3 * 2", "1"},
        {"7 Mod 3", "1"}, {"7.5 Mod 3", "2"}, {"6.5 Mod 3", "0"}, {"-7 Mod 3", "-1"}, {"7 Mod -3", "1"},
        {"5.5 Mod 2.5", "0"}, {"7 + 5 Mod 3 * 2", "12"}, {"Null Mod 2", ""},
        {"2 ^ 10", "1024"}, {"2 ^ -1", "0.5"}, {"-2 ^ 2", "-4"}, {"2 ^ 3 ^ 2", "64"}, {"3 * 2 ^ 2", "12"},
        {"7 / 2", "3.5"}, {"A / 4", "2.5"},
        {"Format(DateAdd('m', 1, #2024/01/31#), 'yyyy/mm/dd')", "2024/02/29"},
        {"Format(DateAdd('yyyy', 1, #2024/02/29#), 'yyyy/mm/dd')", "2025/02/28"},
        {"Format(DateAdd('q', -1, D), 'yyyy/mm/dd')", "2023/10/01"},
        {"Format(DateAdd('ww', 2, D), 'yyyy/mm/dd')", "2024/01/15"},
        {"Format(DateAdd('d', 1.9, D), 'yyyy/mm/dd')", "2024/01/02"},
        {"Format(DateAdd('y', 31, D), 'yyyy/mm/dd')", "2024/02/01"},
        {"Format(DateAdd('w', -1, D), 'yyyy/mm/dd')", "2023/12/31"},
        {"Format(DateAdd('h', 25, #2024/01/01 23:00#), 'yyyy/mm/dd hh:nn')", "2024/01/03 00:00"},
        {"Format(DateAdd('n', -1, D), 'yyyy/mm/dd hh:nn')", "2023/12/31 23:59"},
        {"Format(DateAdd('S', 90, D), 'hh:nn:ss')", "00:01:30"},
        {"DateDiff('d', #2024/01/01 23:00#, #2024/01/02 01:00#)", "1"},
        {"DateDiff('d', #2024/01/02#, D)", "-1"},
        {"DateDiff('y', '2024/01/01', '2024/01/03')", "2"},
        {"DateDiff('yyyy', #2023/12/31#, #2024/01/01#)", "1"},
        {"DateDiff('q', #2024/03/31#, #2024/04/01#)", "1"},
        {"DateDiff('m', #2024/01/31#, #2024/02/01#)", "1"},
        {"DateDiff('w', D, #2024/01/14#)", "1"},
        {"DateDiff('ww', #2024/01/06#, #2024/01/07#)", "1"},      // a Sunday crossed
        {"DateDiff('ww', #2024/01/07#, #2024/01/13#)", "0"},
        {"DateDiff('ww', #2024/01/07#, #2024/01/08#, 2)", "1"},   // weeks from Monday
        {"DateDiff('h', #2024/01/01 10:59#, #2024/01/01 11:00#)", "1"},
        {"DateDiff('n', #2024/01/01 10:59#, #2024/01/02 11:00#)", "1441"},
        {"DateDiff('s', D, #2024/01/02#)", "86400"},
        {"DatePart('yyyy', D)", "2024"}, {"DatePart('q', #2024/05/01#)", "2"}, {"DatePart('m', D)", "1"},
        {"DatePart('y', #2024/03/01#)", "61"}, {"DatePart('d', #2024/03/09#)", "9"}, {"DatePart('w', D)", "2"},
        {"DatePart('w', D, 2)", "1"}, {"DatePart('ww', #2024/01/06#)", "1"}, {"DatePart('ww', #2024/01/07#)", "2"},
        {"DatePart('ww', #2021/01/01#, 2, 2)", "53"}, {"DatePart('ww', #2021/01/04#, 2, 2)", "1"},
        {"DatePart('ww', #2024/01/06#, 1, 3)", "53"},
        {"DatePart('h', #2024/01/01 13:45:06#)", "13"}, {"DatePart('n', #2024/01/01 13:45:06#)", "45"},
        {"DatePart('s', #2024/01/01 13:45:06#)", "6"}, {"DatePart('d', Null)", ""},
        {"Weekday(#2024/01/07#)", "1"}, {"Weekday(D)", "2"}, {"Weekday(D, 2)", "1"}, {"Weekday(#2024/01/06#, 2)", "6"},
        {"Format(DateValue('2024/01/02 10:30'), 'yyyy/mm/dd hh:nn')", "2024/01/02 00:00"},
        {"Format(DateValue(D + 0.75), 'yyyy/mm/dd hh:nn')", "2024/01/01 00:00"},
        {"Format(TimeValue('10:30'), 'hh:nn')", "10:30"},
        {"Format(TimeValue(#2024/01/02 10:30#), 'yyyy/mm/dd hh:nn')", "1899/12/30 10:30"},
    };
    // DateAdd falls back to the last day of a shorter month and ignores the fraction of its
    // number. DateDiff counts boundaries crossed, so 10:59 to 11:00 is one hour; 'w' instead
    // counts full seven-day spans, and the 13 days to January 14 hold one. Early January can
    // belong to week 53 of the year before, depending on the rule for the first week. A time
    // without a date falls on 1899/12/30.
    for (const auto& [expr, value] : cases)
        EXPECT_EQ(column(QStringLiteral("SELECT %1 FROM R WHERE A = 10").arg(QString::fromUtf8(expr))), value) << expr;
    // Like in SQL: letter case ignored, [] matching nothing
    EXPECT_EQ(column("SELECT Count(*) FROM R WHERE T Like '*T*' AND T Like 't[]#' AND T Like '[!]?'"), "5");
    // Covers unknown intervals, a first weekday out of range, division by zero and a year past
    // 9999. 7 Mod 0.4 is among them because 0.4 rounds to 0. Opening and reading both happen
    // inside column, so an error from either step counts.
    for (const char* bad : {"DateAdd('x', 1, D)", "DateDiff('dd', D, D)", "DatePart('w', D, 9)", "7 \\ 0", "7 Mod 0.4",
                            "7 / 0", "DateAdd('yyyy', 9000, D)"})
        EXPECT_NE(DaoErrorOf([&] { column(QStringLiteral("SELECT %1 FROM R").arg(QString::fromUtf8(bad))); }), 0) << bad;
}

} // namespace
