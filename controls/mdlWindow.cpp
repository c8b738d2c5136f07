/*
 * Answers questions about the application's own windows and brings them forward. An
 * application-wide event filter, set up by TrackActivation, keeps a list of windows by latest
 * activation, and GetTopLevelWindows merges it with Qt's own list, which has no such order. The
 * remembered windows are guarded pointers, so a destroyed one reads as null until the next
 * clean-up. The geometry functions don't use that state: one converts a window's place to twips,
 * the other moves a saved place back onto a screen.
 */
#include "controls/mdlWindow.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace mdlWindow {
namespace {

// Most recently activated first.
std::vector<QPointer<QWidget>> g_activated;
QList<QWidget*> g_windows;

class ActivationFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow()) {
                // Removing the window before putting it in front keeps one entry per window; dead
                // entries go in the same pass.
                std::erase_if(g_activated, [w](const QPointer<QWidget>& p) { return p.isNull() || p == w; });
                g_activated.insert(g_activated.begin(), QPointer<QWidget>(w));
            }
        }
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

// Horizontal and vertical factors, 15 twips per pixel at 96 DPI; a DPI that is not positive counts
// as 96, which avoids dividing by zero.
QSizeF TwipsPerPixel(const QWidget* w)
{
    const double dx = w->logicalDpiX() > 0 ? w->logicalDpiX() : 96.0;
    const double dy = w->logicalDpiY() > 0 ? w->logicalDpiY() : 96.0;
    return {1440.0 / dx, 1440.0 / dy};
}

// The frame around a window's inside: its own once the window system gave it one, else the
// style's title bar above.
QMargins FrameMargins(const QWidget* Window)
{
    const QRect inside = Window->geometry(), frame = Window->frameGeometry();
    if (frame != inside)
        return {inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
                frame.bottom() - inside.bottom()};
    return {0, Window->style()->pixelMetric(QStyle::PM_TitleBarHeight), 0, 0};
}

} // namespace

void TrackActivation()
{
    // Becomes null when the application object deletes the filter, so a later application object
    // would get a new one.
    static QPointer<ActivationFilter> filter;
    if (filter || !QCoreApplication::instance())
        return;
    filter = new ActivationFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
    // This window was activated before the filter existed, so it is entered by hand.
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
    // A child widget has no normal geometry, and a window's may be empty; both fall back to the
    // current geometry.
    QRect g = hWnd->isWindow() ? hWnd->normalGeometry() : QRect();
    if (g.isEmpty())
        g = hWnd->geometry();
    const QSizeF t = TwipsPerPixel(hWnd);
    r.Left = static_cast<float>(g.x() * t.width());
    r.Top = static_cast<float>(g.y() * t.height());
    r.Width = static_cast<float>(g.width() * t.width());
    r.Height = static_cast<float>(g.height() * t.height());
    return r;
}

QRect OntoNearestScreen(const QWidget* Window, QRect Inside)
{
    const QMargins m = FrameMargins(Window);
    QRect r = Inside.marginsAdded(m);
    QScreen* nearest = nullptr;
    qint64 best = 0;
    const QPoint c = r.center();
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect a = s->availableGeometry();
        if (a.intersects(r))
            return Inside;
        // Distance from the frame's centre to the screen's edge, 0 within its span: with the right
        // edge at 1919, a centre at 2500 gives 581. Squares are compared, in 64 bits against
        // overflow.
        const qint64 dx = std::max<qint64>({0, qint64(a.left()) - c.x(), qint64(c.x()) - a.right()});
        const qint64 dy = std::max<qint64>({0, qint64(a.top()) - c.y(), qint64(c.y()) - a.bottom()});
        if (!nearest || dx * dx + dy * dy < best) {
            nearest = s;
            best = dx * dx + dy * dy;
        }
    }
    if (!nearest)
        return Inside;
    const QRect a = nearest->availableGeometry();
    // Shrinks the frame to the screen but leaves at least one pixel inside once the margins come
    // off again.
    r.setSize(r.size().boundedTo(a.size()).expandedTo(QSize(m.left() + m.right() + 1, m.top() + m.bottom() + 1)));
    // On a screen from 0 to 1920 wide, an 800 pixel frame at 2500 moves to 1120. The inner max
    // keeps clamp's upper bound from falling below its lower one when the frame is still larger
    // than the screen.
    r.moveLeft(std::clamp(r.left(), a.left(), std::max(a.left(), a.left() + a.width() - r.width())));
    r.moveTop(std::clamp(r.top(), a.top(), std::max(a.top(), a.top() + a.height() - r.height())));
    return r.marginsRemoved(m);
}

QList<QWidget*> GetTopLevelWindows()
{
    TrackActivation();
    g_windows.clear();
    g_windows.append(nullptr);
    const QWidgetList all = QApplication::topLevelWidgets();
    auto add = [](QWidget* w) {
        if (w && IsListedWindow(w) && !g_windows.contains(w))
            g_windows.append(w);
    };
    // The add calls set the order, since a window already listed is skipped: active, remembered,
    // visible, then the rest.
    add(QApplication::activeWindow());
    std::erase_if(g_activated, [](const QPointer<QWidget>& p) { return p.isNull(); });
    for (const QPointer<QWidget>& p : g_activated)
        if (all.contains(p.data()))
            add(p.data());
    for (QWidget* w : all)
        if (w->isVisible())
            add(w);
    for (QWidget* w : all)
        add(w);
    return g_windows;
}

} // namespace mdlWindow
