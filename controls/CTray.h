#pragma once

#include "controls/mdlSubClass.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

#include <cstdint>

class QAction;
class QMenu;

// One icon with a tooltip in the desktop's notification area. The desktop's clicks on it come
// to the window given to AddIcon as tray messages, which the window's hook (mdlSubClass)
// hands to WindowProc, which raises the events. The icon is put back when the tray host
// restarts.
class CTray : public QObject, public mdlSubClass::Client {
    Q_OBJECT
public:
    // The callback message of the tray messages, and the mouse messages they carry.
    enum : int32_t {
        kCallbackMessage = 1025,
        WM_MOUSEMOVE = 512,
        WM_LBUTTONDOWN = 513,
        WM_LBUTTONUP = 514,
        WM_LBUTTONDBLCLK = 515,
        WM_RBUTTONDOWN = 516,
        WM_RBUTTONUP = 517,
        WM_RBUTTONDBLCLK = 518,
        WM_MBUTTONDOWN = 519,
        WM_MBUTTONUP = 520,
        WM_MBUTTONDBLCLK = 521,
    };
    // The tip field holds this many bytes of text in the ANSI code page.
    static constexpr int kTipBytes = 64;

    explicit CTray(QObject* parent = nullptr);
    ~CTray() override;

    // The window the hook set for this object replaced; 0 when the window was hooked already.
    mdlSubClass::WndProc PreWndProcAddress() const override { return preWndProc_; }
    void setPreWndProcAddress(mdlSubClass::WndProc Value) override { preWndProc_ = Value; }
    // The window of the last successful AddIcon (nullptr before).
    QObject* hWnd() const override { return hWnd_.data(); }

    QIcon Icon() const { return icon_; }
    // Shown at once while visible.
    void setIcon(const QIcon& NewIcon);
    QString TooltipText() const;
    // Cut to the tip field; shown at once while visible.
    void setTooltipText(const QString& NewToolTipText);
    bool Visible() const { return visible_; }
    // Visible and a tray host there to show it: only then can a hidden window come back
    // through the icon.
    bool HeldByHost() const;
    // True: AddIcon with the window of the last AddIcon; False: DeleteIcon.
    void setVisible(bool NewVisible);

    // False, and nothing done, while no icon is set.
    bool AddIcon(QWidget* hWnd);
    void DeleteIcon();
    // Shows ViewMenu at the pointer with DefaultMenu as its bold default item; returns when
    // the menu closes.
    void PopupMenu(QWidget* OwnerForm, QMenu* ViewMenu, QAction* DefaultMenu);

    int32_t WindowProc(QObject* hWnd, QEvent* event) override;

    // The number of the tray host's restart broadcast, and the broadcast itself (sent to
    // every top-level window; the watcher of the tray host calls it).
    static int32_t TaskbarCreatedMessage();
    static void NotifyTrayHostRestarted();

signals:
    void Click();
    void DblClick();
    // Button: 1 left, 2 right, 4 middle.
    void MouseDown(int16_t Button);
    void MouseUp(int16_t Button);
    void MouseMove();

private:
    void trayIcon_activated(QSystemTrayIcon::ActivationReason reason);
    void sendMouseMessage(int32_t mouseMessage);

    QSystemTrayIcon* trayIcon_ = nullptr;
    QIcon icon_;
    QString tip_;
    QPointer<QWidget> hWnd_;
    mdlSubClass::WndProc preWndProc_ = 0;
    bool visible_ = false;
    bool doubleClicked_ = false;
    int32_t taskbarCreated_ = 0;
};
