// The SQL runner: query types, the Message-shaped results, parameters, errors.
#include "platform/dao/QueryDef.h"
#include "support/BoxRecorder.h"
#include "support/EngineFixture.h"
#include "support/OtherProgram.h"

#include <cstring>
#include <functional>

// Runs SQL texts through the engine's query runner and checks what the caller can see afterwards:
// the returned query type, the row count, the open result and the error. SetUp fills two boards
// with eight messages, and the expected counts below are derived from those rows, so a change to
// that data changes many tests. A select replaces the shared result and its shape, while an action
// query replaces just the count. Failures are compared by DAO error number and often by text,
// followed by a check that the temporary query and the refused values are absent.
class ExecSQLTest : public EngineTest {
protected:
    // The base SetUp has to come first, because the inserts need the open db it provides. Board 3
    // holds a chain in which message n replies to n-1, and board 4 repeats IDs 1 and 2, so a
    // condition on ID alone can match on both boards.
    void SetUp() override
    {
        EngineTest::SetUp();
        // Board 3: messages 1..6 (6 with an empty subject); board 4: 1..2.
        for (int id = 1; id <= 6; ++id)
            insert(3, id, id == 6 ? QString() : QStringLiteral("件名%1").arg(id));
        insert(4, 1, QStringLiteral("他の板"));
        insert(4, 2, QStringLiteral("他の板"));
    }
    // Writes one row by position, so the twelve values have to stay in the column order of
    // Message. Message 5 becomes a post of 2003/01/05 10:05 that replies to 4 and has Mark 1. The
    // id is also the day and the minute of PostDate, so an id above 31 would give no valid date.
    void insert(int32_t bbs, int32_t id, const QString& subject)
    {
        // A null subject is bound as an empty text, because the tests need message 6 to match an
        // empty Subject. The bare QVariant() after it leaves HomePage as a real Null, which the
        // first test reads back.
        db->Execute(QStringLiteral("INSERT INTO Message VALUES(?,?,?,?,?,?,?,?,?,?,?,?)"), dao::dbFailOnError,
                    {bbs, id, false, subject.isNull() ? QStringLiteral("") : subject, QVariant(), QStringLiteral("m@x"),
                     QStringLiteral("名前"), QVariant::fromValue(VbDate::fromDate(QDate(2003, 1, id), QTime(10, id))),
                     id > 1 ? id - 1 : 0, QStringLiteral("本文%1").arg(id), 1, id % 2});
    }
    // ExecSQL's work on a statement may go through a stored query of this name. Finding it
    // afterwards means that a run did not clean up, so the tests ask this after successes and
    // after errors.
    bool tempQueryLeft() { return db->QueryDef(QStringLiteral("__TEMP__")) != nullptr; }
};

TEST_F(ExecSQLTest, SelectOfAllMessageColumnsGivesMessages)
{
    // The return value is the query type, 0 for a plain select. It is separate from SQLType(),
    // which describes the shape of the result: 0 when the rows can be read as messages, 1 for
    // other rows.
    EXPECT_EQ(engine.ExecSQL(QStringLiteral("SELECT * FROM Message WHERE BBS_ID = 3 ORDER BY ID DESC")), 0);
    EXPECT_EQ(engine.SQLType(), 0);
    EXPECT_EQ(engine.Count(), 6);
    ASSERT_NE(engine.Recordset(), nullptr);
    EXPECT_FALSE(tempQueryLeft());

    // Indexes start at 0 and follow the ORDER BY. With IDs 6, 5, 4, 3, 2, 1 index 1 is message 5,
    // whose key is # followed by the board in three digits and the ID in six.
    CMessagePtr m = engine.Messages(1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Key(), QStringLiteral("#003000005"));
    EXPECT_EQ(m->Subject, QStringLiteral("件名5"));
    EXPECT_TRUE(m->HomePage.isEmpty()); // Null in the row
    // The Null has to come back as an empty text that is not a null QString, which isEmpty() alone
    // cannot tell apart.
    EXPECT_FALSE(m->HomePage.isNull());
    EXPECT_EQ(m->Mail, QStringLiteral("m@x"));
    EXPECT_EQ(m->PostDate.format(QStringLiteral("yyyy/mm/dd hh:nn")), QStringLiteral("2003/01/05 10:05"));
    EXPECT_EQ(m->InReplyTo, 4);
    EXPECT_EQ(m->Body, QStringLiteral("本文5"));
    EXPECT_EQ(m->RootThread, 1);
    EXPECT_EQ(m->Mark, 1);
    EXPECT_FALSE(m->Read);
    EXPECT_EQ(engine.Messages(5)->ID, 1);
    // Indexes just outside 0..5 give a null pointer and no exception, so callers can probe past
    // the end of a filled result.
    EXPECT_EQ(engine.Messages(6), nullptr);
    EXPECT_EQ(engine.Messages(-1), nullptr);
    // GetMessage reads where Messages left the result.
    ASSERT_NE(engine.Messages(2), nullptr);
    EXPECT_EQ(engine.GetMessage()->ID, 4);

    // Other column sets are plain rows.
    EXPECT_EQ(engine.ExecSQL(QStringLiteral("SELECT ID, Subject FROM Message")), 0);
    EXPECT_EQ(engine.SQLType(), 1);
    EXPECT_EQ(engine.Count(), 8);
    // The same twelve columns, but with Mark and RootThread swapped. This counts as plain rows, so
    // the message shape depends on the order of the columns as well as on their names.
    EXPECT_EQ(engine.ExecSQL(QStringLiteral("SELECT BBS_ID, ID, Read, Subject, Homepage, Mail, PostName, PostDate, "
                                            "InReplyTo, Body, Mark, RootThread FROM Message")), 0);
    EXPECT_EQ(engine.SQLType(), 1);

    // An empty result still tells its shape; reading a row of it is the engine's error.
    EXPECT_EQ(engine.ExecSQL(QStringLiteral("SELECT * FROM Message WHERE BBS_ID = 99")), 0);
    EXPECT_EQ(engine.SQLType(), 0);
    EXPECT_EQ(engine.Count(), 0);
    EXPECT_EQ(engine.GetMessage(), nullptr);
    // On an empty result index 0 raises an error instead of giving null as index 6 did above,
    // while GetMessage gives null. ADD_FAILURE directly after the call makes a silent return fail
    // the test.
    try {
        engine.Messages(0);
        ADD_FAILURE() << "no error";
    } catch (const dao::DaoError& e) {
        EXPECT_EQ(e.Number(), dao::errNoCurrentRecord);
    }

    // The count stays with the result's rows gone.
    ASSERT_EQ(engine.ExecSQL(QStringLiteral("SELECT * FROM Message WHERE BBS_ID = 3")), 0);
    engine.CloseLogMessages();
    EXPECT_EQ(engine.Count(), 6);
    EXPECT_EQ(engine.Recordset(), nullptr);
    // With the result closed the same index gives null and no error, even though Count() still
    // says 6. Count() alone therefore does not tell whether rows can be read.
    EXPECT_EQ(engine.Messages(0), nullptr);
}

