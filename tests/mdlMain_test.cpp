/*
 * Runs the program's start-up and shut-down against throwaway folders and checks which boxes were
 * shown, which files were left behind and what the global settings hold. The fixture points the
 * application path at a temporary folder, records the message boxes and counts the splash calls. A
 * typical test prepares files, calls mdlMain::Main(), inspects mdlMain's globals, then calls
 * EndApplication() and reads the settings file back. Those globals (gDB, gIni and the setting
 * variables) are shared by the whole process, so a test has to leave them shut down for the next
 * one. Cases that need a second instance, or a start without a display, run helper programs or the
 * built program as separate processes.
 */
#include "common/mdlApp.h"
#include "dialogs/frmSplash.h"
#include "engine/CBBSProperty.h"
#include "engine/mdlMain.h"
#include "platform/AnsiCodePage.h"
#include "platform/dao/DbEngine.h"
#include "platform/dao/Field.h"
#include "platform/dao/Recordset.h"
#include "engine/mdlMakeDB.h"
#include "platform/VbError.h"
#include "support/BoxRecorder.h"
#include "support/OtherProgram.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QImage>
#include <QFileInfo>
#include <QProcess>
#include <QCoreApplication>
#include <QTranslator>
#include <functional>
#include <gtest/gtest.h>

using namespace Interaction;

namespace {

// The keys SaveOption writes, in the order it writes them. Tests compare this list as a whole and
// also index the section by position (5 is ReplyHeader, 14 ErrorLogFilePath, 17 AddTaskTray), so a
// new key shifts those numbers and the total of 23 expected further down. NoReadBold is absent
// because it is read but not written.
const QStringList kWrittenKeys = {
    "BBS_ID", "Timer", "Interval", "AddMax", "ReadTiming", "ReplyHeader", "DateFormat",
    "Timeout", "SaveSQLDialogPosition", "SaveLoadDialogPosition", "AutoCloseImportDialog",
    "UseRegExp", "IgnoreCase", "ImportReadMode", "ErrorLogFilePath", "CacheFilePath",
    "IconFilePath", "AddTaskTray", "HideAtMinimazed", "BlinkIcon", "ExitIfMessageFound"};

// Start-up and shut-down in a fresh program folder, with every box recorded.
class StartupTest : public ::testing::Test {
protected:
    // Sets the application path before a test can call Main(), so that the database, settings and
    // folders land in the temporary folder.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        mdlApp::SetAppPathForTest(tmp.path());
        // The hooks count the calls and still pass them on to the real splash form. Without the
        // forwarding, the checks on frmSplash::IsLoaded() would say nothing about the start.
        mdlMain::SetSplashHooks(
            [this] {
                ++splashShown;
                frmSplash::ShowSplash();
            },
            [this] {
                ++splashUnloaded;
                frmSplash::UnloadSplash();
            });
        // Runs at each recorded box and notes whether the splash was on screen at that moment.
        // IsLoaded() is asked first, so Instance() is not touched while no splash exists.
        rec.onBox = [this](const BoxRecorder::Box&) {
            splashUpAtBoxes.push_back(frmSplash::IsLoaded() && frmSplash::Instance()->isVisible());
        };
    }
    // Also runs after tests that have already called EndApplication() or whose start gave up, so
    // shutting down twice or with nothing open has to work. The hooks capture this fixture and
    // must be emptied before it is destroyed. The path is reset last, once shut-down is over.
    void TearDown() override
    {
        mdlMain::EndApplication();
        frmSplash::UnloadSplash();
        mdlMain::SetSplashHooks({}, {});
        mdlApp::SetAppPathForTest(QString());
    }

    // Ends in a slash, so names can be appended directly and the result compares equal to the
    // folder settings, which carry their separator too.
    QString app() const { return tmp.path() + "/"; }
    void writeIni(const char* utf8) const
    {
        // The settings file is held in the ANSI code page, not UTF-8. The literal is converted
        // here and iniText() converts back, so Japanese text survives the round trip.
        tmp.write("quillet.ini", AnsiCodePage::fromUnicode(QString::fromUtf8(utf8)));
    }
    QString iniText() const { return AnsiCodePage::toUnicode(TempFolder::read(tmp.file("quillet.ini"))); }
    // The lines of one section of the settings file, blank lines left out.
    QStringList section(const QString& name) const
    {
        // A section that is absent and one that is empty both give an empty list. A test that must
        // tell them apart has to look for the header in iniText() itself.
        QStringList out;
        bool in = false;
        for (const QString& line : iniText().split("\r\n")) {
            // Any header line ends the section before it. Names are compared without regard to
            // case, so "[websearch]" answers to "WebSearch", and if a section appeared twice the
            // lines of both would be returned together.
            if (line.startsWith('[')) {
                in = line.compare("[" + name + "]", Qt::CaseInsensitive) == 0;
                continue;
            }
            if (in && !line.isEmpty())
                out << line;
        }
        return out;
    }
    static QStringList keysOf(const QStringList& lines)
    {
        // Takes the text before the first "=", so a value that holds "=" itself, such as a search
        // address, does not disturb the key.
        QStringList keys;
        for (const QString& l : lines)
            keys << l.section('=', 0, 0);
        return keys;
    }
    // The data folders made beforehand, so that start-up asks nothing about them.
    void makeFolders() const
    {
        // Leaves the database out on purpose: a first start after this call still shows one box,
        // the notice of the created database.
        QDir().mkpath(app() + "image");
        QDir().mkpath(app() + "cache");
    }
    // Needs an open gDB. "Lowest" refers to ListOrder, with BBS_ID deciding ties; boards with a
    // negative ListOrder are hidden and skipped. Gives 0 when no board is listed, the same value
    // LoadOption then leaves in gBBS_ID. It queries afresh on each call, so it follows changes a
    // test makes to the table.
    int32_t lowestListedBoard() const
    {
        auto rs = mdlMain::gDB->OpenRecordset(
            "SELECT BBS_ID FROM BBS WHERE ListOrder >= 0 ORDER BY ListOrder, BBS_ID", dao::dbOpenSnapshot);
        return rs->isEOF() ? 0 : rs->Fields("BBS_ID").Value().toInt();
    }
    // The path must be passed as the program shows it, with its separator at the end.
    QString folderQuestion(const char* caption, const QString& path) const
    {
        return QString::fromUtf8(caption) + "\"" + path + "\"" +
               QString::fromUtf8("は存在しません。\r\n作成しますか？");
    }

