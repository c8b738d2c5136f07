#include "dialogs/frmSplash.h"
#include "dialogs/mdlResource.h"
#include "engine/mdlMain.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app.setWindowIcon(mdlResource::LoadResIcon(QStringLiteral("MAINICON")));

    mdlMain::SetSplashHooks(&frmSplash::ShowSplash, &frmSplash::UnloadSplash);
    mdlMain::Main();

    // Until there is a main window, which closes the splash when it has loaded and shuts the
    // program down when it unloads, the program ends here.
    frmSplash::UnloadSplash();
    mdlMain::EndApplication();
    return 0;
}