// No column is required, so another program (or the query window) may leave a Null in any of
// them: the row still reads as a message, the Null as 0, no date, False or an empty text. A date
// stored as text reads as that date.
TEST_F(ExecSQLTest, ANullOrATextDateInAnyColumnStillReadsAsAMessage)
{
    // Each case pairs one SET clause with the same change made to a copy of the stored message.
    // Comparing whole messages afterwards also shows whether a bad value in one column disturbed
    // the other eleven.
    struct Case {
        const char* set;
        std::function<void(CMessage&)> expect; // what changes from the stored row
    } cases[] = {
        {"BBS_ID = NULL", [](CMessage& m) { m.BBS_ID = 0; }},
        {"ID = NULL", [](CMessage& m) { m.ID = 0; }},
        {"Read = NULL", [](CMessage& m) { m.Read = false; }},
        {"Subject = NULL", [](CMessage& m) { m.Subject.clear(); }},
        {"Homepage = NULL", [](CMessage& m) { m.HomePage.clear(); }},
        {"Mail = NULL", [](CMessage& m) { m.Mail.clear(); }},
        {"PostName = NULL", [](CMessage& m) { m.PostName.clear(); }},
        {"PostDate = NULL", [](CMessage& m) { m.PostDate = VbDate(); }},
        {"InReplyTo = NULL", [](CMessage& m) { m.InReplyTo = 0; }},
        {"Body = NULL", [](CMessage& m) { m.Body.clear(); }},
        {"RootThread = NULL", [](CMessage& m) { m.RootThread = 0; }},
        {"Mark = NULL", [](CMessage& m) { m.Mark = 0; }},
        {"PostDate = '2026-12-01 09:01:00'",
         [](CMessage& m) { m.PostDate = VbDate::fromDate(QDate(2026, 12, 1), QTime(9, 1)); }},
        {"PostDate = 'someday'", [](CMessage& m) { m.PostDate = VbDate(); }},
    };
    // Every field gets a value that differs from its default. A column that was wrongly read as 0,
    // False or empty would otherwise look the same as a correct one.
    CMessage stored;
    stored.BBS_ID = 3;
    stored.ID = 2;
    stored.Read = true;
    stored.Subject = QStringLiteral("件名");
    stored.HomePage = QStringLiteral("http://h/");
    stored.Mail = QStringLiteral("m@x");
    stored.PostName = QStringLiteral("名前");
    stored.PostDate = VbDate::fromDate(QDate(2003, 1, 2), QTime(10, 2));
    stored.InReplyTo = 1;
    stored.Body = QStringLiteral("本文");
    stored.RootThread = 1;
    stored.Mark = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        // The result of the previous case is closed before its row is deleted, since an open
        // result keeps reading the file as it was when it was opened.
        engine.CloseLogMessages();
        db->Execute(QStringLiteral("DELETE FROM Message"));
        db->Execute(QStringLiteral("INSERT INTO Message VALUES(?,?,?,?,?,?,?,?,?,?,?,?)"), dao::dbFailOnError,
                    {stored.BBS_ID, stored.ID, stored.Read, stored.Subject, stored.HomePage, stored.Mail,
                     stored.PostName, QVariant::fromValue(stored.PostDate), stored.InReplyTo, stored.Body,
                     stored.RootThread, stored.Mark});
        // The change is made from outside because the engine's own user SQL refuses some of these
        // values, such as Null in Read or in a key column. The helper reports success as an empty
        // text, and the ASSERT ends the test on anything else, since the later checks would then
        // look at an unchanged row.
        ASSERT_EQ(OtherProgramRuns(tmp.file(QStringLiteral("log.mdb")),
                                   QStringLiteral("UPDATE Message SET ") + QLatin1String(c.set)),
                  QString());
        // The expectation starts from a fresh copy for each case, so the changes of earlier cases
        // do not add up.
        CMessage want = stored;
        c.expect(want);

        ASSERT_EQ(engine.ExecSQL(QStringLiteral("SELECT * FROM Message")), 0);
        EXPECT_EQ(engine.SQLType(), 0);
        ASSERT_EQ(engine.Count(), 1);
        CMessagePtr m;
        CMessage row;
        // An exception is recorded as a failure of this case and the loop goes on, so one
        // unreadable column does not hide the outcome of the remaining cases.
        try {
            // The row is read in both ways, as a returned message and into a caller's object. The
            // order matters: Messages(0) positions the result on the row that GetMessage(row) then
            // reads.
            m = engine.Messages(0);
            EXPECT_TRUE(engine.GetMessage(row));
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        ASSERT_NE(m, nullptr);
        for (const CMessage* got : {m.get(), &row}) {
            EXPECT_EQ(got->BBS_ID, want.BBS_ID);
            EXPECT_EQ(got->ID, want.ID);
            EXPECT_EQ(got->Read, want.Read);
            EXPECT_EQ(got->Subject, want.Subject);
            EXPECT_EQ(got->HomePage, want.HomePage);
            EXPECT_EQ(got->Mail, want.Mail);
            EXPECT_EQ(got->PostName, want.PostName);
            // The dates are compared by their raw value, which also covers the case of no date: a
            // Null and the text 'someday' both have to equal a default VbDate.
            EXPECT_EQ(got->PostDate.value, want.PostDate.value);
            EXPECT_EQ(got->InReplyTo, want.InReplyTo);
            EXPECT_EQ(got->Body, want.Body);
            EXPECT_EQ(got->RootThread, want.RootThread);
            EXPECT_EQ(got->Mark, want.Mark);
        }
    }
}

TEST_F(ExecSQLTest, ActionQueriesCountTheirRowsAndLeaveTheResult)
{
    ASSERT_EQ(engine.ExecSQL(QStringLiteral("SELECT ID, Subject FROM Message WHERE BBS_ID = 4")), 0);
    // The pointer is kept to check identity: the action queries below have to leave this very
    // result open, not build an equal one.
    dao::Recordset* result = engine.Recordset();
    // The update returns type 48 and the later delete 32, both nonzero, unlike a plain select.
    // Count() now gives the 5 changed rows, although the open result still holds the 2 rows of
    // board 4, so after an action query the count no longer describes the recordset.
    EXPECT_EQ(engine.ExecSQL(QStringLiteral("UPDATE Message SET Read = True WHERE BBS_ID = 3 AND ID <= 5")), 48);
    EXPECT_EQ(engine.Count(), 5);
    EXPECT_EQ(engine.SQLType(), 1);
    EXPECT_EQ(engine.Recordset(), result);
    EXPECT_EQ(countOf(QStringLiteral("Read = True")), 5);
    EXPECT_EQ(engine.ExecSQL(QStringLiteral("DELETE FROM Message WHERE BBS_ID = 4")), 32);
    EXPECT_EQ(engine.Count(), 2);
    EXPECT_FALSE(tempQueryLeft());
    // Initialize closes the result.
    engine.Initialize(db);
    EXPECT_EQ(engine.Recordset(), nullptr);
}

// The count is the rows the statement changed, not what the layer did to keep Booleans at -1.
TEST_F(ExecSQLTest, CountsAreTheRowsTheStatementChanged)
{
    struct Case {
        const char* sql;
        int count;
    };
    // Values such as 1 and 2 are true but are stored as -1, which takes work beyond the user's
    // statement. A count that included that work would differ from these numbers. The last case
    // matches no row and has to give 0, not the 2 of the insert before it.
    const Case cases[] = {
        {"UPDATE Message SET Read = 1 WHERE BBS_ID = 3 AND ID = 4", 1},
        {"UPDATE Message SET Read = True WHERE BBS_ID = 3 AND ID = 5", 1},
        {"UPDATE Message SET Read = 2 WHERE BBS_ID = 4", 2},
        {"INSERT INTO Message SELECT 9, ID, 1, Subject, HomePage, Mail, PostName, PostDate, InReplyTo, Body, "
         "RootThread, Mark FROM Message WHERE BBS_ID = 4", 2},
        {"UPDATE Message SET Read = 0 WHERE BBS_ID = 99", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine.ExecSQL(QString::fromUtf8(c.sql)), c.sql[0] == 'I' ? dao::dbQAppend : dao::dbQUpdate) << c.sql;
        EXPECT_EQ(engine.Count(), c.count) << c.sql;
    }
    // The six are messages 4 and 5 of board 3, the two of board 4 and their two copies on board 9.
    // Finding them with Read = True proves that 1 and 2 were turned into the stored True.
    EXPECT_EQ(countOf(QStringLiteral("Read = True")), 6);

    // the program's own bound writes count the same way
    db->Execute(QStringLiteral("UPDATE Message SET Read = ? WHERE BBS_ID = 3 AND ID = 1"), 0, {1});
    EXPECT_EQ(db->RecordsAffected(), 1);
    EXPECT_EQ(countOf(QStringLiteral("BBS_ID = 3 AND ID = 1 AND Read = -1")), 1);
}

