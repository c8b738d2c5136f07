/*
 * Gives each test a private copy of one prepared log database and runs the program's globals on
 * it. SetUp prepares the folder and the recorder, OpenProgram fills the globals in mdlMain, and
 * StartWindow adds a window on top. TearDown goes the other way: window, program, recorder.
 */
#include "support/ReaderFixture.h"

#include "support/ReaderDatabase.h"

#include "common/CIniFile.h"
#include "common/mdlApp.h"
#include "engine/mdlMain.h"
#include "engine/mdlMakeDB.h"
#include "mainwindow/frmView.h"
#include "platform/AnsiCodePage.h"
#include "platform/VbDate.h"
#include "platform/dao/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

void frmView_SetBaseLoopLevelForTest(int level);


void ReaderFixture::MakeLogDatabase(const QString& FileName)
{
    ASSERT_TRUE(ReaderDatabase::Make(FileName));
}

namespace {

// One database for the whole run, copied for every test.
QString templateDatabase()
{
    // Built by the first test that asks; the folder goes when the process exits.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/quillet-reader-XXXXXX"));
    static QString path;
    if (path.isEmpty()) {
        const QString p = dir.path() + QStringLiteral("/log.mdb");
        ReaderFixture::MakeLogDatabase(p);
        path = p;
    }
    return path;
}

} // namespace

void ReaderFixture::SetUp()
{
    ASSERT_TRUE(tmp.isValid());
    mdlApp::SetAppPathForTest(tmp.path());
    const QString source = templateDatabase();
    ASSERT_FALSE(source.isEmpty());
    ASSERT_TRUE(QFile::copy(source, tmp.file(QStringLiteral("log.mdb"))));
    QDir(tmp.path()).mkpath(QStringLiteral("image"));
    QDir(tmp.path()).mkpath(QStringLiteral("cache"));
    boxes = std::make_unique<BoxRecorder>();
    frmView_SetBaseLoopLevelForTest(0);
}

void ReaderFixture::TearDown()
{
    if (frmView* w = frmView::Instance()) {
        // A test may have closed the window itself, so close is not sent twice.
        if (!w->IsUnloaded())
            w->close();
        Settle();
        // Settle may already have deleted the window, so the instance is asked for again instead
        // of using w.
        delete frmView::Instance();
    }
    mdlMain::EndApplication();
    boxes.reset();
}

void ReaderFixture::OpenProgram()
{
    // An open gDB marks the program as running; a second call must not load the settings over the
    // current ones.
    if (mdlMain::gDB)
        return;
    mdlMain::gDB = mdlMakeDB::OpenLogDatabase(tmp.file(QStringLiteral("log.mdb")));
    ASSERT_TRUE(mdlMain::gDB);
    mdlMain::gIni = std::make_unique<CIniFile>();
    mdlMain::gIni->Load(iniPath());
    mdlMain::LoadOption();
    mdlMain::InitWebSearch();
    // The folders exist: no question.
    mdlMain::CheckFolders();
}

frmView* ReaderFixture::StartWindow(bool show)
{
    OpenProgram();
    // A failed ASSERT in OpenProgram leaves only that function, so the result is checked here
    // again.
    if (!mdlMain::gDB)
        return nullptr;
    auto* w = new frmView;
    w->Form_Load();
    // Form_Load can end with the window unloaded; its pending deletion is then run before giving
    // up.
    if (w->IsUnloaded()) {
        Settle();
        return nullptr;
    }
    if (show)
        w->show();
    QCoreApplication::processEvents();
    return w;
}

void ReaderFixture::CloseWindow(frmView* w)
{
    w->close();
    Settle();
}

void ReaderFixture::Settle()
{
    QCoreApplication::processEvents();
    // processEvents alone leaves deleteLater objects alive when no event loop is running, so they
    // are asked for by type. The last pass handles what their destructors posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QString ReaderFixture::iniPath() const { return tmp.file(QStringLiteral("quillet.ini")); }

QString ReaderFixture::iniText() const
{
    QFile f(iniPath());
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return AnsiCodePage::toUnicode(f.readAll());
}

void ReaderFixture::writeIni(const QByteArray& text) const
{
    QFile f(iniPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}
