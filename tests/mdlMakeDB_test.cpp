#include "engine/mdlMakeDB.h"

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

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace dao;

namespace {

int rows(const DatabasePtr& db, const QString& sql)
{
    auto rs = db->OpenRecordset(sql, dbOpenSnapshot);
    if (rs->isEOF())
        return 0;
    rs->MoveLast();
    return rs->RecordCount();
}

QString insertMessage(int bbs, int id, const QString& subject, int inReplyTo = 0, const QString& body = "本文")
{
    QString s = subject;
    s.replace("'", "''").replace("|", "' & Chr(124) & '");
    return QStringLiteral("INSERT INTO Message(BBS_ID, ID, Read, Subject, HomePage, Mail, PostName, PostDate, InReplyTo, Body, RootThread, Mark)")
        + QStringLiteral(" VALUES(%1,%2,False,'%3','','','名前',#2024/01/02 03:04#,%4,'%5',0,0)")
              .arg(bbs).arg(id).arg(s).arg(inReplyTo).arg(body);
}

class MakeDB : public ::testing::Test {
protected:
    QString path() const { return tmp.file("log.mdb"); }
    TempFolder tmp;
    BoxRecorder boxes;
};

TEST_F(MakeDB, ANewFileHoldsTheDefaultRows)
{
    auto db = mdlMakeDB::CreateLogDatabase(path());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(rows(db, "SELECT * FROM BBS"), 16);
    EXPECT_EQ(rows(db, "SELECT * FROM Message"), 0);
    EXPECT_EQ(rows(db, "SELECT * FROM Mark"), 4);
    EXPECT_EQ(rows(db, "SELECT * FROM Version"), 3);
    EXPECT_EQ(mdlMakeDB::GetTableVersion(db, ""), "Ver.0.42");
    EXPECT_EQ(mdlMakeDB::GetTableVersion(db, "Message"), "Ver.0.13");
    EXPECT_EQ(mdlMakeDB::GetTableVersion(db, "mark"), "Ver.0.40");

    // the boards keep to their rules
    auto rs = db->OpenRecordset("SELECT * FROM BBS ORDER BY BBS_ID", dbOpenSnapshot);
    QSet<int> orders;
    QSet<QString> identifiers;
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
    EXPECT_EQ(identifiers.size(), 16);
    EXPECT_EQ(orders, QSet<int>({0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 17}));
    EXPECT_EQ(rows(db, "SELECT * FROM BBS WHERE BBS_ID IN (13, 14) AND URL = (SELECT URL FROM BBS WHERE BBS_ID = 13)"), 2);
    EXPECT_EQ(rows(db, "SELECT * FROM BBS WHERE Hitokoto = 1"), 1);

    auto mark = db->OpenRecordset("SELECT * FROM Mark ORDER BY ID", dbOpenSnapshot);
    EXPECT_EQ(mark->Fields("Name").Value().toString(), "マーク&1");
    EXPECT_EQ(mark->Fields("BackColor").Value().toInt(), -2147483643);
    mark->MoveLast();
    EXPECT_EQ(mark->Fields("ForeColor").Value().toInt(), 8421504);

    // creating over it fails and leaves it alone
    db->Close();
    const QByteArray before = TempFolder::read(path());
    EXPECT_EQ(mdlMakeDB::CreateLogDatabase(path()), nullptr);
    EXPECT_EQ(TempFolder::read(path()), before);
}

TEST_F(MakeDB, TheLayoutRefusesBadValues)
{
    auto db = mdlMakeDB::CreateLogDatabase(path());
    db->Execute(insertMessage(3, 1, "a"), dbFailOnError);
    EXPECT_EQ(DaoErrorOf([&] { db->Execute(insertMessage(3, 1, "b"), dbFailOnError); }), errDuplicateKey);
    EXPECT_EQ(DaoErrorOf([&] { db->Execute(insertMessage(4, 1, "b"), dbFailOnError); }), 0);
    EXPECT_EQ(DaoErrorOf([&] { db->Execute(insertMessage(3, 2, QString(256, u'あ')), dbFailOnError); }), errFieldTooSmall);
    EXPECT_EQ(DaoErrorOf([&] { db->Execute(insertMessage(3, 3, QString(255, u'あ')), dbFailOnError); }), 0);
    EXPECT_EQ(DaoErrorOf([&] { db->Execute(insertMessage(3, 4, "", 0, ""), dbFailOnError); }), 0);
    for (const char* column : {"BBS_Name", "ShortName", "URL", "HowtouseURL"})
        EXPECT_EQ(DaoErrorOf([&] { db->Execute(QString("UPDATE BBS SET %1 = '' WHERE BBS_ID = 3").arg(column), dbFailOnError); }),
                  errZeroLength) << column;
    for (const char* column : {"DefaultLogFile", "Identifier"})
        EXPECT_EQ(DaoErrorOf([&] { db->Execute(QString("UPDATE BBS SET %1 = '' WHERE BBS_ID = 3").arg(column), dbFailOnError); }), 0)
            << column;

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
    db->Execute(insertMessage(3, 2, "Re: 1", 1), dbFailOnError);
    db->Execute(insertMessage(3, 3, "Re: 2", 2), dbFailOnError);
    db->Execute("INSERT INTO Message(BBS_ID, ID, Read, Subject, HomePage, Mail, PostName, PostDate, InReplyTo, Body, RootThread, Mark)"
                " VALUES(?,?,?,?,?,?,?,?,?,?,?,?)",
                dbFailOnError,
                {4, 1, false, "other", "", "", "n", QVariant::fromValue(VbDate::fromDate(QDate(2024, 1, 3))), 0, "b", 0, 0});
    auto first = db->OpenRecordset("SELECT * FROM Message WHERE BBS_ID = 3 AND ID = 1", dbOpenSnapshot);
    EXPECT_EQ(first->Fields("Subject").Value().toString(), "it's a|b");
    EXPECT_EQ(first->Fields("PostDate").Value().value<VbDate>(), VbDate::fromDate(QDate(2024, 1, 2), QTime(3, 4)));
    EXPECT_EQ(first->Fields("Read").Value(), QVariant(false));

    // thread roots: updatable result, lookup of the parent
    auto upd = db->OpenRecordset("SELECT *  FROM Message WHERE BBS_ID = 3   AND RootThread = 0 ORDER BY ID", dbOpenDynaset);
    for (; !upd->isEOF(); upd->MoveNext()) {
        auto parent = db->OpenRecordset("SELECT RootThread FROM Message WHERE BBS_ID = 3 AND   ID = "
                                            + upd->Fields("InReplyTo").Value().toString(),
                                        dbOpenSnapshot);
        upd->Edit();
        upd->Fields("RootThread").setValue(parent->isEOF() ? upd->Fields("ID").Value() : parent->Fields("RootThread").Value());
        upd->Update();
    }
    EXPECT_EQ(rows(db, "SELECT * FROM Message WHERE BBS_ID = 3 AND RootThread = 1"), 3);

    struct Query {
        QString sql;
        int rows;
    };
    const QString crlf = "\r\n";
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
        EXPECT_EQ(db->RecordsAffected(), a.affected) << a.sql.toStdString();
    }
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
    EXPECT_EQ(bbs->Fields("BBS_Name").Value().toString(), "新しい名前");
    EXPECT_EQ(rows(db, "SELECT * FROM BBS WHERE MaxCount = 50 AND VisitLoad = False AND BBS_Name = '新しい名前'"), 1);

