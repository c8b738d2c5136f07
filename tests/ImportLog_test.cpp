// Importing log files and archives, and through them the record store: counters, events,
// thread roots, the values stored.
#include "platform/AnsiCodePage.h"
#include "platform/dao/DbEngine.h"
#include "support/EngineFixture.h"
#include "support/LogRecords.h"

#include <QFile>
#include <QTimer>

#include <sqlite3.h>

#include <map>
#include <random>

#include <stdlib.h>
#include <sys/inotify.h>
#include <unistd.h>

using LogRecords::Record;

namespace {

constexpr int32_t kBoard = 3;

QByteArray Cp932(const QString& text)
{
    bool ok = false;
    QByteArray bytes = AnsiCodePage::fromUnicode(text, &ok);
    EXPECT_TRUE(ok);
    return bytes;
}

// Every statement journal of this test program goes to a file at once, in a folder of its own,
// so that a store needing one shows there however small the file it imports.
struct JournalsToFiles {
    JournalsToFiles()
    {
        char name[] = "/tmp/quillet-journals-XXXXXX";
        if (mkdtemp(name))
            folder = name;
        setenv("SQLITE_TMPDIR", name, 1);
        configured = !folder.empty() && sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, 0) == SQLITE_OK;
    }
    ~JournalsToFiles() { rmdir(folder.c_str()); }
    std::string folder;
    bool configured = false;
} journals;

// Files created in a folder since construction, also those removed again at once (as SQLite
// does with its temporary files).
class CreatedFiles {
public:
    explicit CreatedFiles(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd_ >= 0)
            inotify_add_watch(fd_, folder.c_str(), IN_CREATE);
    }
    ~CreatedFiles() { close(fd_); }
    int count()
    {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;)
            for (char* p = buffer; p < buffer + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
                ++created_;
        return created_;
    }
    bool watching() const { return fd_ >= 0; }

private:
    int fd_;
    int created_ = 0;
};

} // namespace

class ImportLogTest : public EngineTest {
protected:
    QString writeLog(const QString& name, const QList<Record>& records, const QString& trailer = QString())
    {
        return tmp.write(name, Cp932(LogRecords::LogText(records, trailer)));
    }
};

TEST_F(ImportLogTest, TextFileStoresItsRecordsOnceWithTheirTexts)
{
    const QString file = writeLog(QStringLiteral("past.txt"),
                                  {Record{.id = 10}, Record{.id = 11, .subject = QStringLiteral("It's a | bar")}},
                                  QStringLiteral("No.   :12\r\nunfinished"));
    EXPECT_TRUE(engine.ImportLog(kBoard, file));
    EXPECT_EQ(engine.SaveCount(), 2);
    EXPECT_EQ(engine.AnalyseCount(), 2);
    EXPECT_FALSE(engine.IsImport());
    EXPECT_FALSE(engine.IsLoad());
    EXPECT_EQ(countOf(QStringLiteral("BBS_ID = 3")), 2);
    EXPECT_EQ(column(kBoard, 11, QStringLiteral("Subject")).toString(), QStringLiteral("It's a | bar"));
    EXPECT_EQ(column(kBoard, 11, QStringLiteral("Body")).toString(), QStringLiteral("本文一行目\r\n本文二行目"));
    EXPECT_EQ(column(kBoard, 10, QStringLiteral("Read")).toBool(), false);
    // Kept to the minute.
    EXPECT_EQ(column(kBoard, 10, QStringLiteral("PostDate")).value<VbDate>().format(QStringLiteral("yyyy/mm/dd hh:nn:ss")),
              QStringLiteral("2003/01/02 12:34:00"));

    ASSERT_EQ(events.loaded.size(), 2u);
    EXPECT_EQ(events.loaded[1]->Key(), QStringLiteral("#003000011"));
    // The texts in order: start, parsing, per record, thread roots, result.
    QStringList texts;
    for (const auto& s : events.states)
        texts << s.text;
    EXPECT_EQ(texts, (QStringList{file + QStringLiteral("の取込中..."), file + QStringLiteral("の解析中..."),
                                  QStringLiteral("0件目を解析中..."), QStringLiteral("1件目を解析中..."),
                                  QStringLiteral("スレッド情報を更新中..."), QStringLiteral("スレッド情報の更新を終了しました。"),
                                  file + QStringLiteral("から2件インポートしました。")}));
    EXPECT_TRUE(events.states.back().addLog);
    EXPECT_FALSE(events.states.back().isError);
    EXPECT_TRUE(events.errors().isEmpty());

    // The same file again stores nothing and still succeeds.
    events.clear();
    EXPECT_TRUE(engine.ImportLog(kBoard, file));
    EXPECT_EQ(engine.SaveCount(), 0);
    EXPECT_EQ(engine.AnalyseCount(), 2);
    EXPECT_TRUE(events.loaded.empty());
    EXPECT_TRUE(events.has(file + QStringLiteral("から0件インポートしました。")));
}

