/*
 * Starts Xvfb, then openbox on the display it reports, and sends key presses through XTEST. The
 * Xlib functions are looked up once at run time and shared by the window manager check and
 * PressKey. start() must find them loaded before it polls, because the check calls them without
 * testing. A failed start leaves its reason in why_ and any started process to the destructor.
 */
#include "support/XSession.h"

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>

#include <dlfcn.h>
#include <type_traits>

namespace {

// The few Xlib and XTEST calls needed, loaded at run time: the tests build without the X
// development headers.
struct XLib {
    using Display = void;
    Display* (*OpenDisplay)(const char*) = nullptr;
    int (*CloseDisplay)(Display*) = nullptr;
    unsigned char (*KeysymToKeycode)(Display*, unsigned long) = nullptr;
    int (*Sync)(Display*, int) = nullptr;
    unsigned long (*DefaultRootWindow)(Display*) = nullptr;
    unsigned long (*InternAtom)(Display*, const char*, int) = nullptr;
    int (*GetWindowProperty)(Display*, unsigned long, unsigned long, long, long, int, unsigned long,
                             unsigned long*, int*, unsigned long*, unsigned long*, unsigned char**) = nullptr;
    int (*Free)(void*) = nullptr;
    int (*FakeKeyEvent)(Display*, unsigned int, int, unsigned long) = nullptr;
    // True only when every pointer above was found; the pointers may be called only then.
    bool ok = false;

    XLib()
    {
        // The libraries are never closed, since the pointers into them are used until the process
        // ends.
        void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        void* xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!x11 || !xtst)
            return;
        // Casts the symbol to the type of the member it fills, so each signature is written only
        // once, at its declaration.
        auto get = [](void* lib, const char* name, auto& fn) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            return fn != nullptr;
        };
        ok = get(x11, "XOpenDisplay", OpenDisplay) && get(x11, "XCloseDisplay", CloseDisplay) &&
             get(x11, "XKeysymToKeycode", KeysymToKeycode) && get(x11, "XSync", Sync) &&
             get(x11, "XDefaultRootWindow", DefaultRootWindow) && get(x11, "XInternAtom", InternAtom) &&
             get(x11, "XGetWindowProperty", GetWindowProperty) && get(x11, "XFree", Free) &&
             get(xtst, "XTestFakeKeyEvent", FakeKeyEvent);
    }
};

XLib& xlib()
{
    // Loaded on first use and kept, also when loading failed, so the libraries are not tried
    // again.
    static XLib lib;
    return lib;
}

} // namespace

XSession::XSession() = default;

XSession::~XSession()
{
    // The window manager is a client of the server, so it is stopped first. Either pointer is null
    // when start() gave up before making it.
    for (auto* p : {manager_.get(), server_.get()}) {
        if (p && p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(3000)) {
                p->kill();
                p->waitForFinished(3000);
            }
        }
    }
}

bool XSession::start()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (xvfb.isEmpty() || openbox.isEmpty()) {
        why_ = QStringLiteral("Xvfb or openbox is not installed");
        return false;
    }
    if (!xlib().ok) {
        why_ = QStringLiteral("libX11 or libXtst cannot be loaded");
        return false;
    }
    // The server picks a free display number and writes it to its standard output.
    server_ = std::make_unique<QProcess>();
    server_->setProcessChannelMode(QProcess::SeparateChannels);
    // With -displayfd 1 the server writes its number to standard output once it is ready for
    // clients.
    server_->start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                          QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp")});
    QByteArray said;
    QDeadlineTimer deadline(20000);
    // The newline marks the number as complete. Waiting in steps of 200 ms lets the loop also
    // notice the deadline or a server that has ended.
    while (!said.contains('\n') && !deadline.hasExpired() && server_->state() != QProcess::NotRunning)
        if (server_->waitForReadyRead(200))
            said += server_->readAllStandardOutput();
    if (!said.contains('\n')) {
        why_ = QStringLiteral("Xvfb did not start");
        return false;
    }
    // "99" and a newline become ":99".
    display_ = QLatin1Char(':') + QString::fromLatin1(said.trimmed());

    manager_ = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only openbox gets the new display; this process keeps its own DISPLAY.
    env.insert(QStringLiteral("DISPLAY"), display_);
    manager_->setProcessEnvironment(env);
    // Nobody reads openbox's output, so it is sent to the null device instead of being gathered in
    // memory.
    manager_->setStandardOutputFile(QProcess::nullDevice());
    manager_->setStandardErrorFile(QProcess::nullDevice());
    manager_->start(openbox, {QStringLiteral("--sm-disable")});
    deadline = QDeadlineTimer(20000);
    // A started process does not yet manage windows, so the root window is asked every 50 ms.
    while (!windowManagerRunning()) {
        if (deadline.hasExpired() || manager_->state() == QProcess::NotRunning) {
            why_ = QStringLiteral("openbox did not come up");
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

bool XSession::windowManagerRunning() const
{
    XLib& x = xlib();
    // Each check opens and closes its own connection; a server that does not answer counts as no
    // window manager.
    void* dpy = x.OpenDisplay(display_.toLatin1().constData());
    if (!dpy)
        return false;
    // Window managers following the EWMH convention set this property on the root window.
    const unsigned long check = x.InternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", 0);
    unsigned long type = 0, items = 0, after = 0;
    int format = 0;
    unsigned char* data = nullptr;
    const int status = x.GetWindowProperty(dpy, x.DefaultRootWindow(dpy), check, 0, 1, 0, 0 /* AnyPropertyType */,
                                           &type, &format, &items, &after, &data);
    // Status 0 is Xlib's Success, which is also given when the property is missing; only the item
    // count tells the two apart.
    const bool running = status == 0 && items > 0;
    if (data)
        x.Free(data);
    x.CloseDisplay(dpy);
    return running;
}

bool XSession::KeysAvailable() { return xlib().ok; }

bool XSession::PressKey(unsigned long keysym)
{
    XLib& x = xlib();
    if (!x.ok)
        return false;
    // A null name makes Xlib use DISPLAY from the environment, not display_ of a session.
    void* dpy = x.OpenDisplay(nullptr);
    if (!dpy)
        return false;
    const unsigned char code = x.KeysymToKeycode(dpy, keysym);
    // XTEST takes key codes, not keysyms, and 0 means that no key gives this keysym. The third
    // argument is 1 for press and 0 for release.
    const bool ok = code != 0 && x.FakeKeyEvent(dpy, code, 1, 0) && x.FakeKeyEvent(dpy, code, 0, 0);
    // Waits until the server has handled both events before the connection closes.
    x.Sync(dpy, 0);
    x.CloseDisplay(dpy);
    return ok;
}