    TempFolder tmp;
    BoxRecorder rec;
    int splashShown = 0;
    int splashUnloaded = 0;
    // One entry per box, in the order shown. It is separate from the recorder's own list, so a
    // test that clears rec between two starts has to clear this as well.
    std::vector<bool> splashUpAtBoxes;
};

// Must come first: once this process answers for some program folder, it asks no other
// instance again.
TEST_F(StartupTest, AnotherInstanceRunningEndsAtOnceTouchingNothing)
{
    const QString probe = QStringLiteral(QUILLET_TEST_PROGRAM_DIR) + "/prev_instance_probe";
    ASSERT_TRUE(QFileInfo(probe).isExecutable()) << probe.toStdString();
    QProcess other;
    // The probe gets the same folder as this process, because an instance is recognised by its
    // program folder.
    other.start(probe, {tmp.path()});
    ASSERT_TRUE(other.waitForStarted());
    QByteArray said;
    // Output can arrive in pieces, so it is gathered until the whole "ready" line is there. The
    // loop also ends after ten seconds of silence, and the check below then fails instead of
    // hanging.
    while (!said.contains("ready\n") && other.waitForReadyRead(10000))
        said += other.readAllStandardOutput();
    ASSERT_TRUE(said.contains("first")) << said.toStdString();

    mdlMain::Main();
    EXPECT_TRUE(rec.boxes().empty());
    EXPECT_EQ(splashShown, 0);
    EXPECT_EQ(mdlMain::gDB, nullptr);
    EXPECT_EQ(mdlMain::gIni, nullptr);
    mdlMain::EndApplication();
    // Hidden entries are listed too, so even a dot file left by the refused start would be
    // noticed.
    EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());

    // Closing its input is the probe's signal to end; it is then expected to be gone within ten
    // seconds.
    other.closeWriteChannel();
    EXPECT_TRUE(other.waitForFinished(10000));
}

// A second start while the first still waits on a start-up question (here the notice of a
// created database) ends at once and brings that question to the front; it never runs its
// own start-up on the same folder.
TEST(StartupTwice, SecondStartDuringAStartupQuestionEnds)
{
    // Both starts run in processes of their own, since one process cannot stand for two instances
    // of the same folder.
    TempFolder tmp;
    const QString probe = QStringLiteral(QUILLET_TEST_PROGRAM_DIR) + "/startup_probe";
    QProcess first;
    first.start(probe, {tmp.path()});
    ASSERT_TRUE(first.waitForStarted());
    QByteArray said;
    while (!said.contains("question\n") && first.waitForReadyRead(10000))
        said += first.readAllStandardOutput();
    ASSERT_TRUE(said.contains("question")) << said.toStdString();
    // Taken while the first start is held at its question, so a file that appears or vanishes
    // afterwards is the second start's doing.
    const QStringList filesBefore = QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden);

    QProcess second;
    second.start(probe, {tmp.path()});
    ASSERT_TRUE(second.waitForFinished(10000));
    const QByteArray secondSaid = second.readAllStandardOutput();
    // Compared in full, not searched: had the second start reached a question of its own, its
    // output would hold more than this line.
    EXPECT_EQ(secondSaid, "ended\n");
    EXPECT_EQ(second.exitCode(), 10);
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), filesBefore);

    // The word may already have come in with the earlier output, in which case nothing more is
    // read.
    while (!said.contains("activated\n") && first.waitForReadyRead(5000))
        said += first.readAllStandardOutput();
    EXPECT_TRUE(said.contains("activated")) << said.toStdString();
    // The first start is still held by its question and would not end by itself, so it is killed.
    first.kill();
    first.waitForFinished(3000);
}

