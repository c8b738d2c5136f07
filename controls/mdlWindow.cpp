/*
 * Lists, describes and raises the application's top-level windows. An event filter on the
 * application object records each activation in g_activated, and GetTopLevelWindows merges that
 * record with Qt's own window list to get its order. Helpers that depend on or change activation
 * install the filter first, so the record starts with the first such call. The shared lists have
 * no locking and belong to the GUI thread.
 */
#include "controls/mdlWindow.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace mdlWindow {
namespace {

// Most recently activated first.
std::vector<QPointer<QWidget>> g_activated;
// Refilled by each GetTopLevelWindows call; its plain pointers do not notice when a window is
// destroyed.
QList<QWidget*> g_windows;

class ActivationFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt passes WindowActivate on to child widgets too, hence the isWindow test below.
        if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow()) {
                // Removing the old entry first keeps each window listed once: with A, B, C
                // recorded, activating C gives C, A, B.
                std::erase_if(g_activated, [w](const QPointer<QWidget>& p) { return p.isNull() || p == w; });
                g_activated.insert(g_activated.begin(), QPointer<QWidget>(w));
            }
        }
        // Only observes; the event goes on to its receiver.
        return false;
    }
};

bool IsListedWindow(const QWidget* w)
{
    switch (w->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::Desktop:
        return false;
    default:
        return w->isWindow();
    }
}

QSizeF TwipsPerPixel(const QWidget* w)
{
    const double dx = w->logicalDpiX() > 0 ? w->logicalDpiX() : 96.0;
    const double dy = w->logicalDpiY() > 0 ? w->logicalDpiY() : 96.0;
    return {1440.0 / dx, 1440.0 / dy};
}

} // namespace

void TrackActivation()
{
    // Owned by the application object; the pointer turns null with it, so a later application
    // object gets a new filter.
    static QPointer<ActivationFilter> filter;
    if (filter || !QCoreApplication::instance())
        return;
    filter = new ActivationFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
    // This window became active before the filter was there to see it.
    if (QWidget* active = QApplication::activeWindow())
        g_activated.insert(g_activated.begin(), QPointer<QWidget>(active));
}

bool ActivateWindow(QWidget* hWnd, int32_t ThreadId)
{
    Q_UNUSED(ThreadId);
    TrackActivation();
    if (!hWnd)
        return true;
    QWidget* w = hWnd->window();
    // Clears only the minimised flag, so a maximised state survives.
    if (w->isMinimized())
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    if (!w->isVisible())
        w->show();
    w->raise();
    w->activateWindow();
    return true;
}

bool IsForegroundWindow(QWidget* hWnd)
{
    TrackActivation();
    // A child widget never matches; pass the window itself.
    return hWnd && QApplication::activeWindow() == hWnd;
}

QString GetWindowCaption(QWidget* hWnd)
{
    return hWnd ? hWnd->windowTitle() : QString();
}

QString GetWindowClassName(QWidget* hWnd)
{
    return hWnd ? QString::fromLatin1(hWnd->metaObject()->className()) : QString();
}

NormalRect GetWindowNormalRect(QWidget* hWnd)
{
    NormalRect r;
    if (!hWnd)
        return r;
    QRect g = hWnd->isWindow() ? hWnd->normalGeometry() : QRect();
    // Child widgets take this path, and their position is then relative to the parent.
    if (g.isEmpty())
        g = hWnd->geometry();
    const QSizeF t = TwipsPerPixel(hWnd);
    // At 96 DPI a pixel is 15 twips, so x = 100 gives 1500.
    r.Left = static_cast<float>(g.x() * t.width());
    r.Top = static_cast<float>(g.y() * t.height());
    r.Width = static_cast<float>(g.width() * t.width());
    r.Height = static_cast<float>(g.height() * t.height());
    return r;
}

QList<QWidget*> GetTopLevelWindows()
{
    TrackActivation();
    g_windows.clear();
    g_windows.append(nullptr);
    const QWidgetList all = QApplication::topLevelWidgets();
    // The passes below overlap; a window keeps the place where it was first added.
    auto add = [](QWidget* w) {
        if (w && IsListedWindow(w) && !g_windows.contains(w))
            g_windows.append(w);
    };
    add(QApplication::activeWindow());
    std::erase_if(g_activated, [](const QPointer<QWidget>& p) { return p.isNull(); });
    // A recorded widget may since have been given a parent and no longer be top-level.
    for (const QPointer<QWidget>& p : g_activated)
        if (all.contains(p.data()))
            add(p.data());
    // Among windows never activated, visible ones come before hidden ones.
    for (QWidget* w : all)
        if (w->isVisible())
            add(w);
    for (QWidget* w : all)
        add(w);
    return g_windows;
}

} // namespace mdlWindow
