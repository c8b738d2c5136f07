// Stands in for the program where the install tests put it (copied as "quillet"), with the
// folders the program would pick itself. Usage:
//   quillet where   prints "folder <program folder>" and "help <ReadMe.txt opened by F1>"
//   quillet run     starts as the program does, every box answered with its default button
//                   (each printed as "box <text>"), then stores the board's cookie and prints
//                   "ready"; "activated" when a later start asks for the window; ends
//                   (closing the main window) when its standard input closes. Another copy
//                   running: "ended", exit code 10.
#include "common/mdlApp.h"
#include "common/mdlPrevInstance.h"
#include "controls/mdlPrevInstanceWindow.h"
#include "dialogs/frmSplash.h"
#include "engine/CBBSProperty.h"
#include "engine/mdlMain.h"
#include "mainwindow/frmView.h"
#include "mainwindow/mdlFormVariable.h"
#include "platform/Interaction.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

void Say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class DefaultAnswers : public Interaction::Handler {
public:
    int msgBox(const QString& prompt, int style, const QString&) override
    {
        Say(QStringLiteral("box ") + QString(prompt).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
        return Interaction::ResultOfButton(Interaction::ButtonsOf(style), Interaction::DefaultButtonOf(style));
    }
    QString inputBox(const QString&, const QString&, const QString& defaultText, bool* cancelled) override
    {
        if (cancelled)
            *cancelled = false;
        return defaultText;
    }
    bool shellOpen(const QString&, const QString&, const QString&, const QString&) override { return false; }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString mode = app.arguments().value(1);
    if (mode == QLatin1String("where")) {
        Say(QStringLiteral("folder ") + mdlApp::GetAppPath());
        Say(QStringLiteral("help ") + mdlApp::GetReadOnlyFile(QStringLiteral("ReadMe.txt")));
        return 0;
    }
    if (mode != QLatin1String("run"))
        return 2;

    DefaultAnswers answers;
    Interaction::SetHandler(&answers);
    app.setQuitOnLastWindowClosed(false);
    mdlPrevInstanceWindow::Install();
    mdlPrevInstance::SetActivateHook([] {
        Say(QStringLiteral("activated"));
        return mdlPrevInstanceWindow::ActivateOwnWindow();
    });
    mdlMain::SetSplashHooks(&frmSplash::ShowSplash, &frmSplash::UnloadSplash);
    mdlMain::SetMainWindowHook(&frmView::ShowMainWindow);
    if (!mdlMain::Main()) {
        const bool first = mdlPrevInstance::IsFirstInstance();
        frmSplash::UnloadSplash();
        mdlMain::EndApplication();
        Say(first ? QStringLiteral("failed") : QStringLiteral("ended"));
        return first ? 1 : 10;
    }
    // What a receive would do with the board's cookie.
    if (const auto& board = mdlFormVariable::gCurBBS)
        board->setNoReadPoint(board->NoReadPoint());
    Say(QStringLiteral("ready"));

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buf[256];
        if (::read(STDIN_FILENO, buf, sizeof buf) <= 0) {
            input.setEnabled(false);
            if (frmView* w = frmView::Instance())
                w->close();
            else
                app.quit();
        }
    });
    const int code = app.exec();
    Interaction::SetHandler(nullptr);
    return code;
}
