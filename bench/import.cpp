// Imports a generated 100,000-record CP932 log file through the board engine and, in the same
// run, inserts the same rows into the same table layout with a bare sqlite3 loop; prints both
// times and the engine's speed as a share of the bare loop's (target: at least 25%).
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

#include <sqlite3.h>

#include <cstdio>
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

bool Check(int rc, sqlite3* db, const char* what)
{
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW)
        return true;
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    return false;
}

// The same rows, the plainest way SQLite can take them: one prepared INSERT in one transaction.
double BareLoop(const QString& file, const std::vector<CMessagePtr>& rows)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    QElapsedTimer t;
    t.start();
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    Check(sqlite3_prepare_v2(db,
                             "INSERT INTO Message(BBS_ID, ID, Read, Subject, Homepage, Mail, PostName, PostDate,"
                             " InReplyTo, Body, RootThread, Mark) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)",
                             -1, &st, nullptr),
          db, "prepare");
    for (const CMessagePtr& m : rows) {
        sqlite3_bind_int(st, 1, m->BBS_ID);
        sqlite3_bind_int(st, 2, m->ID);
        sqlite3_bind_int(st, 3, m->Read ? -1 : 0);
        auto text = [&](int slot, const QString& s) {
            sqlite3_bind_text16(st, slot, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
        };
        text(4, m->Subject);
        text(5, m->HomePage);
        text(6, m->Mail);
        text(7, m->PostName);
        sqlite3_bind_double(st, 8, m->PostDate.value);
        sqlite3_bind_int(st, 9, m->InReplyTo);
        text(10, m->Body);
        sqlite3_bind_int(st, 11, m->ID);
        sqlite3_bind_int(st, 12, 0);
        if (!Check(sqlite3_step(st), db, "insert"))
            break;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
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
    std::vector<CMessagePtr> rows;
    for (QStringView r : LogParser::SplitLog(text))
        rows.push_back(LogParser::AnalyseMessage(3, r, false));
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
    const double bareMs = BareLoop(dir.filePath(QStringLiteral("bare.mdb")), rows);

    std::printf("engine ImportLog (read, convert, parse, store, thread roots): %8.1f ms\n", engineMs);
    std::printf("bare sqlite3 INSERT loop (same rows, parsed beforehand):   %8.1f ms\n", bareMs);
    std::printf("engine speed = %.0f%% of the bare loop (target >= 25%%)\n", 100.0 * bareMs / engineMs);
    return 0;
}