TEST_F(ExecSQLTest, ParametersAreAskedOnceEach)
{
    BoxRecorder boxes;
    // The answer has to be queued before ExecSQL runs, because the input box is asked for during
    // the call. It arrives as text and still has to match the number column BBS_ID.
    boxes.answerInput(QStringLiteral("3"));
    EXPECT_EQ(engine.ExecSQL(QStringLiteral("SELECT * FROM Message WHERE BBS_ID = [掲示板の番号] ORDER BY ID")), 0);
    ASSERT_EQ(boxes.inputBoxes().size(), 1u);
    // The prompt is the name from the statement without its brackets.
    EXPECT_EQ(boxes.inputBoxes()[0].prompt, QStringLiteral("掲示板の番号"));
    EXPECT_EQ(boxes.inputBoxes()[0].title, mdlApp::GetAppTitle());
    EXPECT_TRUE(boxes.inputBoxes()[0].defaultText.isEmpty());
    EXPECT_EQ(engine.Count(), 6);

    // Cancel passes an empty text: the message with the empty subject.
    boxes.clear();
    boxes.answerInput(QString());
    EXPECT_EQ(engine.ExecSQL(QStringLiteral("SELECT * FROM Message WHERE Subject = [件名は]")), 0);
    EXPECT_EQ(boxes.inputBoxes().size(), 1u);
    EXPECT_EQ(engine.Count(), 1);
    EXPECT_EQ(engine.Messages(0)->ID, 6);

    // A user's text is a value, never SQL.
    boxes.clear();
    // Pasted between quotes into the SQL, this text would make the condition true for all eight
    // rows. As a bound value it is just a subject that no message has, so the count is 0.
    boxes.answerInput(QStringLiteral("x' OR '1'='1"));
    EXPECT_EQ(engine.ExecSQL(QStringLiteral("SELECT * FROM Message WHERE Subject = [件名は]")), 0);
    EXPECT_EQ(engine.Count(), 0);
    EXPECT_FALSE(tempQueryLeft());
}

TEST_F(ExecSQLTest, ErrorsReachTheCallerUnchangedAndLeaveNoTemporaryQuery)
{
    // A query left over by a run that ended during ExecSQL is replaced.
    db->CreateQueryDef(QStringLiteral("__TEMP__"), QStringLiteral("SELECT ID FROM Message"));
    ASSERT_EQ(engine.ExecSQL(QStringLiteral("SELECT * FROM Message")), 0);
    EXPECT_FALSE(tempQueryLeft());
    dao::Recordset* result = engine.Recordset();

    for (const QString& sql : {QStringLiteral("SELEC * FROM Message"), QStringLiteral("SELECT * FROM NoSuchTable"),
                               QStringLiteral("UPDATE Message SET Subject = 1 WHERE")}) {
        // The expected error is not written out but taken from preparing the same text directly.
        // The test therefore checks that ExecSQL passes the error on unchanged, whatever its
        // number and wording are.
        int expected = 0;
        QString description;
        try {
            db->PrepareUserQuery(sql);
        } catch (const dao::DaoError& e) {
            expected = e.Number();
            description = e.Description();
        }
        // Makes sure that the direct call did fail. With 0 there would be no error to compare with
        // the one from ExecSQL.
        ASSERT_NE(expected, 0) << sql.toStdString();
        try {
            engine.ExecSQL(sql);
            ADD_FAILURE() << "no error for " << sql.toStdString();
        } catch (const dao::DaoError& e) {
            EXPECT_EQ(e.Number(), expected);
            EXPECT_EQ(e.Description(), description);
        }
        EXPECT_FALSE(tempQueryLeft()) << sql.toStdString();
    }
    // The result of the last good select is still there.
    EXPECT_EQ(engine.Recordset(), result);
    EXPECT_EQ(engine.Count(), 8);
}

// What the query window shows for texts the engine cannot take.
TEST_F(ExecSQLTest, EngineRefusalsReadAsJetsErrors)
{
    struct Case {
        QString sql;
        int number;
        QString description;
    };
    // Builds 1 + 1 + ... with 2000 additions. Addition groups from the left, so the expression
    // nests about 2000 deep without a single parenthesis and shows that the bound is not a mere
    // count of brackets.
    QString sum = QStringLiteral("1");
    for (int i = 0; i < 2000; ++i)
        sum += QStringLiteral(" + 1");
    const QString tooComplex = QStringLiteral("クエリが複雑すぎます。");
    // The first three texts nest too deeply in different ways: parentheses with no table,
    // parentheses inside a WHERE, and a long sum. In the syntax errors the token appears without
    // its own quoting: [a "b] is reported as a "b, and 'it''s' as it's with the doubled quote
    // reduced to one.
    const Case cases[] = {
        {QStringLiteral("SELECT ") + QString(50000, u'(') + u'1' + QString(50000, u')'), dao::errQueryTooComplex, tooComplex},
        {QStringLiteral("SELECT * FROM Message WHERE ID = ") + QString(200, u'(') + u'1' + QString(200, u')'),
         dao::errQueryTooComplex, tooComplex},
        {QStringLiteral("SELECT * FROM Message WHERE ID = ") + sum, dao::errQueryTooComplex, tooComplex},
        // the token SQLite stopped at, quoted once
        {QStringLiteral("SELECT ID FROM Message x y"), dao::errSyntax, QStringLiteral("構文エラーです。'y' の付近を確認してください。")},
        {QStringLiteral("SELECT ID FROM Message x [a \"b]"), dao::errSyntax,
         QStringLiteral("構文エラーです。'a \"b' の付近を確認してください。")},
        {QStringLiteral("SELECT ID FROM Message x 'it''s'"), dao::errSyntax,
         QStringLiteral("構文エラーです。'it's' の付近を確認してください。")},
    };
    for (const Case& c : cases) {
        try {
            engine.ExecSQL(c.sql);
            ADD_FAILURE() << "no error for " << c.sql.left(60).toStdString();
        } catch (const dao::DaoError& e) {
            // The first text is 100008 characters long, so failure messages show just the first
            // 60.
            EXPECT_EQ(e.Number(), c.number) << c.sql.left(60).toStdString();
            EXPECT_EQ(e.Description(), c.description) << c.sql.left(60).toStdString();
        }
        EXPECT_FALSE(tempQueryLeft());
    }
}

