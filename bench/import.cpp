// Imports a generated 100,000-record CP932 log file through the board engine and, in the same
// run, through a bare importer that shares no code with the program (bench/BareImport.h: its
// own decoding, split and parse, a plain table with the log's key and RootThread index, no
// triggers, SQLite's default pragmas). Prints both times and the engine's speed as a share of
// the bare importer's (goal: at least 0.8x).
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

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <vector>

namespace {

QString Record(int n)
{
    const QString reply = n % 3 == 0 && n > 1 ? QString::number(n - 1 - n % 7) : QString();
    QString body;
    for (int line = 0; line < 1 + n % 6; ++line)
        body += QStringLiteral("%1番目の投稿の%2行目です。引用や返事の文章がここに続きます。\r\n").arg(n).arg(line + 1);
    body += QStringLiteral("> 引用された行 ①②③");
    const int minutes = n * 7;
    return QStringLiteral("記事番号　　：%1\r\n題名　　　：題名%1 It's a | test\r\n"
                          "ホームページ　　　：http://example.jp/~user%2/\r\nメール　　　：user%2@example.jp\r\n"
                          "投稿者　　　：投稿者%2\r\n投稿日　　　：%3/%4/%5（月） %6:%7:00\r\n返信元　　　　：%8\r\n本文\r\n%9")
        .arg(n)
        .arg(n % 500)
        .arg(2000 + minutes / 525600)
        .arg(1 + minutes / 43200 % 12, 2, 10, QLatin1Char('0'))
        .arg(1 + minutes / 1440 % 28, 2, 10, QLatin1Char('0'))
        .arg(minutes / 60 % 24, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'))
        .arg(reply)
        .arg(body);
}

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

void WriteLog(const QString& logFile, int records)
{
    QString text;
    for (int n = 1; n <= records; ++n)
        text += Record(n) + LogParser::LogSeparator;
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
    if (doEngine && doBare)
        std::printf("engine speed = %.2fx of the bare importer (goal >= 0.80x)\n", bareMs / engineMs);
    return 0;
}
