// Starts the main window on the sample log (three boards, 5,000 messages) in a temporary program
// folder and saves pictures of it into the folder given as the first argument: the window, and
// the window with the board menu open. Run under a real or virtual display (tools/screenshots.sh).
#include "common/CIniFile.h"
#include "common/mdlApp.h"
#include "dialogs/mdlResource.h"
#include "engine/mdlMain.h"
#include "engine/mdlMakeDB.h"
#include "mainwindow/frmView.h"
#include "ShotSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTreeView>

using ShotSupport::saveScreen;
using ShotSupport::settle;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app.setWindowIcon(mdlResource::LoadResIcon(QStringLiteral("MAINICON")));
    app.setQuitOnLastWindowClosed(false);
    if (argc < 2) {
        QTextStream(stderr) << "usage: mainwindow_shot OUTPUT-FOLDER\n";
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');

    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/quillet-shot-XXXXXX"));
    if (!ShotSupport::OpenSampleProgram(folder))
        return 1;
    mdlMain::InitWebSearch();
    mdlMain::CheckFolders();

    if (!frmView::ShowMainWindow())
        return 1;
    frmView* w = frmView::Instance();
    w->setGeometry(20, 20, 960, 680);
    settle(800);
    // Show a reply, whose quoted lines are coloured, when the list has one.
    if (QAbstractItemModel* m = w->lsvMsgList[0]->model(); m && m->rowCount() > 0) {
        int row = 0;
        while (row + 1 < m->rowCount() &&
               !m->index(row, 2).data().toString().startsWith(QLatin1String("Re:")))
            ++row;
        w->lsvMsgList[0]->setCurrentIndex(m->index(row, 0));
        w->ShowMessage(0, row, false);
        settle(300);
    }
    bool ok = saveScreen(out + QStringLiteral("mainwindow.png"));

    w->mnuBBS->popup(w->mapToGlobal(QPoint(60, 0)));
    settle(300);
    w->mnuBBSMove->popup(w->mnuBBS->geometry().topRight());
    settle(500);
    ok = saveScreen(out + QStringLiteral("mainwindow-boards.png")) && ok;
    w->mnuBBSMove->hide();
    w->mnuBBS->hide();

    w->close();
    settle(200);
    return ok ? 0 : 1;
}