TEST_F(ImportLogTest, StoringOpensNoTemporaryFileAndUserSqlStillStoresTrueAsMinusOne)
{
    ASSERT_TRUE(journals.configured);
    QList<Record> records;
    for (int32_t id = 1; id <= 300; ++id)
        records << Record{.id = id, .inReplyTo = id % 3 == 0 ? QString::number(id - 1) : QString()};
    const QString file = writeLog(QStringLiteral("past.txt"), records);
    {
        CreatedFiles created(journals.folder);
        ASSERT_TRUE(created.watching());
        EXPECT_TRUE(engine.ImportLog(kBoard, file, true));
        EXPECT_EQ(engine.SaveCount(), 300);
        EXPECT_EQ(created.count(), 0);
    }
    EXPECT_EQ(countOf(QStringLiteral("BBS_ID = 3 AND Read = -1")), 300);
    EXPECT_EQ(countOf(QStringLiteral("BBS_ID = 3 AND RootThread = ID - 1")), 100);

    // Any value user SQL writes into a Boolean is stored as Jet's -1 or 0.
    engine.ExecSQL(QStringLiteral("UPDATE Message SET Read = 1 WHERE ID <= 10"));
    engine.ExecSQL(QStringLiteral("INSERT INTO Message (BBS_ID, ID, Read) VALUES (3, 999, 7)"));
    engine.ExecSQL(QStringLiteral("UPDATE Message SET Read = Not Read WHERE ID > 290"));
    EXPECT_EQ(countOf(QStringLiteral("Read = 1 OR Read = 7")), 0);
    EXPECT_EQ(countOf(QStringLiteral("BBS_ID = 3 AND Read = -1")), 290);
    EXPECT_EQ(countOf(QStringLiteral("BBS_ID = 3 AND Read = 0")), 11);

    // The next store is as plain as the first.
    records.clear();
    for (int32_t id = 301; id <= 400; ++id)
        records << Record{.id = id};
    const QString more = writeLog(QStringLiteral("more.txt"), records);
    CreatedFiles created(journals.folder);
    EXPECT_TRUE(engine.ImportLog(kBoard, more));
    EXPECT_EQ(created.count(), 0);
    EXPECT_EQ(countOf(QStringLiteral("BBS_ID = 3 AND Read = 0")), 111);
}

TEST_F(ImportLogTest, ValuesThatWouldBreakQuotedSqlAreStoredIntact)
{
    const Record tricky{.id = 7,
                        .subject = QStringLiteral("'); DELETE FROM Message; --"),
                        .homePage = QStringLiteral("http://x/?a='1'|b"),
                        .mail = QStringLiteral("o'neil@example.jp"),
                        .postName = QStringLiteral("|'|"),
                        .body = QStringLiteral("it's\r\n' & Chr(124) & '\r\n||")};
    EXPECT_TRUE(engine.ImportLog(kBoard, writeLog(QStringLiteral("q.log"), {Record{.id = 6}, tricky})));
    EXPECT_EQ(engine.SaveCount(), 2);
    EXPECT_EQ(column(kBoard, 7, QStringLiteral("Subject")).toString(), tricky.subject);
    EXPECT_EQ(column(kBoard, 7, QStringLiteral("Homepage")).toString(), tricky.homePage);
    EXPECT_EQ(column(kBoard, 7, QStringLiteral("Mail")).toString(), tricky.mail);
    EXPECT_EQ(column(kBoard, 7, QStringLiteral("PostName")).toString(), tricky.postName);
    EXPECT_EQ(column(kBoard, 7, QStringLiteral("Body")).toString(), tricky.body);
    EXPECT_EQ(countOf(QStringLiteral("BBS_ID = 3")), 2);
}

