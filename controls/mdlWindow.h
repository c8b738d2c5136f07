#pragma once

#include <QList>
#include <QRect>
#include <QString>

#include <cstdint>

class QWidget;

// Helpers over the program's top-level windows. A window handle is the window's QWidget.
namespace mdlWindow {

// A window's restored (neither minimised nor maximised) position and size in twips
// (pixels x 1440 / logical DPI); the geometry QWidget::setGeometry takes back.
struct NormalRect {
    float Left = 0;
    float Top = 0;
    float Width = 0;
    float Height = 0;
};

// Brings hWnd's window to the front: shown when hidden, restored when minimised (a maximised
// one stays maximised), raised and activated. ThreadId is kept for callers; the program has
// one GUI thread, so it changes nothing. Always True.
bool ActivateWindow(QWidget* hWnd, int32_t ThreadId = 0);
// True when hWnd is the active window of the application.
bool IsForegroundWindow(QWidget* hWnd);
QString GetWindowCaption(QWidget* hWnd);
// The class of the window's widget (its meta-object name, "frmView" for the main window).
QString GetWindowClassName(QWidget* hWnd);
NormalRect GetWindowNormalRect(QWidget* hWnd);
// Element 0 is always nullptr; then the top-level windows (shown or not; no menus, pop-ups or
// tooltips), the active one first, then the others by how recently they were active, then
// those never active.
QList<QWidget*> GetTopLevelWindows();

// Where a window restoring a saved place goes. A place that no screen shows any more (a screen
// removed, a value edited by hand) moves onto the nearest screen, frame included, as small as
// that screen needs; one that a screen shows, if only in part, stays as it is. Inside is the
// window's inside as setGeometry takes it; the frame is Window's own once it has one, else a
// title bar above.
QRect OntoNearestScreen(const QWidget* Window, QRect Inside);

// Starts following which window is activated, for the order above. Called by every helper
// here; start-up calls it early through the single-instance check.
void TrackActivation();

} // namespace mdlWindow
