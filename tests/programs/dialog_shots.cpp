// Shows the splash window and the version dialog one after the other and saves a picture of
// each screen into the folder given as the first argument (run under a real or virtual display,
// see tools/screenshots.sh).
#include "dialogs/frmAbout.h"
#include "dialogs/frmSplash.h"
#include "dialogs/mdlResource.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTextStream>
#include <QThread>

namespace {

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

bool save(QWidget* w, const QString& file)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect r = w->frameGeometry().adjusted(-8, -8, 8, 8);
    return screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()).save(file);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        QTextStream(stderr) << "usage: dialog_shots OUTPUT-FOLDER\n";
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');

    frmSplash::ShowSplash();
    settle(700);
    bool ok = save(frmSplash::Instance(), out + QStringLiteral("splash.png"));
    frmSplash::UnloadSplash();

    QWidget owner;
    owner.setWindowIcon(mdlResource::LoadResIcon(QStringLiteral("SMALLICON4")));
    owner.setWindowTitle(QStringLiteral("Quillet Ver.0.50"));
    owner.resize(640, 480);
    owner.show();
    frmAbout about(&owner);
    about.LoadVersionInfo(&owner);
    about.show();
    settle(700);
    ok = save(&about, out + QStringLiteral("about.png")) && ok;
    return ok ? 0 : 1;
}
