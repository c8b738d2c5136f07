// The runs a user starts from the main window beside the engine doing the same work alone, on
// the same input (offscreen):
//   import: a generated CP932 log file through mdlLoad::ImportLogFiles (the progress dialog
//           open, the main window's handlers on every record) and through CBBS::ImportLog;
//   receive: the whole log of a tools/sample-board board, pages of 50, through
//           mdlLoad::AllLoadCurrentBBS and through CBBS::LoadBBS.
// Each side starts from the same fresh program folder (the program starts once a process, so
// each side runs once: repeat whole processes for a spread); the window side checks that the
// progress rows read what they should afterwards. Prints both times and the window's as a
// multiple of the engine's, in time and in processor time of the whole process (goal: at most 1.2x).
//   bench_runs import|receive [records|pages] [window|engine]   (one side alone: for a profiler
//                                                              or paired whole-process timings)
#include "common/mdlApp.h"
#include "dialogs/frmSplash.h"
#include "engine/CBBS.h"
#include "engine/CBBSProperty.h"
#include "engine/LogParser.h"
#include "engine/mdlMain.h"
#include "engine/mdlMakeDB.h"
#include "mainwindow/frmLoadDlg.h"
#include "mainwindow/frmView.h"
#include "mainwindow/mdlFormVariable.h"
#include "mainwindow/mdlLoad.h"
#include "platform/AnsiCodePage.h"
#include "platform/Interaction.h"
#include "platform/dao/Database.h"

#include "DefaultAnswers.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "BenchLog.h"

namespace {

constexpr int kPerPage = 50;
const QString kCrLf = QStringLiteral("\r\n");

// Processor time of the whole process (every thread of it), in milliseconds.
double CpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

bool Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    return false;
}

// One fresh program folder: no database, no settings.
void Clear(const QTemporaryDir& dir)
{
    for (const QString& name : {QStringLiteral("log.mdb"), QStringLiteral("log.mdb-wal"), QStringLiteral("log.mdb-shm"),
                                QStringLiteral("quillet.ini"), QStringLiteral("cookies.txt")})
        QFile::remove(dir.filePath(name));
    QDir(dir.filePath(QStringLiteral("cache"))).removeRecursively();
}

struct Work {
    bool receive = false;
    QString logFile;   // import
    QString boardUrl;  // receive
    int count = 0;     // records or messages
};

void PointBoard(const dao::DatabasePtr& db, const Work& w)
{
    db->Execute(QStringLiteral("UPDATE BBS SET URL = ?, MaxCount = ? WHERE BBS_ID = 3"), dao::dbFailOnError,
                {w.boardUrl, w.count});
    CBBSProperty p;
    p.GetProperty(3, db);
    p.setDownloadCount(kPerPage);
}

// The engine alone, on a new log of the default boards.
bool EngineRun(const QTemporaryDir& dir, const Work& w, double* ms, double* cpuMs)
{
    Clear(dir);
    auto db = mdlMakeDB::CreateLogDatabase(dir.filePath(QStringLiteral("log.mdb")));
    if (w.receive)
        PointBoard(db, w);
    CBBS engine;
    engine.setTimeout(30);
    engine.Initialize(db);
    QElapsedTimer t;
    t.start();
    const double cpu = CpuMs();
    const bool ok = w.receive ? engine.LoadBBS(3, false) : engine.ImportLog(3, w.logFile);
    *cpuMs = CpuMs() - cpu;
    *ms = t.nsecsElapsed() / 1e6;
    const int stored = engine.SaveCount();
    engine.Initialize(nullptr);
    db->Close();
    if (!ok || stored != w.count)
        return Fail("the engine's run failed");
    return true;
}