// No answers are queued here. The recorder then answers the folder questions with Yes, which is
// why both folders exist afterwards.
TEST_F(StartupTest, FreshFolder)
{
    mdlMain::Main();
    ASSERT_NE(mdlMain::gDB, nullptr);
    EXPECT_TRUE(QFileInfo::exists(app() + "log.mdb"));
    EXPECT_EQ(splashShown, 1);
    EXPECT_EQ(splashUnloaded, 0) << "the main window closes it";

    // The missing database, then one question per missing folder (the error-log folder is the
    // program folder, which exists).
    const auto boxes = rec.msgBoxes();
    ASSERT_EQ(boxes.size(), 3u) << rec.prompts().join(" | ").toStdString();
    EXPECT_TRUE(boxes[0].prompt.startsWith(QString::fromUtf8("データベースファイルが存在しません。")));
    EXPECT_EQ(boxes[1].prompt, folderQuestion("アイコンフォルダ", app() + "image/"));
    EXPECT_EQ(boxes[2].prompt, folderQuestion("キャッシュフォルダ", app() + "cache/"));
    // Starts at 1 because box 0 is the database notice, whose text alone is checked above.
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(boxes[i].title, "Quillet");
        EXPECT_EQ(boxes[i].buttons, vbYesNo);
        EXPECT_EQ(boxes[i].icon, vbInformation);
        EXPECT_EQ(boxes[i].defaultButton, 1);
    }
    EXPECT_EQ(splashUpAtBoxes, std::vector<bool>(3, true));
    EXPECT_TRUE(QFileInfo(app() + "image").isDir());
    EXPECT_TRUE(QFileInfo(app() + "cache").isDir());

    // Every setting at its default.
    using namespace mdlMain;
    EXPECT_EQ(gBBS_ID, lowestListedBoard());
    EXPECT_NE(gBBS_ID, 0);
    EXPECT_FALSE(Timer);
    EXPECT_EQ(Interval, 30);
    EXPECT_EQ(AddMax, 100);
    EXPECT_EQ(ReadTiming, 1500);
    // The doubled backslash makes a backslash followed by the letter n, two characters and not a
    // line break. That keeps the value on one line of the settings file.
    EXPECT_EQ(ReplyHeader, QString::fromUtf8("%s#%I %S より引用\\n%B"));
    EXPECT_EQ(DateFormat, "yyyy/mm/dd hh:nn");
    EXPECT_EQ(Timeout, 60);
    EXPECT_TRUE(SaveSQLDialogPosition);
    EXPECT_TRUE(SaveLoadDialogPosition);
    EXPECT_FALSE(AutoCloseImportDialog);
    EXPECT_TRUE(UseRegExp);
    EXPECT_TRUE(IgnoreCase);
    EXPECT_FALSE(ImportReadMode);
    EXPECT_EQ(ErrorLogFilePath, app());
    EXPECT_EQ(CacheFilePath, app() + "cache/");
    EXPECT_EQ(IconFilePath, app() + "image/");
    EXPECT_TRUE(AddTaskTray);
    EXPECT_FALSE(HideAtMinimazed);
    EXPECT_TRUE(BlinkIcon);
    // On by default although it is missing from kWrittenKeys: the program honours it in the file
    // but does not put it there.
    EXPECT_TRUE(NoReadBold);
    EXPECT_FALSE(ExitIfMessageFound);

    // The web searches are in the file from the start.
    const QStringList web = section("WebSearch");
    // Read from disk while the program is still running, so these entries were written during
    // start-up and not by EndApplication().
    ASSERT_EQ(web.size(), 3);
    EXPECT_EQ(web[0], QString::fromUtf8("Googleで検索(&G)...=https://www.google.com/search?q=%s&num=100"));
    EXPECT_EQ(web[1], QString::fromUtf8("マイクロソフトサイト検索(&J)...=https://www.microsoft.com/japan/"
                                        "SearchMS25.asp?qu=%s&IntCat=0&IntCat=2&Nq=NEW&boolean=ALL"));
    EXPECT_EQ(web[2], QString::fromUtf8("Microsoft Web Search(&U)...=https://www.microsoft.com/us/"
                                        "SearchMS25.asp?qu=%s&IntCat=0&IntCat=2&Nq=NEW&boolean=ALL"));
    EXPECT_TRUE(section("Option").isEmpty()) << "Option is written at the end only";

    // Noted before shut-down, to compare with what EndApplication() writes as the first key.
    const int32_t board = gBBS_ID;
    EndApplication();
    EXPECT_EQ(gDB, nullptr);
    EXPECT_EQ(gIni, nullptr);
    const QStringList option = section("Option");
    EXPECT_EQ(keysOf(option), kWrittenKeys);
    // The positions used here are those of kWrittenKeys. Booleans are written as the words True
    // and False.
    EXPECT_EQ(option[0], "BBS_ID=" + QString::number(board));
    EXPECT_EQ(option[1], "Timer=False");
    EXPECT_EQ(option[5], QString::fromUtf8("ReplyHeader=%s#%I %S より引用\\n%B"));
    EXPECT_EQ(option[14], "ErrorLogFilePath=" + app());
    EXPECT_EQ(option[17], "AddTaskTray=True");
    EXPECT_EQ(section("WebSearch").size(), 3);
}

TEST_F(StartupTest, NoDatabaseEndsWithoutSettingsFile)
{
    // A file of a newer layout than this program knows.
    mdlMain::Main();
    // This first start only serves to make a complete database, whose version text is then changed
    // to one the program does not accept.
    ASSERT_NE(mdlMain::gDB, nullptr);
    mdlMain::gDB->Execute("UPDATE Version SET Version = 'Ver.0.99'", dao::dbFailOnError);
    // The globals are dropped by hand, without EndApplication(), and the settings file is deleted
    // after gIni is gone. A settings file found at the end of the test can therefore only come
    // from the second start.
    mdlMain::gDB->Close();
    mdlMain::gDB.reset();
    mdlMain::gIni.reset();
    QFile::remove(app() + "quillet.ini");
    rec.clear();
    splashUpAtBoxes.clear();

    mdlMain::Main();
    EXPECT_EQ(mdlMain::gDB, nullptr);
    const auto boxes = rec.msgBoxes();
    // The first box, whose wording is not checked here, rejects the file; the second announces the
    // end of the program.
    ASSERT_EQ(boxes.size(), 2u) << rec.prompts().join(" | ").toStdString();
    EXPECT_EQ(boxes[1].prompt, QString::fromUtf8("プログラムを終了します。"));
    EXPECT_EQ(boxes[1].icon, vbInformation);
    EXPECT_EQ(boxes[1].buttons, vbOKOnly);
    EXPECT_EQ(boxes[1].title, mdlApp::GetAppTitle());
    EXPECT_EQ(splashUpAtBoxes, std::vector<bool>(2, true)) << "the splash stays up under the boxes";
    // The counters cover both starts. The first start left its splash up, as closing it is the
    // main window's task, so the single unload belongs to the start that was given up.
    EXPECT_EQ(splashShown, 2);
    EXPECT_EQ(splashUnloaded, 1);
    EXPECT_FALSE(frmSplash::IsLoaded());

    // With no settings object there is nothing to save, so shut-down must not create the file
    // either.
    mdlMain::EndApplication();
    EXPECT_FALSE(QFileInfo::exists(app() + "quillet.ini"));
}

