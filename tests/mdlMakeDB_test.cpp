/*
 * Makes real database files in a temporary folder and drives mdlMakeDB over them: creating,
 * opening, checking versions, converting older layouts and compacting. Results are read back
 * through the dao layer, and through SQLite itself where the layer hides something, such as extra
 * indexes or query plans. The recurring path is to prepare a file, close it, call OpenLogDatabase,
 * then compare the recorded boxes, the rows and the files in the folder. Handles are closed or go
 * out of scope before a file is reopened or its bytes are compared. Failures are provoked with
 * leftover tables, permissions, a file size limit and a switch in the engine.
 */
#include "engine/mdlMakeDB.h"

#include "engine/CBBSProperty.h"

#include "common/mdlApp.h"
#include "platform/Interaction.h"
#include "platform/VbDate.h"
#include "platform/dao/DbEngine.h"
#include "platform/dao/QueryDef.h"
#include "platform/dao/Recordset.h"

#include "support/BoxRecorder.h"
#include "support/DaoErrorOf.h"
#include "support/QtPrint.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace dao;

namespace {

// MoveLast comes before RecordCount because a DAO recordset counts the rows visited so far. An
// empty result returns early, as it has no last row to move to.
int rows(const DatabasePtr& db, const QString& sql)
{
    auto rs = db->OpenRecordset(sql, dbOpenSnapshot);
    if (rs->isEOF())
        return 0;
    rs->MoveLast();
    return rs->RecordCount();
}

// Builds the INSERT as text, the way values reach the program's SQL. An apostrophe is doubled and
// a bar is taken out of the literal: "it's a|b" becomes 'it''s a' & Chr(124) & 'b'. The body is
// inserted as it is, so it must hold no apostrophe. Read is False and RootThread and Mark are 0;
// the post date is fixed.
QString insertMessage(int bbs, int id, const QString& subject, int inReplyTo = 0, const QString& body = "本文")
{
    QString s = subject;
    s.replace("'", "''").replace("|", "' & Chr(124) & '");
    return QStringLiteral("INSERT INTO Message(BBS_ID, ID, Read, Subject, HomePage, Mail, PostName, PostDate, InReplyTo, Body, RootThread, Mark)")
        + QStringLiteral(" VALUES(%1,%2,False,'%3','','','名前',#2024/01/02 03:04#,%4,'%5',0,0)")
              .arg(bbs).arg(id).arg(s).arg(inReplyTo).arg(body);
}

// Each test gets its own folder and recorder. A box without a prepared answer is accepted by the
// recorder, so tests queue an answer mainly where the user cancels.
class MakeDB : public ::testing::Test {
protected:
    QString path() const { return tmp.file("log.mdb"); }
    TempFolder tmp;
    BoxRecorder boxes;
};

// Fixes the rows a newly created file must hold and the rules the default boards follow.
TEST_F(MakeDB, ANewFileHoldsTheDefaultRows)
{
    auto db = mdlMakeDB::CreateLogDatabase(path());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(rows(db, "SELECT * FROM BBS"), 16);
    EXPECT_EQ(rows(db, "SELECT * FROM Message"), 0);
    EXPECT_EQ(rows(db, "SELECT * FROM Mark"), 4);
    EXPECT_EQ(rows(db, "SELECT * FROM Version"), 3);
    // An empty table name asks for the greatest version in the table, here that of BBS. The lookup
    // of "mark" below shows that table names match in any case.
    EXPECT_EQ(mdlMakeDB::GetTableVersion(db, ""), "Ver.0.42");
    EXPECT_EQ(mdlMakeDB::GetTableVersion(db, "Message"), "Ver.0.13");
    EXPECT_EQ(mdlMakeDB::GetTableVersion(db, "mark"), "Ver.0.40");

    // the boards keep to their rules
    auto rs = db->OpenRecordset("SELECT * FROM BBS ORDER BY BBS_ID", dbOpenSnapshot);
    QSet<int> orders;
    QSet<QString> identifiers;
    // Board ids run without a gap from 3, so the sixteen default boards are 3 to 18.
    int id = 3;
    for (; !rs->isEOF(); rs->MoveNext(), ++id) {
        EXPECT_EQ(rs->Fields("BBS_ID").Value().toInt(), id);
        const QString url = rs->Fields("URL").Value().toString();
        EXPECT_TRUE(QRegularExpression("^http://bbs\\.sorvane\\.example/cgi-bin/\\w+\\.cgi$").match(url).hasMatch()) << url.toStdString();
        EXPECT_TRUE(rs->Fields("HowtouseURL").Value().toString().endsWith(".html"));
        const int len = rs->Fields("ShortName").Value().toString().size();
        EXPECT_TRUE(len >= 2 && len <= 5);
        const QString ident = rs->Fields("Identifier").Value().toString();
        EXPECT_TRUE(QRegularExpression("^[a-z0-9_]+$").match(ident).hasMatch());
        identifiers << ident;
        orders << rs->Fields("ListOrder").Value().toInt();
        EXPECT_EQ(rs->Fields("VisitLoad").Value(), QVariant(true));
        const QString log = rs->Fields("DefaultLogFile").Value().toString();
        EXPECT_TRUE(log.isEmpty() || log == ident + "*");
    }
    // A set drops duplicates, so sixteen entries for sixteen boards mean that no identifier is
    // used twice. The same holds for the list orders below, which leave out 7 and 16.
    EXPECT_EQ(identifiers.size(), 16);
    EXPECT_EQ(orders, QSet<int>({0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 17}));
    // Boards 13 and 14 share one address, so a URL alone does not identify a board.
    EXPECT_EQ(rows(db, "SELECT * FROM BBS WHERE BBS_ID IN (13, 14) AND URL = (SELECT URL FROM BBS WHERE BBS_ID = 13)"), 2);
    EXPECT_EQ(rows(db, "SELECT * FROM BBS WHERE Hitokoto = 1"), 1);

    auto mark = db->OpenRecordset("SELECT * FROM Mark ORDER BY ID", dbOpenSnapshot);
    EXPECT_EQ(mark->Fields("Name").Value().toString(), "マーク&1");
    EXPECT_EQ(mark->Fields("BackColor").Value().toInt(), -2147483643);
    mark->MoveLast();
    EXPECT_EQ(mark->Fields("ForeColor").Value().toInt(), 8421504);

    // creating over it fails and leaves it alone
    db->Close();
    // Read after closing, so the bytes on disk are complete and can be compared after the refused
    // second creation.
    const QByteArray before = TempFolder::read(path());
    EXPECT_EQ(mdlMakeDB::CreateLogDatabase(path()), nullptr);
    EXPECT_EQ(TempFolder::read(path()), before);
}

// Checks limits the database itself enforces. DaoErrorOf gives the error number of the statement,
// or 0 when it went through.
TEST_F(MakeDB, TheLayoutRefusesBadValues)
{
    auto db = mdlMakeDB::CreateLogDatabase(path());
    db->Execute(insertMessage(3, 1, "a"), dbFailOnError);
    // The key is the pair of board and message id: the same id is refused on board 3 but accepted
    // on board 4.
    EXPECT_EQ(DaoErrorOf([&] { db->Execute(insertMessage(3, 1, "b"), dbFailOnError); }), errDuplicateKey);
    EXPECT_EQ(DaoErrorOf([&] { db->Execute(insertMessage(4, 1, "b"), dbFailOnError); }), 0);
    // The limit of 255 counts characters, not bytes. Each of these characters takes three bytes in
    // UTF-8, yet 255 of them are accepted and 256 are not.
    EXPECT_EQ(DaoErrorOf([&] { db->Execute(insertMessage(3, 2, QString(256, u'あ')), dbFailOnError); }), errFieldTooSmall);
    EXPECT_EQ(DaoErrorOf([&] { db->Execute(insertMessage(3, 3, QString(255, u'あ')), dbFailOnError); }), 0);
    EXPECT_EQ(DaoErrorOf([&] { db->Execute(insertMessage(3, 4, "", 0, ""), dbFailOnError); }), 0);
    // These four board columns must hold text if they hold anything, while the two after them may
    // be empty. That difference decides what a conversion can copy from an older table.
    for (const char* column : {"BBS_Name", "ShortName", "URL", "HowtouseURL"})
        EXPECT_EQ(DaoErrorOf([&] { db->Execute(QString("UPDATE BBS SET %1 = '' WHERE BBS_ID = 3").arg(column), dbFailOnError); }),
                  errZeroLength) << column;
    for (const char* column : {"DefaultLogFile", "Identifier"})
        EXPECT_EQ(DaoErrorOf([&] { db->Execute(QString("UPDATE BBS SET %1 = '' WHERE BBS_ID = 3").arg(column), dbFailOnError); }), 0)
            << column;

    // A given version is written to all three rows. An empty text instead puts each table's own
    // current version back, which differs from table to table.
    EXPECT_TRUE(mdlMakeDB::UpdateVersionTable(db, "Ver.0.00"));
    EXPECT_EQ(rows(db, "SELECT * FROM Version WHERE Version = 'Ver.0.00'"), 3);
    EXPECT_TRUE(mdlMakeDB::UpdateVersionTable(db, ""));
    EXPECT_EQ(mdlMakeDB::GetTableVersion(db, ""), "Ver.0.42");
}

// Every SQL text the program runs, as it builds them, against a new file.
TEST_F(MakeDB, TheProgramsSqlRunsAsItStands)
{
    auto db = mdlMakeDB::CreateLogDatabase(path());
    // storing: the text form, with an apostrophe and a bar, and the bound form
    db->Execute(insertMessage(3, 1, "it's a|b"), dbFailOnError);
    // Messages 1, 2 and 3 form a chain of replies, each answering the one before, which the thread
    // step below depends on.
    db->Execute(insertMessage(3, 2, "Re: 1", 1), dbFailOnError);
    db->Execute(insertMessage(3, 3, "Re: 2", 2), dbFailOnError);
    // The values are bound in column order, so text needs no escaping here. This row goes to board
    // 4 and keeps the counts for board 3 honest.
    db->Execute("INSERT INTO Message(BBS_ID, ID, Read, Subject, HomePage, Mail, PostName, PostDate, InReplyTo, Body, RootThread, Mark)"
                " VALUES(?,?,?,?,?,?,?,?,?,?,?,?)",
                dbFailOnError,
                {4, 1, false, "other", "", "", "n", QVariant::fromValue(VbDate::fromDate(QDate(2024, 1, 3))), 0, "b", 0, 0});
    auto first = db->OpenRecordset("SELECT * FROM Message WHERE BBS_ID = 3 AND ID = 1", dbOpenSnapshot);
    EXPECT_EQ(first->Fields("Subject").Value().toString(), "it's a|b");
    // The literal is read as year, month, day: #2024/01/02# is the second of January, not the
    // first of February.
    EXPECT_EQ(first->Fields("PostDate").Value().value<VbDate>(), VbDate::fromDate(QDate(2024, 1, 2), QTime(3, 4)));
    EXPECT_EQ(first->Fields("Read").Value(), QVariant(false));

    // thread roots: updatable result, lookup of the parent
    auto upd = db->OpenRecordset("SELECT *  FROM Message WHERE BBS_ID = 3   AND RootThread = 0 ORDER BY ID", dbOpenDynaset);
    // Going by ascending id means a parent has its root before its replies are reached. Message 1
    // answers 0, which does not exist, so it becomes its own root; 2 takes root 1 from 1, and 3
    // takes it from 2.
    for (; !upd->isEOF(); upd->MoveNext()) {
        auto parent = db->OpenRecordset("SELECT RootThread FROM Message WHERE BBS_ID = 3 AND   ID = "
                                            + upd->Fields("InReplyTo").Value().toString(),
                                        dbOpenSnapshot);
        // Edit has to come before the assignment, and Update stores it; the next parent lookup is
        // a new query and must already see the stored root.
        upd->Edit();
        upd->Fields("RootThread").setValue(parent->isEOF() ? upd->Fields("ID").Value() : parent->Fields("RootThread").Value());
        upd->Update();
    }
    EXPECT_EQ(rows(db, "SELECT * FROM Message WHERE BBS_ID = 3 AND RootThread = 1"), 3);

    // The spacing in these texts is that of the program's own string building and is kept so that
    // the SQL translation meets it unchanged.
    struct Query {
        QString sql;
        int rows;
    };
    const QString crlf = "\r\n";
    // Counts are rows returned, not values: a Count(*) query gives one row whatever it counted. At
    // this point board 3 has three messages, all unread and in one thread, and all sixteen boards
    // are listed.
    const Query queries[] = {
        // start-up
        {"SELECT BBS_ID  FROM BBS WHERE BBS_ID = 3   AND ListOrder >= 0", 1},
        {"SELECT BBS_ID  FROM BBS WHERE ListOrder = (SELECT Min(ListOrder)                      FROM BBS                     WHERE ListOrder >= 0)", 1},
        // board record
        {"SELECT * FROM BBS WHERE BBS_ID = 3", 1},
        {"SELECT Count(*) AS 件数  FROM Message WHERE BBS_ID = 3   AND Read = False", 1},
        // SQL runner
        {"SELECT TOP 1 *  FROM Message", 1},
        // menus and lists
        {"SELECT BBS_ID  FROM BBS WHERE ListOrder >= 0 ORDER BY ListOrder", 16},
        {"SELECT TOP 100 ID  FROM Message WHERE BBS_ID = 3", 3},
        {"SELECT TOP 100 ID  FROM Message WHERE BBS_ID = 3   AND ID < 3", 2},
        {"SELECT TOP 2 ID  FROM Message WHERE BBS_ID = 3   AND ID > 0", 2},
        {"SELECT TOP 100 *  FROM Message WHERE BBS_ID = 3 ORDER BY ID DESC", 3},
        {"SELECT TOP 100 *  FROM Message WHERE BBS_ID = 3   AND ID > 1 ORDER BY ID", 2},
        {"SELECT TOP 100 *  FROM Message WHERE BBS_ID = 3   AND ID < 3 ORDER BY ID DESC", 2},
        {"SELECT *  FROM Message WHERE BBS_ID = 3   AND Read = False ORDER BY ID DESC", 3},
        {"SELECT *  FROM Message WHERE BBS_ID = 3 ORDER BY ID DESC", 3},
        {"SELECT BBS_ID  FROM BBS WHERE Hitokoto = 0", 1},
        // related search and text find
        {"SELECT *  FROM BBS WHERE BBS_Name Like '*雑談*'    OR ShortName Like '*雑談*'", 1},
        {"SELECT *  FROM Message WHERE RootThread =   (SELECT RootThread     FROM Message    WHERE BBS_ID = 3     AND ID     = 2  )", 3},
        {"SELECT *" + crlf + "  FROM Message" + crlf + " WHERE BBS_ID = 3" + crlf + "   AND Body Like '*本*'" + crlf + ";", 3},
        {"SELECT *" + crlf + "  FROM Message" + crlf + " WHERE BBS_ID = 3" + crlf + ";", 3},
        // marks, receive runs, options
        {"SELECT * FROM Mark ORDER BY ID", 4},
        {"SELECT BBS_ID  FROM BBS WHERE VisitLoad = True ORDER BY ListOrder", 16},
        {"SELECT BBS_ID, BBS_Name, VisitLoad  FROM BBS WHERE ListOrder >= 0 ORDER BY BBS_ID", 16},
        {"SELECT BBS_ID, BBS_Name  FROM BBS WHERE ListOrder < 0 ORDER BY BBS_ID", 0},
        {"SELECT BBS_ID FROM BBS", 16},
        {"SELECT Max(Version) AS VER FROM Version", 1},
    };
    for (const Query& q : queries)
        EXPECT_EQ(rows(db, q.sql), q.rows) << q.sql.toStdString();

    struct Action {
        QString sql;
        int affected;
    };
    // These run in order on the same file and build on each other. Ids with leading zeros, such as
    // 003, are plain numbers. Rows count as affected when they match, even if the value stays the
    // same: boards 4 and 6 are already False but still give 2.
    const Action actions[] = {
        {"UPDATE Message SET Read = True WHERE BBS_ID = 003   AND ID = 000001", 1},
        {"UPDATE Message SET Mark = 2 WHERE BBS_ID = 003   AND ID = 000002", 1},
        {"UPDATE BBS   SET VisitLoad = False", 16},
        {"UPDATE BBS   SET VisitLoad = True WHERE BBS_ID IN (3,5,12)", 3},
        {"UPDATE BBS   SET ListOrder = -1", 16},
        {"UPDATE BBS   SET ListOrder = 0 WHERE BBS_ID = 3", 1},
        {"UPDATE BBS   SET VisitLoad = False WHERE BBS_ID IN (4,6)", 2},
        {"DELETE FROM Message WHERE BBS_ID = 003   AND ID = 000003", 1},
    };
    for (const Action& a : actions) {
        db->Execute(a.sql);
        // Refers to the latest Execute, so it has to be read before the next statement runs.
        EXPECT_EQ(db->RecordsAffected(), a.affected) << a.sql.toStdString();
    }
    // Boards 3, 5 and 12 are left switched on. For board 3, message 1 has been read and 3 deleted,
    // so one unread message remains.
    EXPECT_EQ(rows(db, "SELECT BBS_ID  FROM BBS WHERE VisitLoad = True ORDER BY ListOrder"), 3);
    EXPECT_EQ(rows(db, "SELECT *  FROM Message WHERE BBS_ID = 3   AND Read = False ORDER BY ID DESC"), 1);
    EXPECT_EQ(rows(db, "SELECT * FROM Message WHERE Mark = 2"), 1);

    // board record written back through a dynaset: all ten columns
    auto bbs = db->OpenRecordset("SELECT * FROM BBS WHERE BBS_ID = 3", dbOpenDynaset);
    bbs->Edit();
    bbs->Fields("BBS_Name").setValue("新しい名前");
    bbs->Fields("MaxCount").setValue(50);
    bbs->Fields("VisitLoad").setValue(false);
    bbs->Update();
    // After Update the recordset still stands on the same row and shows the new value; the query
    // after it confirms that the value reached the file.
    EXPECT_EQ(bbs->Fields("BBS_Name").Value().toString(), "新しい名前");
    EXPECT_EQ(rows(db, "SELECT * FROM BBS WHERE MaxCount = 50 AND VisitLoad = False AND BBS_Name = '新しい名前'"), 1);

    // the query window: tables, fields, saved queries, and the runner's temporary query
    QStringList tables;
    // Tables with any attribute set are passed over; the four that remain are the ones the query
    // window should offer.
    for (const auto& t : db->TableDefs())
        if (t->Attributes() == 0)
            tables << t->Name();
    EXPECT_EQ(tables, QStringList({"BBS", "Mark", "Message", "Version"}));
    auto msgDef = db->TableDef("Message");
    QStringList fields;
    for (const auto& f : msgDef->Fields())
        fields << f->Name();
    // The column is spelled Homepage although the statements above write HomePage; names match in
    // any case, but the list shows the spelling from the layout.
    EXPECT_EQ(fields, QStringList({"BBS_ID", "ID", "Read", "Subject", "Homepage", "Mail", "PostName", "PostDate",
                                   "InReplyTo", "Body", "RootThread", "Mark"}));
    // A name in brackets that is no column of the table becomes a parameter, which is how the
    // query window comes to ask for values.
    auto temp = db->CreateQueryDef("__TEMP__", "SELECT * FROM Message WHERE BBS_ID = [掲示板番号]");
    ASSERT_EQ(temp->Parameters().size(), 1u);
    EXPECT_EQ(temp->Parameters()[0].Name(), "掲示板番号");
    // Given as text, as a user would type it, and compared with a number column. Two messages
    // remain on board 3 after the deletion above.
    temp->Parameters()[0].setValue("3");
    auto result = temp->OpenRecordset(dbOpenSnapshot);
    result->MoveLast();
    EXPECT_EQ(result->RecordCount(), 2);
    db->DeleteQueryDef("__TEMP__");
    // Looked up in lower case on purpose: a lookup that ignores case must find nothing either.
    EXPECT_EQ(db->QueryDef("__temp__"), nullptr);
}

// The first opening announces and creates the file. The second finds it in the current layout and
// asks nothing.
TEST_F(MakeDB, OpeningAMissingFileMakesANewOne)
{
    auto db = mdlMakeDB::OpenLogDatabase(path());
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(boxes.msgBoxes().size(), 1u);
    EXPECT_EQ(boxes.msgBoxes()[0].prompt, "データベースファイルが存在しません。\r\n新しく作成します。");
    EXPECT_EQ(boxes.msgBoxes()[0].icon, Interaction::vbInformation);
    EXPECT_EQ(boxes.msgBoxes()[0].title, mdlApp::GetAppTitle());
    EXPECT_EQ(mdlMakeDB::GetTableVersion(db, ""), "Ver.0.42");
    db->Close();
    boxes.clear();
    EXPECT_NE(mdlMakeDB::OpenLogDatabase(path()), nullptr);
    EXPECT_TRUE(boxes.msgBoxes().empty());
}

// A file that cannot be recognised is renamed to log.bak and replaced, but an existing backup is
// not overwritten.
TEST_F(MakeDB, AFileThatIsNoDatabaseIsSetAside)
{
    const QByteArray junk(3000, 'j');
    tmp.write("log.mdb", junk);
    auto db = mdlMakeDB::OpenLogDatabase(path());
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(boxes.msgBoxes().size(), 1u);
    EXPECT_EQ(boxes.msgBoxes()[0].prompt,
              path() + "をデータベースファイルとして認識できませんでした。\r\nログのバックアップ(log.bak)を作成し、新しいデータベースファイルを作成します。");
    // The backup holds the original bytes, so the file was set aside whole before the new one was
    // made.
    EXPECT_EQ(TempFolder::read(tmp.file("log.bak")), junk);
    EXPECT_EQ(rows(db, "SELECT * FROM BBS"), 16);
    db->Close();

    // with the backup name taken: nothing is moved, the user is told why, no database
    QFile::remove(path());
    // An empty file is not recognised either. With log.bak still there from the first part, the
    // move cannot take place.
    tmp.write("log.mdb", "");
    boxes.clear();
    EXPECT_EQ(mdlMakeDB::OpenLogDatabase(path()), nullptr);
    EXPECT_EQ(TempFolder::read(path()), QByteArray());
    EXPECT_EQ(TempFolder::read(tmp.file("log.bak")), junk);
    // The first box is the same notice as before, the second tells why the move failed. Both files
    // must still be as they were.
    ASSERT_EQ(boxes.msgBoxes().size(), 2u);
    EXPECT_EQ(boxes.msgBoxes()[1].prompt,
              path() + "をバックアップ(" + tmp.file("log.bak") + ")に移せなかったため、新しいデータベースファイルを作成できません。\r\n"
                  + tmp.file("log.bak") + "が既に存在します。このファイルを別の場所に移すか名前を変えてから、もう一度起動してください。\r\n"
                  "どちらのファイルも変更していません。");
    EXPECT_EQ(boxes.msgBoxes()[1].icon, Interaction::vbCritical);
}

// A file above the program's version is refused outright, and one below it is converted only with
// the user's consent.
TEST_F(MakeDB, ANewerFileIsRefusedAndCancelLeavesAnOlderOneAlone)
{
    {
        // The inner block closes the database before OpenLogDatabase is tried on the same file.
        auto db = mdlMakeDB::CreateLogDatabase(path());
        mdlMakeDB::UpdateVersionTable(db, "Ver.0.50");
    }
    EXPECT_EQ(mdlMakeDB::OpenLogDatabase(path()), nullptr);
    ASSERT_EQ(boxes.msgBoxes().size(), 1u);
    EXPECT_EQ(boxes.msgBoxes()[0].prompt, "データベースファイルが新しすぎます。");
    {
        // Goes to the engine directly, since OpenLogDatabase has just refused this file.
        auto db = DbEngine::OpenDatabase(path());
        mdlMakeDB::UpdateVersionTable(db, "Ver.0.12");
    }
    const QByteArray before = TempFolder::read(path());
    // Without a WAL beside it the main file holds all the data, so comparing its bytes before and
    // after is enough.
    ASSERT_FALSE(QFile::exists(path() + "-wal"));
    boxes.clear();
    boxes.answerMsgBox(Interaction::vbCancel);
    EXPECT_EQ(mdlMakeDB::OpenLogDatabase(path()), nullptr);
    ASSERT_EQ(boxes.msgBoxes().size(), 1u);
    EXPECT_EQ(boxes.msgBoxes()[0].buttons, Interaction::vbOKCancel);
    EXPECT_TRUE(boxes.msgBoxes()[0].prompt.endsWith("  必ずデータベースファイルのバックアップをとってください。"));
    // Cancel has to come before any change, including harmless-looking ones that would alter the
    // bytes or leave a WAL.
    EXPECT_EQ(TempFolder::read(path()), before);
    EXPECT_FALSE(QFile::exists(path() + "-wal"));
}

// An old file: BBS without DefaultLogFile and with a user's board, Message of an older kind,
// marks 1 and 7, and no Version table at all.
void makeOldFile(const QString& file)
{
    // Tables are made by hand without keys or indexes. With no Version table the file counts as
    // Ver.0.00, so every step of the conversion applies.
    auto db = DbEngine::CreateDatabase(file);
    db->Execute("CREATE TABLE BBS (BBS_ID LONG, BBS_NAME TEXT(255), ShortName TEXT(255), URL TEXT(255), "
                "HowtouseURL TEXT(255), MaxCount LONG, Hitokoto LONG, VisitLoad BIT, ListOrder LONG, Identifier TEXT(255))");
    // Board 3 is also a default board and differs from the default in each text, so copied values
    // can be told apart. Board 99 is no default board and is expected to disappear.
    db->Execute("INSERT INTO BBS VALUES(3, '私の雑談', 'わたし', 'http://x.example/a.cgi', 'http://x.example/a.html', 50, -1, False, 7, 'mine')");
    db->Execute("INSERT INTO BBS VALUES(99, '消える板', 'きえる', 'http://x.example/b.cgi', 'http://x.example/b.html', 50, -1, False, 1, 'gone')");
    db->Execute("CREATE TABLE Message (BBS_ID LONG, ID LONG, Read BIT, Subject TEXT(255), Homepage TEXT(255), Mail TEXT(255), "
                "PostName TEXT(255), PostDate DATETIME, InReplyTo LONG, Body MEMO, RootThread LONG)");
    // One arg call replaces every %1, so the number appears as id, in the subject and as
    // RootThread, making each message its own thread.
    for (int i = 1; i <= 50; ++i)
        db->Execute(QString("INSERT INTO Message VALUES(3, %1, True, '件名%1', '', '', '名', #2020/05/06 07:08#, 0, '本文', %1)").arg(i));
    db->Execute("CREATE TABLE Mark (ID LONG, Name TEXT(255), ForeColor LONG, BackColor LONG)");
    // Mark 1 collides with a default mark and mark 7 does not, which covers both outcomes of the
    // merge.
    db->Execute("INSERT INTO Mark VALUES(1, '古い1', 1, 1)");
    db->Execute("INSERT INTO Mark VALUES(7, '私のマーク', 255, 0)");
}

// Follows a full conversion of the hand-made file, with both boxes accepted, and checks what is
// kept, what is replaced and what is dropped.
TEST_F(MakeDB, AnOlderLayoutIsConvertedKeepingTheUsersRows)
{
    makeOldFile(path());
    auto db = mdlMakeDB::OpenLogDatabase(path());
    ASSERT_NE(db, nullptr);
    // The question first, then the notice of completion. The file stays usable through the
    // returned handle.
    QStringList prompts = boxes.prompts();
    ASSERT_EQ(prompts.size(), 2) << prompts.join(" / ").toStdString();
    EXPECT_TRUE(prompts[0].startsWith("データベースファイルが古くなっています。\r\n"));
    EXPECT_EQ(prompts[1], "データベースのコンバートが完了しました。");
    EXPECT_EQ(mdlMakeDB::GetTableVersion(db, ""), "Ver.0.42");
    EXPECT_EQ(mdlMakeDB::GetTableVersion(db, "Message"), "Ver.0.13");

    // default boards with the user's values, except DefaultLogFile; other boards gone
    auto bbs = db->OpenRecordset("SELECT * FROM BBS WHERE BBS_ID = 3", dbOpenSnapshot);
    EXPECT_EQ(bbs->Fields("BBS_Name").Value().toString(), "私の雑談");
    EXPECT_EQ(bbs->Fields("ListOrder").Value().toInt(), 7);
    EXPECT_EQ(bbs->Fields("Identifier").Value().toString(), "mine");
    // The old table has no such column, so the value comes from the default board.
    EXPECT_EQ(bbs->Fields("DefaultLogFile").Value().toString(), "zatsudan*");
    EXPECT_EQ(rows(db, "SELECT * FROM BBS"), 16);
    // The sixteen rows are the default boards alone; a board outside that set is not carried over.
    EXPECT_EQ(rows(db, "SELECT * FROM BBS WHERE BBS_ID = 99"), 0);
    // messages kept, the column the old table lacked is Null
    EXPECT_EQ(rows(db, "SELECT * FROM Message WHERE BBS_ID = 3"), 50);
    // Mark did not exist in the old table, so it is left Null rather than set to 0, while Read
    // keeps its old value.
    EXPECT_EQ(rows(db, "SELECT * FROM Message WHERE Mark Is Null AND Read = True"), 50);
    EXPECT_EQ(rows(db, "SELECT * FROM Message WHERE PostDate = #2020/05/06 07:08#"), 50);
    // default marks replace 1 to 4, others stay
    EXPECT_EQ(rows(db, "SELECT * FROM Mark"), 5);
    // The user's text for mark 1 is gone. With mark 7 kept, the total is the four defaults plus
    // one.
    EXPECT_EQ(rows(db, "SELECT * FROM Mark WHERE ID = 1 AND Name = 'マーク&1'"), 1);
    EXPECT_EQ(rows(db, "SELECT * FROM Mark WHERE ID = 7"), 1);
    // no leftovers of the conversion
    for (const char* t : {"BBS_BACK", "Message_BACK", "Mark_BACK"})
        EXPECT_EQ(db->TableDef(t), nullptr) << t;
    // QVR is how the names of the temporary files beside the database begin; none may be left
    // after a successful run.
    EXPECT_TRUE(QDir(tmp.path()).entryList({"QVR*"}).isEmpty());
    // and a new table is really ours: duplicate keys refused
    EXPECT_EQ(DaoErrorOf([&] { db->Execute(insertMessage(3, 1, "x"), dbFailOnError); }), errDuplicateKey);
}

// A board table that already has the log-file column passes the user's pattern on, unlike the
// hand-made old file.
TEST_F(MakeDB, ABoardTableFromVersion030KeepsItsLogFilePatterns)
{
    {
        auto db = mdlMakeDB::CreateLogDatabase(path());
        db->Execute("UPDATE BBS SET DefaultLogFile = 'mine*', ShortName = 'わたし' WHERE BBS_ID = 4");
        // Only the BBS row is set back. The greatest version left is Mark's Ver.0.40, still below
        // 0.42, so the file counts as old.
        db->Execute("UPDATE Version SET Version = 'Ver.0.35' WHERE Table = 'BBS'");
        db->Execute(insertMessage(4, 1, "kept"), dbFailOnError);
    }
    boxes.answerMsgBox(Interaction::vbOK);
    auto db = mdlMakeDB::OpenLogDatabase(path());
    ASSERT_NE(db, nullptr);
    // The question and the completion notice, so a conversion did take place and the kept values
    // were copied, not just left alone.
    EXPECT_EQ(boxes.msgBoxes().size(), 2u);
    EXPECT_EQ(rows(db, "SELECT * FROM BBS WHERE BBS_ID = 4 AND DefaultLogFile = 'mine*' AND ShortName = 'わたし'"), 1);
    EXPECT_EQ(rows(db, "SELECT * FROM Message WHERE Subject = 'kept'"), 1);
    EXPECT_EQ(mdlMakeDB::GetTableVersion(db, "BBS"), "Ver.0.42");
}

// Stops the conversion at the Message table and checks that the rest of the file was not changed
// either.
TEST_F(MakeDB, AFailedConversionLeavesTheFileAsItWas)
{
    makeOldFile(path());
    {
        auto db = DbEngine::OpenDatabase(path());
        // a leftover of an interrupted conversion makes the Message step fail
        db->Execute("CREATE TABLE Message_BACK (X LONG)");
    }
    auto before = DbEngine::OpenDatabase(path());
    // Counted and closed before the conversion, so that this handle does not hold the file while
    // it runs.
    const int bbsBefore = rows(before, "SELECT * FROM BBS");
    before->Close();
    EXPECT_EQ(mdlMakeDB::OpenLogDatabase(path()), nullptr);
    ASSERT_EQ(boxes.msgBoxes().size(), 2u);
    EXPECT_EQ(boxes.msgBoxes()[1].prompt, "Messageテーブルのコンバートに失敗しました。");
    EXPECT_EQ(boxes.msgBoxes()[1].icon, Interaction::vbCritical);
    auto after = DbEngine::OpenDatabase(path());
    // The boards are as before and there is no BBS_BACK, so nothing of the conversion outside the
    // failed table is left behind.
    EXPECT_EQ(rows(after, "SELECT * FROM BBS"), bbsBefore);
    EXPECT_EQ(rows(after, "SELECT * FROM Message"), 50);
    EXPECT_EQ(after->TableDef("BBS_BACK"), nullptr);
}

// Tries compaction three times on the same file: with a failing engine, with a second open handle,
// and freely. Only the last may change the file.
TEST_F(MakeDB, CompactionShrinksTheFileOrLeavesItAsItWas)
{
    auto db = mdlMakeDB::CreateLogDatabase(path());
    // One transaction covers the 3000 inserts, so they are committed once instead of one by one.
    db->BeginTrans();
    for (int i = 1; i <= 3000; ++i)
        db->Execute("INSERT INTO Message(BBS_ID, ID, Read, Subject, Body) VALUES(3, ?, False, 's', ?)", dbFailOnError,
                    {i, QString(300, u'本')});
    db->CommitTrans();
    // 2900 rows go, but SQLite keeps the freed pages inside the file, so it stays large until it
    // is compacted.
    db->Execute("DELETE FROM Message WHERE ID > 100");
    db->Close();
    // Measured after closing, so it covers everything written. The handle opened next is the one
    // passed to the compaction calls.
    const qint64 big = QFile(path()).size();
    db = DbEngine::OpenDatabase(path());

    // a failing engine step: the old file back at its path, reopened, nothing stray
    dao::DbEngine::FailNextCompactionForTest();
    // The handle is passed by reference and replaced. Even after a failure it must come back open,
    // as callers go on using it.
    EXPECT_FALSE(mdlMakeDB::CompactLogDatabase(db));
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(rows(db, "SELECT * FROM Message"), 100);
    EXPECT_TRUE(QDir(tmp.path()).entryList({"QVR*"}).isEmpty());

    // another holder of the file keeps its WAL beside it: the file is not moved away from it
    {
        // A second handle on the same file is open for this block only; its closing is what lets
        // the last attempt succeed.
        auto other = DbEngine::OpenDatabase(path());
        other->Execute("UPDATE Message SET Read = True WHERE ID = 1");
        EXPECT_FALSE(mdlMakeDB::CompactLogDatabase(db));
        ASSERT_NE(db, nullptr);
        // The change made through the other handle is visible through the reopened one, so no
        // write was lost in the refused attempt.
        EXPECT_EQ(rows(db, "SELECT * FROM Message WHERE Read = True"), 1);
        EXPECT_TRUE(QDir(tmp.path()).entryList({"QVR*"}).isEmpty());
    }

    EXPECT_TRUE(mdlMakeDB::CompactLogDatabase(db));
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(rows(db, "SELECT * FROM Message"), 100);
    // A thirtieth of the rows remains, so a quarter of the old size leaves ample room for indexes
    // and fixed pages.
    EXPECT_LT(QFile(path()).size(), big / 4);
    EXPECT_TRUE(QDir(tmp.path()).entryList({"QVR*"}).isEmpty());
    // Compaction itself tells the user nothing; the result is reported to the caller, who decides
    // on a message.
    EXPECT_TRUE(boxes.msgBoxes().empty());
}

// Compares names, order, types, sizes and indexes of the four tables with a written-out layout, so
// a change to the layout has to be repeated here.
TEST_F(MakeDB, TheTablesAreLaidOutAsTheProgramExpects)
{
    struct Column {
        const char* name;
        int type;
        int size; // text only
        // Looked at for text columns only; for other types the entry is a filler.
        bool allowZeroLength;
    };
    struct Idx {
        const char* name;
        QStringList fields;
        bool primary;
        bool unique;
    };
    struct Table {
        const char* name;
        std::vector<Column> columns;
        std::vector<Idx> indexes;
    };
    // Two details are easy to lose: the key of Message starts with ID, not BBS_ID, and Version has
    // no index at all.
    const Table tables[] = {
        {"BBS",
         {{"BBS_ID", dbLong, 0, false}, {"BBS_Name", dbText, 255, false}, {"ShortName", dbText, 255, false},
          {"URL", dbText, 255, false}, {"HowtouseURL", dbText, 255, false}, {"MaxCount", dbLong, 0, false},
          {"Hitokoto", dbLong, 0, false}, {"VisitLoad", dbBoolean, 0, false}, {"ListOrder", dbLong, 0, false},
          {"DefaultLogFile", dbText, 255, true}, {"Identifier", dbText, 255, true}},
         {{"PK", {"BBS_ID"}, true, true}}},
        {"Message",
         {{"BBS_ID", dbLong, 0, false}, {"ID", dbLong, 0, false}, {"Read", dbBoolean, 0, false},
          {"Subject", dbText, 255, true}, {"Homepage", dbText, 255, true}, {"Mail", dbText, 255, true},
          {"PostName", dbText, 255, true}, {"PostDate", dbDate, 0, false}, {"InReplyTo", dbLong, 0, false},
          {"Body", dbMemo, 0, false}, {"RootThread", dbLong, 0, false}, {"Mark", dbLong, 0, false}},
         {{"PK", {"ID", "BBS_ID"}, true, true}, {"IDX1", {"RootThread"}, false, false}}},
        {"Mark",
         {{"ID", dbLong, 0, false}, {"Name", dbText, 255, true}, {"ForeColor", dbLong, 0, false},
          {"BackColor", dbLong, 0, false}},
         {{"PK", {"ID"}, true, true}}},
        {"Version", {{"Table", dbText, 255, true}, {"Version", dbText, 8, true}}, {}},
    };
    auto db = mdlMakeDB::CreateLogDatabase(path());
    for (const Table& t : tables) {
        SCOPED_TRACE(t.name);
        auto def = db->TableDef(t.name);
        ASSERT_NE(def, nullptr);
        const auto fields = def->Fields();
        // The counts must agree first, since the loop reads both lists by the same position.
        ASSERT_EQ(fields.size(), t.columns.size());
        for (size_t i = 0; i < fields.size(); ++i) {
            const Column& c = t.columns[i];
            SCOPED_TRACE(c.name);
            EXPECT_EQ(fields[i]->Name(), c.name);
            EXPECT_EQ(fields[i]->Type(), c.type);
            if (c.type == dbText) {
                EXPECT_EQ(fields[i]->Size(), c.size);
                EXPECT_EQ(fields[i]->AllowZeroLength(), c.allowZeroLength);
            }
        }
        const auto indexes = def->Indexes();
        ASSERT_EQ(indexes.size(), t.indexes.size());
        for (const Idx& want : t.indexes) {
            // Indexes are found by name, so their order does not matter here, but the order of the
            // fields inside each one does.
            auto it = std::find_if(indexes.begin(), indexes.end(), [&](const auto& i) { return i->Name() == want.name; });
            ASSERT_NE(it, indexes.end()) << want.name;
            EXPECT_EQ((*it)->Fields(), want.fields) << want.name;
            EXPECT_EQ((*it)->Primary(), want.primary) << want.name;
            EXPECT_EQ((*it)->Unique(), want.unique) << want.name;
        }
    }
    // the thread index lets a thread hold many messages; a version longer than eight is refused
    db->Execute(insertMessage(3, 1, "a"), dbFailOnError);
    db->Execute(insertMessage(3, 2, "b"), dbFailOnError);
    // Both messages have RootThread 0, which a unique IDX1 would have refused.
    EXPECT_EQ(rows(db, "SELECT * FROM Message WHERE RootThread = 0"), 2);
    // The text has nine characters against a limit of eight.
    EXPECT_EQ(DaoErrorOf([&] { db->Execute("INSERT INTO Version VALUES('X', 'Ver.0.420')", dbFailOnError); }), errFieldTooSmall);
    // nothing is required and nothing has a default: every value is the program's own
    db->Execute("INSERT INTO Message(BBS_ID, ID) VALUES(5, 1)", dbFailOnError);
    db->Execute("INSERT INTO Mark(ID) VALUES(9)", dbFailOnError);
    db->Execute("INSERT INTO BBS(BBS_ID) VALUES(99)", dbFailOnError);
    // Omitted columns come out as Null, not as 0, False or empty text. Code that inserts a row
    // must therefore give each value it later relies on.
    EXPECT_EQ(rows(db, "SELECT * FROM Message WHERE BBS_ID = 5 AND Read Is Null AND Subject Is Null AND PostDate Is Null"
                       " AND InReplyTo Is Null AND Body Is Null AND RootThread Is Null AND Mark Is Null"), 1);
    EXPECT_EQ(rows(db, "SELECT * FROM Mark WHERE ID = 9 AND Name Is Null AND ForeColor Is Null AND BackColor Is Null"), 1);
    EXPECT_EQ(rows(db, "SELECT * FROM BBS WHERE BBS_ID = 99 AND BBS_Name Is Null AND MaxCount Is Null AND VisitLoad Is Null"
                       " AND ListOrder Is Null AND Identifier Is Null"), 1);
}

// Checks the values of the default marks and the order and content of the version rows.
TEST_F(MakeDB, TheDefaultMarksAndVersionRows)
{
    auto db = mdlMakeDB::CreateLogDatabase(path());
    struct Mark {
        int id;
        QString name;
        int fore;
    };
    const Mark marks[] = {{1, "マーク&1", 128}, {2, "マーク&2", 32768}, {3, "マーク&3", 8388608}, {4, "マーク&4", 8421504}};
    // Sorted by id, so the rows can be matched with the list one by one; the check after the loop
    // makes sure there is no fifth mark.
    auto rs = db->OpenRecordset("SELECT * FROM Mark ORDER BY ID", dbOpenSnapshot);
    for (const Mark& m : marks) {
        ASSERT_FALSE(rs->isEOF());
        EXPECT_EQ(rs->Fields("ID").Value().toInt(), m.id);
        EXPECT_EQ(rs->Fields("Name").Value().toString(), m.name);
        EXPECT_EQ(rs->Fields("ForeColor").Value().toInt(), m.fore);
        EXPECT_EQ(rs->Fields("BackColor").Value().toInt(), -2147483643);
        rs->MoveNext();
    }
    EXPECT_TRUE(rs->isEOF());

    // the version rows of a new file, in order
    auto version = [&] {
        // Opens the table itself, with no ORDER BY, so the stored order of the rows is part of
        // what is compared.
        QStringList out;
        for (auto v = db->OpenRecordset("Version", dbOpenTable); !v->isEOF(); v->MoveNext())
            out << v->Fields("Table").Value().toString() + "=" + v->Fields("Version").Value().toString();
        return out;
    };
    const QStringList current{"BBS=Ver.0.42", "Message=Ver.0.13", "Mark=Ver.0.40"};
    EXPECT_EQ(version(), current);
    ASSERT_TRUE(mdlMakeDB::UpdateVersionTable(db, "Ver.0.07"));
    EXPECT_EQ(version(), QStringList({"BBS=Ver.0.07", "Message=Ver.0.07", "Mark=Ver.0.07"}));
    ASSERT_TRUE(mdlMakeDB::UpdateVersionTable(db, ""));
    EXPECT_EQ(version(), current);
    // also when there was no table Version to drop
    db->DeleteTableDef("Version");
    // With the table gone there is nothing to replace, and the call must still create it with its
    // three rows.
    ASSERT_TRUE(mdlMakeDB::UpdateVersionTable(db, ""));
    EXPECT_EQ(version(), current);
}

// A missing folder is reported, not created.
TEST_F(MakeDB, NoFileCanBeMadeInAMissingFolder)
{
    const QString file = tmp.file("missing/log.mdb");
    // CreateLogDatabase only returns null. The two prompts listed below both belong to
    // OpenLogDatabase, which is the one that talks to the user.
    EXPECT_EQ(mdlMakeDB::CreateLogDatabase(file), nullptr);
    EXPECT_EQ(mdlMakeDB::OpenLogDatabase(file), nullptr);
    EXPECT_EQ(boxes.prompts(),
              QStringList({"データベースファイルが存在しません。\r\n新しく作成します。",
                           "データベースファイル(" + file + ")を作成できませんでした。\r\n'" + file
                               + "' は正しいパスではありません。フォルダが存在することを確認してください。\r\n(エラー番号 3044)"}));
    EXPECT_EQ(boxes.msgBoxes()[1].icon, Interaction::vbCritical);
    EXPECT_FALSE(QFileInfo::exists(tmp.file("missing")));
}

// How SQLite runs a board's page: by an index that starts with BBS_ID, not through every
// board's messages.
QString pagePlan(const QString& file,
                 const char* sql = "SELECT * FROM Message WHERE BBS_ID = 3 ORDER BY ID DESC LIMIT 400")
{
    // Goes to SQLite directly and read-only, because the dao layer does not show the index that is
    // being looked for.
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, QByteArray("EXPLAIN QUERY PLAN ").append(sql).constData(), -1, &s, nullptr);
    QString plan;
    // If the statement cannot be prepared, s stays null and the plan is empty, which then fails to
    // match. Column 3 holds the readable text of a step; each step is closed with a semicolon, so
    // an expression can demand exactly one.
    while (s && sqlite3_step(s) == SQLITE_ROW)
        plan += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 3))) + u';';
    sqlite3_finalize(s);
    sqlite3_close(db);
    return plan;
}

