#pragma once

#include <QProcess>
#include <QString>

#include <memory>

// A private X server (Xvfb) with a window manager (openbox) for tests of what depends on one:
// activation, focus, minimising. Keys go in through the XTEST extension, so they reach whatever
// window the window manager gave the focus, as a person's keys do.
class XSession {
public:
    XSession();
    ~XSession();

    // Starts the server and the window manager; false, with why(), when either is not installed
    // or does not come up.
    bool start();
    // ":<n>" of the running server.
    QString display() const { return display_; }
    QString why() const { return why_; }

    // Keys on the display named by DISPLAY (the calling process's own): false when the X
    // libraries cannot be loaded.
    static bool KeysAvailable();
    // Presses and releases the key of an X keysym (0xff0d Return, 0xff1b Escape).
    static bool PressKey(unsigned long keysym);

private:
    bool windowManagerRunning() const;

    std::unique_ptr<QProcess> server_;
    std::unique_ptr<QProcess> manager_;
    QString display_;
    QString why_;
};