// The Message table as a file made by hand or by another program holds it: the columns given,
// in the order given.
QString HandMadeMessageTable(const QString& columns)
{
    // Two statements in one text. Dropping the table first loses its rows, which does not matter
    // as only the columns are looked at.
    return QStringLiteral("DROP TABLE Message; CREATE TABLE Message (") + columns + QStringLiteral(");");
}

// The cases below cut this text by exact wording, spaces and commas included: removing " Read
// BOOLEAN," turns "ID INTEGER, Read BOOLEAN, Subject" into "ID INTEGER, Subject". If the spacing
// changes here, those cuts match nothing and the case gets a complete table.
const QString kAllMessageColumns = QStringLiteral(
    "BBS_ID INTEGER, ID INTEGER, Read BOOLEAN, Subject TEXT(255), Homepage TEXT(255), Mail TEXT(255), "
    "PostName TEXT(255), PostDate DATETIME, InReplyTo INTEGER, Body LONGTEXT, RootThread INTEGER, Mark INTEGER");

// A file whose tables are not this program's (a table or a column missing, Message's columns
// in another order, which its rows are read by) is named with what is wrong, and the program
// ends as it does without a database: no settings read or written. Tables that hold every
// column start as usual, whatever the names' letter case and the columns after them.
TEST_F(StartupTest, TablesThatAreNotTheProgramsEndTheStartWithWhatIsWrong)
{
    // "change" is the SQL run on a freshly made, valid database, and "told" is the second line of
    // the message expected for it. Columns that are missing together are named in one message, in
    // table order.
    struct Case {
        const char* name;
        QString change;
        const char* told; // nullptr: the start goes on
    } cases[] = {
        {"Message without Mark", HandMadeMessageTable(QString(kAllMessageColumns).remove(", Mark INTEGER")),
         "Messageテーブルに列 Mark がありません。"},
        {"Message without Read and PostDate",
         HandMadeMessageTable(QString(kAllMessageColumns).remove(" Read BOOLEAN,").remove(" PostDate DATETIME,")),
         "Messageテーブルに列 Read, PostDate がありません。"},
        {"Message with ID first", HandMadeMessageTable(QString(kAllMessageColumns).replace("BBS_ID INTEGER, ID INTEGER", "ID INTEGER, BBS_ID INTEGER")),
         "Messageテーブルの列が BBS_ID, ID, Read, Subject, Homepage, Mail, PostName, PostDate, InReplyTo, Body, "
         "RootThread, Mark の順に並んでいません。"},
        {"BBS without Identifier", "ALTER TABLE BBS DROP COLUMN Identifier;", "BBSテーブルに列 Identifier がありません。"},
        {"no Mark table", "DROP TABLE Mark;", "Markテーブルがありません。"},
        {"letter case and a column more", HandMadeMessageTable(kAllMessageColumns.toLower() + ", Extra TEXT"), nullptr},
    };
    const QString file = app() + "log.mdb";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SQLite keeps its write-ahead log and shared memory beside the database under these
        // endings. Leftovers from the previous case must not meet a new file of the same name.
        for (const char* tail : {"", "-wal", "-shm"})
            QFile::remove(file + QLatin1String(tail));
        // Removed because the existence of this file is one of the results checked at the end of
        // each round.
        QFile::remove(app() + "quillet.ini");
        makeFolders();
        {
            // The database is made and closed before the other program opens it, and the block
            // releases the pointer as well. As the file then already exists, Main() shows no
            // notice of a created database, so a good file gives no boxes at all.
            dao::DatabasePtr db = mdlMakeDB::CreateLogDatabase(file);
            ASSERT_TRUE(db);
            db->Close();
        }
        // An empty text means the change went through; otherwise the returned text shows up in the
        // failure.
        ASSERT_EQ(OtherProgramRuns(file, c.change), QString());
        rec.clear();

        const bool windowWanted = mdlMain::Main();
        // False both for a start that went on and for one that was given up, so gDB and gIni below
        // are what tell the two apart.
        EXPECT_FALSE(windowWanted); // no main window in this test
        const QStringList prompts = rec.prompts();
        if (!c.told) {
            EXPECT_TRUE(prompts.isEmpty()) << prompts.join(" | ").toStdString();
            EXPECT_NE(mdlMain::gDB, nullptr);
            EXPECT_NE(mdlMain::gIni, nullptr);
        } else {
            const auto boxes = rec.msgBoxes();
            ASSERT_EQ(boxes.size(), 2u) << prompts.join(" | ").toStdString();
            EXPECT_EQ(boxes[0].prompt, file + QString::fromUtf8("は、このプログラムのデータベースとして使えません。\r\n") +
                                           QString::fromUtf8(c.told));
            EXPECT_EQ(boxes[0].icon, vbCritical);
            EXPECT_EQ(boxes[0].title, mdlApp::GetAppTitle());
            EXPECT_EQ(boxes[1].prompt, QString::fromUtf8("プログラムを終了します。"));
            EXPECT_EQ(mdlMain::gDB, nullptr);
            EXPECT_EQ(mdlMain::gIni, nullptr);
        }
        mdlMain::EndApplication();
        // Checked after EndApplication(), which would write the settings if any were loaded. The
        // file exists exactly when the start went on.
        EXPECT_EQ(QFileInfo::exists(app() + "quillet.ini"), !c.told);
    }
}