TEST_F(ImportLogTest, ThreadRootsFollowParentsStoredOrArrivingTogether)
{
    // 20 replies to 10 in the same file; 30 to 25, which is not stored; 40 to 41 which comes later.
    ASSERT_TRUE(engine.ImportLog(kBoard, writeLog(QStringLiteral("a.txt"),
        {Record{.id = 20, .inReplyTo = QStringLiteral("10")}, Record{.id = 10},
         Record{.id = 30, .inReplyTo = QStringLiteral("25")}, Record{.id = 40, .inReplyTo = QStringLiteral("41")},
         Record{.id = 21, .inReplyTo = QStringLiteral("20")}})));
    EXPECT_EQ(column(kBoard, 10, QStringLiteral("RootThread")).toInt(), 10);
    EXPECT_EQ(column(kBoard, 20, QStringLiteral("RootThread")).toInt(), 10);
    EXPECT_EQ(column(kBoard, 21, QStringLiteral("RootThread")).toInt(), 10);
    EXPECT_EQ(column(kBoard, 30, QStringLiteral("RootThread")).toInt(), 30);
    EXPECT_EQ(column(kBoard, 40, QStringLiteral("RootThread")).toInt(), 40);

    // A later file: 50 replies to the stored 21 and takes its root; 41 arrives after its reply.
    ASSERT_TRUE(engine.ImportLog(kBoard, writeLog(QStringLiteral("b.txt"),
        {Record{.id = 50, .inReplyTo = QStringLiteral("21")}, Record{.id = 41}})));
    EXPECT_EQ(column(kBoard, 50, QStringLiteral("RootThread")).toInt(), 10);
    EXPECT_EQ(column(kBoard, 41, QStringLiteral("RootThread")).toInt(), 41);
    EXPECT_EQ(column(kBoard, 40, QStringLiteral("RootThread")).toInt(), 40);
    // The same numbers on another board are another thread.
    ASSERT_TRUE(engine.ImportLog(4, writeLog(QStringLiteral("c.txt"), {Record{.id = 21, .inReplyTo = QStringLiteral("10")}})));
    EXPECT_EQ(column(4, 21, QStringLiteral("RootThread")).toInt(), 21);
}

TEST_F(ImportLogTest, ThreadRootsOfRepliesToLaterOrOddParents)
{
    // 60 replies to 61 in the same file: 61 is still without a root when 60 is handled, so 60
    // waits for the next file. 0 and a record naming itself have no parent, also on a board
    // that has a message 0; 72 and 71 reply to each other and never get a root.
    ASSERT_TRUE(engine.ImportLog(kBoard, writeLog(QStringLiteral("a.txt"),
        {Record{.id = 60, .inReplyTo = QStringLiteral("61")}, Record{.id = 61},
         Record{.id = 0}, Record{.id = 62, .inReplyTo = QStringLiteral("0")},
         Record{.id = 63, .inReplyTo = QStringLiteral("63")}, Record{.id = 64, .inReplyTo = QStringLiteral("63")},
         Record{.id = 71, .inReplyTo = QStringLiteral("72")}, Record{.id = 72, .inReplyTo = QStringLiteral("71")}})));
    EXPECT_EQ(column(kBoard, 60, QStringLiteral("RootThread")).toInt(), 0);
    EXPECT_EQ(column(kBoard, 61, QStringLiteral("RootThread")).toInt(), 61);
    EXPECT_EQ(column(kBoard, 62, QStringLiteral("RootThread")).toInt(), 62);
    EXPECT_EQ(column(kBoard, 63, QStringLiteral("RootThread")).toInt(), 63);
    EXPECT_EQ(column(kBoard, 64, QStringLiteral("RootThread")).toInt(), 63);
    EXPECT_EQ(column(kBoard, 71, QStringLiteral("RootThread")).toInt(), 0);

    // Any later file gives the waiting reply its parent's root.
    ASSERT_TRUE(engine.ImportLog(kBoard, writeLog(QStringLiteral("b.txt"), {Record{.id = 90}})));
    EXPECT_EQ(column(kBoard, 60, QStringLiteral("RootThread")).toInt(), 61);
    EXPECT_EQ(column(kBoard, 72, QStringLiteral("RootThread")).toInt(), 0);
}

