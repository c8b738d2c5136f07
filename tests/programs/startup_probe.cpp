// Runs the program's start-up in the folder given, with real message boxes. Prints
// "question" when a box waits for the user, "activated" (or "nothing") when a later start
// asked to be shown a window, and at the end "ended" (another copy runs: exit code 10) or
// "done".
#include "common/mdlApp.h"
#include "common/mdlPrevInstance.h"
#include "controls/mdlPrevInstanceWindow.h"
#include "dialogs/frmSplash.h"
#include "engine/mdlMain.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace {

void Say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 2;
    mdlApp::SetAppPathForTest(args[1]);
    mdlPrevInstanceWindow::Install();
    mdlPrevInstance::SetActivateHook([] {
        const bool raised = mdlPrevInstanceWindow::ActivateOwnWindow();
        Say(raised && QApplication::activeModalWidget() ? "activated" : "nothing");
        return raised;
    });
    mdlMain::SetSplashHooks(&frmSplash::ShowSplash, &frmSplash::UnloadSplash);

    bool asked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (!asked && QApplication::activeModalWidget()) {
            asked = true;
            Say("question");
        }
    });
    poll.start(20);

    mdlMain::Main();
    const bool first = mdlPrevInstance::IsFirstInstance();
    frmSplash::UnloadSplash();
    mdlMain::EndApplication();
    Say(first ? "done" : "ended");
    return first ? 0 : 10;
}
