// Start-up and filling the message lists of the main window on a log of 100,000 messages.
// Start-up: mdlMain::Main with the program's splash and main window, to the window shown and
// laid out, beside opening the log and reading the first page through the engine. The lists:
// the board list with a page of 1000, the result list with 100,000 message rows and with
// 100,000 plain rows (AddMax at its largest, 1000, and the question to show all answered Yes),
// each beside the same query run by the engine with every row read out, the floor any list
// fill stands on. Goals: start-up <= 0.5 s, 1000 rows <= 100 ms, 100,000 rows <= 1 s. Each
// fill runs three times; the least time is shown.
// The board list's "all" view at 100,000 and then at 300,000 messages, each run paired with
// the engine's query and read (ExecSQL, then every column the list shows read into its final
// form) and with the same through SQLite alone, on a connection of its own. Goals: at most 1.3x
// the engine's query and read, and the 300,000 view at most 3.3x the 100,000 one (medians).
// "bench_list all" runs only start-up and this part.
#include "common/CIniFile.h"
#include "common/mdlApp.h"
#include "controls/mdlPrevInstanceWindow.h"
#include "dialogs/frmSplash.h"
#include "engine/CBBS.h"
#include "engine/mdlMain.h"
#include "engine/mdlMakeDB.h"
#include "mainwindow/MessageListModel.h"
#include "mainwindow/frmView.h"
#include "platform/Interaction.h"
#include "platform/dao/Recordset.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "BenchLog.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <span>
#include <vector>

namespace {

constexpr int kMessages = 100000;
constexpr int kRuns = 3;
volatile int g_sink = 0;

// Message id of board 1.
QVariantList Row(int id)
{
    static const QString body = QString(QStringLiteral("本文の一行目です。\r\n")).repeated(8);
    return {1, id, id % 3 == 0 ? 0 : -1, QStringLiteral("話題その%1").arg(id), QString(),
            QStringLiteral("user@example.com"), QStringLiteral("投稿者%1").arg(id % 13),
            45000.0 + id / 1000.0, id % 7 == 0 ? id - 1 : 0, body, id % 7 == 0 ? id - 1 : id,
            id % 50 == 0 ? 1 : 0};
}

void MakeLog(const QString& file)
{
    BenchLog::Make(file, kMessages, Row);
}

using BenchLog::Ms;

// The engine's part alone: run the query and read every field of every row.
void QueryAndRead(CBBS& engine, const QString& sql)
{
    engine.ExecSQL(sql);
    dao::Recordset* rs = engine.Recordset();
    int n = 0;
    if (!(rs->isBOF() && rs->isEOF())) {
        rs->MoveFirst();
        while (!rs->isEOF()) {
            for (int k = 0; k < rs->FieldCount(); ++k)
                n += rs->Fields(k).Value().isValid();
            rs->MoveNext();
        }
    }
    g_sink = n;
}

// Answers every question with Yes (show all; create a missing folder) and counts the boxes.
class Answers : public Interaction::Handler {
public:
    int boxes = 0;
    int msgBox(const QString&, int style, const QString&) override
    {
        ++boxes;
        const int buttons = Interaction::ButtonsOf(style);
        return buttons == Interaction::vbYesNo || buttons == Interaction::vbYesNoCancel ? Interaction::vbYes
                                                                                       : Interaction::vbOK;
    }
    QString inputBox(const QString&, const QString&, const QString&, bool* cancelled) override
    {
        if (cancelled)
            *cancelled = true;
        return QString();
    }
    bool shellOpen(const QString&, const QString&, const QString&, const QString&) override { return false; }
};

const char* Verdict(double ms, double goal)
{
    return ms <= goal ? "met" : "MISSED";
}

// The rows of the all view with the columns the list shows (all but the body, which it reads
// only for a row it shows), the texts as QString, kept in a vector.
struct ListedRow {
    int bbs, id, read, inReplyTo, root, mark;
    double date;
    QString subject, homePage, mail, name;
};
const char* const kAllSql = "SELECT *  FROM Message WHERE BBS_ID = 1 ORDER BY ID DESC";

// The engine's query and read: ExecSQL, then every listed column of every row.
void EngineAllView(CBBS& engine)
{
    engine.ExecSQL(QString::fromLatin1(kAllSql));
    dao::Recordset* rs = engine.Recordset();
    std::vector<ListedRow> rows;
    for (rs->MoveFirst(); !rs->isEOF(); rs->MoveNext()) {
        auto v = [rs](int k) { return rs->Fields(k).Value(); };
        rows.push_back({v(0).toInt(), v(1).toInt(), v(2).toInt(), v(8).toInt(), v(10).toInt(), v(11).toInt(),
                        v(7).value<VbDate>().value, v(3).toString(), v(4).toString(), v(5).toString(),
                        v(6).toString()});
    }
    engine.CloseLogMessages();
    g_sink = static_cast<int>(rows.size());
}

// The same through SQLite alone, on a connection of its own.
void BareAllView(const QString& file)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM Message WHERE BBS_ID = 1 ORDER BY ID DESC", -1, &s, nullptr);
    auto text = [s](int c) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)), sqlite3_column_bytes(s, c));
    };
    std::vector<ListedRow> rows;
    while (sqlite3_step(s) == SQLITE_ROW)
        rows.push_back({sqlite3_column_int(s, 0), sqlite3_column_int(s, 1), sqlite3_column_int(s, 2),
                        sqlite3_column_int(s, 8), sqlite3_column_int(s, 10), sqlite3_column_int(s, 11),
                        sqlite3_column_double(s, 7), text(3), text(4), text(5), text(6)});
    sqlite3_finalize(s);
    sqlite3_close(db);
    g_sink = static_cast<int>(rows.size());
}

