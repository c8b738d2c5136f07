// Imports a generated 100,000-record CP932 log file through the board engine and, in the same
// run, through a bare importer doing the same work the plainest way: read the file, decode CP932
// with one iconv call, split and parse the records, compute the thread roots in memory and insert
// every row with its root through one prepared statement in one transaction. Prints both times
// and the engine's speed as a share of the bare importer's (goal: at least 60%).
//   bench_import [records]
#include "common/mdlApp.h"
#include "engine/CBBS.h"
#include "engine/LogParser.h"
#include "engine/mdlMakeDB.h"
#include "platform/AnsiCodePage.h"

#include <QCoreApplication>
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
    sqlite3* db = nullptr;
    sqlite3_open(dbFile.toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int records = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    mdlApp::SetAppPathForTest(dir.path());

    QString text;
    for (int n = 1; n <= records; ++n)
        text += Record(n) + LogParser::LogSeparator;
    const QByteArray bytes = AnsiCodePage::fromUnicode(text);
    const QString logFile = dir.filePath(QStringLiteral("past.log"));
    {
        QFile f(logFile);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    std::printf("log file: %d records, %.1f MB\n", records, bytes.size() / 1e6);

    auto db = mdlMakeDB::CreateLogDatabase(dir.filePath(QStringLiteral("log.mdb")));
    CBBS engine;
    engine.Initialize(db);
    QElapsedTimer t;
    t.start();
    const bool ok = engine.ImportLog(3, logFile);
    const double engineMs = t.nsecsElapsed() / 1e6;
    engine.Initialize(nullptr);
    db->Close();
    if (!ok || engine.SaveCount() != records) {
        std::fprintf(stderr, "import failed: %d stored\n", engine.SaveCount());
        return 1;
    }

    auto bare = mdlMakeDB::CreateLogDatabase(dir.filePath(QStringLiteral("bare.mdb")));
    bare->Close();
    int bareStored = 0;
    const double bareMs = BareImporter(dir.filePath(QStringLiteral("bare.mdb")), logFile, &bareStored);
    if (bareStored != records) {
        std::fprintf(stderr, "bare import failed: %d stored\n", bareStored);
        return 1;
    }

    std::printf("engine ImportLog (read, decode, parse, store, thread roots):  %8.1f ms\n", engineMs);
    std::printf("bare importer (read, decode, parse, store with roots):       %8.1f ms\n", bareMs);
    std::printf("engine speed = %.2fx of the bare importer (goal >= 0.60x)\n", bareMs / engineMs);
    return 0;
}
