// Receives board 1 of the sample log from a local sample board (started from the script given
// as the second argument) and saves pictures into the folder given as the first: the progress
// window during the receive with the board's page tab shown, the same at its end, and the main
// window once the progress window is closed.
// Run under a real or virtual display (tools/screenshots.sh).
#include "common/CIniFile.h"
#include "common/mdlApp.h"
#include "dialogs/mdlResource.h"
#include "engine/CBBSProperty.h"
#include "engine/mdlMain.h"
#include "engine/mdlMakeDB.h"
#include "mainwindow/frmLoadDlg.h"
#include "mainwindow/frmView.h"
#include "mainwindow/mdlFormVariable.h"
#include "mainwindow/mdlFunc.h"
#include "ShotSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

using ShotSupport::saveScreen;
using ShotSupport::settle;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app.setWindowIcon(mdlResource::LoadResIcon(QStringLiteral("MAINICON")));
    app.setQuitOnLastWindowClosed(false);
    if (argc < 3) {
        QTextStream(stderr) << "usage: receive_shot OUTPUT-FOLDER SAMPLE-BOARD-SCRIPT\n";
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');

    QProcess board;
    board.start(QStringLiteral("python3"), {QString::fromLocal8Bit(argv[2]), QStringLiteral("--messages"),
                                            QStringLiteral("3060")});
    if (!board.waitForReadyRead(10000))
        return 1;
    const QString base = QString::fromLatin1(board.readLine()).trimmed();

    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/quillet-shot-XXXXXX"));
    const bool opened = ShotSupport::OpenSampleProgram(folder, [&] {
        mdlMain::gDB->Execute(QStringLiteral("UPDATE BBS SET URL = ? WHERE BBS_ID = 1"), 0,
                              {base + QStringLiteral("slow-40/wbbs.cgi")});
        CBBSProperty p;
        p.GetProperty(1, mdlMain::gDB);
        p.setNoReadPoint(3000);
    });
    if (!opened)
        return 1;
    mdlMain::gBBS_ID = 1;
    mdlMain::InitWebSearch();
    mdlMain::CheckFolders();

    if (!frmView::ShowMainWindow())
        return 1;
    frmView* w = frmView::Instance();
    w->setGeometry(20, 20, 960, 680);
    settle(800);

    bool ok = false;
    QTimer::singleShot(1500, w, [&] {
        frmLoadDlg* dlg = mdlFormVariable::gLoadDlg;
        if (!dlg || !dlg->IsLoad())
            return;
        // The board's tab comes after the log's.
        dlg->TabStrip->setCurrentIndex(dlg->TabStrip->count() - 1);
        dlg->TabStrip_Click();
        settle(600);
        ok = saveScreen(out + QStringLiteral("receive-progress.png"));
    });
    mdlFunc::ExecuteFunction(mdlFunc::funcLoad);
    settle(300);
    ok = saveScreen(out + QStringLiteral("receive-done.png")) && ok;
    if (mdlFormVariable::gLoadDlg)
        mdlFormVariable::gLoadDlg->close();
    settle(500);
    ok = saveScreen(out + QStringLiteral("receive-after.png")) && ok;

    w->close();
    settle(300);
    board.kill();
    board.waitForFinished();
    return ok ? 0 : 1;
}
