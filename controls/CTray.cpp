#include "controls/CTray.h"

#include "platform/AnsiCodePage.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>

namespace {

// Watches for the tray host coming back and then sends the restart broadcast: the tray's
// availability is looked at every few seconds while an icon is shown. (Qt re-docks an X11
// tray icon by itself as well; showing it anew does no harm.)
class TrayHostWatcher : public QObject {
public:
    static TrayHostWatcher& instance()
    {
        static auto* w = new TrayHostWatcher(qApp);
        return *w;
    }
    void iconShown(bool shown)
    {
        shownIcons_ += shown ? 1 : -1;
        if (shownIcons_ > 0 && !timer_.isActive()) {
            available_ = QSystemTrayIcon::isSystemTrayAvailable();
            timer_.start();
        } else if (shownIcons_ <= 0) {
            shownIcons_ = 0;
            timer_.stop();
        }
    }

private:
    explicit TrayHostWatcher(QObject* parent) : QObject(parent)
    {
        timer_.setInterval(3000);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const bool now = QSystemTrayIcon::isSystemTrayAvailable();
            if (now && !available_)
                CTray::NotifyTrayHostRestarted();
            available_ = now;
        });
    }

private:
    QTimer timer_;
    int shownIcons_ = 0;
    bool available_ = false;
};

// Text as the tip field keeps it: at most kTipBytes bytes in the ANSI code page, cut
// between characters.
QString cutToTipField(const QString& text)
{
    int bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const int n = static_cast<int>(AnsiCodePage::fromUnicode(text.mid(i, len)).size());
        if (bytes + n > CTray::kTipBytes)
            break;
        bytes += n;
        i += len;
    }
    return text.left(i);
}

} // namespace

CTray::CTray(QObject* parent) : QObject(parent)
{
    taskbarCreated_ = TaskbarCreatedMessage();
    trayIcon_ = new QSystemTrayIcon(this);
    trayIcon_->setObjectName(QStringLiteral("trayIcon"));
    connect(trayIcon_, &QSystemTrayIcon::activated, this, &CTray::trayIcon_activated);
}

CTray::~CTray()
{
    if (visible_)
        DeleteIcon();
    mdlSubClass::UnSubClass(this);
}

int32_t CTray::TaskbarCreatedMessage()
{
    return mdlSubClass::RegisterWindowMessage(QStringLiteral("TaskbarCreated"));
}

void CTray::NotifyTrayHostRestarted()
{
    const int32_t msg = TaskbarCreatedMessage();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        mdlSubClass::Message m(msg, 0, 0);
        QCoreApplication::sendEvent(w, &m);
    }
}

void CTray::setIcon(const QIcon& NewIcon)
{
    icon_ = NewIcon;
    if (visible_)
        trayIcon_->setIcon(icon_);
}

QString CTray::TooltipText() const
{
    const qsizetype nul = tip_.indexOf(QChar(u'\0'));
    return nul < 0 ? tip_ : tip_.left(nul);
}

void CTray::setTooltipText(const QString& NewToolTipText)
{
    tip_ = cutToTipField(NewToolTipText);
    if (visible_)
        trayIcon_->setToolTip(TooltipText());
}

void CTray::setVisible(bool NewVisible)
{
    if (NewVisible)
        AddIcon(hWnd_);
    else
        DeleteIcon();
}

bool CTray::HeldByHost() const
{
    return visible_ && QSystemTrayIcon::isSystemTrayAvailable();
}

bool CTray::AddIcon(QWidget* hWnd)
{
    if (icon_.isNull())
        return false;
    // Moving to another window: the hook of the old one must not keep this object.
    if (visible_ && hWnd != hWnd_)
        mdlSubClass::UnSubClass(this);
    hWnd_ = hWnd;
    trayIcon_->setIcon(icon_);
    trayIcon_->setToolTip(TooltipText());
    if (trayIcon_->isVisible())
        trayIcon_->hide(); // shown again below, so that a restarted tray host gets it anew
    trayIcon_->show();
    mdlSubClass::SubClass(this);
    if (!visible_)
        TrayHostWatcher::instance().iconShown(true);
    visible_ = true;
    return true;
}