// A value goes into a column only as the column's type: converted when it converts, else the
// statement fails with Jet's data type error and stores nothing.
TEST_F(ExecSQLTest, ValuesAreStoredAsTheirColumnsTypes)
{
    struct Refused {
        const char* sql;
        int number;
    };
    // Two kinds of failure are kept apart. A text that is no number, date or Boolean is a type
    // mismatch, and so is an empty text in a number column. 3000000000 is a number but exceeds the
    // 32-bit maximum of 2147483647, which is an overflow. The last case takes its bad value from a
    // selected column, so it cannot be found by looking at literals.
    const Refused refused[] = {
        {"UPDATE Message SET ID = 'abc' WHERE BBS_ID = 3 AND ID = 1", dao::errTypeMismatch},
        {"UPDATE Message SET PostDate = 'xyz' WHERE BBS_ID = 3", dao::errTypeMismatch},
        {"UPDATE Message SET Read = 'maybe', Subject = 'x' WHERE BBS_ID = 3", dao::errTypeMismatch},
        {"UPDATE Message SET Mark = '' WHERE BBS_ID = 4", dao::errTypeMismatch},
        {"UPDATE Message SET ID = 3000000000 WHERE BBS_ID = 3 AND ID = 1", dao::errOverflow},
        {"INSERT INTO Message VALUES (5, 'abc', 0, 's', '', '', 'n', #2003/01/01#, 0, 'b', 1, 0)", dao::errTypeMismatch},
        {"INSERT INTO Message (BBS_ID, ID, Read, PostDate, InReplyTo, Body, RootThread, Mark) "
         "VALUES (5, 1, 0, 'someday', 0, 'b', 1, 0)", dao::errTypeMismatch},
        {"INSERT INTO Message SELECT 5, Subject, Read, Subject, Homepage, Mail, PostName, PostDate, InReplyTo, Body, "
         "RootThread, Mark FROM Message WHERE BBS_ID = 4", dao::errTypeMismatch},
    };
    for (const Refused& r : refused) {
        try {
            engine.ExecSQL(QString::fromUtf8(r.sql));
            ADD_FAILURE() << "stored: " << r.sql;
        } catch (const dao::DaoError& e) {
            EXPECT_EQ(e.Number(), r.number) << r.sql;
        }
        EXPECT_FALSE(tempQueryLeft());
    }
    EXPECT_EQ(countOf(QStringLiteral("BBS_ID = 3 AND ID = 1")), 1);
    EXPECT_EQ(countOf(QStringLiteral("BBS_ID = 5")), 0);
    // SQLite can keep a text in a column declared as a number, so comparing values would not be
    // enough. typeof shows how each value is really stored and would reveal a text that slipped
    // in.
    EXPECT_EQ(countOf(QStringLiteral("typeof(ID) <> 'integer' OR typeof(PostDate) NOT IN ('real', 'integer') OR Read NOT IN (0, -1)"
                                     " OR typeof(Mark) <> 'integer'")), 0);

    // values that convert are stored converted
    const char* converted[] = {
        "UPDATE Message SET ID = '12' WHERE BBS_ID = 3 AND ID = 1",
        "UPDATE Message SET PostDate = '2003/02/01 10:00', Read = 'True', Mark = 2.5 WHERE BBS_ID = 3 AND ID = 2",
        "INSERT INTO Message (BBS_ID, ID, Read, PostDate, InReplyTo, Body, RootThread, Mark) "
        "VALUES (5, ' 7 ', 1, '2003/03/04', '0', 'b', 1, 0)",
        "INSERT INTO Message SELECT 6, ID, Read, Subject, Homepage, Mail, PostName, Format(PostDate, 'yyyy/mm/dd'), "
        "InReplyTo, Body, RootThread, 1 FROM Message WHERE BBS_ID = 4",
    };
    for (const char* sql : converted) {
        engine.ExecSQL(QString::fromUtf8(sql));
        // Both inserts start with I, so the search for SELECT tells them apart: the one that
        // copies board 4 adds 2 rows, and the other statements change 1 each.
        EXPECT_EQ(engine.Count(), sql[0] == 'I' && std::strstr(sql, "SELECT") ? 2 : 1) << sql;
    }
    EXPECT_EQ(countOf(QStringLiteral("BBS_ID = 3 AND ID = 12")), 1);
    EXPECT_EQ(column(3, 2, QStringLiteral("PostDate")).value<VbDate>().format(QStringLiteral("yyyy/mm/dd hh:nn")),
              QStringLiteral("2003/02/01 10:00"));
    EXPECT_EQ(countOf(QStringLiteral("BBS_ID = 3 AND ID = 2 AND Read = -1 AND Mark = 2")), 1);
    EXPECT_EQ(column(5, 7, QStringLiteral("PostDate")).value<VbDate>().format(QStringLiteral("yyyy/mm/dd")),
              QStringLiteral("2003/03/04"));
    EXPECT_EQ(countOf(QStringLiteral("BBS_ID = 6")), 2);
    EXPECT_EQ(countOf(QStringLiteral("typeof(ID) <> 'integer' OR typeof(PostDate) NOT IN ('real', 'integer') OR Read NOT IN (0, -1)"
                                     " OR typeof(InReplyTo) <> 'integer'")), 0);

    // the program's own statements alike
    EXPECT_THROW(db->Execute(QStringLiteral("UPDATE Message SET InReplyTo = 'abc' WHERE BBS_ID = 4"), dao::dbFailOnError),
                 dao::DaoError);
    EXPECT_EQ(countOf(QStringLiteral("BBS_ID = 4 AND InReplyTo = 'abc'")), 0);
}

TEST_F(ExecSQLTest, EveryRunnableTypeRunsAndUnionsAreResults)
{
    ASSERT_EQ(engine.ExecSQL(QStringLiteral("SELECT * FROM Message WHERE BBS_ID = 4")), 0);
    dao::Recordset* result = engine.Recordset();
    struct Case {
        const char* sql;
        int type;
        int count;
    };
    // The order matters, since the append needs the table that the first statement makes. The
    // CREATE TABLE has to reset the count to 0 rather than leave the 2 of the append.
    const Case runs[] = {
        {"SELECT * INTO Copy FROM Message WHERE BBS_ID = 3", dao::dbQMakeTable, 6},
        {"INSERT INTO Copy SELECT * FROM Message WHERE BBS_ID = 4", dao::dbQAppend, 2},
        {"CREATE TABLE Extra (A LONG)", dao::dbQDDL, 0}, // not the rows of the statement before
    };
    for (const Case& c : runs) {
        EXPECT_EQ(engine.ExecSQL(QString::fromUtf8(c.sql)), c.type) << c.sql;
        EXPECT_EQ(engine.Count(), c.count) << c.sql;
        // The select from the start of the test stays open through all three statements, with its
        // shape unchanged.
        EXPECT_EQ(engine.Recordset(), result) << c.sql;
        EXPECT_EQ(engine.SQLType(), 0) << c.sql;
    }
    EXPECT_FALSE(tempQueryLeft());

    // A union returns a nonzero type although it does replace the result, so a return of 0 is no
    // test for whether rows came back. UNION drops duplicates: board 3 gives IDs 1 to 6, Copy
    // holds those and 1 and 2 again, which leaves 6 rows.
    EXPECT_EQ(engine.ExecSQL(QStringLiteral("SELECT ID FROM Message WHERE BBS_ID = 3 UNION SELECT ID FROM Copy")),
              dao::dbQSetOperation);
    EXPECT_NE(engine.Recordset(), nullptr);
    EXPECT_EQ(engine.SQLType(), 1);
    EXPECT_EQ(engine.Count(), 6);
}

TEST_F(ExecSQLTest, AParameterUsedTwiceIsAskedOnce)
{
    BoxRecorder boxes;
    boxes.answerInput(QStringLiteral("2"));
    EXPECT_EQ(engine.ExecSQL(QStringLiteral("SELECT * FROM Message WHERE ID = [番号] OR InReplyTo = [番号]")), 0);
    ASSERT_EQ(boxes.inputBoxes().size(), 1u);
    EXPECT_EQ(boxes.inputBoxes()[0].prompt, QStringLiteral("番号"));
    // 2 of both boards, and 3 of board 3 which replies to 2.
    EXPECT_EQ(engine.Count(), 3);
}