// The roots the stored rows must have after each file, by handling every row still at 0 in
// rising number order, each one looking up its parent as the rows before it left it.
TEST_F(ImportLogTest, ThreadRootsMatchARowByRowUpdate)
{
    struct Row {
        int32_t reply = 0, root = 0;
    };
    std::map<int32_t, Row> model;
    std::mt19937 random(20031);
    for (int file = 0; file < 8; ++file) {
        QList<Record> records;
        for (int k = 0; k < 12; ++k) {
            const int32_t id = std::uniform_int_distribution<int32_t>(0, 79)(random);
            const int pick = std::uniform_int_distribution<int>(0, 9)(random);
            const int32_t reply = pick < 3 ? 0 : pick == 3 ? id : std::uniform_int_distribution<int32_t>(1, 89)(random);
            records << Record{.id = id, .inReplyTo = reply == 0 ? QString() : QString::number(reply)};
            model.try_emplace(id, Row{reply, 0}); // a number seen before keeps its first record
        }
        ASSERT_TRUE(engine.ImportLog(kBoard, writeLog(QStringLiteral("f%1.txt").arg(file), records)));
        for (auto& [id, row] : model) {
            if (row.root != 0)
                continue;
            const auto parent = row.reply == 0 || row.reply == id ? model.end() : model.find(row.reply);
            row.root = parent == model.end() ? id : parent->second.root;
        }
        for (const auto& [id, row] : model)
            ASSERT_EQ(column(kBoard, id, QStringLiteral("RootThread")).toInt(), row.root)
                << "file " << file << ", message " << id << " replying to " << row.reply;
    }
}

TEST_F(ImportLogTest, BrokenRecordsAreReportedOneByOneAndTheRestStored)
{
    const Record broken{.id = 2, .date = QStringLiteral("2003/01/02 12:34")};
    const QString file = writeLog(QStringLiteral("mixed.txt"), {broken, Record{.id = 3}, broken});
    EXPECT_FALSE(engine.ImportLog(kBoard, file));
    EXPECT_EQ(engine.AnalyseError(), -1);
    EXPECT_EQ(engine.SaveCount(), 1);
    EXPECT_EQ(engine.AnalyseCount(), 1);
    ASSERT_EQ(events.loadErrors.size(), 2u);
    EXPECT_EQ(events.loadErrors[0].bbs, kBoard);
    EXPECT_EQ(events.loadErrors[0].text, QStringLiteral("0件目のログが壊れていました。"));
    EXPECT_EQ(events.loadErrors[0].record, LogRecords::RecordText(broken));
    EXPECT_EQ(events.loadErrors[1].text, QStringLiteral("2件目のログが壊れていました。"));
    EXPECT_FALSE(events.has(file + QStringLiteral("から1件インポートしました。")));
    EXPECT_EQ(countOf(QStringLiteral("BBS_ID = 3")), 1);
    // Progress is told for the parsed record only, under its place in the file.
    EXPECT_FALSE(events.has(QStringLiteral("0件目を解析中...")));
    EXPECT_TRUE(events.has(QStringLiteral("1件目を解析中...")));
    EXPECT_FALSE(events.has(QStringLiteral("2件目を解析中...")));

    // A file of broken records only.
    events.clear();
    const QString allBroken = writeLog(QStringLiteral("broken.txt"), {broken, broken, broken});
    EXPECT_FALSE(engine.ImportLog(kBoard, allBroken));
    ASSERT_EQ(events.loadErrors.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(events.loadErrors[i].text, QStringLiteral("%1件目のログが壊れていました。").arg(i));
    EXPECT_EQ(engine.AnalyseCount(), 0);
    EXPECT_FALSE(events.has(allBroken + QStringLiteral("から0件インポートしました。")));

    // A record the database refuses (a subject over 255 characters) is reported as not stored.
    events.clear();
    EXPECT_FALSE(engine.ImportLog(kBoard, writeLog(QStringLiteral("long.txt"),
                                                   {Record{.id = 4, .subject = QString(256, QChar(u'x'))}})));
    ASSERT_EQ(events.loadErrors.size(), 1u);
    EXPECT_EQ(events.loadErrors[0].text, QStringLiteral("0件目のログをデータベースに登録できませんでした。"));
    EXPECT_TRUE(events.has(QStringLiteral("0件目を解析中...")));
    EXPECT_EQ(engine.AnalyseCount(), 1);
    EXPECT_EQ(engine.SaveCount(), 0);
}

TEST_F(ImportLogTest, FilesWithoutRecords)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool result;
        bool resultText; // "から0件インポートしました。" raised
    };
    QByteArray lfOnly = Cp932(LogRecords::LogText({Record{.id = 1}}));
    lfOnly.replace("\r\n", "\n");
    const Case cases[] = {
        {"empty.txt", QByteArray(), false, false},
        {"lf-only.log", lfOnly, true, true},
        {"no-separator", Cp932(LogRecords::RecordText(Record{})), true, true},
    };
    for (const Case& c : cases) {
        events.clear();
        const QString file = tmp.write(QString::fromUtf8(c.name), c.bytes);
        EXPECT_EQ(engine.ImportLog(kBoard, file), c.result) << c.name;
        EXPECT_EQ(events.has(file + QStringLiteral("から0件インポートしました。")), c.resultText) << c.name;
        // Thread roots are looked at even when no record was handled.
        EXPECT_EQ(events.has(QStringLiteral("スレッド情報の更新を終了しました。")), c.resultText) << c.name;
        EXPECT_TRUE(events.errors().isEmpty()) << c.name;
        EXPECT_FALSE(engine.IsImport());
    }
    EXPECT_EQ(countOf(QStringLiteral("1 = 1")), 0);
}

