/*
 * Feeds Jet SQL to JetSql::Translate and compares the returned text with the SQLite SQL it should
 * become, then checks the Like matching by its results. Besides sql, the returned struct carries
 * error and errorNumber for a refusal, and type, parameters, declared and positional for a caller
 * that has to bind values. The Like tests go two ways: straight to JetSql::Like over UTF-16, and
 * through StoredLike, which runs the like function registered in an in-memory SQLite database over
 * raw bytes. The two ways are then held to the same answers.
 */
#include "platform/dao/JetSql.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/JetFunctions.h"

#include "platform/VbDate.h"
#include "support/QtPrint.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <iterator>
#include <string>

using namespace dao;

namespace {

// A statement and its expected translation, both in UTF-8. Callers that hold Japanese names in
// them must convert with QString::fromUtf8 before comparing.
struct Case {
    const char* jet;
    const char* sqlite;
};

TEST(JetSql, TranslatesTheJetForms)
{
    // 03:04 is 184 of the day's 1440 minutes, a fraction with no exact binary form, so the number
    // is computed here instead of being written out. Seventeen significant digits are enough to
    // read back the same double, and the translation has to print the date with that precision for
    // the texts to be equal.
    const double day = VbDate::fromDate(QDate(2024, 1, 2), QTime(3, 4)).value;
    const QString dayText = QString::number(day, 'g', 17);
    // TOP n leaves the front and becomes LIMIT n at the end of its own SELECT, which is why the
    // subquery's LIMIT 2 stands inside the parentheses. The & operator wraps both sides in ifnull,
    // because || in SQLite gives Null when either side is Null. In the precedence row, 2 ^ 3 ^ 2
    // groups from the left, so it is 64 and not 512, and 7 + 5 Mod 3 * 2 is 7 + (5 Mod 6), which
    // is 12. The numbers after Expr count the unnamed expressions, not the columns.
    const Case cases[] = {
        {"SELECT TOP 100 ID  FROM Message WHERE BBS_ID = 3",
         "SELECT \"ID\"  FROM \"Message\" WHERE \"BBS_ID\" = 3 LIMIT 100"},
        {"SELECT TOP 1 *  FROM Message", "SELECT *  FROM \"Message\" LIMIT 1"},
        {"SELECT * FROM Message WHERE Read = False AND Mark = True",
         "SELECT * FROM \"Message\" WHERE \"Read\" = 0 AND \"Mark\" = -1"},
        {"SELECT Version AS VER FROM Version WHERE Table = 'BBS'",
         "SELECT \"Version\" AS \"VER\" FROM \"Version\" WHERE \"Table\" = 'BBS'"},
        {"SELECT Count(*) AS 件数  FROM Message", "SELECT Count(*) AS \"件数\"  FROM \"Message\""},
        {"SELECT [My Col] FROM [My Table]", "SELECT \"My Col\" FROM \"My Table\""},
        {"SELECT \"it's\" & Chr(124) FROM BBS", "SELECT (ifnull('it''s' ,'')||ifnull( jet_chr(124),'')) AS \"Expr1000\" FROM \"BBS\""},
        {"SELECT * FROM BBS WHERE BBS_ID IN (3,5,12)", "SELECT * FROM \"BBS\" WHERE \"BBS_ID\" IN (3,5,12)"},
        {"SELECT * FROM Message WHERE ID IN (SELECT TOP 2 ID FROM Message) ORDER BY ID",
         "SELECT * FROM \"Message\" WHERE \"ID\" IN (SELECT \"ID\" FROM \"Message\" LIMIT 2) ORDER BY \"ID\""},
        {"DELETE * FROM Message WHERE ID = 1", "DELETE FROM \"Message\" WHERE \"ID\" = 1"},
        {"DELETE Message.* FROM Message", "DELETE FROM \"Message\""},
        {"SELECT DISTINCTROW ID FROM Message", "SELECT \"ID\" FROM \"Message\""},
        {"SELECT DISTINCT TOP 3 ID FROM Message", "SELECT DISTINCT \"ID\" FROM \"Message\" LIMIT 3"},
        {"SELECT ID Mod 7 FROM Message", "SELECT jet_mod(\"ID\" , 7) AS \"Expr1000\" FROM \"Message\""},
        // Jet's precedence: ^ before * and /, then \, then Mod; / always divides as reals
        {"SELECT 2 ^ 3 ^ 2, 7 + 5 Mod 3 * 2, A * B \\ C * D, A / B * C FROM M",
         "SELECT jet_power(jet_power(2 , 3) , 2) AS \"Expr1000\", 7 + jet_mod(5 , 3 * 2) AS \"Expr1001\","
         " jet_intdiv(\"A\" * \"B\" , \"C\" * \"D\") AS \"Expr1002\", jet_divide(\"A\" , \"B\") * \"C\" AS \"Expr1003\" FROM \"M\""},
        {"SELECT Message.Subject FROM Message", "SELECT \"Message\".\"Subject\" FROM \"Message\""},
        {"SELECT * FROM Message\r\n;\r\n", "SELECT * FROM \"Message\"\r\n"},
        {"SELECT Left(Subject, 2), Format(PostDate, 'yyyy') FROM Message",
         "SELECT jet_left(\"Subject\", 2) AS \"Expr1000\", jet_format(\"PostDate\", 'yyyy') AS \"Expr1001\" FROM \"Message\""},
        {"SELECT Right(S, 2) & Left(S, 1) & Mid(S, 2) FROM M",
         "SELECT (ifnull((ifnull(jet_right(\"S\", 2) ,'')||ifnull( jet_left(\"S\", 1),'')) ,'')||ifnull( jet_mid(\"S\", 2),'')) AS \"Expr1000\" FROM \"M\""},
        // expressions without AS get Jet's names; columns, aliases and the later parts of a union keep theirs
        {"SELECT DISTINCT M.ID, [Subject], Message!Body, M.*, ID + 1, Count(*) AS N, True, (SELECT Max(ID) FROM M) FROM M"
         " UNION SELECT 1, 2, 3, 4, 5, 6, 7, 8 FROM M",
         "SELECT DISTINCT \"M\".\"ID\", \"Subject\", \"Message\".\"Body\", \"M\".*, \"ID\" + 1 AS \"Expr1000\", Count(*) AS \"N\","
         " -1 AS \"Expr1001\", (SELECT Max(\"ID\") FROM \"M\") AS \"Expr1002\" FROM \"M\" UNION SELECT 1, 2, 3, 4, 5, 6, 7, 8 FROM \"M\""},
        {"SELECT * INTO Old FROM Message", "CREATE TABLE \"Old\" AS SELECT *  FROM \"Message\""},
    };
    // The loop uses EXPECT, so one wrong row does not hide the results of the rows after it; the
    // Jet text is printed to tell which row failed.
    for (const Case& c : cases) {
        JetSql::Translation t = JetSql::Translate(QString::fromUtf8(c.jet));
        EXPECT_TRUE(t.error.isEmpty()) << c.jet << ": " << t.error.toStdString();
        // simplified() trims the ends and folds runs of white space into one blank on both sides,
        // so spacing is not pinned down here. It also folds blanks inside quoted text, so a row
        // about such blanks would need an exact comparison.
        EXPECT_EQ(t.sql.simplified(), QString::fromUtf8(c.sqlite).simplified()) << c.jet;
    }
    // dates: year first and month first, as the day number the column holds
    EXPECT_EQ(JetSql::Translate("SELECT * FROM M WHERE D = #2024/01/02 03:04#").sql,
              "SELECT * FROM \"M\" WHERE \"D\" = " + dayText);
    // With slashes and the year last, the first number is the month: 1/2/2024 is January 2 and
    // gives the same day number as the form above. Read day first it would be February 1, thirty
    // days later.
    EXPECT_EQ(JetSql::Translate("SELECT * FROM M WHERE D = #1/2/2024 3:04 AM#").sql,
              "SELECT * FROM \"M\" WHERE \"D\" = " + dayText);
}

// Without dbFailOnError the translation adds OR IGNORE, with which SQLite passes over a row that
// breaks a uniqueness or NOT NULL constraint and goes on with the rest. With the flag the words
// are left out, and such a row makes the statement fail.
TEST(JetSql, ActionStatementsSkipRowsUnlessFailOnError)
{
    EXPECT_EQ(JetSql::Translate("INSERT INTO Mark VALUES(1, 'a', 2, 3)").sql,
              "INSERT OR IGNORE INTO \"Mark\" VALUES(1, 'a', 2, 3)");
    // The comparison is exact here, so the three blanks after the table name show that the white
    // space of the source is carried over.
    EXPECT_EQ(JetSql::Translate("UPDATE BBS   SET VisitLoad = False").sql,
              "UPDATE OR IGNORE \"BBS\"   SET \"VisitLoad\" = 0");
    // Plain question marks come out numbered from 1 in the order they are written. Explicit
    // numbers let named parameters take the places after them, which the tests further down rely
    // on.
    EXPECT_EQ(JetSql::Translate("INSERT INTO Mark VALUES(?, ?)", dbFailOnError).sql,
              "INSERT INTO \"Mark\" VALUES(?1, ?2)");
}

// Values assigned to number, date and Boolean columns are checked, except those the program binds.
TEST(JetSql, AssignedValuesGoThroughTheirColumnsTypes)
{
    // Plays the part of the database schema. The columns are listed in table order, because an
    // INSERT without a column list pairs its values with them by position. An empty result means
    // that nothing is known of the table, and its values are then left unchecked.
    const JetSql::ColumnLookup columns = [](const QString& table) -> std::vector<JetSql::Declared> {
        if (table.compare(QLatin1String("mark"), Qt::CaseInsensitive) != 0)
            return {};
        return {{"ID", dbLong}, {"Name", dbText}, {"Shown", dbBoolean}, {"Since", dbDate}};
    };
    // A checked value becomes jet_assign(value, type, column), where the type is the number of the
    // declared dao constant: 4 for the dbLong column ID, 1 for the dbBoolean column Shown, 8 for
    // the dbDate column Since. The dbText column Name is left bare. For INSERT with SELECT the
    // query moves into a common table expression with made-up column names, so that the outer
    // SELECT can wrap its second column and pass the first through. The date 2024/01/02 turns into
    // day number 45293.
    const Case cases[] = {
        {"UPDATE Mark SET ID = 'abc', Name = 'n' WHERE ID = 1",
         "UPDATE \"Mark\" SET \"ID\" = jet_assign('abc', 4, 'ID'), \"Name\" = 'n' WHERE \"ID\" = 1"},
        {"UPDATE Mark AS M SET M.Since = #2024/01/02#, Shown = (ID > 2)",
         "UPDATE \"Mark\" AS \"M\" SET \"M\".\"Since\" = jet_assign(45293, 8, 'Since'), \"Shown\" = jet_assign((\"ID\" > 2), 1, 'Shown')"},
        {"INSERT INTO Mark VALUES (1, 'a', True, Now())",
         "INSERT INTO \"Mark\" VALUES (jet_assign(1, 4, 'ID'), 'a', jet_assign(-1, 1, 'Shown'), jet_assign(jet_now(), 8, 'Since'))"},
        {"INSERT INTO [Mark] (Since, Name) VALUES ('2024/1/2', 'a'), (?, 'b')",
         "INSERT INTO \"Mark\" (\"Since\", \"Name\") VALUES (jet_assign('2024/1/2', 8, 'Since'), 'a'), (?1, 'b')"},
        {"INSERT INTO Mark (Name, ID) SELECT Name, ID + 1 FROM Mark",
         "INSERT INTO Mark (\"Name\", \"ID\") WITH __v(\"__v1\",\"__v2\") AS (SELECT \"Name\", \"ID\" + 1 FROM \"Mark\") "
         "SELECT \"__v1\", jet_assign(\"__v2\", 4, 'ID') FROM \"__v\""},
        // the program's bound values, and tables of no known columns, stay as they are
        {"UPDATE Mark SET ID = ?, Shown = [Flag] WHERE ID = ?", "UPDATE \"Mark\" SET \"ID\" = ?1, \"Shown\" = ?3 WHERE \"ID\" = ?2"},
        {"UPDATE Other SET ID = 'abc'", "UPDATE \"Other\" SET \"ID\" = 'abc'"},
    };
    for (const Case& c : cases) {
        // dbFailOnError keeps OR IGNORE out of the expected texts. The name Flag is numbered after
        // the question marks, wherever it stands: in the row with two of them it becomes ?3,
        // although it is written between ?1 and ?2.
        const JetSql::Translation t = JetSql::Translate(c.jet, dbFailOnError, JetSql::Program, {"Flag"}, columns);
        EXPECT_TRUE(t.error.isEmpty()) << c.jet;
        EXPECT_EQ(t.sql.simplified(), QString::fromUtf8(c.sqlite).simplified()) << c.jet;
    }
    // what the user typed for a parameter is text: checked
    EXPECT_EQ(JetSql::Translate("UPDATE Mark SET ID = [Flag]", dbFailOnError, JetSql::UserSql, {"Flag"}, columns).sql,
              "UPDATE \"Mark\" SET \"ID\" = jet_assign(?1, 4, 'ID')");
}

// The type cannot be told from the first word alone. A SELECT may turn out to be a union or a
// make-table query, and a PARAMETERS clause has to be passed over to reach the statement it
// belongs to.
TEST(JetSql, TellsTheQueryType)
{
    // The numbers on the right are the dao query type constants. CREATE TABLE and DROP TABLE share
    // one type, and INSERT counts as an append whether or not its rows come from a SELECT.
    const std::pair<const char*, int> cases[] = {
        {"SELECT * FROM Message", dbQSelect},
        {"SELECT ID FROM Message UNION SELECT ID FROM BBS", dbQSetOperation},
        {"DELETE FROM Message", dbQDelete},
        {"UPDATE Message SET Read = True", dbQUpdate},
        {"INSERT INTO Mark SELECT * FROM Mark", dbQAppend},
        {"SELECT * INTO Copy FROM Mark", dbQMakeTable},
        {"CREATE TABLE T (A TEXT(10), B LONG)", dbQDDL},
        {"DROP TABLE T", dbQDDL},
        {"PARAMETERS [Board] Long; SELECT * FROM Message WHERE BBS_ID = [Board]", dbQSelect},
    };
    for (const auto& [sql, type] : cases) {
        // Translating as UserSql shows at the same time that the kinds in this list, table DDL
        // included, are open to SQL the user wrote.
        JetSql::Translation t = JetSql::Translate(sql, 0, JetSql::UserSql);
        EXPECT_TRUE(t.error.isEmpty()) << sql << ": " << t.error.toStdString();
        EXPECT_EQ(t.type, type) << sql;
    }
}

// Numbers are given out in three steps: first the question marks, then the names passed in by the
// caller, then the names declared in the PARAMETERS clause. Here ? is ?1, Extra is ?2, Board is ?3
// and Since is ?4. A caller that binds values has to follow the same order, adding t.positional to
// a name's place in t.parameters.
TEST(JetSql, ParametersComeFromNamesAndDeclarations)
{
    JetSql::Translation t = JetSql::Translate(
        "PARAMETERS [Board] Long, Since DateTime; SELECT * FROM Message WHERE BBS_ID = [Board] AND PostDate > Since AND ID > ?",
        0, JetSql::UserSql, {"Extra"});
    ASSERT_TRUE(t.error.isEmpty()) << t.error.toStdString();
    EXPECT_EQ(t.positional, 1);
    // Extra does not occur in the statement, yet it keeps its place in the list, so the numbers of
    // the names after it do not depend on which names the SQL uses.
    EXPECT_EQ(t.parameters, QStringList({"Extra", "Board", "Since"}));
    // This has to be an ASSERT: the lines below index into declared and would read past its end if
    // an entry were missing.
    ASSERT_EQ(t.declared.size(), 2u);
    EXPECT_EQ(t.declared[0].type, dbLong);
    EXPECT_EQ(t.declared[1].type, dbDate);
    // The PARAMETERS clause is gone from the SQL, as SQLite has no such clause; its types live on
    // in t.declared.
    EXPECT_EQ(t.sql.trimmed(), "SELECT * FROM \"Message\" WHERE \"BBS_ID\" = ?3 AND \"PostDate\" > ?4 AND \"ID\" > ?1");
    // a qualified name that is no column is one parameter
    t = JetSql::Translate("SELECT * FROM Message WHERE ID = Forms.Box", 0, JetSql::UserSql, {"forms.box"});
    // The list spells the name in lower case and the statement does not, so parameter names are
    // matched without regard to case.
    EXPECT_EQ(t.sql, "SELECT * FROM \"Message\" WHERE \"ID\" = ?1");
    // a parameter in the select list is an expression, not a column
    t = JetSql::Translate("SELECT [Board], ID FROM Message", 0, JetSql::UserSql, {"Board"});
    EXPECT_EQ(t.sql, "SELECT ?1 AS \"Expr1000\", \"ID\" FROM \"Message\"");
}

// A refusal is reported through a non-empty error in the result. Callers have to look at it before
// they use sql.
TEST(JetSql, RefusesWhatCannotRun)
{
    // The rows cover text that cannot be split into tokens, such as an open quote, bracket or
    // date, and text that reads well but has no valid meaning, such as month 13, 101 percent, or a
    // TOP count that is negative or not whole.
    const char* bad[] = {
        "SELECT 1; DELETE FROM Message",    // a second statement
        "SELECT 'open",                     // unterminated text
        "SELECT [open FROM x",              // unterminated name
        "SELECT * FROM M WHERE D = #2024/13/45#",
        "SELECT * FROM M WHERE D = #2024/01",
        "SELECT TOP 101 PERCENT * FROM M",
        "SELECT TOP 2.5 * FROM M",
        "SELECT TOP -1 * FROM M",
        "SELECT * FROM M /* ; */",          // comments would hide text from these checks
        "SELECT 1 /* [ */ FROM M ]",
        "TRANSFORM Count(*) SELECT ID FROM M GROUP BY ID PIVOT Read",
        "",
    };
    // This list is translated without naming an origin, while the list after it passes UserSql,
    // under which further kinds of statement are turned down.
    for (const char* sql : bad)
        EXPECT_FALSE(JetSql::Translate(sql).error.isEmpty()) << sql;
    // user SQL: only queries, DML and table DDL
    for (const char* sql : {"PRAGMA writable_schema = 1", "VACUUM", "ATTACH 'x' AS y", "BEGIN",
                            "CREATE TRIGGER t AFTER INSERT ON Message BEGIN DELETE FROM Message; END",
                            "CREATE VIEW v AS SELECT 1"})
        EXPECT_FALSE(JetSql::Translate(sql, 0, JetSql::UserSql).error.isEmpty()) << sql;
}

// Nesting past what SQLite follows is refused before the translation recurses into it.
TEST(JetSql, DeepNestingIsTooComplex)
{
    // Fifty thousand open parentheses would take as many nested calls in a parser that goes down
    // one level for each, enough to run out of stack. The check therefore has to come before the
    // descent.
    const QString deep = QString(50000, u'(') + u'1' + QString(50000, u')');
    // A sum has no parentheses, but 1 + 1 + 1 groups as (1 + 1) + 1, so each further term makes
    // the expression tree one level deeper. Counting parentheses alone would let this text
    // through.
    QString sum = QStringLiteral("1");
    for (int i = 0; i < 50000; ++i)
        sum += QStringLiteral(" + 1");
    const QString cases[] = {
        QStringLiteral("SELECT ") + deep,
        QStringLiteral("SELECT ") + deep + QStringLiteral(" FROM Message"),
        QStringLiteral("SELECT * FROM Message WHERE ID = ") + deep,
        QStringLiteral("SELECT ") + sum + QStringLiteral(" FROM Message"),
        QStringLiteral("SELECT Max(") + sum + QStringLiteral(") FROM Message"),
    };
    // The same deep text is tried in several places, with and without FROM, in WHERE and inside an
    // aggregate, so that a path through the translation that skipped the depth check would show
    // up.
    for (const QString& sql : cases) {
        const JetSql::Translation t = JetSql::Translate(sql, 0, JetSql::UserSql);
        // The statements run to 100,000 characters and more, so a failure prints just the first
        // 40.
        EXPECT_EQ(t.errorNumber, errQueryTooComplex) << sql.left(40).toStdString();
        EXPECT_EQ(t.error, QStringLiteral("クエリが複雑すぎます。"));
    }
    // just under the limit the translation still gets through (SQLite itself refuses it later)
    const int limit = 1000;
    EXPECT_TRUE(JetSql::Translate(QStringLiteral("SELECT ") + QString(limit, u'(') + QStringLiteral("PostDate")
                                  + QString(limit, u')') + QStringLiteral(" FROM Message")).error.isEmpty());
    // what SQLite takes still translates
    const JetSql::Translation t = JetSql::Translate(
        QStringLiteral("SELECT ") + QString(40, u'(') + QStringLiteral("PostDate + 1") + QString(40, u')') + QStringLiteral(" FROM Message"));
    EXPECT_TRUE(t.error.isEmpty()) << t.error.toStdString();
}

TEST(JetSql, LikeUsesJetWildcards)
{
    // One call of Like: the text, the pattern and whether they match. The strings are UTF-8 and
    // are converted before the call.
    struct L {
        const char* text;
        const char* pattern;
        bool match;
    };
    // A bracketed wildcard stands for itself, so a[*]c matches the text a*c. A match has to reach
    // the end of the text: for abcabd and *ab?, the first ab leaves abd unread after the c, so the
    // star must give way and try the second ab, which ends exactly at d. The row with many stars
    // has no c to find, and a matcher that retried each star against all the others would take
    // very long over it.
    const L cases[] = {
        {"雑談掲示板", "*雑談*", true},
        {"abc", "A?C", true},
        {"abc", "a*", true},
        {"abc", "*d*", false},
        {"a1c", "a#c", true},
        {"abc", "a#c", false},
        {"abc", "a[a-c]c", true},
        {"abc", "a[!b]c", false},
        {"a*c", "a[*]c", true},
        {"ＡＢＣ", "ａｂｃ", true},   // full-width letters ignore case too
        {"Ärger", "ä*", true},
        {"100%", "100%", true},      // % is no wildcard in Jet
        {"1000", "100%", false},
        {"", "*", true},
        {"abcabd", "*ab?", true},
        {"abcabd", "*ab?c", false},
        {"a-b", "a[-]b", true},
        {"ab", "a[", false},         // a broken set matches nothing
        {"x", "", false},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*c", false},
        {"abc", "*ABC*", true},      // the find box's form ignores case too
        {"xAbCx", "*aBc*", true},
        {"ab", "*ABC*", false},
        {"ab", "a[]b", true},        // an empty set is a zero-length match
        {"", "[]", true},
        {"a", "[]", false},
        {"ab", "ab[]", true},
        {"ab", "a[!]", true},        // [!] is any one character
        {"a", "a[!]", false},
        {"abc", "a[!]", false},
    };
    for (const L& c : cases)
        EXPECT_EQ(JetSql::Like(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern)), c.match)
            << c.text << " Like " << c.pattern;
}

} // namespace

