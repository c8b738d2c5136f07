/*
 * Turns a command number from a menu or toolbar into one action: a receive run, an import, a
 * posting page, a web page or closing the window. It keeps no state, and the checks for a running
 * engine are left to the functions it calls.
 */
#include "mainwindow/mdlFunc.h"

#include "common/mdlApp.h"
#include "common/mdlExecuteLite.h"
#include "engine/mdlMain.h"
#include "mainwindow/frmView.h"
#include "mainwindow/mdlLoad.h"
#include "platform/Interaction.h"

namespace mdlFunc {

void ExecuteFunction(int32_t FuncNo)
{
    switch (FuncNo) {
    case funcImportFile:
        mdlLoad::ImportLogFile();
        break;
    case funcImportInternet:
    case funcExport:
        // Titled with the program's name alone, without the version.
        Interaction::MsgBox(QStringLiteral("未実装m(_ _)m"), Interaction::vbOKOnly,
                            QString::fromLatin1(mdlApp::kProductName));
        break;
    case funcImportKakolog:
        mdlExecuteLite::ExecuteLite(QString::fromLatin1(kKakologURL), QString(), QStringLiteral("open"));
        break;
    case funcExit:
        if (frmView* w = frmView::Instance())
            w->close();
        break;
    // This command passes NoReadLoad as true and funcAllLoad as false; both visit commands pass
    // true and differ only in the boards they take.
    case funcLoad:
        mdlLoad::LoadCurrentBBS();
        break;
    case funcAllLoad:
        mdlLoad::AllLoadCurrentBBS();
        break;
    case funcVisitLoad:
        mdlLoad::VisitLoadBBS();
        break;
    case funcAllVisitLoad:
        mdlLoad::AllVisitLoadBBS();
        break;
    case funcNew:
        mdlLoad::SendNewMessage(mdlMain::gBBS_ID);
        break;
    case funcReply:
        mdlLoad::SendReplyMessage();
        break;
    default:
        break;
    }
}

} // namespace mdlFunc