TEST_F(ImportLogTest, UnreadableFilesAreReportedAndTheNextFileStillImports)
{
    const QString missing = tmp.file(QStringLiteral("gone.txt"));
    const QString missingArchive = tmp.file(QStringLiteral("gone.lzh"));
    const QString folder = tmp.file(QStringLiteral("folder.txt"));
    ASSERT_TRUE(QDir().mkdir(folder));
    QByteArray badBytes = Cp932(LogRecords::LogText({Record{.id = 1}}));
    badBytes.insert(20, "\x81\x20"); // a lead byte without its trail byte
    const QString undecodable = tmp.write(QStringLiteral("bad.txt"), badBytes);

    // The reason carries the run-time error number the user would look up.
    const std::pair<QString, const char*> cases[] = {
        {missing, "(Error(53):ファイルが見つかりません。)"},
        {missingArchive, "(Error(53):ファイルが見つかりません。)"},
        {folder, "(Error(75):パス名が無効です。)"},
    };
    for (const auto& [f, reason] : cases) {
        events.clear();
        EXPECT_FALSE(engine.ImportLog(kBoard, f)) << f.toStdString();
        ASSERT_EQ(events.errors().size(), 1) << f.toStdString();
        EXPECT_TRUE(events.errors()[0].startsWith(f)) << events.errors()[0].toStdString();
        EXPECT_TRUE(events.errors()[0].endsWith(QString::fromUtf8(reason))) << events.errors()[0].toStdString();
        EXPECT_TRUE(events.states.back().addLog);
        EXPECT_FALSE(engine.IsImport());
        EXPECT_FALSE(engine.IsCancel());
    }
    EXPECT_EQ(countOf(QStringLiteral("1 = 1")), 0);

    EXPECT_TRUE(engine.ImportLog(kBoard, writeLog(QStringLiteral("ok.txt"), {Record{.id = 5}})));
    EXPECT_EQ(engine.SaveCount(), 1);

    // Bytes that do not convert are no reason to refuse the file: each is one U+FFFD, as on a
    // received page, and the rest of the text stays.
    events.clear();
    EXPECT_TRUE(engine.ImportLog(kBoard, undecodable));
    EXPECT_TRUE(events.errors().isEmpty());
    EXPECT_EQ(engine.SaveCount(), 1);
    EXPECT_EQ(column(kBoard, 1, QStringLiteral("Subject")).toString(), QStringLiteral("件名\uFFFD "));
}