// An error on the way up is told, and the start ends as it does without a database.
TEST_F(StartupTest, AnErrorDuringTheStartIsToldAndEndsIt)
{
    makeFolders();
    // The hook stands where Main() would open the main window, so the error comes late, with the
    // database already open and the splash up.
    mdlMain::SetMainWindowHook([]() -> bool { throw VbError(3021, QString::fromUtf8("カレント レコードがありません。")); });
    const bool windowWanted = mdlMain::Main();
    // Taken out before the first check that could leave the test, or the throwing hook would stay
    // in place for the tests that follow.
    mdlMain::SetMainWindowHook({});
    EXPECT_FALSE(windowWanted);
    const QStringList prompts = rec.prompts();
    ASSERT_FALSE(prompts.isEmpty());
    // Only the last box is compared, because the notice of the new database comes before it. The
    // error's description is shown under the heading, without its number.
    EXPECT_EQ(prompts.back(), QString::fromUtf8("実行時エラー\r\nカレント レコードがありません。"));
    EXPECT_EQ(rec.msgBoxes().back().icon, vbCritical);
    EXPECT_EQ(splashUnloaded, 1);
    EXPECT_FALSE(frmSplash::IsLoaded());
}

TEST_F(StartupTest, RangeRules)
{
    makeFolders();
    mdlMain::Main();
    ASSERT_NE(mdlMain::gIni, nullptr);
    // "value" points at the live variable, so it is read after LoadOption() has run.
    struct Case { const char* key; const char* text; int32_t expected; int32_t* value; };
    // Both ends of a range are allowed: 10 to 120 for Interval, 1 to 1000 for AddMax, and 0
    // upwards for ReadTiming and Timeout. A value outside takes the default, not the nearest bound
    // and not the value before it: "121" right after an accepted 120 gives 30. Text that is empty
    // or no number is treated the same way.
    const Case cases[] = {
        {"Interval", "9", 30, &mdlMain::Interval},
        {"Interval", "10", 10, &mdlMain::Interval},
        {"Interval", "120", 120, &mdlMain::Interval},
        {"Interval", "121", 30, &mdlMain::Interval},
        {"AddMax", "0", 100, &mdlMain::AddMax},
        {"AddMax", "1", 1, &mdlMain::AddMax},
        {"AddMax", "1000", 1000, &mdlMain::AddMax},
        {"AddMax", "1001", 100, &mdlMain::AddMax},
        {"ReadTiming", "-1", 1500, &mdlMain::ReadTiming},
        {"ReadTiming", "0", 0, &mdlMain::ReadTiming},
        {"Timeout", "-1", 60, &mdlMain::Timeout},
        {"Timeout", "0", 0, &mdlMain::Timeout},
        {"Timeout", "abc", 60, &mdlMain::Timeout},
        {"AddMax", "", 100, &mdlMain::AddMax},
    };
    for (const Case& c : cases) {
        // setData() writes into the section selected at the time, so the section is chosen anew in
        // each round.
        mdlMain::gIni->setNowSection("Option");
        mdlMain::gIni->setData(c.key, c.text);
        mdlMain::LoadOption();
        EXPECT_EQ(*c.value, c.expected) << c.key << "=" << c.text;
    }
}

TEST_F(StartupTest, ValuesReadFromTheFileAndWrittenBack)
{
    makeFolders();
    const QString icons = app() + "icons-here";
    // Made beforehand, so the changed icon folder raises no question and the new database stays
    // the only box.
    QDir().mkpath(icons);
    // The temporary string lives until the end of this statement, long enough for writeIni() to
    // use the pointer from c_str().
    writeIni(("[Option]\r\nNoReadBold=False\r\nMyKey=kept\r\nTimer=True\r\nAutoCloseImportDialog=True\r\n"
              "DateFormat=   \r\nReplyHeader=> %B\r\nHideAtMinimazed=yes\r\nAddMax=250\r\nIconFilePath=" +
              icons.toStdString() + "\r\n")
                 .c_str());
    mdlMain::Main();
    EXPECT_EQ(rec.msgBoxes().size(), 1u) << "the new database only: " << rec.prompts().join(" | ").toStdString();
    EXPECT_FALSE(mdlMain::NoReadBold);
    // The file says True, yet Timer stays off: its stored value is not taken over, and it is
    // written back as False below.
    EXPECT_FALSE(mdlMain::Timer);
    EXPECT_TRUE(mdlMain::AutoCloseImportDialog);
    EXPECT_EQ(mdlMain::DateFormat, "yyyy/mm/dd hh:nn") << "blank text takes its default";
    EXPECT_EQ(mdlMain::ReplyHeader, "> %B");
    EXPECT_FALSE(mdlMain::HideAtMinimazed) << "not a Boolean: default";
    EXPECT_EQ(mdlMain::AddMax, 250);
    EXPECT_EQ(mdlMain::IconFilePath, icons + "/") << "folders get their separator";

    mdlMain::NoReadBold = true; // never written, whatever it holds
    mdlMain::EndApplication();
    const QStringList option = section("Option");
    // The 21 written keys plus the two that saving does not own. Those two keep their text and
    // stand in front; the others follow in the order of kWrittenKeys, whatever their order was
    // before. In the file above DateFormat came ahead of ReplyHeader, and here it comes after.
    ASSERT_EQ(option.size(), 23);
    EXPECT_EQ(option[0], "NoReadBold=False");
    EXPECT_EQ(option[1], "MyKey=kept");
    EXPECT_EQ(keysOf(option.mid(2)), kWrittenKeys);
    EXPECT_TRUE(option.contains("Timer=False"));
    EXPECT_TRUE(option.contains("AutoCloseImportDialog=True"));
    EXPECT_TRUE(option.contains("IconFilePath=" + icons + "/"));

    // And the next start reads them again.
    rec.clear();
    // A second start in the same process, after a full shut-down. NoReadBold comes back as False
    // from the file although the variable was set to true before saving.
    mdlMain::Main();
    EXPECT_TRUE(mdlMain::AutoCloseImportDialog);
    EXPECT_FALSE(mdlMain::NoReadBold);
}