struct MinMedian {
    double min, median;
};

MinMedian Figures(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return {v.front(), n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2};
}

struct Paired {
    MinMedian view, engine, bare, toEngine, toBare; // the ratios pair by pair
};

// The all view of board 1, the engine's query and read and SQLite alone, in turn, runs times.
Paired AllView(frmView* w, CBBS& engine, const QString& file, int runs)
{
    std::vector<double> view, eng, bare, toEngine, toBare;
    for (int run = 0; run < runs; ++run) {
        view.push_back(Ms([&] {
            w->mnuBBSViewSub_Click(4);
            QCoreApplication::processEvents(); // the view lays the rows out
        }));
        eng.push_back(Ms([&] { EngineAllView(engine); }));
        bare.push_back(Ms([&] { BareAllView(file); }));
        toEngine.push_back(view.back() / eng.back());
        toBare.push_back(view.back() / bare.back());
    }
    return {Figures(view), Figures(eng), Figures(bare), Figures(toEngine), Figures(toBare)};
}

void PrintAllView(const char* name, const Paired& p, int rows)
{
    std::printf("%-28s %7.1f / %7.1f ms (min / median)  engine query+read %7.1f / %7.1f  ratio %4.2f / %4.2f "
                "(goal 1.30, %s)  SQLite alone %7.1f / %7.1f  ratio %4.2f / %4.2f  rows %d\n",
                name, p.view.min, p.view.median, p.engine.min, p.engine.median, p.toEngine.min, p.toEngine.median,
                p.toEngine.median <= 1.3 ? "met" : "MISSED", p.bare.min, p.bare.median, p.toBare.min,
                p.toBare.median, rows);
}

// Start-up with many stored messages and few unread ones, one start-up per process so that
// whole-process runs can be paired:
//   bench_list startup big     a log of 1,000,000 messages over the 16 boards, 10,000 unread
//   bench_list startup alone   a log of those 10,000 unread messages alone
// Goal: big at most 2x alone. The logs are made once, as an earlier build leaves them (no
// index of the layer's beyond the page index), under $TMPDIR/quillet-bench-startup.
constexpr int kStartupMessages = 1000000;
constexpr int kStartupUnread = 10000;

