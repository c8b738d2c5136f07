// The memory of the board list's "all" view at scale: a log of 2,000,000 messages over 16
// boards, the current one holding 800,000. The program starts as a user starts it, the board
// is chosen (its newest page shown), then the all view asks whether to show every message:
//   bench_fullview yes|no
// answers the question so. Printed: resident memory (VmRSS) before the view, at the question,
// the peak (VmHWM, reset before the view) and after it, and after the newest page (F6) that
// drops it; with the time to the question and of the whole view. Goals: at the question
// within 100 MB of before; after yes a peak of at most half of what the view took when it read
// every row into message objects first (1.01 GB on this log); after F6 within 1.2x of before.
// What stays after F6 is mostly the list view's own layout of its largest list (some 40 bytes
// a row, which Qt keeps allocated). The log is made once, under $TMPDIR/quillet-bench-fullview.
#include "common/mdlApp.h"
#include "controls/mdlPrevInstanceWindow.h"
#include "engine/CBBSProperty.h"
#include "engine/mdlMain.h"
#include "engine/mdlMakeDB.h"
#include "mainwindow/MessageListModel.h"
#include "mainwindow/frmView.h"
#include "mainwindow/mdlFormVariable.h"
#include "platform/Interaction.h"

#include "DefaultAnswers.h"
#include "ProcessMemory.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kMessages = 2000000;
constexpr int kBoards = 16;
constexpr int kBoard = 3;          // the current board
constexpr int kBoardShare = 6;     // of every 15 messages, 6 are the current board's (800,000)

using ProcessMemory::ResetPeak;
using ProcessMemory::StatusKb;

double Mb(long kb) { return kb / 1024.0; }

void MakeLog(const QString& file)
{
    mdlMakeDB::CreateLogDatabase(file)->Close();
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Message VALUES(?,?,?,?,?,?,?,?,?,?,?,?)", -1, &s, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    int ids[3 + kBoards] = {};
    for (int i = 0; i < kMessages; ++i) {
        const int board = i % 15 < kBoardShare ? kBoard : 4 + i % 15 - kBoardShare + (i / 15) % 7;
        const int id = ++ids[board];
        QString body;
        for (int line = 0; line < 1 + id % 5; ++line)
            body += QStringLiteral("%1番目の投稿の%2行目です。引用や返事の文章がここに続きます。\r\n").arg(id).arg(line + 1);
        const QByteArray b = body.toUtf8();
        const QByteArray subject = QStringLiteral("話題その%1 Re: 雑談").arg(id).toUtf8();
        const QByteArray home = id % 4 == 0 ? QStringLiteral("http://example.jp/~user%1/").arg(id % 500).toUtf8()
                                            : QByteArray("");
        const QByteArray mail = QStringLiteral("user%1@example.jp").arg(id % 500).toUtf8();
        const QByteArray name = QStringLiteral("投稿者%1").arg(id % 500).toUtf8();
        const int reply = id % 3 == 0 && id > 7 ? id - 1 - id % 7 : 0;
        sqlite3_bind_int(s, 1, board);
        sqlite3_bind_int(s, 2, id);
        sqlite3_bind_int(s, 3, id % 1000 == 0 ? 0 : -1);
        sqlite3_bind_text(s, 4, subject.constData(), int(subject.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 5, home.constData(), int(home.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 6, mail.constData(), int(mail.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 7, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(s, 8, 40000.0 + id / 200.0);
        sqlite3_bind_int(s, 9, reply);
        sqlite3_bind_text(s, 10, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(s, 11, reply ? reply : id);
        sqlite3_bind_int(s, 12, id % 97 == 0 ? 1 + id % 5 : 0);
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(s);
    sqlite3_close(db);
}

// Answers the question to show everything as told, noting memory and time when it comes;
// any other box gets its default button.
class Answers : public DefaultAnswers {
public:
    bool yes = true;
    bool asked = false;
    long rssAtQuestion = 0;
    double msToQuestion = 0;
    QElapsedTimer clock;
    int msgBox(const QString& prompt, int style, const QString& title) override
    {
        if (prompt.contains(QStringLiteral("全件表示しますか？"))) {
            asked = true;
            msToQuestion = clock.nsecsElapsed() / 1e6;
            rssAtQuestion = StatusKb("VmRSS");
            return yes ? Interaction::vbYes : Interaction::vbNo;
        }
        return DefaultAnswers::msgBox(prompt, style, title);
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    const bool yes = argc < 2 || std::strcmp(argv[1], "no") != 0;

    const QString folder = QDir::tempPath() + QStringLiteral("/quillet-bench-fullview");
    const QString file = folder + QStringLiteral("/log.mdb");
    if (!QFile::exists(file)) {
        QDir().mkpath(folder);
        std::printf("making a log of %d messages...\n", kMessages);
        MakeLog(file + QStringLiteral(".part"));
        QFile::rename(file + QStringLiteral(".part"), file);
    }
    QTemporaryDir run(QDir::tempPath() + QStringLiteral("/quillet-bench-XXXXXX"));
    mdlApp::SetAppPathForTest(run.path());
    for (const char* sub : {"image", "cache", "errorlog"})
        QDir(run.path()).mkpath(QLatin1String(sub));
    QFile::link(file, run.path() + QStringLiteral("/log.mdb"));
    Answers answers;
    answers.yes = yes;
    Interaction::SetHandler(&answers);
    mdlPrevInstanceWindow::Install();
    mdlMain::SetMainWindowHook(&frmView::ShowMainWindow);
    if (!mdlMain::Main() || !frmView::Instance()) {
        std::fprintf(stderr, "the main window did not come up\n");
        return 1;
    }
    frmView* w = frmView::Instance();
    // The board chosen as the board menu does.
    mdlMain::gBBS_ID = kBoard;
    mdlFormVariable::gCurBBS->GetProperty(kBoard, mdlMain::gDB);
    w->mnuBBSViewSub_Click(0);
    QCoreApplication::processEvents();

    const long before = StatusKb("VmRSS");
    ResetPeak();
    answers.clock.start();
    w->mnuBBSViewSub_Click(4);
    QCoreApplication::processEvents(); // the view lays the rows out
    const double viewMs = answers.clock.nsecsElapsed() / 1e6;
    const long peak = StatusKb("VmHWM");
    const long after = StatusKb("VmRSS");
    const int listed = w->ListModel(0)->count();

    w->mnuBBSViewSub_Click(0);
    QCoreApplication::processEvents();
    const long afterF6 = StatusKb("VmRSS");

    std::printf("all view of a board of 800,000 messages (a log of %d), answered %s: %d listed\n", kMessages,
                yes ? "yes" : "no", listed);
    std::printf("before the view        %8.1f MB\n", Mb(before));
    std::printf("at the question        %8.1f MB  (+%.1f MB; goal within 100 MB)  after %.0f ms\n",
                Mb(answers.rssAtQuestion), Mb(answers.rssAtQuestion - before), answers.msToQuestion);
    std::printf("peak of the view       %8.1f MB\n", Mb(peak));
    std::printf("after the view         %8.1f MB  the view took %.0f ms\n", Mb(after), viewMs);
    std::printf("after F6               %8.1f MB  (%.2fx before; goal 1.2x)\n", Mb(afterF6),
                double(afterF6) / double(before));
    Interaction::SetHandler(nullptr);
    w->close();
    QCoreApplication::processEvents();
    delete frmView::Instance();
    mdlMain::EndApplication();
    return answers.asked && (yes ? listed >= 800000 : listed == mdlMain::AddMax) ? 0 : 1;
}
