#include "controls/mdlSubClass.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace mdlSubClass {
namespace {

// The event filter that stands in for the window's own procedure.
class Hook final : public QObject {
public:
    explicit Hook(QObject* window) : window_(window) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return watched == window_ && SubClassWndProc(watched, event);
    }

private:
    QObject* window_;
};

struct Registration {
    Client* client;
    // The window the client was registered for: a client that later watches another
    // window must still be unhooked from this one.
    QObject* window;
};

struct HookedWindow {
    QPointer<QObject> window;
    Hook* hook;
    QMetaObject::Connection destroyed;
};

// Both live for the whole run.
std::vector<Registration>& clients()
{
    static std::vector<Registration> list;
    return list;
}

QHash<const QObject*, HookedWindow>& hookedWindows()
{
    static QHash<const QObject*, HookedWindow> map;
    return map;
}

std::vector<Registration>::iterator findClient(Client* obj)
{
    auto& list = clients();
    return std::find_if(list.begin(), list.end(),
                        [obj](const Registration& r) { return r.client == obj; });
}

WndProc procedureOf(const QObject* window)
{
    return reinterpret_cast<WndProc>(window);
}

void unhook(const QObject* window)
{
    auto it = hookedWindows().find(window);
    if (it == hookedWindows().end())
        return;
    QObject::disconnect(it->destroyed);
    if (it->window)
        it->window->removeEventFilter(it->hook);
    delete it->hook;
    hookedWindows().erase(it);
}

} // namespace

Message::Message(int32_t msg, int32_t w, int32_t l)
    : QEvent(EventType()), iMsg(msg), wParam(w), lParam(l)
{
}

QEvent::Type Message::EventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

int32_t RegisterWindowMessage(const QString& Name)
{
    static QHash<QString, int32_t> numbers;
    auto it = numbers.constFind(Name.toLower());
    if (it != numbers.constEnd())
        return it.value();
    const int32_t n = 0xC000 + static_cast<int32_t>(numbers.size());
    numbers.insert(Name.toLower(), n);
    return n;
}

void SubClass(Client* Obj)
{
    if (!Obj || findClient(Obj) != clients().end())
        return;
    QObject* window = Obj->hWnd();
    clients().push_back({Obj, window});
    // No window, no messages to watch.
    if (!window || hookedWindows().contains(window))
        return;
    auto* hook = new Hook(window);
    HookedWindow h{window, hook, {}};
    // A window that goes away takes its hook with it.
    h.destroyed = QObject::connect(window, &QObject::destroyed, [window] {
        auto it = hookedWindows().find(window);
        if (it != hookedWindows().end()) {
            delete it->hook;
            hookedWindows().erase(it);
        }
        for (Registration& r : clients())
            if (r.window == window)
                r.window = nullptr;
    });
    hookedWindows().insert(window, h);
    window->installEventFilter(hook);
    Obj->setPreWndProcAddress(procedureOf(window));
}

void UnSubClass(Client* Obj)
{
    auto it = findClient(Obj);
    if (it == clients().end())
        return;
    QObject* window = it->window;
    clients().erase(it);
    if (!window)
        return;
    for (const Registration& r : clients()) {
        if (r.window == window) {
            // Hand the saved procedure over; the window stays hooked.
            if (Obj->PreWndProcAddress() != 0)
                r.client->setPreWndProcAddress(Obj->PreWndProcAddress());
            return;
        }
    }
    unhook(window);
}

bool SubClassWndProc(QObject* hWnd, QEvent* event)
{
    int32_t result = 0;
    bool asked = false;
    // A client's handler may pump events and so come back here; each call walks its own
    // copy and skips clients that left meanwhile.
    const std::vector<Registration> snapshot = clients();
    for (const Registration& r : snapshot) {
        if (r.window != hWnd || findClient(r.client) == clients().end())
            continue;
        asked = true;
        result = r.client->WindowProc(hWnd, event);
        if (result == 0)
            break;
    }
    // A hooked window without a client (it cannot happen through SubClass and UnSubClass)
    // keeps getting its events rather than going dead.
    if (!asked)
        return false;
    return result != -1;
}

bool IsHooked(const QObject* hWnd)
{
    return hookedWindows().contains(hWnd);
}

int ClientCount()
{
    return static_cast<int>(clients().size());
}

} // namespace mdlSubClass