// Each setting goes out under its own key and comes back into its own variable: one setting
// at a time moved off its default changes that key's text alone, and reading the section and
// writing it again gives the same texts.
TEST_F(StartupTest, EverySettingWrittenUnderItsOwnKeyAndReadBack)
{
    makeFolders();
    mdlMain::Main();
    ASSERT_NE(mdlMain::gIni, nullptr);
    // Takes the board at the far end of the list, so that it differs from the default one.
    // LoadOption() accepts listed boards only, so a made-up number would not survive being read
    // back.
    auto other = mdlMain::gDB->OpenRecordset(
        "SELECT BBS_ID FROM BBS WHERE ListOrder > 0 ORDER BY ListOrder DESC", dao::dbOpenSnapshot);
    ASSERT_FALSE(other->isEOF());
    const int32_t board = other->Fields("BBS_ID").Value().toInt();
    other->Close();
    ASSERT_NE(board, lowestListedBoard());

    using namespace mdlMain;
    struct Case { const char* key; QString defaultText; QString changedText; std::function<void()> change; };
    // Rows stand in the order of kWrittenKeys, and "change" sets the variable directly. Timer has
    // the same text twice and an empty change, since it is written as False and not read back.
    const std::vector<Case> cases = {
        {"BBS_ID", QString::number(lowestListedBoard()), QString::number(board), [&] { gBBS_ID = board; }},
        {"Timer", "False", "False", [] {}},
        {"Interval", "30", "45", [] { Interval = 45; }},
        {"AddMax", "100", "250", [] { AddMax = 250; }},
        {"ReadTiming", "1500", "0", [] { ReadTiming = 0; }},
        {"ReplyHeader", QString::fromUtf8("%s#%I %S より引用\\n%B"), "> %B", [] { ReplyHeader = "> %B"; }},
        {"DateFormat", "yyyy/mm/dd hh:nn", "yy/mm/dd", [] { DateFormat = "yy/mm/dd"; }},
        {"Timeout", "60", "0", [] { Timeout = 0; }},
        {"SaveSQLDialogPosition", "True", "False", [] { SaveSQLDialogPosition = false; }},
        {"SaveLoadDialogPosition", "True", "False", [] { SaveLoadDialogPosition = false; }},
        {"AutoCloseImportDialog", "False", "True", [] { AutoCloseImportDialog = true; }},
        {"UseRegExp", "True", "False", [] { UseRegExp = false; }},
        {"IgnoreCase", "True", "False", [] { IgnoreCase = false; }},
        {"ImportReadMode", "False", "True", [] { ImportReadMode = true; }},
        {"ErrorLogFilePath", app(), app() + "e/", [this] { ErrorLogFilePath = app() + "e/"; }},
        {"CacheFilePath", app() + "cache/", app() + "c/", [this] { CacheFilePath = app() + "c/"; }},
        {"IconFilePath", app() + "image/", app() + "i/", [this] { IconFilePath = app() + "i/"; }},
        {"AddTaskTray", "True", "False", [] { AddTaskTray = false; }},
        {"HideAtMinimazed", "False", "True", [] { HideAtMinimazed = true; }},
        {"BlinkIcon", "True", "False", [] { BlinkIcon = false; }},
        {"ExitIfMessageFound", "False", "True", [] { ExitIfMessageFound = true; }},
    };
    ASSERT_EQ(cases.size(), size_t(kWrittenKeys.size()));
    // Reads the section currently selected in gIni, so that has to be set to Option before each
    // call.
    auto written = [] {
        QStringList lines;
        for (const QString& key : gIni->Keys())
            lines << key + "=" + gIni->Data(key);
        return lines;
    };
    for (size_t changed = 0; changed < cases.size(); ++changed) {
        SCOPED_TRACE(cases[changed].key);
        gIni->setNowSection("Option");
        // With the section empty, LoadOption() puts the variables back to their defaults, which
        // undoes the change of the round before.
        gIni->Clear();
        LoadOption();
        cases[changed].change();
        SaveOption();
        // The defaults with a single line replaced. In the round for Interval that is
        // "Interval=45" between "Timer=False" and "AddMax=100".
        QStringList expected;
        for (size_t i = 0; i < cases.size(); ++i) {
            EXPECT_EQ(QString(cases[i].key), kWrittenKeys[int(i)]);
            expected << QString(cases[i].key) + "=" + (i == changed ? cases[i].changedText : cases[i].defaultText);
        }
        gIni->setNowSection("Option");
        EXPECT_EQ(written(), expected);
        // The first save alone would miss a mix-up in reading. If LoadOption() put Interval's 45
        // into AddMax, this second save would show it under the wrong key.
        LoadOption();
        SaveOption();
        gIni->setNowSection("Option");
        EXPECT_EQ(written(), expected) << "read back into the same variable";
    }
}