    // the query window: tables, fields, saved queries, and the runner's temporary query
    QStringList tables;
    for (const auto& t : db->TableDefs())
        if (t->Attributes() == 0)
            tables << t->Name();
    EXPECT_EQ(tables, QStringList({"BBS", "Mark", "Message", "Version"}));
    auto msgDef = db->TableDef("Message");
    QStringList fields;
    for (const auto& f : msgDef->Fields())
        fields << f->Name();
    EXPECT_EQ(fields, QStringList({"BBS_ID", "ID", "Read", "Subject", "Homepage", "Mail", "PostName", "PostDate",
                                   "InReplyTo", "Body", "RootThread", "Mark"}));
    auto temp = db->CreateQueryDef("__TEMP__", "SELECT * FROM Message WHERE BBS_ID = [掲示板番号]");
    ASSERT_EQ(temp->Parameters().size(), 1u);
    EXPECT_EQ(temp->Parameters()[0].Name(), "掲示板番号");
    temp->Parameters()[0].setValue("3");
    auto result = temp->OpenRecordset(dbOpenSnapshot);
    result->MoveLast();
    EXPECT_EQ(result->RecordCount(), 2);
    db->DeleteQueryDef("__TEMP__");
    EXPECT_EQ(db->QueryDef("__temp__"), nullptr);
}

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