void MakeStartupLog(const QString& file, bool all)
{
    mdlMakeDB::CreateLogDatabase(file)->Close();
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Message VALUES(?,?,?,?,'','user@example.com',?,?,?,?,?,0)", -1, &s, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    const QByteArray body = QStringLiteral("本文の一行目です。\r\n本文の二行目です。").toUtf8();
    const int step = kStartupMessages / kStartupUnread;
    for (int i = 0; i < kStartupMessages; ++i) {
        const bool unread = i % step == 0;
        if (!all && !unread)
            continue;
        const int board = 3 + i % 16;
        const int id = 1 + i / 16;
        const QByteArray subject = QStringLiteral("話題その%1").arg(id).toUtf8();
        const QByteArray name = QStringLiteral("投稿者%1").arg(id % 13).toUtf8();
        sqlite3_bind_int(s, 1, board);
        sqlite3_bind_int(s, 2, id);
        sqlite3_bind_int(s, 3, unread ? 0 : -1);
        sqlite3_bind_text(s, 4, subject.constData(), int(subject.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 5, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(s, 6, 45000.0 + id / 1000.0);
        sqlite3_bind_int(s, 7, 0);
        sqlite3_bind_text(s, 8, body.constData(), int(body.size()), SQLITE_STATIC);
        sqlite3_bind_int(s, 9, id);
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(s);
    sqlite3_close(db);
}

// mdlMain::Main with the program's splash and main window, to the window shown and laid out:
// the milliseconds it took.
double StartUp(bool* started)
{
    mdlPrevInstanceWindow::Install();
    mdlMain::SetSplashHooks(&frmSplash::ShowSplash, &frmSplash::UnloadSplash);
    mdlMain::SetMainWindowHook(&frmView::ShowMainWindow);
    return Ms([&] {
        *started = mdlMain::Main();
        QCoreApplication::processEvents(); // the window lays itself out and paints
    });
}

int StartupBench(const QString& which)
{
    const bool big = which == QLatin1String("big");
    if (!big && which != QLatin1String("alone")) {
        std::fprintf(stderr, "bench_list startup big|alone\n");
        return 2;
    }
    const QString folder = QDir::tempPath() + QStringLiteral("/quillet-bench-startup/") + which;
    const QString file = folder + QStringLiteral("/log.mdb");
    if (!QFile::exists(file)) {
        QDir().mkpath(folder);
        std::printf("making the %s log...\n", qPrintable(which));
        MakeStartupLog(file + QStringLiteral(".part"), big);
        QFile::rename(file + QStringLiteral(".part"), file);
    }
    // A program folder of its own for every run, on the log made once.
    QTemporaryDir run(QDir::tempPath() + QStringLiteral("/quillet-bench-XXXXXX"));
    mdlApp::SetAppPathForTest(run.path());
    for (const char* sub : {"image", "cache", "errorlog"})
        QDir(run.path()).mkpath(QLatin1String(sub));
    QFile::link(file, run.path() + QStringLiteral("/log.mdb"));
    Answers answers;
    Interaction::SetHandler(&answers);
    bool started = false;
    const double ms = StartUp(&started);
    frmView* w = frmView::Instance();
    std::printf("start-up, %s: %.1f ms%s\n", qPrintable(which), ms, started && w && w->isVisible() ? "" : " FAILED");
    Interaction::SetHandler(nullptr);
    if (w) {
        w->close();
        QCoreApplication::processEvents();
        delete frmView::Instance();
    }
    mdlMain::EndApplication();
    return started ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    if (argc > 2 && QLatin1String(argv[1]) == QLatin1String("startup"))
        return StartupBench(QString::fromLatin1(argv[2]));
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/quillet-bench-XXXXXX"));
    mdlApp::SetAppPathForTest(dir.path());
    QDir(dir.path()).mkpath(QStringLiteral("image"));
    QDir(dir.path()).mkpath(QStringLiteral("cache"));
    QDir(dir.path()).mkpath(QStringLiteral("errorlog"));
    const QString file = dir.path() + QStringLiteral("/log.mdb");
    std::printf("making a log of %d messages...\n", kMessages);
    MakeLog(file);
    Answers answers;
    Interaction::SetHandler(&answers);

    // Start-up. Its floor: the log opened and the first page (AddMax 100, the default) read.
    const double startFloor = Ms([&] {
        dao::DatabasePtr db = mdlMakeDB::OpenLogDatabase(file);
        CBBS engine;
        engine.Initialize(db);
        QueryAndRead(engine, QStringLiteral("SELECT TOP 100 *  FROM Message WHERE BBS_ID = 1 ORDER BY ID DESC"));
        engine.CloseLogMessages();
        db->Close();
    });
    bool started = false;
    const double start = StartUp(&started);
    frmView* w = frmView::Instance();
    std::printf("%-28s %8.1f ms (goal %5.0f ms, %s)  baseline open+first page %5.1f ms  rows %d%s\n", "start-up",
                start, 500.0, Verdict(start, 500), startFloor, w ? w->ListModel(0)->count() : 0,
                started && w && w->isVisible() ? "" : " FAILED");
    if (!started || !w)
        return 1;

    CBBS engine;
    engine.Initialize(mdlMain::gDB);
    mdlMain::AddMax = 1000; // the largest the settings allow

    struct Case {
        const char* name;
        int32_t list;
        QString sql;
        double goal;
    };
    const bool allOnly = argc > 1 && std::strcmp(argv[1], "all") == 0;
    const Case cases[] = {
        {"list 0, 1000 messages", 0,
         QStringLiteral("SELECT TOP 1000 *  FROM Message WHERE BBS_ID = 1 ORDER BY ID DESC"), 100},
        {"list 1, 100,000 messages", 1, QStringLiteral("SELECT *  FROM Message WHERE BBS_ID = 1"), 1000},
        {"list 1, 100,000 plain rows", 1,
         QStringLiteral("SELECT ID, Subject, PostName, PostDate, Read  FROM Message WHERE BBS_ID = 1"), 1000},
    };
    for (const Case& c : allOnly ? std::span<const Case>() : std::span<const Case>(cases)) {
        double base = 1e100, ms = 1e100;
        bool ok = true;
        for (int run = 0; run < kRuns; ++run) {
            base = std::min(base, Ms([&] { QueryAndRead(engine, c.sql); }));
            ms = std::min(ms, Ms([&] {
                ok = w->ShowSQLResult(c.sql, c.list) && ok;
                QCoreApplication::processEvents(); // the view lays the rows out
            }));
        }
        std::printf("%-28s %8.1f ms (goal %5.0f ms, %s)  baseline query+read %8.1f ms  rows %d%s\n", c.name, ms,
                    c.goal, Verdict(ms, c.goal), base, w->ListModel(c.list)->count(), ok ? "" : " FAILED");
    }

    // The all view, then the same board grown to 300,000 messages.
    constexpr int kAllRuns = 5;
    mdlMain::gBBS_ID = 1;
    const Paired small = AllView(w, engine, file, kAllRuns);
    PrintAllView("all view, 100,000 messages", small, w->ListModel(0)->count());
    std::printf("growing the board to %d messages...\n", 3 * kMessages);
    mdlMain::gDB->BeginTrans();
    for (int id = kMessages + 1; id <= 3 * kMessages; ++id)
        mdlMain::gDB->Execute(QStringLiteral("INSERT INTO Message VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"), 0,
                              Row(id));
    mdlMain::gDB->CommitTrans();
    const Paired large = AllView(w, engine, file, kAllRuns);
    PrintAllView("all view, 300,000 messages", large, w->ListModel(0)->count());
    const double growth = large.view.median / small.view.median;
    std::printf("%-28s %8.2f x the 100,000 view (medians; goal 3.30, %s)\n", "all view growth", growth,
                growth <= 3.3 ? "met" : "MISSED");

    Interaction::SetHandler(nullptr);
    w->close();
    QCoreApplication::processEvents();
    delete frmView::Instance();
    mdlMain::EndApplication();
    return 0;
}