TEST_F(ExecSQLTest, QueryWindowTextsRunAsJetRunsThem)
{
    // TOP keeps the ties with the last row, also with a parameter in the query
    BoxRecorder boxes;
    boxes.answerInput(QStringLiteral("3"));
    EXPECT_EQ(engine.ExecSQL(QStringLiteral("SELECT TOP 1 * FROM Message WHERE BBS_ID = [板] ORDER BY Mark DESC")), 0);
    EXPECT_EQ(boxes.inputBoxes().size(), 1u);
    EXPECT_EQ(engine.SQLType(), 0);
    EXPECT_EQ(engine.Count(), 3); // messages 1, 3 and 5 are marked
    // Half of the 8 messages is 4. Board and ID together are unique, so no tie can add a fifth
    // row.
    EXPECT_EQ(engine.ExecSQL(QStringLiteral("SELECT TOP 50 PERCENT ID FROM Message ORDER BY BBS_ID DESC, ID")), 0);
    EXPECT_EQ(engine.Count(), 4);

    // an expression of dates is a date
    EXPECT_EQ(engine.ExecSQL(QStringLiteral("SELECT BBS_ID, Max(PostDate) AS 最新, Min(PostDate) + 1 FROM Message "
                                            "GROUP BY BBS_ID ORDER BY BBS_ID")), 0);
    dao::Recordset* rs = engine.Recordset();
    ASSERT_NE(rs, nullptr);
    // The position is set explicitly before the fields are read, so the checks do not depend on
    // where ExecSQL left the result. The first row is board 3, because the groups are sorted by
    // board.
    rs->MoveFirst();
    EXPECT_EQ(rs->Fields(1).Type(), dao::dbDate);
    EXPECT_EQ(rs->Fields(1).Value().value<VbDate>().format(QStringLiteral("yyyy/mm/dd hh:nn")), QStringLiteral("2003/01/06 10:06"));
    // The earliest post of board 3 is 2003/01/01 10:01. Adding 1 moves it by one day and keeps the
    // time.
    EXPECT_EQ(rs->Fields(2).Value().value<VbDate>().format(QStringLiteral("yyyy/mm/dd hh:nn")), QStringLiteral("2003/01/02 10:01"));

    // Jet's operators and date functions
    EXPECT_EQ(engine.ExecSQL(QStringLiteral("SELECT ID \\ 2, ID Mod 4, 2 ^ ID, DateDiff('d', #2003/01/01#, PostDate), "
                                            "DatePart('w', PostDate), Weekday(PostDate) FROM Message WHERE BBS_ID = 3 AND ID = 5")), 0);
    // Fetched again because the new select has replaced the result that rs pointed to.
    rs = engine.Recordset();
    rs->MoveFirst();
    EXPECT_EQ(rs->Fields(0).Value().toInt(), 2);
    EXPECT_EQ(rs->Fields(1).Value().toInt(), 1);
    EXPECT_EQ(rs->Fields(2).Value().toDouble(), 32.0);
    EXPECT_EQ(rs->Fields(3).Value().toInt(), 4);
    EXPECT_EQ(rs->Fields(4).Value().toInt(), 1); // 2003/01/05 was a Sunday
    EXPECT_EQ(rs->Fields(5).Value().toInt(), 1);
    EXPECT_FALSE(tempQueryLeft());
}

namespace {

// Runs the statement and hands back its error, with number 0 standing for success. A statement
// that succeeds has really changed the data or the open result. Exceptions of other types are not
// caught and go on to the test.
dao::DaoError errorOf(CBBS& engine, const QString& sql)
{
    try {
        engine.ExecSQL(sql);
    } catch (const dao::DaoError& e) {
        return e;
    }
    return dao::DaoError(0, QString());
}

} // namespace

// Jet keeps no Null in a key or a Yes/No column: the statement fails and stores nothing, in
// every form the query window can write it.
TEST_F(ExecSQLTest, NullIsRefusedInKeysAndBooleansAndNothingIsStored)
{
    // Holds the last nine of the twelve values, from Subject to Mark, so each case writes just the
    // board, the ID and Read in front of it.
    const QString rest = QStringLiteral("'s', '', '', 'n', #2003/01/01#, 0, 'b', 1, 0)");
    struct Case {
        QString sql;
        int number;
    };
    // The column decides the error: a key column gives errNullKey, a Yes/No column errNullValue.
    // The Null may be a literal, come from a subquery, or result from an expression such as ID +
    // Null. In the two-row insert the first row is valid, so it has to be discarded together with
    // the second.
    const Case cases[] = {
        {QStringLiteral("UPDATE Message SET Read = NULL WHERE BBS_ID = 3 AND ID = 2"), dao::errNullValue},
        {QStringLiteral("UPDATE Message SET Subject = 'x', [read] = (SELECT Null) WHERE BBS_ID = 3"), dao::errNullValue},
        {QStringLiteral("UPDATE Message SET ID = NULL WHERE BBS_ID = 3 AND ID = 2"), dao::errNullKey},
        {QStringLiteral("UPDATE Message SET BBS_ID = ID + Null WHERE BBS_ID = 4"), dao::errNullKey},
        {QStringLiteral("INSERT INTO Message VALUES (3, 99, Null, ") + rest, dao::errNullValue},
        {QStringLiteral("INSERT INTO Message VALUES (Null, 99, 0, ") + rest, dao::errNullKey},
        {QStringLiteral("INSERT INTO Message (BBS_ID, ID, Read) VALUES (3, 98, 0), (3, 99, Null)"), dao::errNullValue},
        {QStringLiteral("INSERT INTO Message (ID, Read) VALUES (99, 0)"), dao::errNullKey}, // BBS_ID left out
        {QStringLiteral("INSERT INTO Message SELECT BBS_ID, ID + 100, Null, Subject, Homepage, Mail, PostName, PostDate, "
                        "InReplyTo, Body, RootThread, Mark FROM Message WHERE BBS_ID = 4"), dao::errNullValue},
        {QStringLiteral("INSERT INTO Message (BBS_ID, ID) SELECT Null, ID + 100 FROM Message"), dao::errNullKey},
        {QStringLiteral("UPDATE Mark SET ID = Null WHERE ID = 1"), dao::errNullKey},
        {QStringLiteral("UPDATE BBS SET VisitLoad = Null"), dao::errNullValue},
        // SQLite's own forms, which would write past the checks
        {QStringLiteral("UPDATE Message SET (Read) = (Null) WHERE BBS_ID = 3"), dao::errUpdateSyntax},
        {QStringLiteral("INSERT INTO Message DEFAULT VALUES"), dao::errInsertSyntax},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf(engine, c.sql).Number(), c.number) << c.sql.toStdString();
        EXPECT_FALSE(tempQueryLeft());
    }
    // Takes two cases by their position in the table above, so inserting or reordering cases there
    // has to be matched here.
    EXPECT_EQ(errorOf(engine, cases[2].sql).Description(), QStringLiteral("インデックスまたは主キーには Null 値を使用できません。(ID)"));
    EXPECT_EQ(errorOf(engine, cases[0].sql).Description(), QStringLiteral("フィールド 'Read' には Null 値を入力できません。"));
    EXPECT_EQ(countOf(QStringLiteral("1 = 1")), 8);
    // No original message has an ID above 6, so this finds any row left by the refused inserts,
    // such as 98 from the half-valid one, or 101 from ID + 100.
    EXPECT_EQ(countOf(QStringLiteral("Read IS NULL OR ID IS NULL OR BBS_ID IS NULL OR ID > 6 OR Subject = 'x'")), 0);
    // The other two tables are checked in one value, the sum of their Null counts. The outer FROM
    // is there to supply a row, and it does so because the refused update left ID 1 of Mark in
    // place.
    auto nulls = db->OpenRecordset(QStringLiteral("SELECT (SELECT Count(*) FROM Mark WHERE ID IS NULL) + "
                                                  "(SELECT Count(*) FROM BBS WHERE VisitLoad IS NULL) AS n FROM Mark WHERE ID = 1"),
                                   dao::dbOpenSnapshot);
    EXPECT_EQ(nulls->Fields(0).Value().toInt(), 0);
}

// No column is required: a number or a date may be Null, and a Boolean an INSERT leaves out is
// False, as Jet stores it.
TEST_F(ExecSQLTest, NullStaysAllowedInNumbersAndDatesAndABooleanLeftOutIsFalse)
{
    engine.ExecSQL(QStringLiteral("UPDATE Message SET PostDate = Null, Mark = Null, InReplyTo = Null WHERE BBS_ID = 3 AND ID = 2"));
    EXPECT_EQ(engine.Count(), 1);
    EXPECT_EQ(countOf(QStringLiteral("BBS_ID = 3 AND ID = 2 AND PostDate IS NULL AND Mark IS NULL AND InReplyTo IS NULL")), 1);
    engine.ExecSQL(QStringLiteral("INSERT INTO Message (BBS_ID, ID, Subject) VALUES (3, 50, 's'), (3, 51, 't')"));
    EXPECT_EQ(engine.Count(), 2);
    // The columns are named in a different order from the table, so the values have to be matched
    // by name and not by position.
    engine.ExecSQL(QStringLiteral("INSERT INTO Message (ID, BBS_ID) SELECT ID, 5 FROM Message WHERE BBS_ID = 4"));
    EXPECT_EQ(engine.Count(), 2);
    // The four rows are 50 and 51 of board 3 and the two copies on board 5. In each of them Read
    // was left out and reads as 0, while the omitted PostDate stays Null.
    EXPECT_EQ(countOf(QStringLiteral("(ID >= 50 OR BBS_ID = 5) AND Read = 0 AND PostDate IS NULL")), 4);
}