TEST_F(MakeDB, AFileThatIsNoDatabaseIsSetAside)
{
    const QByteArray junk(3000, 'j');
    tmp.write("log.mdb", junk);
    auto db = mdlMakeDB::OpenLogDatabase(path());
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(boxes.msgBoxes().size(), 1u);
    EXPECT_EQ(boxes.msgBoxes()[0].prompt,
              path() + "をデータベースファイルとして認識できませんでした。\r\nログのバックアップ(log.bak)を作成し、新しいデータベースファイルを作成します。");
    EXPECT_EQ(TempFolder::read(tmp.file("log.bak")), junk);
    EXPECT_EQ(rows(db, "SELECT * FROM BBS"), 16);
    db->Close();

    // with the backup name taken: nothing is moved and there is no database
    QFile::remove(path());
    tmp.write("log.mdb", "");
    boxes.clear();
    EXPECT_EQ(mdlMakeDB::OpenLogDatabase(path()), nullptr);
    EXPECT_EQ(TempFolder::read(path()), QByteArray());
    EXPECT_EQ(TempFolder::read(tmp.file("log.bak")), junk);
}

TEST_F(MakeDB, ANewerFileIsRefusedAndCancelLeavesAnOlderOneAlone)
{
    {
        auto db = mdlMakeDB::CreateLogDatabase(path());
        mdlMakeDB::UpdateVersionTable(db, "Ver.0.50");
    }
    EXPECT_EQ(mdlMakeDB::OpenLogDatabase(path()), nullptr);
    ASSERT_EQ(boxes.msgBoxes().size(), 1u);
    EXPECT_EQ(boxes.msgBoxes()[0].prompt, "データベースファイルが新しすぎます。");
    {
        auto db = DbEngine::OpenDatabase(path());
        mdlMakeDB::UpdateVersionTable(db, "Ver.0.12");
    }
    const QByteArray before = TempFolder::read(path());
    ASSERT_FALSE(QFile::exists(path() + "-wal"));
    boxes.clear();
    boxes.answerMsgBox(Interaction::vbCancel);
    EXPECT_EQ(mdlMakeDB::OpenLogDatabase(path()), nullptr);
    ASSERT_EQ(boxes.msgBoxes().size(), 1u);
    EXPECT_EQ(boxes.msgBoxes()[0].buttons, Interaction::vbOKCancel);
    EXPECT_TRUE(boxes.msgBoxes()[0].prompt.endsWith("  必ずデータベースファイルのバックアップをとってください。"));
    EXPECT_EQ(TempFolder::read(path()), before);
    EXPECT_FALSE(QFile::exists(path() + "-wal"));
}

