// Started twice by the single-instance test. Usage:
//   prev_instance_probe <program folder> [--minimized] [--no-window] [--unshown-form]
//                       [--own-runtime-folder]
// Prints one line per event on stdout: "ended" (another instance answered: exit code 10),
// "first" or "started" (whether this one answers later starts), "ready", "activated",
// "restored". Ends when its standard input closes.
#include "common/mdlApp.h"
#include "common/mdlPrevInstance.h"
#include "controls/mdlPrevInstanceWindow.h"

#include <QApplication>
#include <QEvent>
#include <QWindowStateChangeEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace {

void Say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

class frmProbe : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::WindowActivate)
            Say("activated");
        return QWidget::event(e);
    }
    void changeEvent(QEvent* e) override
    {
        if (e->type() == QEvent::WindowStateChange) {
            auto* sc = static_cast<QWindowStateChangeEvent*>(e);
            if ((sc->oldState() & Qt::WindowMinimized) && !(windowState() & Qt::WindowMinimized))
                Say("restored");
        }
        QWidget::changeEvent(e);
    }
};

int main(int argc, char** argv)
{
    // As the test main does: a runtime folder that goes away right after the application.
    std::optional<QTemporaryDir> runtime;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--own-runtime-folder") == 0) {
            runtime.emplace(QDir::tempPath() + QStringLiteral("/quillet-probe-XXXXXX"));
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
        }
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 2;
    mdlApp::SetAppPathForTest(args[1]);
    mdlPrevInstanceWindow::Install();
    if (mdlPrevInstance::CheckPrevInstance()) {
        Say("ended");
        return 10;
    }
    Say(mdlPrevInstance::IsFirstInstance() ? "first" : "started");

    frmProbe form;
    form.setWindowTitle(QStringLiteral("Probe - ") + mdlApp::GetAppTitle());
    form.resize(200, 100);
    // A window of the program that is no form, and one that is the active one at start.
    QWidget other;
    other.setWindowTitle(mdlApp::GetAppTitle());
    if (args.contains(QStringLiteral("--no-window"))) {
        // no form at all
    } else if (args.contains(QStringLiteral("--unshown-form"))) {
        // built but not shown yet
    } else {
        if (args.contains(QStringLiteral("--minimized")))
            form.showMinimized();
        else
            form.show();
        other.show();
        other.activateWindow();
    }

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buf[256];
        if (::read(STDIN_FILENO, buf, sizeof buf) <= 0)
            app.quit();
    });
    QTimer::singleShot(60000, &app, &QApplication::quit);
    // "ready" once the start-up activations are over, so that a later "activated" of the
    // form comes from another start.
    const bool shown = other.isVisible();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (!shown || QApplication::activeWindow() == &other) {
            poll.stop();
            Say("ready");
        }
    });
    poll.start(10);
    return app.exec();
}

#include "prev_instance_probe.moc"