TEST_F(ImportLogTest, ArchivesImportTheirFirstMember)
{
    // past-log.lzh: made with "jlha a2o5 past-log.lzh past.txt"; records 201 to 203, 203 replying to 201.
    const QString source = QStringLiteral(QUILLET_SOURCE_DIR "/tests/data/importlog/past-log.lzh");
    const QString archive = tmp.file(QStringLiteral("PAST.LZH"));
    ASSERT_TRUE(QFile::copy(source, archive));
    EXPECT_TRUE(engine.ImportLog(kBoard, archive, true));
    EXPECT_EQ(engine.SaveCount(), 3);
    EXPECT_EQ(column(kBoard, 202, QStringLiteral("Subject")).toString(), QStringLiteral("過去ログ202"));
    EXPECT_EQ(column(kBoard, 203, QStringLiteral("Body")).toString(), QStringLiteral("過去ログの本文203①\r\n二行目"));
    EXPECT_EQ(column(kBoard, 203, QStringLiteral("RootThread")).toInt(), 201);
    EXPECT_EQ(column(kBoard, 203, QStringLiteral("Read")).toBool(), true);
    EXPECT_TRUE(events.has(archive + QStringLiteral("から3件インポートしました。")));

    // An archive nothing can be extracted from holds no record: True and 0.
    events.clear();
    const QString junk = tmp.write(QStringLiteral("junk.lzh"), QByteArray("not an archive at all"));
    EXPECT_TRUE(engine.ImportLog(kBoard, junk));
    EXPECT_EQ(engine.SaveCount(), 0);
    EXPECT_TRUE(events.has(junk + QStringLiteral("から0件インポートしました。")));
}

TEST_F(ImportLogTest, CancelStopsTheFileKeepsWhatWasStoredAndStaysSet)
{
    QList<Record> records;
    for (int i = 1; i <= 10; ++i)
        records << Record{.id = i};
    const QString file = writeLog(QStringLiteral("ten.txt"), records);
    QObject::connect(&engine, &CBBS::Loaded, &engine, [this](const CMessagePtr& m) {
        if (m->ID == 3)
            engine.Cancel();
    });
    engine.ImportLog(kBoard, file);
    EXPECT_TRUE(engine.IsCancel());
    EXPECT_EQ(engine.SaveCount(), 3);
    EXPECT_TRUE(events.has(QStringLiteral("スレッド情報の更新を終了しました。")));

    // What was stored before the cancel was committed: a second connection sees it.
    auto other = dao::DbEngine::OpenDatabase(tmp.file(QStringLiteral("log.mdb")));
    auto rs = other->OpenRecordset(QStringLiteral("SELECT Count(*) FROM Message WHERE RootThread <> 0"), dao::dbOpenSnapshot);
    EXPECT_EQ(rs->Fields(0).Value().toInt(), 3);
    rs->Close();
    other->Close();

    // The next import clears the flag itself.
    EXPECT_TRUE(engine.ImportLog(kBoard, file));
    EXPECT_FALSE(engine.IsCancel());
    EXPECT_EQ(engine.SaveCount(), 7);
}

TEST_F(ImportLogTest, AHandlerThatThrowsLeavesNoTransactionOpen)
{
    QList<Record> records;
    for (int i = 1; i <= 5; ++i)
        records << Record{.id = i};
    QObject::connect(&engine, &CBBS::Loaded, &engine, [](const CMessagePtr& m) {
        if (m->ID == 2)
            throw VbError(5, QStringLiteral("handler failed"));
    });
    EXPECT_THROW(engine.ImportLog(kBoard, writeLog(QStringLiteral("t.txt"), records)), VbError);
    EXPECT_FALSE(engine.IsImport());
    EXPECT_FALSE(db->InTransaction());
    auto other = dao::DbEngine::OpenDatabase(tmp.file(QStringLiteral("log.mdb")));
    auto rs = other->OpenRecordset(QStringLiteral("SELECT Count(*) FROM Message"), dao::dbOpenSnapshot);
    EXPECT_EQ(rs->Fields(0).Value().toInt(), 2);
    rs->Close();
    other->Close();
}

