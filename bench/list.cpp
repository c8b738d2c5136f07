// Start-up and filling the message lists of the main window on a log of 100,000 messages.
// Start-up: mdlMain::Main with the program's splash and main window, to the window shown and
// laid out, beside opening the log and reading the first page through the engine. The lists:
// the board list with a page of 1000, the result list with 100,000 message rows and with
// 100,000 plain rows (AddMax at its largest, 1000, and the question to show all answered Yes),
// each beside the same query run by the engine with every row read out, the floor any list
// fill stands on. Goals: start-up <= 0.5 s, 1000 rows <= 100 ms, 100,000 rows <= 1 s. Each
// fill runs three times; the least time is shown.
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
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "BenchLog.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kMessages = 100000;
constexpr int kRuns = 3;
volatile int g_sink = 0;

void MakeLog(const QString& file)
{
    const QString body = QString(QStringLiteral("本文の一行目です。\r\n")).repeated(8);
    BenchLog::Make(file, kMessages, [&body](int id) -> QVariantList {
        return {1, id, id % 3 == 0 ? 0 : -1, QStringLiteral("話題その%1").arg(id), QString(),
                QStringLiteral("user@example.com"), QStringLiteral("投稿者%1").arg(id % 13),
                45000.0 + id / 1000.0, id % 7 == 0 ? id - 1 : 0, body, id % 7 == 0 ? id - 1 : id,
                id % 50 == 0 ? 1 : 0};
    });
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

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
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
    mdlPrevInstanceWindow::Install();
    mdlMain::SetSplashHooks(&frmSplash::ShowSplash, &frmSplash::UnloadSplash);
    mdlMain::SetMainWindowHook(&frmView::ShowMainWindow);
    bool started = false;
    const double start = Ms([&] {
        started = mdlMain::Main();
        QCoreApplication::processEvents(); // the window lays itself out and paints
    });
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
    const Case cases[] = {
        {"list 0, 1000 messages", 0,
         QStringLiteral("SELECT TOP 1000 *  FROM Message WHERE BBS_ID = 1 ORDER BY ID DESC"), 100},
        {"list 1, 100,000 messages", 1, QStringLiteral("SELECT *  FROM Message WHERE BBS_ID = 1"), 1000},
        {"list 1, 100,000 plain rows", 1,
         QStringLiteral("SELECT ID, Subject, PostName, PostDate, Read  FROM Message WHERE BBS_ID = 1"), 1000},
    };
    for (const Case& c : cases) {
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

    Interaction::SetHandler(nullptr);
    w->close();
    QCoreApplication::processEvents();
    delete frmView::Instance();
    mdlMain::EndApplication();
    return 0;
}