// An old file: BBS without DefaultLogFile and with a user's board, Message of an older kind,
// marks 1 and 7, and no Version table at all.
void makeOldFile(const QString& file)
{
    auto db = DbEngine::CreateDatabase(file);
    db->Execute("CREATE TABLE BBS (BBS_ID LONG, BBS_NAME TEXT(255), ShortName TEXT(255), URL TEXT(255), "
                "HowtouseURL TEXT(255), MaxCount LONG, Hitokoto LONG, VisitLoad BIT, ListOrder LONG, Identifier TEXT(255))");
    db->Execute("INSERT INTO BBS VALUES(3, '私の雑談', 'わたし', 'http://x.example/a.cgi', 'http://x.example/a.html', 50, -1, False, 7, 'mine')");
    db->Execute("INSERT INTO BBS VALUES(99, '消える板', 'きえる', 'http://x.example/b.cgi', 'http://x.example/b.html', 50, -1, False, 1, 'gone')");
    db->Execute("CREATE TABLE Message (BBS_ID LONG, ID LONG, Read BIT, Subject TEXT(255), Homepage TEXT(255), Mail TEXT(255), "
                "PostName TEXT(255), PostDate DATETIME, InReplyTo LONG, Body MEMO, RootThread LONG)");
    for (int i = 1; i <= 50; ++i)
        db->Execute(QString("INSERT INTO Message VALUES(3, %1, True, '件名%1', '', '', '名', #2020/05/06 07:08#, 0, '本文', %1)").arg(i));
    db->Execute("CREATE TABLE Mark (ID LONG, Name TEXT(255), ForeColor LONG, BackColor LONG)");
    db->Execute("INSERT INTO Mark VALUES(1, '古い1', 1, 1)");
    db->Execute("INSERT INTO Mark VALUES(7, '私のマーク', 255, 0)");
}

TEST_F(MakeDB, AnOlderLayoutIsConvertedKeepingTheUsersRows)
{
    makeOldFile(path());
    auto db = mdlMakeDB::OpenLogDatabase(path());
    ASSERT_NE(db, nullptr);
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
    EXPECT_EQ(bbs->Fields("DefaultLogFile").Value().toString(), "zatsudan*");
    EXPECT_EQ(rows(db, "SELECT * FROM BBS"), 16);
    EXPECT_EQ(rows(db, "SELECT * FROM BBS WHERE BBS_ID = 99"), 0);
    // messages kept, the column the old table lacked is Null
    EXPECT_EQ(rows(db, "SELECT * FROM Message WHERE BBS_ID = 3"), 50);
    EXPECT_EQ(rows(db, "SELECT * FROM Message WHERE Mark Is Null AND Read = True"), 50);
    EXPECT_EQ(rows(db, "SELECT * FROM Message WHERE PostDate = #2020/05/06 07:08#"), 50);
    // default marks replace 1 to 4, others stay
    EXPECT_EQ(rows(db, "SELECT * FROM Mark"), 5);
    EXPECT_EQ(rows(db, "SELECT * FROM Mark WHERE ID = 1 AND Name = 'マーク&1'"), 1);
    EXPECT_EQ(rows(db, "SELECT * FROM Mark WHERE ID = 7"), 1);
    // no leftovers of the conversion
    for (const char* t : {"BBS_BACK", "Message_BACK", "Mark_BACK"})
        EXPECT_EQ(db->TableDef(t), nullptr) << t;
    EXPECT_TRUE(QDir(tmp.path()).entryList({"QVR*"}).isEmpty());
    // and a new table is really ours: duplicate keys refused
    EXPECT_EQ(DaoErrorOf([&] { db->Execute(insertMessage(3, 1, "x"), dbFailOnError); }), errDuplicateKey);
}

