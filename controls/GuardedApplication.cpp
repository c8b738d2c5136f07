/*
 * Passes events on to Qt inside a catch-all; an event whose handler threw is reported as not
 * handled.
 */
#include "controls/GuardedApplication.h"

#include "engine/mdlMain.h"

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        mdlMain::ShowUnexpectedError();
        return false;
    }
}
