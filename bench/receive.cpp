// Receives a board of 400 pages of 50 records from tools/sample-board over loopback through the
// board engine and, in the same run, the same work done bare: curl fetches the same 400 pages
// with the same cookie (one kept-alive connection) and a bare importer that shares no code with
// the program (bench/BareImport.h) decodes, parses and inserts them into the program's table
// (its four indexes, WAL journal, synchronous=NORMAL), one page one transaction. Prints the times and the receive's time as a multiple
// of the bare one (goal: at most 1.3x).
//   bench_receive [pages] [engine|bare]   (one side alone: for a profiler or farm-bench --vs)
#include "common/mdlApp.h"
#include "engine/CBBS.h"
#include "engine/CBBSProperty.h"
#include "engine/mdlMakeDB.h"

#include "BareImport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kPerPage = 50; // the largest page a board's cookie asks for
constexpr int kRuns = 3;

dao::DatabasePtr FreshDatabase(const QTemporaryDir& dir, const QString& name, const QString& url, int maxCount)
{
    QFile::remove(dir.filePath(name));
    auto db = mdlMakeDB::CreateLogDatabase(dir.filePath(name));
    db->Execute(QStringLiteral("UPDATE BBS SET URL = ?, MaxCount = ? WHERE BBS_ID = 3"), dao::dbFailOnError,
                {url, maxCount});
    return db;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int pages = argc > 1 ? std::atoi(argv[1]) : 400;
    const int messages = pages * kPerPage;
    const QString only = argc > 2 ? QString::fromLatin1(argv[2]) : QString();
    const bool doEngine = only != QLatin1String("bare"), doBare = only != QLatin1String("engine");
    QTemporaryDir dir;
    mdlApp::SetAppPathForTest(dir.path());

    QProcess board;
    board.setProgram(QStringLiteral("python3"));
    board.setArguments({QStringLiteral(QUILLET_SOURCE_DIR "/tools/sample-board/sample_board.py"),
                        QStringLiteral("--messages"), QString::number(messages)});
    board.start();
    if (!board.waitForReadyRead(10000)) {
        std::fprintf(stderr, "the sample board did not start\n");
        return 1;
    }
    const QString base = QString::fromLatin1(board.readLine()).trimmed();
    const QString url = base + QStringLiteral("wbbs.cgi");
    // The board logs every request on its output; keep reading it so that it never blocks.
    QObject::connect(&board, &QProcess::readyReadStandardOutput, [&] { board.readAllStandardOutput(); });

    double engineMs = 1e300, curlMs = 1e300, storeMs = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        // Through the engine: whole log, every page stored.
        if (doEngine) {
            auto db = FreshDatabase(dir, QStringLiteral("log.mdb"), url, messages);
            QFile::remove(CBBSProperty::CookieFileName());
            {
                CBBSProperty p;
                p.GetProperty(3, db);
                p.setDownloadCount(kPerPage);
            }
            CBBS engine;
            engine.setTimeout(30);
            engine.Initialize(db);
            QElapsedTimer t;
            t.start();
            const bool ok = engine.LoadBBS(3, false);
            engineMs = std::min(engineMs, t.nsecsElapsed() / 1e6);
            if (!ok || engine.SaveCount() != messages) {
                std::fprintf(stderr, "receive failed: %d stored\n", engine.SaveCount());
                return 1;
            }
            engine.Initialize(nullptr);
            db->Close();
        }
        if (!doBare)
            continue;

        // curl: the same addresses and cookie in one process, bodies to files.
        QStringList args{QStringLiteral("-s"), QStringLiteral("--fail"), QStringLiteral("-H"),
                         QStringLiteral("Cookie: %1=,,,,20,,,0,%2").arg(url).arg(kPerPage)};
        for (int p = 0; p < pages; ++p)
            args << QStringLiteral("-o") << dir.filePath(QStringLiteral("page%1.txt").arg(p))
                 << url + QStringLiteral("?dousa=log&logmidoku=0&logno=%1").arg(p);
        QProcess curl;
        QElapsedTimer t;
        t.start();
        curl.start(QStringLiteral("curl"), args);
        // The board's request log must be read meanwhile, or its pipe fills and it stalls.
        QElapsedTimer limit;
        limit.start();
        while (!curl.waitForFinished(20) && limit.elapsed() < 120000)
            if (board.waitForReadyRead(0))
                board.readAllStandardOutput();
        curlMs = std::min(curlMs, t.nsecsElapsed() / 1e6);
        if (curl.exitCode() != 0) {
            std::fprintf(stderr, "curl failed\n");
            return 1;
        }

        // The bare store of what curl fetched: each page decoded, its line ends made CR LF,
        // parsed and inserted in a transaction of its own.
        QFile::remove(dir.filePath(QStringLiteral("store.mdb")));
        sqlite3* bare = BareImport::CreateFile(QFile::encodeName(dir.filePath(QStringLiteral("store.mdb"))));
        int stored = 0;
        t.restart();
        {
            BareImport::Importer importer(bare);
            for (int p = 0; p < pages; ++p) {
                QFile f(dir.filePath(QStringLiteral("page%1.txt").arg(p)));
                f.open(QIODevice::ReadOnly);
                const QString text = BareImport::CrLf(BareImport::DecodeCp932(f.readAll()));
                sqlite3_exec(bare, "BEGIN", nullptr, nullptr, nullptr);
                stored += importer.Store(3, text);
                sqlite3_exec(bare, "COMMIT", nullptr, nullptr, nullptr);
            }
        }
        storeMs = std::min(storeMs, t.nsecsElapsed() / 1e6);
        sqlite3_close(bare);
        if (stored != messages) {
            std::fprintf(stderr, "storing failed: %d stored\n", stored);
            return 1;
        }
    }
    board.kill();
    board.waitForFinished();

    std::printf("%d pages of %d records, best of %d runs\n", pages, kPerPage, kRuns);
    if (doEngine)
        std::printf("engine LoadBBS (fetch, decode, parse, store, thread roots): %8.1f ms\n", engineMs);
    if (doBare) {
        std::printf("curl fetch of the same pages:                              %8.1f ms\n", curlMs);
        std::printf("bare store of those pages (decode, parse, insert):         %8.1f ms\n", storeMs);
    }
    if (doEngine && doBare)
        std::printf("receive = %.2fx of curl plus the bare store (goal <= 1.3x)\n", engineMs / (curlMs + storeMs));
    return 0;
}