// Also makes sure that the additional index stays out of sight and that files from before it are
// brought up to date.
TEST_F(MakeDB, ABoardsPageDoesNotWalkTheOtherBoards)
{
    // Anchored at both ends, so only a plan of one step fits. A further step for sorting would
    // fail the match, which means the index has to deliver the order by id as well.
    static const QRegularExpression byBoard(QStringLiteral("^SEARCH Message USING INDEX \\S+ \\(BBS_ID=\\?\\);$"));
    auto db = mdlMakeDB::OpenLogDatabase(path());
    ASSERT_NE(db, nullptr);
    // Closed so that the raw connection in pagePlan has the file to itself.
    db->Close();
    EXPECT_TRUE(byBoard.match(pagePlan(path())).hasMatch()) << pagePlan(path()).toStdString();
    // the layout the program and the query window see is unchanged
    db = mdlMakeDB::OpenLogDatabase(path());
    QStringList indexes;
    for (const auto& i : db->TableDef("Message")->Indexes())
        indexes << i->Name();
    EXPECT_EQ(indexes, QStringList({"PK", "IDX1"}));
    EXPECT_NE(DaoErrorOf([&] {
                  // The fifth word of the plan is the index name: "SEARCH Message USING INDEX name
                  // (...)" split at spaces gives it at position 4. Dropping it from the query
                  // window must end in an error.
                  auto q = db->PrepareUserQuery("DROP INDEX [" + pagePlan(path()).section(' ', 4, 4) + "]");
                  q->Execute();
              }),
              0);
    db->Close();

    // a file made before the index came gets it when it is opened
    sqlite3* raw = nullptr;
    // Removes the index behind the layer's back to get a file as it was before the index existed.
    sqlite3_open(QFile::encodeName(path()).constData(), &raw);
    const QByteArray drop = "DROP INDEX \"" + pagePlan(path()).section(' ', 4, 4).toUtf8() + "\"";
    EXPECT_EQ(sqlite3_exec(raw, drop.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    // Confirms that the index is really gone; otherwise the last check would prove nothing.
    EXPECT_FALSE(byBoard.match(pagePlan(path())).hasMatch());
    // Opening such a file adds the index without a question, since its version is already current.
    ASSERT_NE(db = mdlMakeDB::OpenLogDatabase(path()), nullptr);
    db->Close();
    EXPECT_TRUE(byBoard.match(pagePlan(path())).hasMatch()) << pagePlan(path()).toStdString();
    EXPECT_TRUE(boxes.prompts().size() == 1); // only the first "no file" notice
}

// A board's unread count (its query as the layer gives it to SQLite) reads an index of the
// board's unread messages alone, not every message of the board.
TEST_F(MakeDB, ABoardsUnreadCountReadsOnlyItsUnreadMessages)
{
    // False is stored as 0, so this is the form in which the condition reaches SQLite, and the
    // plan is asked for that form.
    static const char* const count = "SELECT Count(*) AS N FROM Message WHERE BBS_ID = 3   AND Read = 0";
    // A covering index answers the count without touching the table. The bracketed group captures
    // the index name for the attempts to drop it.
    static const QRegularExpression unreadOnly(QStringLiteral("^SEARCH Message USING COVERING INDEX (\\S+) \\(BBS_ID=\\? AND Read=\\?\\);$"));
    auto db = mdlMakeDB::OpenLogDatabase(path());
    ASSERT_NE(db, nullptr);
    // Messages 1 to 4 go to board 3 and 5 and 6 to board 4; even ids are read. That leaves 1 and 3
    // unread on board 3, and 5 on board 4.
    for (int id = 1; id <= 6; ++id)
        db->Execute("INSERT INTO Message VALUES(?, ?, ?, '', '', '', '', 0, 0, 'b', ?, 0)", dao::dbFailOnError,
                    {id <= 4 ? 3 : 4, id, id % 2 == 0, id});
    // A new object is loaded for each count, so no value remembered from an earlier call can hide
    // a change.
    auto unread = [&](int board) {
        CBBSProperty p;
        p.GetProperty(board, db);
        return p.NoReadCount();
    };
    EXPECT_EQ(unread(3), 2);
    EXPECT_EQ(unread(4), 1);
    // Message 1 becomes read through a bound value and message 2 unread through a user query with
    // a literal. The total stays at 2, now made up of 2 and 3, so both ways of writing must be
    // seen by the count.
    db->Execute("UPDATE Message SET Read = ? WHERE BBS_ID = 3 AND ID = 1", 0, {true});
    auto q = db->PrepareUserQuery("UPDATE Message SET Read = 0 WHERE ID = 2");
    q->Execute();
    EXPECT_EQ(unread(3), 2);
    db->Close();
    const auto m = unreadOnly.match(pagePlan(path(), count));
    ASSERT_TRUE(m.hasMatch()) << pagePlan(path(), count).toStdString();

    // unseen by the program and the query window, which cannot drop it
    db = mdlMakeDB::OpenLogDatabase(path());
    QStringList indexes;
    for (const auto& i : db->TableDef("Message")->Indexes())
        indexes << i->Name();
    EXPECT_EQ(indexes, QStringList({"PK", "IDX1"}));
    // The hidden index is protected from user queries under its real name as well.
    EXPECT_NE(DaoErrorOf([&] { db->PrepareUserQuery("DROP INDEX [" + m.captured(1) + "]")->Execute(); }), 0);
    db->Close();

    // a file made before the index came gets it when it is opened, and counts as before
    sqlite3* raw = nullptr;
    sqlite3_open(QFile::encodeName(path()).constData(), &raw);
    EXPECT_EQ(sqlite3_exec(raw, ("DROP INDEX \"" + m.captured(1).toUtf8() + "\"").constData(), nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    // Without the index the plan differs; after the next opening the counts are the same as before
    // and the plan fits again.
    EXPECT_FALSE(unreadOnly.match(pagePlan(path(), count)).hasMatch());
    ASSERT_NE(db = mdlMakeDB::OpenLogDatabase(path()), nullptr);
    EXPECT_EQ(unread(3), 2);
    EXPECT_EQ(unread(4), 1);
    db->Close();
    EXPECT_TRUE(unreadOnly.match(pagePlan(path(), count)).hasMatch()) << pagePlan(path(), count).toStdString();
}

// A folder the program may not write: the user is told which folder, the file stays.
TEST_F(MakeDB, AReadOnlyFolderIsNamed)
{
    // Created while the folder can still be written to. The file is then open to everyone and the
    // folder to reading only, so the folder is the sole obstacle.
    ASSERT_NE(mdlMakeDB::CreateLogDatabase(path()), nullptr);
    const QByteArray before = TempFolder::read(path());
    ::chmod(QFile::encodeName(path()).constData(), 0666);
    ::chmod(QFile::encodeName(tmp.path()).constData(), 0555);
    const QString folderText = "フォルダ '" + tmp.path() + "' に書き込めないため、データベース '";
    // A superuser is not stopped by permission bits, so the attempt runs without privileges. Only
    // a bool comes back, which is why the conditions inside return false instead of using test
    // macros.
    const bool ok = RunUnprivileged([&] {
        // Boxes shown in here are recorded by this recorder, not by the fixture's.
        BoxRecorder child;
        if (mdlMakeDB::OpenLogDatabase(path()) != nullptr || child.msgBoxes().size() != 1)
            return false;
        // The number 3051 stands in the message beside the folder's name, so the user can tell
        // this case from a missing folder, which gives 3044.
        const auto box = child.msgBoxes()[0];
        if (box.prompt != folderText + path() + "' を使えません。フォルダの書き込み権限を確認してください。\r\n(エラー番号 3051)"
            || box.icon != Interaction::vbCritical)
            return false;
        // no file yet: the new one cannot be made, for the same reason
        child.clear();
        const QString other = tmp.file("other.mdb");
        // Two boxes this time: the notice that a new file is being made, then the failure with the
        // same explanation about the folder.
        return mdlMakeDB::OpenLogDatabase(other) == nullptr && child.msgBoxes().size() == 2
            && child.msgBoxes()[1].prompt.startsWith("データベースファイル(" + other + ")を作成できませんでした。\r\n" + folderText)
            && child.msgBoxes()[1].icon == Interaction::vbCritical;
    });
    ::chmod(QFile::encodeName(tmp.path()).constData(), 0700);
    ::chmod(QFile::encodeName(path()).constData(), 0644);
    // Checked after the permissions are back, so the file can be read again and the folder removed
    // at the end.
    EXPECT_TRUE(ok);
    EXPECT_EQ(TempFolder::read(path()), before);
    EXPECT_FALSE(QFileInfo::exists(tmp.file("other.mdb")));
}

// A disk that fills while the new file is made: the user is told, and no half-made file is
// left to pass for an old layout at the next start.
TEST_F(MakeDB, ADiskThatFillsWhileCreatingLeavesNoHalfMadeFile)
{
    // The limit set below applies to a whole process, so the attempt runs in a child and the test
    // process keeps its own limits.
    const pid_t pid = ::fork();
    if (pid == 0) {
        BoxRecorder child;
        ::signal(SIGXFSZ, SIG_IGN);
        // No file may grow beyond 6000 bytes, too little for the new database. The signal is
        // ignored first because its default action ends the process; ignored, the write simply
        // fails.
        const rlimit limit{6000, 6000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The first box announces the new file and the second explains the failure, with the path
        // named in both sentences and error 3026 at the end.
        const bool ok = mdlMakeDB::OpenLogDatabase(path()) == nullptr && child.msgBoxes().size() == 2
            && child.msgBoxes()[1].prompt.startsWith("データベースファイル(" + path() + ")を作成できませんでした。\r\n"
                                                     "ディスクの空き領域が不足しているため、データベース '" + path() + "'")
            && child.msgBoxes()[1].prompt.endsWith("(エラー番号 3026)") && child.msgBoxes()[1].icon == Interaction::vbCritical;
        // The parent sees only an exit status, so the last prompt is printed to show what went
        // wrong.
        if (!ok && !child.msgBoxes().empty())
            fprintf(stderr, "%s\n", qPrintable(child.msgBoxes().back().prompt));
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The child leaves through _exit, which skips destructors, so it does not remove the temporary
    // folder the parent still needs.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Neither the file nor its WAL may remain: a file without its tables would be taken for an old
    // one at the next opening.
    EXPECT_FALSE(QFileInfo::exists(path()));
    EXPECT_FALSE(QFileInfo::exists(path() + "-wal"));
    // with room again the next start makes it
    EXPECT_NE(mdlMakeDB::OpenLogDatabase(path()), nullptr);
}

// Whatever cannot be read as a version counts as Ver.0.00, the oldest possible, so such a file is
// treated as one to convert.
TEST_F(MakeDB, GetTableVersionTakesOnlyWellFormedVersions)
{
    struct Case {
        // A dash and an empty text differ: the first leaves the table out, the second makes it
        // without rows.
        const char* rows; // Version rows "Table=Version;...", "-" for no table Version
        const char* table;
        const char* want;
    };
    const Case cases[] = {
        {"-", "", "Ver.0.00"},
        {"-", "BBS", "Ver.0.00"},
        {"", "", "Ver.0.00"},                                  // no row
        {"BBS=Ver.0.12;Message=Ver.0.42;Mark=Ver.0.13", "", "Ver.0.42"}, // the greatest
        {"BBS=Ver.0.12;Message=Ver.0.42", "bbs", "Ver.0.12"},   // table names in any case
        {"BBS=Ver.0.12", "Mark", "Ver.0.00"},                  // no row for it
        {"BBS=", "BBS", "Ver.0.00"},                           // empty
        {"BBS=Ver.1.2", "BBS", "Ver.0.00"},
        {"BBS=Ver.0.4x", "BBS", "Ver.0.00"},
        {"BBS=Ver,0.42", "BBS", "Ver.0.00"},
        {"BBS= Ver.0.4", "BBS", "Ver.0.00"},
        {"BBS=Ver.0.42\n", "BBS", "Ver.0.00"},                 // a line break after it
        {"BBS=Ver.9.99", "", "Ver.9.99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rows) + " / " + c.table);
        // The position in the array gives each case its own file, from v0.mdb onwards.
        const QString file = tmp.file(QString("v%1.mdb").arg(&c - cases));
        auto db = DbEngine::CreateDatabase(file);
        if (QString(c.rows) != "-") {
            // Wider than the real column of eight characters, so that badly formed versions, such
            // as one with a line break at the end, can be stored.
            db->Execute("CREATE TABLE Version ([Table] TEXT(255), Version TEXT(255))");
            // An empty text gives no rows, while "BBS=" gives a row with an empty version, because
            // only empty parts between semicolons are skipped.
            for (const QString& row : QString(c.rows).split(';', Qt::SkipEmptyParts))
                db->Execute("INSERT INTO Version VALUES(?, ?)", dbFailOnError, {row.section('=', 0, 0), row.section('=', 1)});
        }
        EXPECT_EQ(mdlMakeDB::GetTableVersion(db, c.table), c.want);
    }
    // a Null version
    auto db = mdlMakeDB::CreateLogDatabase(path());
    // A Null can be neither the greatest version nor a table's own, so both lookups fall back in
    // the same way.
    db->Execute("UPDATE Version SET Version = Null");
    EXPECT_EQ(mdlMakeDB::GetTableVersion(db, ""), "Ver.0.00");
    EXPECT_EQ(mdlMakeDB::GetTableVersion(db, "BBS"), "Ver.0.00");
}

TEST_F(MakeDB, OnlyAFileBelow014HasItsVersionTableRebuilt)
{
    struct Case {
        const char* bbs;
        QStringList after;
    };
    // Below 0.14 the rows are replaced: the greatest version found, 0.13, is given to all three
    // tables, which overwrites Message's 0.10 and adds Mark. From 0.14 on the rows are taken as
    // they are, even with Mark missing.
    const Case cases[] = {
        {"Ver.0.13", {"BBS=Ver.0.13", "Message=Ver.0.13", "Mark=Ver.0.13"}},
        {"Ver.0.14", {"BBS=Ver.0.14", "Message=Ver.0.10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bbs);
        auto db = mdlMakeDB::CreateLogDatabase(tmp.file(QString(c.bbs) + ".mdb"));
        db->Execute("DELETE FROM Version");
        db->Execute("INSERT INTO Version VALUES(?, ?)", dbFailOnError, {"BBS", c.bbs});
        db->Execute("INSERT INTO Version VALUES('Message', 'Ver.0.10')", dbFailOnError);
        // True in both cases: having nothing to do counts as success.
        EXPECT_TRUE(mdlMakeDB::ConvertVersionTable(db));
        QStringList out;
        for (auto v = db->OpenRecordset("SELECT * FROM Version", dbOpenSnapshot); !v->isEOF(); v->MoveNext())
            out << v->Fields("Table").Value().toString() + "=" + v->Fields("Version").Value().toString();
        EXPECT_EQ(out, c.after);
    }
}

// The greatest version decides whether a file is current; once it is 0.42, older entries for other
// tables are left alone.
TEST_F(MakeDB, AFileAt042OpensWithoutQuestionsWhateverItsOtherRowsSay)
{
    {
        auto db = mdlMakeDB::CreateLogDatabase(path());
        db->Execute("UPDATE Version SET Version = 'Ver.0.01' WHERE Table <> 'BBS'");
        // A fifth mark and the old version rows must both survive the opening, which shows that no
        // step of the conversion was run.
        db->Execute("INSERT INTO Mark VALUES(9, 'x', 1, 1)");
    }
    auto db = mdlMakeDB::OpenLogDatabase(path());
    ASSERT_NE(db, nullptr);
    EXPECT_TRUE(boxes.msgBoxes().empty());
    EXPECT_EQ(mdlMakeDB::GetTableVersion(db, "Message"), "Ver.0.01");
    EXPECT_EQ(rows(db, "SELECT * FROM Mark"), 5);
}

namespace {

// The inode number tells whether a path still leads to the same file: it stays when a file is
// changed in place and differs when another file has been moved there. 0 means the file could not
// be examined.
ino_t inodeOf(const QString& file)
{
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

// Both notices offer nothing to decide, so they carry only an OK button and the information icon.
TEST_F(MakeDB, TheNoticesOfOpeningCarryTheirIconsAndButtons)
{
    // an unreadable file, then a newer one
    tmp.write("log.mdb", QByteArray(100, 'x'));
    // The junk is set aside and a fresh database returned, which is closed at once so that its
    // version can be raised next.
    mdlMakeDB::OpenLogDatabase(path())->Close();
    {
        auto db = DbEngine::OpenDatabase(path());
        // One step above 0.42, the smallest version that is too new.
        mdlMakeDB::UpdateVersionTable(db, "Ver.0.43");
    }
    EXPECT_EQ(mdlMakeDB::OpenLogDatabase(path()), nullptr);
    const auto b = boxes.msgBoxes();
    ASSERT_EQ(b.size(), 2u);
    for (const auto& box : b) {
        EXPECT_EQ(box.icon, Interaction::vbInformation) << box.prompt.toStdString();
        EXPECT_EQ(box.buttons, Interaction::vbOKOnly);
        EXPECT_EQ(box.title, mdlApp::GetAppTitle());
    }
    EXPECT_EQ(b[1].prompt, "データベースファイルが新しすぎます。");
}

// A file at Ver.0.12 throughout: a user's board, a log-file pattern of an older kind, no table Mark.
TEST_F(MakeDB, AFileBelow013IsConvertedThroughoutAndCompacted)
{
    {
        // Built from a current file and then made old, so the tables have the new layout but are
        // treated according to their version.
        auto db = mdlMakeDB::CreateLogDatabase(path());
        db->Execute("UPDATE BBS SET DefaultLogFile = 'mine*', BBS_Name = '私の' WHERE BBS_ID = 3");
        db->Execute("INSERT INTO BBS VALUES(99, 'n', 's', 'u', 'h', 1, -1, True, 1, '', 'i')", dbFailOnError);
        db->Execute(insertMessage(3, 1, "kept"), dbFailOnError);
        // A file without marks must still convert; the version rows are written afterwards and
        // include one for Mark.
        db->DeleteTableDef("Mark");
        mdlMakeDB::UpdateVersionTable(db, "Ver.0.12");
    }
    const ino_t before = inodeOf(path());
    auto db = mdlMakeDB::OpenLogDatabase(path());
    ASSERT_NE(db, nullptr);
    const auto b = boxes.msgBoxes();
    // The question has to offer Cancel and warn about a backup, since it is the last point at
    // which the file is untouched.
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].prompt, "データベースファイルが古くなっています。\r\n新しいデータベースファイルにコンバートします。\r\n\r\n"
                           "注意！:\r\n  完全にコンバートできるとは限りません。\r\n  必ずデータベースファイルのバックアップをとってください。");
    EXPECT_EQ(b[0].buttons, Interaction::vbOKCancel);
    EXPECT_EQ(b[0].icon, Interaction::vbInformation);
    EXPECT_EQ(b[0].defaultButton, 1);
    EXPECT_EQ(b[0].title, mdlApp::GetAppTitle());
    EXPECT_EQ(b[1].prompt, "データベースのコンバートが完了しました。");
    EXPECT_EQ(b[1].icon, Interaction::vbInformation);
    EXPECT_EQ(b[1].title, mdlApp::GetAppTitle());

    // The user's name for the board is kept, but the pattern is the default one: below Ver.0.30 it
    // is not copied even though the column exists.
    EXPECT_EQ(rows(db, "SELECT * FROM BBS WHERE BBS_ID = 3 AND BBS_Name = '私の' AND DefaultLogFile = 'zatsudan*'"), 1);
    EXPECT_EQ(rows(db, "SELECT * FROM BBS"), 16);
    EXPECT_EQ(rows(db, "SELECT * FROM Message WHERE Subject = 'kept'"), 1);
    // The missing table was created with its four default rows, and its version row raised to the
    // current one.
    EXPECT_EQ(rows(db, "SELECT * FROM Mark"), 4);
    EXPECT_EQ(rows(db, "SELECT * FROM Version WHERE Version = 'Ver.0.12'"), 0);
    EXPECT_EQ(mdlMakeDB::GetTableVersion(db, "Mark"), "Ver.0.40");
    // Compare the later test in which only the boards are converted and the inode stays the same.
    EXPECT_NE(inodeOf(path()), before); // a compacted file took its place
    EXPECT_TRUE(QDir(tmp.path()).entryList({"QVR*"}).isEmpty());
}

TEST_F(MakeDB, TheLogFilePatternIsCopiedFromVersion030On)
{
    struct Case {
        const char* version;
        const char* pattern;
    };
    // The two versions on either side of the limit: at 0.29 the pattern falls back to the board's
    // default, at 0.30 the user's pattern is kept.
    const Case cases[] = {{"Ver.0.29", "question*"}, {"Ver.0.30", "mine*"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const QString file = tmp.file(QString(c.version) + ".mdb");
        {
            auto db = mdlMakeDB::CreateLogDatabase(file);
            db->Execute("UPDATE BBS SET DefaultLogFile = 'mine*' WHERE BBS_ID = 4");
            // Only the boards are marked old here; Message and Mark keep their current versions
            // and are not converted.
            db->Execute("UPDATE Version SET Version = ? WHERE Table = 'BBS'", dbFailOnError, {c.version});
        }
        const ino_t before = inodeOf(file);
        boxes.clear();
        auto db = mdlMakeDB::OpenLogDatabase(file);
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(boxes.msgBoxes().size(), 2u);
        EXPECT_EQ(rows(db, QString("SELECT * FROM BBS WHERE BBS_ID = 4 AND DefaultLogFile = '%1'").arg(c.pattern)), 1);
        // Closed before the inode is taken, so that the comparison is about the finished file.
        db->Close();
        EXPECT_EQ(inodeOf(file), before); // the boards alone are not followed by compaction
    }
}

// Old tables that took values the new ones refuse: only those values are lost.
TEST_F(MakeDB, AValueTheNewTableRefusesIsLostWithoutItsRow)
{
    {
        // Made directly through the engine, with columns wider and less strict than today's, to
        // hold values that the new tables will not accept.
        auto db = DbEngine::CreateDatabase(path());
        auto bbs = db->CreateTableDef("BBS");
        for (const char* c : {"BBS_NAME", "ShortName", "URL", "HowtouseURL", "Identifier"})
            mdlMakeDB::AppendField(bbs, c, dbText, 1000, true);
        mdlMakeDB::AppendField(bbs, "BBS_ID", dbLong, 0, false);
        mdlMakeDB::AppendField(bbs, "MaxCount", dbLong, 0, false);
        db->AppendTableDef(bbs);
        // ShortName and HowtouseURL are empty and URL has 300 characters, so three values will be
        // refused; the name, identifier and count are acceptable.
        db->Execute("INSERT INTO BBS(BBS_ID, BBS_NAME, ShortName, URL, HowtouseURL, Identifier, MaxCount) VALUES(3, '私の', '', ?, '', 'mine', 50)",
                    dbFailOnError, {QString(300, 'u')});
        auto msg = db->CreateTableDef("Message");
        for (const char* c : {"BBS_ID", "ID"})
            mdlMakeDB::AppendField(msg, c, dbLong, 0, false);
        mdlMakeDB::AppendField(msg, "Subject", dbText, 1000, true);
        mdlMakeDB::AppendField(msg, "Body", dbMemo, 0, false);
        db->AppendTableDef(msg);
        // One character too long for the new column, while the next message sits exactly at the
        // limit of 255.
        db->Execute("INSERT INTO Message VALUES(3, 1, ?, '本文')", dbFailOnError, {QString(256, u'長')});
        db->Execute("INSERT INTO Message VALUES(3, 2, ?, '二')", dbFailOnError, {QString(255, u'短')});
    }
    auto db = mdlMakeDB::OpenLogDatabase(path());
    ASSERT_NE(db, nullptr);
    auto bbs = db->OpenRecordset("SELECT * FROM BBS WHERE BBS_ID = 3", dbOpenSnapshot);
    EXPECT_EQ(bbs->Fields("BBS_Name").Value().toString(), "私の");
    EXPECT_EQ(bbs->Fields("Identifier").Value().toString(), "mine");
    EXPECT_EQ(bbs->Fields("MaxCount").Value().toInt(), 50);
    // For a refused board value the default board's own value stays, so the board remains usable.
    EXPECT_FALSE(bbs->Fields("ShortName").Value().toString().isEmpty());
    EXPECT_TRUE(bbs->Fields("URL").Value().toString().endsWith(".cgi"));
    EXPECT_TRUE(bbs->Fields("HowtouseURL").Value().toString().endsWith(".html"));
    // A message has no default to fall back on, so the refused subject becomes Null while its row
    // and body are kept.
    EXPECT_EQ(rows(db, "SELECT * FROM Message WHERE ID = 1 AND Subject Is Null AND Body = '本文'"), 1);
    EXPECT_EQ(rows(db, "SELECT * FROM Message WHERE ID = 2 AND Len(Subject) = 255"), 1);
}

// Each step of the conversion has its own message, so a user can report where it stopped, and a
// stop at any of them leaves the old rows in place.
TEST_F(MakeDB, EachFailedConversionStepIsNamed)
{
    struct Case {
        const char* name;
        const char* sql; // a leftover of an interrupted conversion, or a Version that cannot be rebuilt
        const char* message;
    };
    // SQLite will not drop a view with a statement meant for a table, so a view called Version
    // blocks its rebuilding. The first has no version and counts as 0.00, failing at the early
    // step for files below 0.14. The second claims 0.20, passes that step and fails when the
    // versions are written at the end. The other cases occupy the name of a backup table.
    const Case cases[] = {
        {"view", "CREATE VIEW Version AS SELECT 1 AS X", "Versionテーブルのコンバートに失敗しました。"},
        {"BBS", "CREATE TABLE BBS_BACK (X LONG)", "BBSテーブルのコンバートに失敗しました。"},
        {"Message", "CREATE TABLE Message_BACK (X LONG)", "Messageテーブルのコンバートに失敗しました。"},
        {"Mark", "CREATE TABLE Mark_BACK (X LONG)", "Markテーブルの更新に失敗しました。"},
        {"view020", "CREATE VIEW Version AS SELECT 'BBS' AS [Table], 'Ver.0.20' AS Version",
         "Versionテーブルの更新に失敗しました。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = tmp.file(QString(c.name) + ".mdb");
        makeOldFile(file);
        sqlite3* raw = nullptr; // a view is nothing the program's SQL can make
        ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &raw), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(raw, c.sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
        QString versionBefore;
        {
            auto db = DbEngine::OpenDatabase(file);
            // Read before the attempt, because the cases start from different versions, and
            // compared again afterwards.
            versionBefore = mdlMakeDB::GetTableVersion(db, "");
        }
        boxes.clear();
        EXPECT_EQ(mdlMakeDB::OpenLogDatabase(file), nullptr);
        const auto b = boxes.msgBoxes();
        // The question, accepted by default, and then the failure; no notice of completion
        // follows.
        ASSERT_EQ(b.size(), 2u);
        EXPECT_EQ(b[1].prompt, c.message);
        EXPECT_EQ(b[1].icon, Interaction::vbCritical);
        EXPECT_EQ(b[1].buttons, Interaction::vbOKOnly);
        EXPECT_EQ(b[1].title, mdlApp::GetAppTitle());
        auto after = DbEngine::OpenDatabase(file);
        EXPECT_EQ(mdlMakeDB::GetTableVersion(after, ""), versionBefore);
        // The old file has two marks and two boards. A conversion that had been kept would show
        // the default rows instead.
        EXPECT_EQ(rows(after, "SELECT * FROM Mark"), 2);
        EXPECT_EQ(rows(after, "SELECT * FROM BBS"), 2);
    }
}

// Compaction comes after the conversion has been stored, so its failure costs the user this start
// but none of the converted data.
TEST_F(MakeDB, AFailedCompactionAfterTheConversionEndsWithoutADatabase)
{
    makeOldFile(path());
    // Affects the next compaction only, so it has to be set right before the opening that is meant
    // to fail.
    DbEngine::FailNextCompactionForTest();
    EXPECT_EQ(mdlMakeDB::OpenLogDatabase(path()), nullptr);
    const auto b = boxes.msgBoxes();
    // The failure message takes the place of the completion notice.
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[1].prompt, "データベースファイルの最適化に失敗しました。");
    EXPECT_EQ(b[1].icon, Interaction::vbCritical);
    // the converted rows are all there, uncompacted
    auto after = DbEngine::OpenDatabase(path());
    // The file is already at the current version, so the next start will not convert it again.
    EXPECT_EQ(mdlMakeDB::GetTableVersion(after, ""), "Ver.0.42");
    EXPECT_EQ(rows(after, "SELECT * FROM Message"), 50);
    EXPECT_TRUE(QDir(tmp.path()).entryList({"QVR*"}).isEmpty());
}

// An opening error without a treatment of its own is passed on to the user with the engine's text
// and number.
TEST_F(MakeDB, AnyOtherOpeningFailureShowsTheEnginesDescription)
{
    ASSERT_NE(mdlMakeDB::CreateLogDatabase(path()), nullptr);
    const QByteArray before = TempFolder::read(path());
    ::chmod(QFile::encodeName(tmp.path()).constData(), 0755);
    ::chmod(QFile::encodeName(path()).constData(), 0);
    // The folder may be entered but the file has no permissions at all; without dropping
    // privileges a superuser could still open it.
    const bool ok = RunUnprivileged([&] {
        BoxRecorder child;
        QString description;
        try {
            DbEngine::OpenDatabase(path());
        } catch (const VbError& e) {
            // A missing file and an unrecognised one have their own handling in OpenLogDatabase,
            // so either of them would mean that the wrong case is being tested.
            if (e.Number() == errFileNotFound || e.Number() == errNotADatabase)
                return false;
            description = e.Description();
        }
        // The engine is asked first to learn its wording, then the box must show the same wording
        // followed by the number. The test for an empty description covers the case in which the
        // engine raised no error.
        return mdlMakeDB::OpenLogDatabase(path()) == nullptr && child.msgBoxes().size() == 1
            && child.msgBoxes()[0].prompt == description + "\r\n(エラー番号 3051)" && !description.isEmpty()
            && child.msgBoxes()[0].icon == Interaction::vbCritical && child.msgBoxes()[0].buttons == Interaction::vbOKOnly
            && child.msgBoxes()[0].title == mdlApp::GetAppTitle();
    });
    ::chmod(QFile::encodeName(path()).constData(), 0644);
    ::chmod(QFile::encodeName(tmp.path()).constData(), 0700);
    // Permissions have been restored by now, so the bytes can be compared; the refused opening
    // must not have changed them.
    EXPECT_TRUE(ok);
    EXPECT_EQ(TempFolder::read(path()), before);
    EXPECT_TRUE(boxes.msgBoxes().empty());
}

} // namespace