namespace {

// The Like function over text stored as the given bytes, against the UTF-16 matching over the
// text SQLite converts those bytes to.
class StoredLike {
public:
    // The function form takes the pattern first and the text second, the reverse of how text Like
    // pattern is written. The statement also returns the text and the pattern themselves, in
    // columns 1 and 2, so that they can be read back after SQLite's conversion. SQLite looks up
    // like when it prepares the statement, so the registration comes first.
    StoredLike()
    {
        sqlite3_open(":memory:", &db_);
        JetFunctions::Register(db_);
        sqlite3_prepare_v2(db_, "SELECT like(?1, ?2), ?2, ?1", -1, &stmt_, nullptr);
    }
    ~StoredLike()
    {
        // The statement has to go before the connection: sqlite3_close refuses to close while a
        // prepared statement is still open, and the connection would leak.
        sqlite3_finalize(stmt_);
        sqlite3_close(db_);
    }
    // {stored bytes match, converted text matches}; converted: what SQLite's conversion gave
    std::pair<bool, bool> both(const std::string& pattern, const std::string& text, QString* converted = nullptr)
    {
        // A statement that has returned a row must be reset before new values can be bound;
        // without this the binds of the second call would fail. Both parameters are bound on each
        // call, so nothing is left from the one before.
        sqlite3_reset(stmt_);
        // The length is passed explicitly, so a text with a zero byte inside goes in whole. SQLite
        // does not check the encoding when it binds, so malformed bytes reach the like function as
        // they are.
        sqlite3_bind_text(stmt_, 1, pattern.data(), static_cast<int>(pattern.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt_, 2, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(stmt_), SQLITE_ROW);
        const bool stored = sqlite3_column_int(stmt_, 0) != 0;
        // Both calls ask for UTF-16, so it does not matter which argument is evaluated first. The
        // length comes back in bytes and is halved to give the number of 16-bit units.
        const QString utf16 = QString::fromUtf16(static_cast<const char16_t*>(sqlite3_column_text16(stmt_, 1)),
                                                 sqlite3_column_bytes16(stmt_, 1) / 2);
        const QString utf16Pattern = QString::fromUtf16(static_cast<const char16_t*>(sqlite3_column_text16(stmt_, 2)),
                                                        sqlite3_column_bytes16(stmt_, 2) / 2);
        // Text and pattern are handed back joined, which is enough for a caller that looks for
        // certain characters in either of them.
        if (converted)
            *converted = utf16 + utf16Pattern;
        return {stored, JetSql::Like(utf16, utf16Pattern)};
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

} // namespace

TEST(JetSql, LikeOverStoredTextMatchesAsOverConvertedText)
{
    // Some literals are written in two parts because a hex escape takes in as many hex digits as
    // follow it: without the break, the e of elvin would become part of the escape. The last text
    // is built with its length, as the plain constructor would stop at the zero byte.
    const std::string texts[] = {
        "", "x", "X", "Look in the box.", "LOOK IN THE BOX", "abc", "ABC", "a1c", "a-b", "100%",
        "髙橋さんへ", "高橋さん", "本文の一行目です。", "ＡＢＣ", "ａｂｃ", "Ärger", "ärger", "straße", "STRASSE",
        "\xE2\x84\xAA" "elvin",        // the Kelvin sign folds to k
        "\xC5\xBF" "ail",              // the long s folds to s
        "box\x80", "\x80" "box", "b\xE3\x81" "ox",  // stray and cut-off bytes
        "\xC3\xA9\xA9", "\xC1\x81", "\xF0\x89\xAB\x99", "\xED\xA0\x80", "\xFF\xFE", "\xAB",
        std::string("a\0b", 3),
    };
    const char* patterns[] = {
        "*x*", "*X*", "*box*", "*BOX*", "*in the b?x*", "*髙*", "*髙橋*", "*ａｂｃ*", "*ＡＢＣ*", "*k*", "*K*",
        "*s*", "*ss*", "*ß*", "*é*", "*«*", "*\xC3\x81*", "*\xE3\x81*", "*\xEF\xBF\xBD*", "*\x80*",
        "a*", "*c", "a?c", "a#c", "#*", "*[a-c]*", "[!a]*", "a[]b", "*[]*", "[", "a[", "[!]*", "ä*", "*ÄRGER",
        "", "*", "**", "?", "??", "*?*", "*\xE9\xAB\x99*", "*a\xEF\xBD\x82*",
    };
    // A single fixture serves the whole test, so the thousands of calls share one prepared
    // statement.
    StoredLike like;
    int matched = 0;
    for (const std::string& text : texts)
        for (const char* pattern : patterns) {
            const auto [stored, converted] = like.both(pattern, text);
            // The two results are compared with each other and not with an expected value, so the
            // lists can grow without working out the answer for each pair.
            EXPECT_EQ(stored, converted) << "'" << text << "' Like '" << pattern << "'";
            matched += stored;
        }
    // Two matchers that both said no to everything would agree throughout. This count makes sure
    // that a fair number of the pairs do match.
    EXPECT_GT(matched, 100);

    // random texts and patterns over the same pieces
    const char* textPieces[] = {"a", "A", "x", "X", "k", "K", "s", "\xE2\x84\xAA", "é", "É", "髙", "1", "１",
                                "-", " ", "\x80", "\xE3\x81", "\xC3", "ａ", "Ａ"};
    // The star is listed twice, so it is drawn two times in sixteen. Brackets, ! and - are drawn
    // singly, which gives plenty of broken and empty sets.
    const char* patternPieces[] = {"*", "*", "?", "#", "[", "]", "!", "-", "a", "A", "x", "k", "é", "髙", "1", "Ａ"};
    // The seed is fixed, so each run goes through the same rounds and a failure can be repeated.
    uint32_t seed = 12345;
    // A linear congruential generator whose unsigned arithmetic wraps at 32 bits by definition.
    // The low bits of such a generator repeat after short periods, so the result is taken from the
    // upper sixteen, and n has to be greater than zero.
    auto random = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int round = 0; round < 20000; ++round) {
        std::string text, pattern;
        // The count is drawn once, when the loop starts, so a text has 0 to 7 pieces and a
        // pattern, below, 0 to 5.
        for (uint32_t k = random(8); k > 0; --k)
            text += textPieces[random(std::size(textPieces))];
        for (uint32_t k = random(6); k > 0; --k)
            pattern += patternPieces[random(std::size(patternPieces))];
        // About one pattern in three gets a star at both ends, the form that looks for a piece
        // anywhere in the text.
        if (random(3) == 0)
            pattern = "*" + pattern + "*";
        QString converted;
        const auto [stored, old] = like.both(pattern, text, &converted);
        bool surrogates = false; // a stray byte run can read as a character past U+FFFF
        for (QChar c : converted)
            surrogates = surrogates || c.isSurrogate();
        if (!surrogates) {
            // ASSERT ends the test at the first difference instead of printing up to 20000 of
            // them.
            ASSERT_EQ(stored, old) << "'" << text << "' Like '" << pattern << "'";
        }
    }
}

// Characters past U+FFFF are one character each, as they are to the user.
TEST(JetSql, LikeTakesACharacterPastTheBasicPlaneAsOne)
{
    // The checks below read .first, the result over the stored bytes, and make no claim about the
    // UTF-16 matching.
    StoredLike like;
    EXPECT_TRUE(like.both("?", "😀").first);
    EXPECT_TRUE(like.both("a?b", "a😀b").first);
    EXPECT_TRUE(like.both("*😀*", "x😀y").first);
    EXPECT_FALSE(like.both("??", "😀").first);
}

// Jet's # is one of the digits 0 to 9, also in the full-width form Japanese text uses; the digits
// of other scripts are letters to it.
TEST(JetSql, LikesHashIsAnAsciiOrFullWidthDigit)
{
    // The slash and the colon are the neighbours of 0 and 9 in ASCII, so they catch a range that
    // is off by one at either end.
    const std::pair<const char*, bool> cases[] = {
        {"5", true}, {"0", true}, {"９", true}, {"３", true},
        {"\xD9\xA3", false},     // Arabic-Indic three
        {"\xDB\xB3", false},     // extended Arabic-Indic three
        {"\xE0\xA5\xA9", false}, // Devanagari three
        {"²", false}, {"①", false}, {"a", false}, {"/", false}, {":", false},
    };
    StoredLike like;
    for (const auto& [digit, match] : cases) {
        // The fixed start No. has to match literally, which leaves the # to decide over the last
        // character. A full-width digit is three bytes long and must still be used up by a single
        // #.
        const std::string text = std::string("No.") + digit;
        const auto [stored, converted] = like.both("No.#", text);
        EXPECT_EQ(stored, match) << text;
        EXPECT_EQ(converted, match) << text;
    }
}
