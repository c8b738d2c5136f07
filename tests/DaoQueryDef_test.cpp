// Replacing the text of a saved query.
#include "platform/dao/Database.h"
#include "platform/dao/DbEngine.h"
#include "platform/dao/QueryDef.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"

#include "support/DaoErrorOf.h"
#include "support/QtPrint.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace dao;

namespace {

// Gives each test its own database file holding table T with the rows (1, 'a') and (2, 'b'), so a
// test may delete rows or queries without affecting another.
class DaoQueryDef : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = DbEngine::CreateDatabase(tmp.file("t.mdb"));
        auto def = db->CreateTableDef("T");
        def->AppendField(def->CreateField("K", dbLong));
        def->AppendField(def->CreateField("S", dbText, 10));
        db->AppendTableDef(def);
        db->Execute("INSERT INTO T VALUES(1, 'a')");
        db->Execute("INSERT INTO T VALUES(2, 'b')");
    }
    // Looks the query up by name on every call instead of reading the test's own object. The
    // marker text makes a missing query fail the comparison instead of dereferencing null.
    QString storedSql(const QString& name)
    {
        auto q = db->QueryDef(name);
        return q ? q->SQL() : QStringLiteral("<none>");
    }
    // Members are destroyed in reverse order, so db goes before the folder that holds its file.
    TempFolder tmp;
    DatabasePtr db;
};

TEST_F(DaoQueryDef, NewTextReplacesTheStoredOneInPlace)
{
    db->CreateQueryDef("Other", "SELECT K FROM T");
    auto q = db->CreateQueryDef("Mine", "SELECT * FROM T WHERE K = 1");
    // looked up in another letter case, the stored name stays
    auto stored = db->QueryDef("MINE");
    ASSERT_NE(stored, nullptr);
    stored->setSQL("DELETE FROM T WHERE K >= [Lowest]");
    EXPECT_EQ(stored->SQL(), "DELETE FROM T WHERE K >= [Lowest]");
    EXPECT_EQ(stored->Type(), dbQDelete);
    ASSERT_EQ(stored->Parameters().size(), 1u);
    EXPECT_EQ(stored->Parameters()[0].Name(), "Lowest");

    ASSERT_EQ(db->QueryDefs().size(), 2u);
    // "Other" was created first, yet "Mine" is expected at index 0, spelled as it was created and
    // not as it was looked up.
    EXPECT_EQ(db->QueryDefs()[0]->Name(), "Mine");
    EXPECT_EQ(storedSql("Mine"), "DELETE FROM T WHERE K >= [Lowest]");
    EXPECT_EQ(storedSql("Other"), "SELECT K FROM T");

    // the replaced text is what runs
    stored->Parameters("Lowest").setValue("2");
    // T holds K = 1 and K = 2, so with Lowest at 2 just one row is deleted. The value is passed as
    // text although K is a Long.
    stored->Execute();
    EXPECT_EQ(stored->RecordsAffected(), 1);
}

TEST_F(DaoQueryDef, TextThatFailsItsCheckKeepsTheOldOne)
{
    auto q = db->CreateQueryDef("Mine", "SELECT * FROM T WHERE K = 1");
    struct Case {
        const char* sql;
        int error;
    };
    // An error of 0 in this table means that some error must occur, whichever it is; only the
    // syntax case fixes the code.
    for (const Case& c : {Case{"SELECT FROM WHERE", errSyntax}, Case{"SELECT * FROM Missing", 0},
                          Case{"SELECT * FROM __dao_queries", 0}, Case{"PRAGMA table_info(T)", 0},
                          Case{"SELECT 1; SELECT 2", 0}}) {
        const int got = DaoErrorOf([&] { q->setSQL(c.sql); });
        if (c.error)
            EXPECT_EQ(got, c.error) << c.sql;
        else
            EXPECT_NE(got, 0) << c.sql;
        EXPECT_EQ(q->SQL(), "SELECT * FROM T WHERE K = 1") << c.sql;
        EXPECT_EQ(storedSql("Mine"), "SELECT * FROM T WHERE K = 1") << c.sql;
        EXPECT_EQ(q->Type(), dbQSelect);
    }
    EXPECT_EQ(db->QueryDefs().size(), 1u);
}

TEST_F(DaoQueryDef, AQueryDeletedMeanwhileIsNotBroughtBack)
{
    auto q = db->CreateQueryDef("Mine", "SELECT * FROM T");
    db->DeleteQueryDef("Mine");
    // q outlives its saved query. setSQL has to report the missing name, since storing the text
    // anew would undo the deletion.
    EXPECT_EQ(DaoErrorOf([&] { q->setSQL("SELECT K FROM T"); }), errItemNotFound);
    EXPECT_TRUE(db->QueryDefs().empty());

    // an unsaved query only changes its text
    auto u = db->PrepareUserQuery("SELECT * FROM T");
    u->setSQL("UPDATE T SET S = 'c'");
    EXPECT_EQ(u->Type(), dbQUpdate);
    EXPECT_TRUE(db->QueryDefs().empty());
}

} // namespace