// The values Jet stores: names in any letter case, whole numbers rounded half to even, dates
// within Jet's range.
TEST_F(ExecSQLTest, AssignedValuesFollowJetsRules)
{
    // the column as typed in lower case is still the number column
    for (const char* sql : {"UPDATE Message SET id = 'abc' WHERE BBS_ID = 3 AND ID = 1",
                            "update message set mark = 'x' where bbs_id = 4",
                            "INSERT INTO message (bbs_id, id, read) VALUES (5, 'abc', 0)"})
        EXPECT_EQ(errorOf(engine, QString::fromUtf8(sql)).Number(), dao::errTypeMismatch) << sql;
    // Counts the row by its key and its storage type together, so it would miss a message whose ID
    // had become the text 'abc'.
    EXPECT_EQ(countOf(QStringLiteral("BBS_ID = 3 AND ID = 1 AND typeof(ID) = 'integer'")), 1);
    // SetUp gave every message a Mark of ID % 2, so this relation holds for both rows unless the
    // refused update changed one.
    EXPECT_EQ(countOf(QStringLiteral("BBS_ID = 4 AND Mark = ID % 2")), 2);

    struct Rounded {
        const char* value;
        int stored;
    };
    // A half goes to the even neighbour: 3.5 becomes 4, but 2.5 becomes 2 and -2.5 becomes -2. The
    // quoted '1.5' is converted to a number first and then rounded the same way to 2.
    const Rounded rounded[] = {{"2.7", 3}, {"3.5", 4}, {"2.5", 2}, {"-2.5", -2}, {"'1.5'", 2}, {"0.49", 0}};
    for (const Rounded& r : rounded) {
        engine.ExecSQL(QStringLiteral("UPDATE Message SET Mark = %1 WHERE BBS_ID = 3 AND ID = 1").arg(QString::fromUtf8(r.value)));
        EXPECT_EQ(column(3, 1, QStringLiteral("Mark")).toInt(), r.stored) << r.value;
    }

    struct Dated {
        const char* value;
        const char* stored; // nullptr: refused, the date stays
    };
    // Both ends of the range are tried just inside and one day outside. In a negative date value
    // the fraction still counts forward as the time of day, so -657434.5 is noon of 0100/01/01,
    // and -657435.5 falls on the day before it.
    const Dated dates[] = {
        {"#9999/12/31 23:59#", "9999/12/31 23:59"},
        {"#9999/12/31 23:59# + 1", nullptr},
        {"CDate(-657434.5)", "0100/01/01 12:00"},
        {"CDate(-657435.5)", nullptr},
    };
    for (const Dated& d : dates) {
        const QString sql = QStringLiteral("UPDATE Message SET PostDate = %1 WHERE BBS_ID = 3 AND ID = 2").arg(QString::fromUtf8(d.value));
        // Read anew for each case, because the accepted dates change the row. After the first
        // case, for example, the refused one has to leave 9999/12/31 23:59 in place.
        const QString before = column(3, 2, QStringLiteral("PostDate")).value<VbDate>().format(QStringLiteral("yyyy/mm/dd hh:nn"));
        const dao::DaoError e = errorOf(engine, sql);
        EXPECT_EQ(e.Number(), d.stored ? 0 : dao::errOverflow) << d.value << " " << e.Description().toStdString();
        EXPECT_EQ(column(3, 2, QStringLiteral("PostDate")).value<VbDate>().format(QStringLiteral("yyyy/mm/dd hh:nn")),
                  d.stored ? QString::fromUtf8(d.stored) : before) << d.value;
    }
    EXPECT_EQ(errorOf(engine, QStringLiteral("INSERT INTO Message (BBS_ID, ID, PostDate) VALUES (5, 1, #9999/12/31# + 1)")).Number(),
              dao::errOverflow);
    EXPECT_EQ(countOf(QStringLiteral("BBS_ID = 5")), 0);
}

// Parentheses count as the depth they nest to, not as how many there are.
TEST_F(ExecSQLTest, ManyParenthesesOfLittleDepthRun)
{
    QStringList calls;
    // Makes 1001 calls side by side, Abs(0) to Abs(1000), each just one level deep inside the
    // list. All IDs lie in that range, so every one of the 8 messages matches.
    for (int i = 0; i <= 1000; ++i)
        calls << QStringLiteral("Abs(%1)").arg(i);
    EXPECT_EQ(engine.ExecSQL(QStringLiteral("SELECT * FROM Message WHERE ID IN (") + calls.join(QStringLiteral(", ")) + u')'), 0);
    EXPECT_EQ(engine.Count(), 8);
}

// Jet knows none of SQLite's functions and tables: they fail as names Jet does not know, and
// nothing the query window asks for grows past the bound on a value (bench_sqlguard shows the
// memory it takes meanwhile).
TEST_F(ExecSQLTest, SqlitesOwnFunctionsAndTablesAreUnknown)
{
    struct Case {
        const char* sql;
        int number;
        const char* name;
    };
    // The name in the error is the one the statement uses, without brackets or quotes and in its
    // own letter case. Operators that SQLite carries out through functions are reported by the
    // function, as GLOB is by glob. json_each stands where a table would but is called with
    // arguments, so it counts as a function.
    const Case cases[] = {
        {"SELECT zeroblob(1000000000) AS z FROM BBS", dao::errUndefinedFunction, "zeroblob"},
        {"SELECT randomblob(10) FROM BBS", dao::errUndefinedFunction, "randomblob"},
        {"SELECT printf('%d', ID) FROM Message", dao::errUndefinedFunction, "printf"},
        {"SELECT sqlite_version() FROM BBS", dao::errUndefinedFunction, "sqlite_version"},
        {"SELECT BBS_ID, group_concat(ID) FROM Message GROUP BY BBS_ID", dao::errUndefinedFunction, "group_concat"},
        {"SELECT [zeroblob](10) FROM BBS", dao::errUndefinedFunction, "zeroblob"},
        {"SELECT Round(2.5), Log(10) FROM BBS", dao::errUndefinedFunction, "Round"}, // SQLite's differ from Jet's
        {"SELECT ID FROM Message WHERE Subject GLOB '*'", dao::errUndefinedFunction, "glob"},
        {"SELECT Subject -> '$' FROM Message", dao::errUndefinedFunction, "->"},
        {"SELECT * FROM json_each('[1]')", dao::errUndefinedFunction, "json_each"},
        {"UPDATE Message SET Subject = hex(Subject)", dao::errUndefinedFunction, "hex"},
        {"CREATE TABLE Big (A LONG DEFAULT (zeroblob(10)))", dao::errUndefinedFunction, "zeroblob"},
        {"SELECT name FROM sqlite_master", dao::errTableNotFound, "sqlite_master"},
        {"SELECT * FROM Message, [SQLITE_SCHEMA]", dao::errTableNotFound, "SQLITE_SCHEMA"},
        {"SELECT * FROM 'sqlite_master'", dao::errTableNotFound, "sqlite_master"},
        {"SELECT * INTO Leak FROM 'sqlite_master'", dao::errTableNotFound, "sqlite_master"},
        {"SELECT * FROM dbstat", dao::errTableNotFound, "dbstat"},
        {"SELECT * FROM sqlite_stmt", dao::errTableNotFound, "sqlite_stmt"},
    };
    for (const Case& c : cases) {
        const dao::DaoError e = errorOf(engine, QString::fromUtf8(c.sql));
        EXPECT_EQ(e.Number(), c.number) << c.sql << " " << e.Description().toStdString();
        // The error number selects the message template, and the name from the case is filled into
        // it, so the full text is compared.
        const QString text = c.number == dao::errTableNotFound ? QString::fromUtf8(dao::kTableNotFoundText)
                                                               : QString::fromUtf8(dao::kUndefinedFunctionText);
        EXPECT_EQ(e.Description(), text.arg(QString::fromUtf8(c.name))) << c.sql;
        EXPECT_FALSE(tempQueryLeft());
    }
    // The refused SELECT INTO and CREATE TABLE must not leave an empty table behind.
    EXPECT_EQ(db->TableDef(QStringLiteral("Leak")), nullptr);
    EXPECT_EQ(db->TableDef(QStringLiteral("Big")), nullptr);

    // what Jet's own functions could build is bounded too
    EXPECT_EQ(errorOf(engine, QStringLiteral("SELECT Replace(Space(1000000), ' ', String(100, 'x')) AS z FROM BBS")).Number(),
              dao::errOutOfResources);
    // a value grows only so far: long bodies are stored, one of hundreds of megabytes is not
    engine.ExecSQL(QStringLiteral("UPDATE Message SET Body = Space(1000000) WHERE BBS_ID = 3 AND ID = 1"));
    int doubled = 0;
    dao::DaoError e(0, QString());
    // Each pass doubles the stored body and stops at the first refusal, so doubled counts the
    // successes. Eight doublings would reach 256 million characters, and the bound has to apply
    // before that. At least four have to succeed, which is 16 million.
    for (; doubled < 8; ++doubled) {
        e = errorOf(engine, QStringLiteral("UPDATE Message SET Body = Body & Body WHERE BBS_ID = 3 AND ID = 1"));
        if (e.Number() != 0)
            break;
    }
    EXPECT_EQ(e.Number(), dao::errOutOfResources);
    EXPECT_GE(doubled, 4);
    // The stored length has to be exactly that of the last success, so the refused doubling
    // neither cut nor emptied the body. With 4 successes it would be 16000000.
    EXPECT_EQ(column(3, 1, QStringLiteral("Len(Body)")).toLongLong(), 1000000LL << doubled);
}

