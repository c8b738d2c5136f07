#pragma once
// What the screenshot programs share: letting the window system settle, grabbing the screen,
// and a temporary program folder holding the sample log, opened as start-up opens it.
#include "common/CIniFile.h"
#include "common/mdlApp.h"
#include "engine/mdlMain.h"
#include "engine/mdlMakeDB.h"
#include "../support/ReaderDatabase.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>

namespace ShotSupport {

inline void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

inline bool saveScreen(const QString& file)
{
    return QGuiApplication::primaryScreen()->grabWindow(0).save(file);
}

// Makes the sample log in folder (with its icon and cache folders) and opens database and
// settings as start-up does; BeforeSettings runs on the open database first. False when the
// log could not be made.
inline bool OpenSampleProgram(const QTemporaryDir& folder, const std::function<void()>& BeforeSettings = {})
{
    mdlApp::SetAppPathForTest(folder.path());
    QDir(folder.path()).mkpath(QStringLiteral("image"));
    QDir(folder.path()).mkpath(QStringLiteral("cache"));
    if (!ReaderDatabase::Make(folder.path() + QStringLiteral("/log.mdb")))
        return false;
    mdlMain::gDB = mdlMakeDB::OpenLogDatabase(folder.path() + QStringLiteral("/log.mdb"));
    if (!mdlMain::gDB)
        return false;
    if (BeforeSettings)
        BeforeSettings();
    mdlMain::gIni = std::make_unique<CIniFile>();
    mdlMain::gIni->Load(folder.path() + QStringLiteral("/quillet.ini"));
    mdlMain::LoadOption();
    return true;
}

} // namespace ShotSupport
