#include "controls/mdlPrevInstanceWindow.h"

#include "common/mdlApp.h"
#include "common/mdlPrevInstance.h"
#include "controls/mdlWindow.h"

#include <QApplication>
#include <QWidget>

namespace mdlPrevInstanceWindow {
namespace {

// A form still being built (never shown nor hidden) is no target yet.
bool IsBuilt(QWidget* w)
{
    return w->isVisible() || w->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

bool IsForm(QWidget* w)
{
    return mdlWindow::GetWindowClassName(w).startsWith(QLatin1String("frm"));
}

} // namespace

void Install()
{
    mdlWindow::TrackActivation();
    mdlPrevInstance::SetActivateHook(&ActivateOwnWindow);
}

bool ActivateOwnWindow()
{
    const QString title = QLatin1String(mdlApp::kProductName);
    const QList<QWidget*> windows = mdlWindow::GetTopLevelWindows();
    for (qsizetype i = 1; i < windows.size(); ++i) {
        QWidget* w = windows[i];
        if (IsBuilt(w) && IsForm(w) && mdlWindow::GetWindowCaption(w).contains(title, Qt::CaseSensitive))
            return mdlWindow::ActivateWindow(w, 0);
    }
    // Still starting: a start-up question waits for the user, or the splash is up.
    if (QWidget* modal = QApplication::activeModalWidget())
        return mdlWindow::ActivateWindow(modal, 0);
    for (qsizetype i = 1; i < windows.size(); ++i) {
        QWidget* w = windows[i];
        if (w->isVisible() && mdlWindow::GetWindowClassName(w) == QLatin1String("frmSplash"))
            return mdlWindow::ActivateWindow(w, 0);
    }
    return false;
}

} // namespace mdlPrevInstanceWindow
