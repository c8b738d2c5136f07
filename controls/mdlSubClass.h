#pragma once

#include <QEvent>
#include <QString>

#include <cstdint>

class QObject;

// Lets any number of client objects watch the events of any number of windows. Each watched
// window gets one hook (an event filter); the hook hands every event to the window's clients
// in registration order and then, unless a client answered it, to the window itself.
namespace mdlSubClass {

// Stands for the window procedure a hook replaced; 0 for none.
using WndProc = intptr_t;

// A window message sent as an event: tray callbacks and broadcasts such as "TaskbarCreated".
// The fields may be changed by the clients that see it.
class Message : public QEvent {
public:
    Message(int32_t msg, int32_t wParam, int32_t lParam);
    static QEvent::Type EventType();
    int32_t iMsg;
    int32_t wParam;
    int32_t lParam;
};

// The message number for Name, the same for the whole run (numbers from 0xC000 on, as the
// platform gives registered messages).
int32_t RegisterWindowMessage(const QString& Name);

// What a client offers. WindowProc answers 0 (handled: stop, the window does not see the
// event), -1 (not handled: go on) or any other value (handled, later clients still asked).
// A client must be unregistered before it is destroyed.
class Client {
public:
    virtual ~Client() = default;
    virtual QObject* hWnd() const = 0;
    virtual WndProc PreWndProcAddress() const = 0;
    virtual void setPreWndProcAddress(WndProc Value) = 0;
    virtual int32_t WindowProc(QObject* hWnd, QEvent* event) = 0;
};

// Registers Obj and hooks its window unless it is hooked already. Registering twice does
// nothing.
void SubClass(Client* Obj);
// Unregisters Obj; the last client of a window removes the hook. Unknown clients: nothing.
void UnSubClass(Client* Obj);
// The hook: true when a client answered the event, so that the window does not get it.
bool SubClassWndProc(QObject* hWnd, QEvent* event);

// For tests and diagnostics.
bool IsHooked(const QObject* hWnd);
int ClientCount();

} // namespace mdlSubClass
