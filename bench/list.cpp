// Filling the message lists of the main window on a log of 100,000 messages: the board list
// with a page of 1000, the result list with 100,000 message rows and with 100,000 plain rows.
// Each figure beside its baseline: the same query run by the engine with every row read out,
// the floor any list fill stands on. Goals: 1000 rows <= 100 ms, 100,000 rows <= 1 s.
#include "common/CIniFile.h"
#include "common/mdlApp.h"
#include "engine/CBBS.h"
#include "engine/mdlMain.h"
#include "engine/mdlMakeDB.h"
#include "mainwindow/MessageListModel.h"
#include "mainwindow/frmView.h"
#include "platform/dao/Recordset.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

constexpr int kMessages = 100000;
volatile int g_sink = 0;

void MakeLog(const QString& file)
{
    auto db = mdlMakeDB::CreateLogDatabase(file);
    db->BeginTrans();
    db->Execute(QStringLiteral("DELETE FROM BBS"));
    db->Execute(QStringLiteral("INSERT INTO BBS VALUES(1, 'bench', 'B1', 'http://127.0.0.1:9/b.cgi', "
                               "'http://127.0.0.1:9/b.html', 100, -1, True, 0, '', 'b1')"));
    const QString body = QString(QStringLiteral("本文の一行目です。\r\n")).repeated(8);
    for (int id = 1; id <= kMessages; ++id)
        db->Execute(QStringLiteral("INSERT INTO Message VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"), 0,
                    {1, id, id % 3 == 0 ? 0 : -1, QStringLiteral("話題その%1").arg(id), QString(),
                     QStringLiteral("user@example.com"), QStringLiteral("投稿者%1").arg(id % 13),
                     45000.0 + id / 1000.0, id % 7 == 0 ? id - 1 : 0, body, id % 7 == 0 ? id - 1 : id,
                     id % 50 == 0 ? 1 : 0});
    db->CommitTrans();
    db->Close();
}

double Ms(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// The engine's part alone: run the query and read every field of every row.
double Baseline(CBBS& engine, const QString& sql)
{
    return Ms([&] {
        engine.ExecSQL(sql);
        dao::Recordset* rs = engine.Recordset();
        rs->MoveFirst();
        int n = 0;
        while (!rs->isEOF()) {
            for (int k = 0; k < rs->FieldCount(); ++k)
                n += rs->Fields(k).Value().isValid();
            rs->MoveNext();
        }
        g_sink = n;
    });
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/quillet-bench-XXXXXX"));
    mdlApp::SetAppPathForTest(dir.path());
    QDir(dir.path()).mkpath(QStringLiteral("image"));
    QDir(dir.path()).mkpath(QStringLiteral("cache"));
    QDir(dir.path()).mkpath(QStringLiteral("errorlog"));
    const QString file = dir.path() + QStringLiteral("/log.mdb");
    std::printf("making a log of %d messages...\n", kMessages);
    MakeLog(file);

    mdlMain::gDB = mdlMakeDB::OpenLogDatabase(file);
    mdlMain::gIni = std::make_unique<CIniFile>();
    mdlMain::gIni->Load(dir.path() + QStringLiteral("/quillet.ini"));
    mdlMain::LoadOption();
    mdlMain::gBBS_ID = 1;
    mdlMain::CheckFolders();

    auto* w = new frmView;
    w->Form_Load();
    w->show();
    QCoreApplication::processEvents();

    CBBS engine;
    engine.Initialize(mdlMain::gDB);

    struct Case {
        const char* name;
        int32_t addMax;
        int32_t list;
        QString sql;
        double goal;
    };
    const Case cases[] = {
        {"list 0, 1000 messages", 1000, 0,
         QStringLiteral("SELECT TOP 1000 *  FROM Message WHERE BBS_ID = 1 ORDER BY ID DESC"), 100},
        {"list 1, 100,000 messages", kMessages, 1, QStringLiteral("SELECT *  FROM Message WHERE BBS_ID = 1"), 1000},
        {"list 1, 100,000 plain rows", kMessages, 1,
         QStringLiteral("SELECT ID, Subject, PostName, PostDate, Read  FROM Message WHERE BBS_ID = 1"), 1000},
    };
    for (const Case& c : cases) {
        mdlMain::AddMax = c.addMax;
        const double base = Baseline(engine, c.sql);
        bool ok = false;
        const double ms = Ms([&] {
            ok = w->ShowSQLResult(c.sql, c.list);
            QCoreApplication::processEvents(); // the view lays the rows out
        });
        std::printf("%-28s %8.1f ms (goal %5.0f ms, %s)  baseline query+read %8.1f ms  rows %d%s\n", c.name, ms,
                    c.goal, ms <= c.goal ? "met" : "MISSED", base, w->ListModel(c.list)->count(), ok ? "" : " FAILED");
    }

    w->close();
    QCoreApplication::processEvents();
    delete frmView::Instance();
    mdlMain::EndApplication();
    return 0;
}
