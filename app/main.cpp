#include "common/mdlApp.h"
#include "controls/GuardedApplication.h"
#include "controls/mdlPrevInstanceWindow.h"
#include "dialogs/frmSplash.h"
#include "dialogs/mdlResource.h"
#include "engine/mdlMain.h"
#include "mainwindow/frmView.h"

int main(int argc, char* argv[])
{
    if (!mdlMain::GraphicalSessionFound(argc, argv))
        return 1;
    mdlMain::CatchPlatformFailure(true);
    GuardedApplication app(argc, argv);
    mdlMain::CatchPlatformFailure(false);
    mdlMain::LoadQtTranslation();
    app.setWindowIcon(mdlResource::LoadResIcon(QStringLiteral("MAINICON")));
    QGuiApplication::setDesktopFileName(mdlApp::GetAppId());
    // The tray can hold the program with no window shown: it ends through the main window's
    // unloading only.
    app.setQuitOnLastWindowClosed(false);

    mdlPrevInstanceWindow::Install();
    mdlMain::SetSplashHooks(&frmSplash::ShowSplash, &frmSplash::UnloadSplash);
    mdlMain::SetMainWindowHook(&frmView::ShowMainWindow);
    if (mdlMain::Main())
        return app.exec();

    // No main window came up: the program ends here.
    frmSplash::UnloadSplash();
    mdlMain::EndApplication();
    return 0;
}