// Jet has no WITH: wherever it stands it is a syntax error, so no recursive one can run. The
// word inside a text or a name is no WITH.
TEST_F(ExecSQLTest, WithIsASyntaxErrorAndAWordContainingItIsNot)
{
    // This recursive part counts up to 3 and then stops, so a statement that was wrongly accepted
    // would end by itself and show up as a failed check.
    const QString counter = QStringLiteral("c AS (SELECT 1 AS x FROM BBS WHERE BBS_ID = 3 UNION ALL SELECT x + 1 FROM c WHERE x < 3)");
    struct Case {
        QString sql;
        int number;
    };
    // The same word gives a different error depending on its place: as the first word the
    // statement is invalid, inside a FROM it is a FROM syntax error, and in a condition or after
    // an insert's column list it is a general syntax error. One case writes it in lower case.
    const Case cases[] = {
        {QStringLiteral("WITH ") + counter + QStringLiteral(" SELECT x FROM c"), dao::errInvalidStatement},
        {QStringLiteral("WITH RECURSIVE ") + counter + QStringLiteral(" SELECT x FROM c"), dao::errInvalidStatement},
        {QStringLiteral("SELECT * FROM Message WHERE ID IN (WITH ") + counter + QStringLiteral(" SELECT x FROM c)"), dao::errSyntax},
        {QStringLiteral("SELECT * FROM Message WHERE ID IN (SELECT x FROM (WITH RECURSIVE ") + counter
             + QStringLiteral(" SELECT x FROM c))"), dao::errFromSyntax},
        {QStringLiteral("SELECT * FROM (with ") + counter + QStringLiteral(" SELECT x FROM c) AS d"), dao::errFromSyntax},
        {QStringLiteral("UPDATE Message SET Mark = 1 WHERE ID IN (WITH ") + counter + QStringLiteral(" SELECT x FROM c)"), dao::errSyntax},
        {QStringLiteral("INSERT INTO Mark (ID, Name) WITH ") + counter + QStringLiteral(" SELECT x + 10, 'm' FROM c"), dao::errSyntax},
    };
    for (const Case& c : cases) {
        const dao::DaoError e = errorOf(engine, c.sql);
        EXPECT_EQ(e.Number(), c.number) << c.sql.toStdString() << " " << e.Description().toStdString();
        EXPECT_FALSE(tempQueryLeft());
    }
    // Had the refused update run, it would have given message 2 a Mark of 1, while 2 % 2 is 0.
    EXPECT_EQ(countOf(QStringLiteral("Mark <> ID % 2")), 0);

    engine.ExecSQL(QStringLiteral("UPDATE Message SET Subject = 'with you' WHERE BBS_ID = 3 AND ID = 2"));
    EXPECT_EQ(engine.ExecSQL(QStringLiteral("SELECT * FROM Message WHERE Subject Like '*with*'")), 0);
    EXPECT_EQ(engine.Count(), 1);
    // Here the word appears as a bracketed alias, as the start of a longer name and inside a text
    // in double quotes, and none of these may be taken for the keyword.
    EXPECT_EQ(engine.ExecSQL(QStringLiteral("SELECT Subject AS [with], ID AS Withheld FROM Message WHERE Subject = \"with you\"")), 0);
    EXPECT_EQ(engine.Count(), 1);
    // the translation's own WITH, for the rows of INSERT ... SELECT, still runs
    engine.ExecSQL(QStringLiteral("INSERT INTO Message (BBS_ID, ID, Read) SELECT 7, ID, Read FROM Message WHERE BBS_ID = 4"));
    EXPECT_EQ(engine.Count(), 2);
}

// A column added with ALTER TABLE has the Jet type it names, as one of CREATE TABLE has, and
// the rules of that type: no Null in a Yes/No column, values stored as the type stores them.
TEST_F(ExecSQLTest, AColumnAddedLaterHasItsJetType)
{
    engine.ExecSQL(QStringLiteral("CREATE TABLE T (A LONG, B BIT)"));
    engine.ExecSQL(QStringLiteral("INSERT INTO T (A) VALUES (1)"));
    // the statement prepared before the column came must not keep the old columns
    EXPECT_EQ(errorOf(engine, QStringLiteral("UPDATE T SET B = Null")).Number(), dao::errNullValue);
    // The word COLUMN is optional. In the last statement it is therefore the name of the new
    // column, which is why the later statements write it in brackets.
    for (const char* sql : {"ALTER TABLE T ADD COLUMN C BIT", "ALTER TABLE T ADD D YESNO", "ALTER TABLE T ADD COLUMN [E] DATETIME",
                            "ALTER TABLE T ADD COLUMN F TEXT(5)", "ALTER TABLE T ADD Column LONG"})
        EXPECT_EQ(errorOf(engine, QString::fromUtf8(sql)).Number(), 0) << sql;

    struct Case {
        const char* sql;
        int number;
    };
    // The cases run in order on the same row. The last one is the one that succeeds, and its
    // values are what the select below reads back: 5 in a Yes/No column, and 2.5 in a whole number
    // column.
    const Case cases[] = {
        {"UPDATE T SET B = Null", dao::errNullValue},
        {"UPDATE T SET C = Null", dao::errNullValue},
        {"UPDATE T SET D = Null", dao::errNullValue},
        {"INSERT INTO T (A, C) VALUES (2, Null)", dao::errNullValue},
        {"UPDATE T SET C = 'x'", dao::errTypeMismatch},
        {"UPDATE T SET E = 'x'", dao::errTypeMismatch},
        {"UPDATE T SET [Column] = 'x'", dao::errTypeMismatch},
        {"UPDATE T SET C = 5, E = #2003/01/02#, F = 'abc', [Column] = 2.5", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(engine, QString::fromUtf8(c.sql)).Number(), c.number) << c.sql;
    engine.ExecSQL(QStringLiteral("INSERT INTO T (A) VALUES (2)"));
    // Multiplying by 1 reads the two Yes/No columns as numbers, so the checks see the stored -1 or
    // 0.
    auto rs = db->OpenRecordset(QStringLiteral("SELECT C * 1 AS c, D * 1 AS d, Year(E) AS y, F, [Column] FROM T ORDER BY A"),
                                dao::dbOpenSnapshot);
    EXPECT_EQ(rs->Fields(0).Value().toInt(), -1); // a true value is stored as Jet's True
    // Compared as a QVariant because toInt() would turn a Null into 0 as well and hide a value
    // that was not filled in.
    EXPECT_EQ(rs->Fields(1).Value(), QVariant(0)); // a row there was before the column: No
    EXPECT_EQ(rs->Fields(2).Value().toInt(), 2003);
    EXPECT_EQ(rs->Fields(3).Value().toString(), QStringLiteral("abc"));
    EXPECT_EQ(rs->Fields(4).Value().toInt(), 2);
    rs->MoveNext();
    EXPECT_EQ(rs->Fields(0).Value(), QVariant(0)); // left out: No
    EXPECT_EQ(rs->Fields(1).Value(), QVariant(0));
    rs->Close();
    // the field list of the table shows the types
    auto def = db->TableDef(QStringLiteral("T"));
    // The checks below use the definition through this pointer, so the test ends here if the table
    // is not found.
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->Field(QStringLiteral("C"))->Type(), dao::dbBoolean);
    EXPECT_EQ(def->Field(QStringLiteral("E"))->Type(), dao::dbDate);
    EXPECT_EQ(def->Field(QStringLiteral("F"))->Type(), dao::dbText);
    EXPECT_EQ(def->Field(QStringLiteral("F"))->Size(), 5);
    // text compares as the log's texts do, in any letter case
    EXPECT_EQ(engine.ExecSQL(QStringLiteral("SELECT * FROM T WHERE F = 'ABC'")), 0);
    EXPECT_EQ(engine.Count(), 1);
}