TEST_F(MakeDB, ABoardTableFromVersion030KeepsItsLogFilePatterns)
{
    {
        auto db = mdlMakeDB::CreateLogDatabase(path());
        db->Execute("UPDATE BBS SET DefaultLogFile = 'mine*', ShortName = 'わたし' WHERE BBS_ID = 4");
        db->Execute("UPDATE Version SET Version = 'Ver.0.35' WHERE Table = 'BBS'");
        db->Execute(insertMessage(4, 1, "kept"), dbFailOnError);
    }
    boxes.answerMsgBox(Interaction::vbOK);
    auto db = mdlMakeDB::OpenLogDatabase(path());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(boxes.msgBoxes().size(), 2u);
    EXPECT_EQ(rows(db, "SELECT * FROM BBS WHERE BBS_ID = 4 AND DefaultLogFile = 'mine*' AND ShortName = 'わたし'"), 1);
    EXPECT_EQ(rows(db, "SELECT * FROM Message WHERE Subject = 'kept'"), 1);
    EXPECT_EQ(mdlMakeDB::GetTableVersion(db, "BBS"), "Ver.0.42");
}

TEST_F(MakeDB, AFailedConversionLeavesTheFileAsItWas)
{
    makeOldFile(path());
    {
        auto db = DbEngine::OpenDatabase(path());
        // a leftover of an interrupted conversion makes the Message step fail
        db->Execute("CREATE TABLE Message_BACK (X LONG)");
    }
    auto before = DbEngine::OpenDatabase(path());
    const int bbsBefore = rows(before, "SELECT * FROM BBS");
    before->Close();
    EXPECT_EQ(mdlMakeDB::OpenLogDatabase(path()), nullptr);
    ASSERT_EQ(boxes.msgBoxes().size(), 2u);
    EXPECT_EQ(boxes.msgBoxes()[1].prompt, "Messageテーブルのコンバートに失敗しました。");
    EXPECT_EQ(boxes.msgBoxes()[1].icon, Interaction::vbCritical);
    auto after = DbEngine::OpenDatabase(path());
    EXPECT_EQ(rows(after, "SELECT * FROM BBS"), bbsBefore);
    EXPECT_EQ(rows(after, "SELECT * FROM Message"), 50);
    EXPECT_EQ(after->TableDef("BBS_BACK"), nullptr);
}

TEST_F(MakeDB, CompactionShrinksTheFileOrLeavesItAsItWas)
{
    auto db = mdlMakeDB::CreateLogDatabase(path());
    db->BeginTrans();
    for (int i = 1; i <= 3000; ++i)
        db->Execute("INSERT INTO Message(BBS_ID, ID, Read, Subject, Body) VALUES(3, ?, False, 's', ?)", dbFailOnError,
                    {i, QString(300, u'本')});
    db->CommitTrans();
    db->Execute("DELETE FROM Message WHERE ID > 100");
    db->Close();
    const qint64 big = QFile(path()).size();
    db = DbEngine::OpenDatabase(path());

    // a failing engine step: the old file back at its path, reopened, nothing stray
    dao::DbEngine::FailNextCompactionForTest();
    EXPECT_FALSE(mdlMakeDB::CompactLogDatabase(db));
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(rows(db, "SELECT * FROM Message"), 100);
    EXPECT_TRUE(QDir(tmp.path()).entryList({"QVR*"}).isEmpty());

    // another holder of the file keeps its WAL beside it: the file is not moved away from it
    {
        auto other = DbEngine::OpenDatabase(path());
        other->Execute("UPDATE Message SET Read = True WHERE ID = 1");
        EXPECT_FALSE(mdlMakeDB::CompactLogDatabase(db));
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(rows(db, "SELECT * FROM Message WHERE Read = True"), 1);
        EXPECT_TRUE(QDir(tmp.path()).entryList({"QVR*"}).isEmpty());
    }

    EXPECT_TRUE(mdlMakeDB::CompactLogDatabase(db));
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(rows(db, "SELECT * FROM Message"), 100);
    EXPECT_LT(QFile(path()).size(), big / 4);
    EXPECT_TRUE(QDir(tmp.path()).entryList({"QVR*"}).isEmpty());
    EXPECT_TRUE(boxes.msgBoxes().empty());
}

} // namespace