// The board engine names its files from the folder settings as start-up left them: the forms
// must agree (absolute, one separator at the end), with or without the separator in the file.
TEST_F(StartupTest, BoardFilesLandInTheCheckedFolders)
{
    struct Case { const char* ini; QString icons, pages, errors; };
    // The first case has an empty settings file and so tests the defaults. The second gives two
    // folders without a separator at the end and one with it; "%1" stands for the program folder
    // and is filled in below.
    const Case cases[] = {
        {"", app() + "image/", app() + "cache/", app()},
        {"[Option]\r\nIconFilePath=%1pics\r\nCacheFilePath=%1pages/\r\nErrorLogFilePath=%1bad\r\n",
         app() + "pics/", app() + "pages/", app() + "bad/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        writeIni(QString::fromUtf8(c.ini).replace("%1", app()).toUtf8().constData());
        rec.clear();
        mdlMain::Main(); // every folder question answered Yes
        ASSERT_NE(mdlMain::gDB, nullptr);
        EXPECT_EQ(mdlMain::IconFilePath, c.icons);
        EXPECT_EQ(mdlMain::CacheFilePath, c.pages);
        EXPECT_EQ(mdlMain::ErrorLogFilePath, c.errors);
        for (const QString& folder : {c.icons, c.pages, c.errors})
            EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();

        CBBSProperty board;
        ASSERT_TRUE(board.GetProperty(mdlMain::gBBS_ID, mdlMain::gDB));
        ASSERT_FALSE(board.Identifier.isEmpty());
        // The name is the folder setting with the identifier directly behind it. A setting without
        // its separator would give a file beside the folder, its name starting with "pages",
        // instead of one inside it.
        EXPECT_EQ(board.GetCacheFileName(), c.pages + board.Identifier + ".html");
        EXPECT_EQ(board.GetErrorLogFileName(), c.errors + board.Identifier + ".bad");
        // A real bitmap is saved under the board's name in the checked folder, so that
        // GetIconImage() has to find it there by itself.
        QImage icon(16, 16, QImage::Format_RGB32);
        icon.fill(Qt::red);
        ASSERT_TRUE(icon.save(c.icons + board.Identifier + ".bmp", "BMP"));
        EXPECT_FALSE(board.GetIconImage().isNull());

        // Shut-down writes the settings file, so the file is removed after it and not before. The
        // database stays, and the second case starts with it.
        mdlMain::EndApplication();
        QFile::remove(app() + "quillet.ini");
    }
}

TEST_F(StartupTest, StoredBoardMustBeListed)
{
    makeFolders();
    mdlMain::Main();
    ASSERT_NE(mdlMain::gDB, nullptr);
    const int32_t lowest = lowestListedBoard();
    auto& db = *mdlMain::gDB;
    auto other = db.OpenRecordset("SELECT BBS_ID FROM BBS WHERE ListOrder > 0 ORDER BY ListOrder DESC",
                                  dao::dbOpenSnapshot);
    ASSERT_FALSE(other->isEOF());
    const int32_t listed = other->Fields("BBS_ID").Value().toInt();
    other->Close();
    // Stores the number as if it had been saved earlier, reads the options again and returns the
    // board that was settled on.
    auto load = [](int32_t id) {
        mdlMain::gIni->setNowSection("Option");
        mdlMain::gIni->setData("BBS_ID", QString::number(id));
        mdlMain::LoadOption();
        return mdlMain::gBBS_ID;
    };
    EXPECT_EQ(load(listed), listed);
    EXPECT_EQ(load(99999), lowest) << "no such board";
    EXPECT_EQ(load(0), lowest);
    // A negative ListOrder hides a board. Its row still exists, so this tells a check for being
    // listed from a mere check for existence.
    db.Execute("UPDATE BBS SET ListOrder = -1 WHERE BBS_ID = " + QString::number(listed), dao::dbFailOnError);
    EXPECT_EQ(load(listed), lowest) << "hidden board";
    db.Execute("UPDATE BBS SET ListOrder = -1 WHERE BBS_ID = " + QString::number(lowest), dao::dbFailOnError);
    // Asked again because the table has changed: with the former first board hidden, the next one
    // in the list becomes the fallback.
    const int32_t next = lowestListedBoard();
    EXPECT_NE(next, lowest);
    EXPECT_EQ(load(lowest), next);
    // No WHERE, so every board is hidden. The value -5 also shows that any negative order counts,
    // not just -1.
    db.Execute("UPDATE BBS SET ListOrder = -5", dao::dbFailOnError);
    EXPECT_EQ(load(next), 0) << "no listed board at all";
}

TEST_F(StartupTest, ExistingWebSearchIsKeptAsItIs)
{
    makeFolders();
    struct Case { const char* file; QStringList expected; };
    // An empty section counts as existing and is not filled with the standard searches. The second
    // case has the name in lower case: if the program missed it and added a section of its own,
    // section() would return the lines of both and the comparison would fail.
    const Case cases[] = {
        {"[WebSearch]\r\n[Other]\r\nx=1\r\n", {}},
        {"[websearch]\r\nMine(&M)...=https://example.com/?q=%s\r\n", {"Mine(&M)...=https://example.com/?q=%s"}},
    };
    for (const Case& c : cases) {
        writeIni(c.file);
        mdlMain::Main();
        ASSERT_NE(mdlMain::gIni, nullptr);
        EXPECT_EQ(section("WebSearch"), c.expected) << c.file;
        // Needed because section() gives an empty list for a missing section as well.
        EXPECT_TRUE(iniText().contains("[WebSearch]", Qt::CaseInsensitive));
        mdlMain::EndApplication();
        EXPECT_EQ(section("WebSearch"), c.expected) << c.file;
        // Only the first case has an Other section, and an unrelated section must outlast
        // shut-down. An empty expectation is what marks that case here.
        EXPECT_EQ(section("Other"), c.expected.isEmpty() ? QStringList{"x=1"} : QStringList{});
    }
}

TEST_F(StartupTest, FolderAnsweredNoStillChecksTheOthers)
{
    // The error-log folder is by default the program folder, which exists and is not asked about.
    // Naming a missing one brings all three questions up.
    writeIni(("[Option]\r\nErrorLogFilePath=" + (app() + "errors").toStdString() + "\r\n").c_str());
    // Answers are used up in the order the boxes appear: the notice, then the icon, cache and
    // error-log folders.
    rec.answerMsgBox(vbOK); // the new database
    rec.answerMsgBox(vbNo);
    rec.answerMsgBox(vbYes);
    rec.answerMsgBox(vbYes);
    mdlMain::Main();
    const auto boxes = rec.msgBoxes();
    ASSERT_EQ(boxes.size(), 4u) << rec.prompts().join(" | ").toStdString();
    EXPECT_EQ(boxes[1].prompt, folderQuestion("アイコンフォルダ", app() + "image/"));
    EXPECT_EQ(boxes[2].prompt, folderQuestion("キャッシュフォルダ", app() + "cache/"));
    EXPECT_EQ(boxes[3].prompt, folderQuestion("エラーログフォルダ", app() + "errors/"));
    EXPECT_FALSE(QFileInfo::exists(app() + "image"));
    EXPECT_TRUE(QFileInfo(app() + "cache").isDir());
    EXPECT_TRUE(QFileInfo(app() + "errors").isDir());
    EXPECT_EQ(mdlMain::ErrorLogFilePath, app() + "errors/");

    rec.clear();
    // Only the icon folder is still missing, so there is one question. Refusing it makes the whole
    // check return false.
    rec.answerMsgBox(vbNo);
    EXPECT_FALSE(mdlMain::CheckFolders());
    EXPECT_EQ(rec.msgBoxes().size(), 1u);
    rec.clear();
    // With no answer queued the recorder says Yes, so the folder is made and the check succeeds.
    // After that there is nothing left to ask.
    EXPECT_TRUE(mdlMain::CheckFolders()); // answered Yes this time
    EXPECT_TRUE(QFileInfo(app() + "image").isDir());
    rec.clear();
    EXPECT_TRUE(mdlMain::CheckFolders());
    EXPECT_TRUE(rec.msgBoxes().empty());
}

TEST_F(StartupTest, CheckFolderThatCannotBeCreated)
{
    // An ordinary file stands where a folder would be needed, so creating "file/sub" fails even
    // though the question is answered Yes.
    tmp.write("file", "x");
    QString path = app() + "file/sub/";
    EXPECT_FALSE(mdlMain::CheckFolder(path, "X"));
    ASSERT_EQ(rec.msgBoxes().size(), 1u) << "asked, then no further message";
    EXPECT_EQ(rec.msgBoxes()[0].prompt, "X\"" + path + "\"" + QString::fromUtf8("は存在しません。\r\n作成しますか？"));
}

TEST(mdlMain, EncodeURL)
{
    struct Case { const char* text; const char* encoded; };
    // Works on the bytes of the code page, not on characters. ASCII letters and digits go through
    // and the other bytes become "%" with two upper-case hex digits, punctuation such as "-", "."
    // and "_" included. "a b" is the bytes 61 20 62 and gives "a%20b".
    const Case cases[] = {
        {"", ""},
        {"a b", "a%20b"},
        {"A_z", "A%5Fz"},
        {"09AZaz", "09AZaz"},
        {"-.~*%+/?&=", "%2D%2E%7E%2A%25%2B%2F%3F%26%3D"},
        {"\t\n", "%09%0A"},
        {"日本", "%93%FA%96%7B"},     // CP932 93 FA 96 7B
        {"アa", "%83Aa"},             // 83 41: the second byte is a letter and stays one
        {"表示", "%95%5C%8E%A6"},     // 95 5C: the second byte is a backslash
        {"ｱ", "%B1"},                 // half-width katakana: one byte
        {"①", "%87%40"},              // a character SHIFT_JIS lacks
        {"a한b", "a%3Fb"},            // no CP932 form: the code page's "?"
    };
    for (const Case& c : cases)
        EXPECT_EQ(mdlMain::EncodeURL(QString::fromUtf8(c.text)), QString::fromLatin1(c.encoded)) << c.text;
}

} // namespace