TEST_F(ImportLogTest, AnImportCalledAgainFromAHandlerRefusesAndLeavesTheImportAlone)
{
    QList<Record> records;
    for (int i = 1; i <= 10; ++i)
        records << Record{.id = i, .inReplyTo = i > 1 ? QString::number(i - 1) : QString()};
    const QString file = writeLog(QStringLiteral("ten.txt"), records);
    const QString other = writeLog(QStringLiteral("other.txt"), {Record{.id = 99}});
    setBoard(kBoard, QStringLiteral("http://127.0.0.1:9/wbbs.cgi"), 30);

    bool import = true, load = true, done = false;
    int32_t savedBefore = -1, savedAfter = -2, parsedBefore = -1, parsedAfter = -2;
    bool stillImporting = false, inTransaction = false;
    QObject::connect(&engine, &CBBS::StateChanged, &engine, [&](const QString& text) {
        if (done || text != QStringLiteral("4件目を解析中..."))
            return;
        done = true;
        savedBefore = engine.SaveCount();
        parsedBefore = engine.AnalyseCount();
        import = engine.ImportLog(kBoard, other);
        load = engine.LoadBBS(kBoard, true);
        savedAfter = engine.SaveCount();
        parsedAfter = engine.AnalyseCount();
        stillImporting = engine.IsImport() && !engine.IsLoad();
        inTransaction = db->InTransaction();
    });

    EXPECT_TRUE(engine.ImportLog(kBoard, file));
    ASSERT_TRUE(done);
    EXPECT_FALSE(import);
    EXPECT_FALSE(load);
    EXPECT_EQ(savedBefore, savedAfter);
    EXPECT_EQ(parsedBefore, parsedAfter);
    EXPECT_TRUE(stillImporting);
    EXPECT_TRUE(inTransaction);

    EXPECT_FALSE(engine.IsImport());
    EXPECT_FALSE(engine.IsError());
    EXPECT_EQ(engine.SaveCount(), 10);
    EXPECT_TRUE(events.has(file + QStringLiteral("から10件インポートしました。")));
    EXPECT_FALSE(events.has(other + QStringLiteral("の取込中...")));
    EXPECT_TRUE(events.errors().isEmpty());
    EXPECT_EQ(countOf(QStringLiteral("ID = 99")), 0);
    EXPECT_EQ(countOf(QStringLiteral("BBS_ID = 3 AND RootThread = 1")), 10);
    EXPECT_FALSE(db->InTransaction());
}

TEST_F(ImportLogTest, AMessageWithAnEmptyBodyIsStored)
{
    // A real post can be empty; the one-line board makes its subject from the empty body.
    const QString file = writeLog(QStringLiteral("empty.txt"),
                                  {Record{.id = 1, .body = QString()}, Record{.id = 2}});
    EXPECT_TRUE(engine.ImportLog(kBoard, file));
    EXPECT_TRUE(events.loadErrors.empty());
    EXPECT_EQ(engine.SaveCount(), 2);
    EXPECT_EQ(countOf(QStringLiteral("BBS_ID = 3 AND ID = 1")), 1);
    EXPECT_EQ(column(kBoard, 2, QStringLiteral("Body")).toString(), Record().body);

    // Read back as a message it is an empty text.
    engine.ExecSQL(QStringLiteral("SELECT * FROM Message WHERE BBS_ID = 3 AND ID = 1"));
    CMessagePtr m = engine.GetMessage();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->Body.isEmpty());
    EXPECT_EQ(m->Subject, Record().subject);

    constexpr int32_t kLeftBoard = 13;
    const QString oneLine = writeLog(QStringLiteral("left.txt"), {Record{.id = 7, .body = QString(), .oneLine = true}});
    EXPECT_TRUE(engine.ImportLog(kLeftBoard, oneLine));
    EXPECT_EQ(engine.SaveCount(), 1);
    EXPECT_EQ(countOf(QStringLiteral("BBS_ID = 13 AND ID = 7")), 1);
}

TEST_F(ImportLogTest, EventsArePumpedDuringALongFile)
{
    // Events are no longer pumped after every record, but a long file still lets a queued event
    // (the progress dialog's Cancel) run before it is through.
    QList<Record> records;
    for (int i = 1; i <= 5000; ++i)
        records << Record{.id = i};
    const QString file = writeLog(QStringLiteral("long.txt"), records);
    QTimer::singleShot(0, &engine, [this] { engine.Cancel(); });
    engine.ImportLog(kBoard, file);
    EXPECT_TRUE(engine.IsCancel());
    EXPECT_GT(engine.SaveCount(), 0);
    EXPECT_LT(engine.SaveCount(), 5000);
    EXPECT_EQ(countOf(QStringLiteral("BBS_ID = 3")), engine.SaveCount());
}
