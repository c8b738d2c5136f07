// Shows the splash window (alone, then under a start-up message box) and the version dialog
// and saves a picture of each into the folder given as the first argument (run under a real or virtual display,
// see tools/screenshots.sh).
#include "common/mdlApp.h"
#include "dialogs/frmAbout.h"
#include "dialogs/frmSplash.h"
#include "dialogs/mdlResource.h"
#include "platform/Interaction.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTextStream>
#include <QThread>
#include <QTimer>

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

    // A start-up message box over the splash: the whole screen while it is up.
    QTimer::singleShot(700, [&] {
        ok = QGuiApplication::primaryScreen()->grabWindow(0).save(out + QStringLiteral("startup.png")) && ok;
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    Interaction::MsgBox(QStringLiteral("データベースファイルが存在しません。\r\n新しく作成します。"),
                        Interaction::vbInformation, mdlApp::GetAppTitle());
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