// Started from a text console or with a display that is not there: a line in Japanese on
// stderr and exit code 1, never Qt's abort with its English advice.
TEST(StartupWithoutDisplay, SaysSoInJapaneseAndEndsWithAnErrorCode)
{
    struct Case {
        const char* name;
        const char* display;   // nullptr: not set
        const char* said;
    } cases[] = {
        {"neither DISPLAY nor WAYLAND_DISPLAY", nullptr, "グラフィカルなセッションが見つかりませんでした"},
        {"a display nobody serves", ":987", "画面に接続できませんでした"},
    };
    // The built program runs as a process of its own, because an abort inside Qt would otherwise
    // take the test program down with it.
    const QString program = QStringLiteral(QUILLET_BINARY_DIR) + "/app/quillet";
    ASSERT_TRUE(QFileInfo::exists(program)) << program.toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Starts from a copy of this environment without the display variables. QT_QPA_PLATFORM
        // has to go too: a test run set to a platform such as "offscreen" would pass it on, and
        // the program would start without needing a display.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        if (c.display)
            env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, {});
        ASSERT_TRUE(p.waitForFinished(30000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // An abort ends the process by a signal, which QProcess reports as CrashExit, so this
        // check separates an orderly exit from Qt giving up.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.said))) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("DISPLAY"))) << err.toStdString();
        // A word from Qt's own English message about a platform plugin that could not be loaded.
        EXPECT_FALSE(err.contains(QStringLiteral("Reinstalling"))) << err.toStdString();
    }
}

// The file dialog's labels and the standard buttons come from Qt's own Japanese translation.
TEST(QtTranslation, QtsOwnTextsAreJapanese)
{
    ASSERT_TRUE(mdlMain::LoadQtTranslation());
    // translate() hands back the source text when no installed translator knows it, so a different
    // text shows that a translation was found.
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Files of type:"), QStringLiteral("Files of type:"));
    EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    // The translators are found as children of the application object. They are taken out and
    // deleted so that later tests see untranslated texts again; findChildren() returns a list of
    // its own, so deleting them does not disturb the loop.
    for (QTranslator* t : QCoreApplication::instance()->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
}