void CTray::DeleteIcon()
{
    trayIcon_->hide();
    mdlSubClass::UnSubClass(this);
    if (visible_)
        TrayHostWatcher::instance().iconShown(false);
    visible_ = false;
}

void CTray::PopupMenu(QWidget* OwnerForm, QMenu* ViewMenu, QAction* DefaultMenu)
{
    if (OwnerForm) {
        QWidget* w = OwnerForm->window();
        w->raise();
        w->activateWindow();
    }
    if (!ViewMenu)
        return;
    QPointer<QMenu> menu = ViewMenu;
    QPointer<QAction> previous = ViewMenu->defaultAction();
    ViewMenu->setDefaultAction(DefaultMenu);
    ViewMenu->exec(QCursor::pos());
    // The menu may have been rebuilt by a handler meanwhile.
    if (menu)
        menu->setDefaultAction(previous);
    // The platform needed a null message posted after the menu so that it closed properly;
    // Qt's menus close by themselves.
}

// The desktop tells less than the Windows shell did: QSystemTrayIcon reports activations,
// not button presses and releases. Each activation is turned into the mouse messages the
// shell would have sent:
//   Trigger (a left click)        -> left down, left up           (MouseDown 1, MouseUp 1, Click)
//   DoubleClick (second press)    -> left double click, left up   (DblClick, MouseUp 1)
//   Context (a right click)       -> right down, right up         (MouseDown 2, MouseUp 2)
//   MiddleClick                   -> middle down, middle up       (MouseDown 4, MouseUp 4)
// No desktop reports the pointer moving over the icon, so MouseMove is never raised.
void CTray::trayIcon_activated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        sendMouseMessage(WM_LBUTTONDOWN);
        sendMouseMessage(WM_LBUTTONUP);
        break;
    case QSystemTrayIcon::DoubleClick:
        sendMouseMessage(WM_LBUTTONDBLCLK);
        sendMouseMessage(WM_LBUTTONUP);
        break;
    case QSystemTrayIcon::Context:
        sendMouseMessage(WM_RBUTTONDOWN);
        sendMouseMessage(WM_RBUTTONUP);
        break;
    case QSystemTrayIcon::MiddleClick:
        sendMouseMessage(WM_MBUTTONDOWN);
        sendMouseMessage(WM_MBUTTONUP);
        break;
    default:
        break;
    }
}

void CTray::sendMouseMessage(int32_t mouseMessage)
{
    // Without a window nobody receives the icon's messages.
    if (!hWnd_)
        return;
    mdlSubClass::Message m(kCallbackMessage,
                           static_cast<int32_t>(reinterpret_cast<intptr_t>(this)), mouseMessage);
    QCoreApplication::sendEvent(hWnd_, &m);
}

int32_t CTray::WindowProc(QObject* /*hWnd*/, QEvent* event)
{
    if (event->type() != mdlSubClass::Message::EventType())
        return -1;
    auto* m = static_cast<mdlSubClass::Message*>(event);
    if (m->iMsg == kCallbackMessage) {
        switch (m->lParam) {
        case WM_MOUSEMOVE:
            emit MouseMove();
            return 0;
        case WM_LBUTTONDOWN:
            emit MouseDown(1);
            return 0;
        case WM_LBUTTONUP: {
            const bool afterDouble = doubleClicked_;
            doubleClicked_ = false;
            emit MouseUp(1);
            if (!afterDouble)
                emit Click();
            return 0;
        }
        case WM_LBUTTONDBLCLK:
            doubleClicked_ = true;
            emit DblClick();
            return 0;
        case WM_RBUTTONDOWN:
            emit MouseDown(2);
            return 0;
        case WM_RBUTTONUP:
            emit MouseUp(2);
            return 0;
        case WM_MBUTTONDOWN:
            emit MouseDown(4);
            return 0;
        case WM_MBUTTONUP:
            emit MouseUp(4);
            return 0;
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK:
            return 0;
        default:
            return -1;
        }
    }
    if (m->iMsg == taskbarCreated_) {
        if (visible_)
            AddIcon(hWnd_);
        return 0;
    }
    return -1;
}