// A key of one number column is a key too: an INSERT that leaves it out, or puts Null in it,
// is refused, and nothing is stored.
TEST_F(ExecSQLTest, ASingleNumberKeyRefusesNull)
{
    // The two tables declare the key in the two possible ways, as a named constraint and directly
    // on the column, and both have to be recognised. SQLite by itself fills a lone INTEGER PRIMARY
    // KEY with a new number when it gets Null, so without a check such an insert would succeed.
    engine.ExecSQL(QStringLiteral("CREATE TABLE T (A LONG, B BIT, CONSTRAINT pk PRIMARY KEY (A))"));
    engine.ExecSQL(QStringLiteral("CREATE TABLE U (A LONG PRIMARY KEY, B TEXT)"));
    for (const char* sql : {"INSERT INTO T (B) VALUES (1)", "INSERT INTO T (A, B) VALUES (Null, 1)",
                            "INSERT INTO U (B) VALUES ('x')", "INSERT INTO T (B) SELECT Read FROM Message"})
        EXPECT_EQ(errorOf(engine, QString::fromUtf8(sql)).Number(), dao::errNullKey) << sql;
    engine.ExecSQL(QStringLiteral("INSERT INTO T (A, B) VALUES (5, 1)"));
    EXPECT_EQ(errorOf(engine, QStringLiteral("UPDATE T SET A = Null")).Number(), dao::errNullKey);
    // One row in T and none in U make 1. The highest key is still 5, so the refused update did not
    // clear it either.
    auto rs = db->OpenRecordset(QStringLiteral("SELECT (SELECT Count(*) FROM T) + (SELECT Count(*) FROM U) AS n, "
                                               "(SELECT Max(A) FROM T) AS a FROM BBS WHERE BBS_ID = 3"),
                                dao::dbOpenSnapshot);
    EXPECT_EQ(rs->Fields(0).Value().toInt(), 1);
    EXPECT_EQ(rs->Fields(1).Value().toInt(), 5);
}

// A refused table of SQLite's is named as the statement names it, not as the schema SQLite read
// for it.
TEST_F(ExecSQLTest, ARefusedTableIsTheOneTheStatementNames)
{
    for (const char* name : {"pragma_database_list", "pragma_function_list", "PRAGMA_Table_List"}) {
        // Each name is tried bare in the main FROM and in brackets inside a subquery. The error
        // has to repeat it as written, including the mixed case of the third name.
        for (const QString& sql : {QStringLiteral("SELECT Count(*) AS n FROM %1"),
                                   QStringLiteral("SELECT * FROM Message WHERE ID IN (SELECT Count(*) FROM [%1])")}) {
            const dao::DaoError e = errorOf(engine, sql.arg(QString::fromUtf8(name)));
            EXPECT_EQ(e.Number(), dao::errTableNotFound) << name;
            EXPECT_EQ(e.Description(), QString::fromUtf8(dao::kTableNotFoundText).arg(QString::fromUtf8(name))) << sql.toStdString();
        }
    }
}

// The tables user SQL may read follow the schema: one made or dropped since the last statement,
// by the query window, by the program or by another program, is reached or refused at once.
TEST_F(ExecSQLTest, TheTablesUserSqlReachesFollowTheSchema)
{
    const QString file = tmp.file(QStringLiteral("log.mdb"));
    EXPECT_EQ(engine.ExecSQL(QStringLiteral("SELECT * FROM Message")), 0);
    engine.CloseLogMessages(); // (an open result reads the file as it was when it opened)
    ASSERT_EQ(OtherProgramRuns(file, QStringLiteral("CREATE TABLE Other (A INTEGER); INSERT INTO Other VALUES (7)")), QString());
    EXPECT_EQ(engine.ExecSQL(QStringLiteral("SELECT * FROM Other")), 0);
    EXPECT_EQ(engine.Count(), 1);

    // The second way a table can appear: through the program's own definition objects instead of
    // SQL. The select has to find it although no user statement created it.
    auto def = db->CreateTableDef(QStringLiteral("Mine"));
    def->AppendField(def->CreateField(QStringLiteral("A"), dao::dbLong));
    db->AppendTableDef(def);
    EXPECT_EQ(engine.ExecSQL(QStringLiteral("SELECT * FROM Mine")), 0);
    EXPECT_EQ(engine.Count(), 0);

    // Closed again before the other program changes the file, for the same reason as above.
    engine.CloseLogMessages();
    ASSERT_EQ(OtherProgramRuns(file, QStringLiteral("DROP TABLE Other; CREATE TABLE Later (B INTEGER)")), QString());
    EXPECT_EQ(errorOf(engine, QStringLiteral("SELECT * FROM Other")).Number(), dao::errTableNotFound);
    EXPECT_EQ(engine.ExecSQL(QStringLiteral("INSERT INTO Later (B) VALUES (1)")), dao::dbQAppend);
    EXPECT_EQ(engine.Count(), 1);
    // a column another program makes a Yes/No one has its rules from the next statement on
    const QString update = QStringLiteral("UPDATE Later SET B2 = Null");
    ASSERT_EQ(OtherProgramRuns(file, QStringLiteral("ALTER TABLE Later ADD COLUMN B2 INTEGER")), QString());
    // B2 is still a plain number column here, so Null is accepted. No catch surrounds the call, so
    // an error at this point fails the test.
    db->PrepareUserQuery(update)->Execute();
    // The table is made anew with a Yes/No column and given one row, so the update has something
    // to change and to be refused on.
    ASSERT_EQ(OtherProgramRuns(file, QStringLiteral("DROP TABLE Later; CREATE TABLE Later (B INTEGER, B2 BOOLEAN); "
                                                    "INSERT INTO Later VALUES (1, 0)")),
              QString());
    // Stays 0 if the update passes, which the final check then reports as a wrong number.
    int number = 0;
    try {
        db->PrepareUserQuery(update)->Execute();
    } catch (const dao::DaoError& e) {
        number = e.Number();
    }
    EXPECT_EQ(number, dao::errNullValue);
}
