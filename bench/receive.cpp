// Receives a 20-page board from tools/sample-board over loopback through the board engine and,
// in the same run, fetches the same 20 pages with curl and stores them through an import; prints
// the times and the receive's time as a multiple of curl plus storing (target: within 1.5x).
//   bench_receive [pages]
#include "common/mdlApp.h"
#include "engine/CBBS.h"
#include "engine/CBBSProperty.h"
#include "engine/mdlMakeDB.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kPerPage = 30; // the board's page size without a cookie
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
    const int pages = argc > 1 ? std::atoi(argv[1]) : 20;
    QTemporaryDir dir;
    mdlApp::SetAppPathForTest(dir.path());

    QProcess board;
    board.setProgram(QStringLiteral("python3"));
    board.setArguments({QStringLiteral(QUILLET_SOURCE_DIR "/tools/sample-board/sample_board.py"),
                        QStringLiteral("--messages"), QString::number(pages * kPerPage)});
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
        auto db = FreshDatabase(dir, QStringLiteral("log.mdb"), url, pages * kPerPage);
        QFile::remove(CBBSProperty::CookieFileName());
        CBBS engine;
        engine.setTimeout(30);
        engine.Initialize(db);
        QElapsedTimer t;
        t.start();
        const bool ok = engine.LoadBBS(3, false);
        engineMs = std::min(engineMs, t.nsecsElapsed() / 1e6);
        if (!ok || engine.SaveCount() != pages * kPerPage) {
            std::fprintf(stderr, "receive failed: %d stored\n", engine.SaveCount());
            return 1;
        }
        engine.Initialize(nullptr);
        db->Close();

        // curl: the same addresses in one process (one kept-alive connection), bodies to files.
        QStringList args{QStringLiteral("-s"), QStringLiteral("--fail")};
        for (int p = 0; p < pages; ++p)
            args << QStringLiteral("-o") << dir.filePath(QStringLiteral("page%1.txt").arg(p))
                 << url + QStringLiteral("?dousa=log&logmidoku=0&logno=%1").arg(p);
        QProcess curl;
        t.restart();
        curl.start(QStringLiteral("curl"), args);
        curl.waitForFinished(60000);
        curlMs = std::min(curlMs, t.nsecsElapsed() / 1e6);
        if (curl.exitCode() != 0) {
            std::fprintf(stderr, "curl failed\n");
            return 1;
        }

        // Storing the pages curl fetched: the same parse and store, one page (one transaction)
        // at a time.
        auto db2 = FreshDatabase(dir, QStringLiteral("store.mdb"), url, pages * kPerPage);
        CBBS importer;
        importer.Initialize(db2);
        int stored = 0;
        t.restart();
        for (int p = 0; p < pages; ++p) {
            importer.ImportLog(3, dir.filePath(QStringLiteral("page%1.txt").arg(p)));
            stored += importer.SaveCount();
        }
        storeMs = std::min(storeMs, t.nsecsElapsed() / 1e6);
        if (stored != pages * kPerPage) {
            std::fprintf(stderr, "storing failed: %d stored\n", stored);
            return 1;
        }
        importer.Initialize(nullptr);
        db2->Close();
    }
    board.kill();
    board.waitForFinished();

    std::printf("%d pages of %d records, best of %d runs\n", pages, kPerPage, kRuns);
    std::printf("engine LoadBBS (fetch, convert, parse, store):  %8.1f ms\n", engineMs);
    std::printf("curl fetch of the same pages:                   %8.1f ms\n", curlMs);
    std::printf("storing those pages (ImportLog of each body):  %8.1f ms\n", storeMs);
    std::printf("receive = %.2fx of curl plus storing (target <= 1.5x)\n", engineMs / (curlMs + storeMs));
    return 0;
}