// The program as a user starts it, then the run from the main window.
bool WindowRun(const QTemporaryDir& dir, const Work& w, double* ms, double* cpuMs)
{
    Clear(dir);
    if (!mdlMain::Main() || !frmView::Instance())
        return Fail("the main window did not come up");
    frmView* view = frmView::Instance();
    if (w.receive) {
        PointBoard(mdlMain::gDB, w);
        mdlFormVariable::gCurBBS->GetProperty(3, mdlMain::gDB);
    }
    QElapsedTimer t;
    t.start();
    const double cpu = CpuMs();
    if (w.receive)
        mdlLoad::AllLoadCurrentBBS();
    else
        mdlLoad::ImportLogFiles(3, {w.logFile});
    *cpuMs = CpuMs() - cpu;
    *ms = t.nsecsElapsed() / 1e6;

    bool ok = true;
    frmLoadDlg* dlg = mdlFormVariable::gLoadDlg;
    const QStringList rows = dlg && dlg->IsLoad() ? dlg->Infomation().split(kCrLf) : QStringList();
    const QString total = w.receive ? QStringLiteral("雑談掲示板で%1件受信しました。").arg(w.count)
                                    : QStringLiteral("%1件インポートしました。").arg(w.count);
    const QString first = w.receive ? QStringLiteral("雑談掲示板から受信中...")
                                    : w.logFile + QStringLiteral("のインポート中...(1/1)");
    if (rows.value(0) != first || rows.value(2) != total || view->Panel(QStringLiteral("Status"))->text() != total ||
        dlg->lblInfo->text() != dlg->Infomation().replace(kCrLf, QStringLiteral("\n")) ||
        !dlg->txtLog->toPlainText().contains(total))
        ok = Fail("the progress rows do not read what they should");
    view->close();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (frmView::Instance() || mdlMain::gDB)
        return Fail("the main window did not close");
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    const QString what = argc > 1 ? QString::fromLatin1(argv[1]) : QStringLiteral("import");
    const bool receive = what == QLatin1String("receive");
    const int size = argc > 2 ? std::atoi(argv[2]) : (receive ? 400 : 100000);
    const QString only = argc > 3 ? QString::fromLatin1(argv[3]) : QString();
    const bool doWindow = only != QLatin1String("engine"), doEngine = only != QLatin1String("window");

    QTemporaryDir dir;
    mdlApp::SetAppPathForTest(dir.path());
    DefaultAnswers answers;
    Interaction::SetHandler(&answers);
    mdlMain::SetMainWindowHook(&frmView::ShowMainWindow);

    Work w;
    w.receive = receive;
    QProcess board;
    if (receive) {
        w.count = size * kPerPage;
        board.setProgram(QStringLiteral("python3"));
        board.setArguments({QStringLiteral(QUILLET_SOURCE_DIR "/tools/sample-board/sample_board.py"),
                            QStringLiteral("--messages"), QString::number(w.count)});
        board.start();
        if (!board.waitForReadyRead(10000)) {
            std::fprintf(stderr, "the sample board did not start\n");
            return 1;
        }
        w.boardUrl = QString::fromLatin1(board.readLine()).trimmed() + QStringLiteral("wbbs.cgi");
        // The board logs every request: keep reading so that it never blocks.
        QObject::connect(&board, &QProcess::readyReadStandardOutput, [&] { board.readAllStandardOutput(); });
    } else {
        w.count = size;
        QString text;
        for (int n = 1; n <= size; ++n)
            text += BenchLog::Record(n) + LogParser::LogSeparator;
        // Outside the program folder: the runs clear that one.
        w.logFile = QDir(dir.path()).absoluteFilePath(QStringLiteral("past.log"));
        QFile f(w.logFile);
        f.open(QIODevice::WriteOnly);
        f.write(AnsiCodePage::fromUnicode(text));
    }

    double windowMs = 0, engineMs = 0, windowCpu = 0, engineCpu = 0;
    if (doEngine && !EngineRun(dir, w, &engineMs, &engineCpu))
        return 1;
    if (doWindow && !WindowRun(dir, w, &windowMs, &windowCpu))
        return 1;
    if (receive) {
        board.kill();
        board.waitForFinished();
    }
    frmSplash::UnloadSplash();

    const char* name = receive ? "receive" : "import";
    std::printf("%s of %d %s\n", name, size, receive ? "pages of 50" : "records");
    if (doWindow)
        std::printf("through the main window (mdlLoad):  %8.1f ms  CPU %8.1f ms\n", windowMs, windowCpu);
    if (doEngine)
        std::printf("the engine alone (CBBS):            %8.1f ms  CPU %8.1f ms\n", engineMs, engineCpu);
    if (doWindow && doEngine)
        std::printf("%s through the window = %.2fx the engine alone, CPU %.2fx (goal <= %s)\n", name,
                    windowMs / engineMs, windowCpu / engineCpu, "1.2x");
    return 0;
}
