// Imports a generated 100,000-record CP932 log file through the board engine and, in the same
// run, through a bare importer that shares no code with the program (bench/BareImport.h: its
// own decoding, split and parse, the program's table with its four indexes, WAL journal and
// synchronous=NORMAL). Prints both times, the engine's speed as a share of the bare importer's
// (goal: at least 0.8x) and checks that both stored the same rows.
//   bench_import [records] [engine|bare]   one side alone, for whole-process runs side by side;
//                                          the log file is then made once, in $TMPDIR
#include "common/mdlApp.h"
#include "engine/CBBS.h"
#include "engine/LogParser.h"
#include "engine/mdlMakeDB.h"
#include "platform/AnsiCodePage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>

#include "BareImport.h"
#include "BenchLog.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <vector>

namespace {

// The whole import, read to commit, done the plainest way.
double BareImporter(const QString& dbFile, const QString& logFile, int* stored)
{
    sqlite3* db = BareImport::CreateFile(QFile::encodeName(dbFile));
    QElapsedTimer t;
    t.start();
    {
        QFile f(logFile);
        f.open(QIODevice::ReadOnly);
        const QString text = BareImport::DecodeCp932(f.readAll());
        BareImport::Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
        BareImport::Importer importer(db);
        *stored = importer.Store(3, text);
        BareImport::Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    }
    const double ms = t.nsecsElapsed() / 1e6;
    sqlite3_close(db);
    return ms;
}

// Rows of the engine's file that the bare importer's lacks, and the other way round: every
// column compared by type and value.
long long RowsThatDiffer(const QString& engineFile, const QString& bareFile)
{
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(engineFile).constData(), &db);
    const QByteArray attach = "ATTACH " + QFile::encodeName(bareFile).replace('\'', "''").prepend('\'').append('\'') + " AS bare";
    BareImport::Check(sqlite3_exec(db, attach.constData(), nullptr, nullptr, nullptr), db, "attach");
    const char* row = "SELECT typeof(BBS_ID) || quote(BBS_ID) || typeof(ID) || quote(ID) || typeof(Read) || quote(Read)"
                      " || quote(Subject) || quote(Homepage) || quote(Mail) || quote(PostName)"
                      " || typeof(PostDate) || printf('%!.17g', PostDate) || typeof(InReplyTo) || quote(InReplyTo)"
                      " || quote(Body) || typeof(RootThread) || quote(RootThread) || typeof(Mark) || quote(Mark)";
    const QByteArray sql = QByteArray("SELECT count(*) FROM (") + row + " FROM main.Message EXCEPT " + row
        + " FROM bare.Message) UNION ALL SELECT count(*) FROM (" + row + " FROM bare.Message EXCEPT " + row
        + " FROM main.Message)";
    sqlite3_stmt* st = nullptr;
    long long differ = 0;
    if (BareImport::Check(sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr), db, "compare"))
        while (sqlite3_step(st) == SQLITE_ROW)
            differ += sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return differ;
}

void WriteLog(const QString& logFile, int records)
{
    QString text;
    for (int n = 1; n <= records; ++n)
        text += BenchLog::Record(n) + LogParser::LogSeparator;
    const QByteArray bytes = AnsiCodePage::fromUnicode(text);
    QFile f(logFile + QStringLiteral(".part"));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.close();
    QFile::rename(logFile + QStringLiteral(".part"), logFile);
    std::printf("log file: %d records, %.1f MB\n", records, bytes.size() / 1e6);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int records = argc > 1 ? std::atoi(argv[1]) : 100000;
    const QString only = argc > 2 ? QString::fromLatin1(argv[2]) : QString();
    const bool doEngine = only != QLatin1String("bare"), doBare = only != QLatin1String("engine");
    QTemporaryDir dir;
    mdlApp::SetAppPathForTest(dir.path());

    const QString logFile = only.isEmpty()
        ? dir.filePath(QStringLiteral("past.log"))
        : QDir::tempPath() + QStringLiteral("/quillet-bench-import-%1.log").arg(records);
    if (!QFile::exists(logFile))
        WriteLog(logFile, records);

    double engineMs = 0, bareMs = 0;
    if (doEngine) {
        auto db = mdlMakeDB::CreateLogDatabase(dir.filePath(QStringLiteral("log.mdb")));
        CBBS engine;
        engine.Initialize(db);
        QElapsedTimer t;
        t.start();
        const bool ok = engine.ImportLog(3, logFile);
        engineMs = t.nsecsElapsed() / 1e6;
        engine.Initialize(nullptr);
        db->Close();
        if (!ok || engine.SaveCount() != records) {
            std::fprintf(stderr, "import failed: %d stored\n", engine.SaveCount());
            return 1;
        }
        std::printf("engine ImportLog (read, decode, parse, store, thread roots):  %8.1f ms\n", engineMs);
    }
    if (doBare) {
        int bareStored = 0;
        bareMs = BareImporter(dir.filePath(QStringLiteral("bare.mdb")), logFile, &bareStored);
        if (bareStored != records) {
            std::fprintf(stderr, "bare import failed: %d stored\n", bareStored);
            return 1;
        }
        std::printf("bare importer (read, decode, parse, store with roots):       %8.1f ms\n", bareMs);
    }
    if (doEngine && doBare) {
        std::printf("engine speed = %.2fx of the bare importer (goal >= 0.80x)\n", bareMs / engineMs);
        const long long differ = RowsThatDiffer(dir.filePath(QStringLiteral("log.mdb")), dir.filePath(QStringLiteral("bare.mdb")));
        std::printf("rows that differ between the two files: %lld\n", differ);
        if (differ != 0)
            return 1;
    }
    return 0;
}
