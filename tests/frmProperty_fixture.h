/*
 * Builds a throwaway environment for each test and drives the blocking dialog from inside its own
 * event loop. SetUp publishes a temporary database, settings and folders through the mdlMain
 * globals, so tests share that state with the dialog and have to let the base SetUp and TearDown
 * run. open() queues the test's steps before it enters the dialog, and its result is known only
 * once the dialog has closed. The static helpers feed input in and read lists out while it is
 * open; column() reads what reached the database.
 */
#pragma once

// The properties dialog's tests: a program folder of its own (log.mdb, settings file, cookie file,
// the three data folders), five boards and a recorder for the message boxes.

#include "dialogs/frmProperty.h"

#include "common/CIniFile.h"
#include "common/mdlApp.h"
#include "engine/CBBSProperty.h"
#include "engine/mdlMain.h"
#include "engine/mdlMakeDB.h"
#include "platform/dao/Database.h"
#include "platform/dao/Field.h"
#include "platform/dao/Recordset.h"
#include "support/BoxRecorder.h"
#include "support/QtPrint.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QKeyEvent>
#include <QListWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

class frmPropertyFixture : public ::testing::Test {
protected:
    // A listOrder of -1 marks a board outside the display order; hitokoto runs from -1 to 1 here.
    struct Board {
        int32_t id;
        const char* name;
        int32_t listOrder;
        bool visitLoad;
        int32_t hitokoto;
    };
    // Listed at 0, 1 and 4; two boards not listed.
    static constexpr Board kBoards[] = {{1, "雑談", 0, true, -1},
                                        {2, "質問", 1, false, 0},
                                        {3, "創作", 4, true, 1},
                                        {7, "写真", -1, true, -1},
                                        {9, "料理", -1, false, -1}};

    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body but TearDown still runs, so TearDown has to
        // cope with members and globals that were never filled.
        ASSERT_TRUE(tmp.isValid());
        mdlApp::SetAppPathForTest(tmp.path());
        mdlMain::gDB = mdlMakeDB::CreateLogDatabase(tmp.file("log.mdb"));
        ASSERT_TRUE(mdlMain::gDB);
        // Clears whatever rows the new database starts with, so that expected lists and columns
        // hold the boards of kBoards alone.
        mdlMain::gDB->Execute(QStringLiteral("DELETE FROM BBS"));
        for (const Board& b : kBoards)
            mdlMain::gDB->Execute(
                QStringLiteral("INSERT INTO BBS (BBS_ID, BBS_Name, ShortName, URL, HowtouseURL, MaxCount, "
                               "Hitokoto, VisitLoad, ListOrder, DefaultLogFile, Identifier) "
                               "VALUES (?, ?, ?, ?, ?, 400, ?, ?, ?, '', ?)"),
                dao::dbFailOnError,
                {b.id, QString::fromUtf8(b.name), QStringLiteral("s%1").arg(b.id),
                 QStringLiteral("http://bbs.example.jp/cgi-bin/b%1.cgi").arg(b.id),
                 QStringLiteral("http://bbs.example.jp/howto/b%1.html").arg(b.id), b.hitokoto,
                 b.visitLoad ? -1 : 0, b.listOrder, QStringLiteral("board%1").arg(b.id)});
        // The settings object has to be in place before LoadOption and InitWebSearch run.
        mdlMain::gIni = std::make_unique<CIniFile>();
        mdlMain::gIni->Load(tmp.file("quillet.ini"));
        mdlMain::LoadOption();
        mdlMain::InitWebSearch();
        // OK asks about a folder that does not exist, so all three are created to keep stray boxes
        // out of the tests.
        for (const char* folder : {"image", "cache", "errorlog"})
            QDir(tmp.path()).mkdir(QLatin1String(folder));
        // Assigned after LoadOption, so nothing it loads can replace these paths.
        mdlMain::IconFilePath = tmp.file("image") + QLatin1Char('/');
        mdlMain::CacheFilePath = tmp.file("cache") + QLatin1Char('/');
        mdlMain::ErrorLogFilePath = tmp.file("errorlog") + QLatin1Char('/');
        board.GetProperty(1, mdlMain::gDB);
        owner = std::make_unique<QWidget>();
        boxes = std::make_unique<BoxRecorder>();
    }
    void TearDown() override
    {
        // Teardown runs opposite to setup; the database is closed before its pointer is dropped.
        boxes.reset();
        owner.reset();
        if (mdlMain::gDB)
            mdlMain::gDB->Close();
        mdlMain::gDB.reset();
        mdlMain::gIni.reset();
        mdlApp::SetAppPathForTest(QString());
    }

    enum Face { BoardFace, OptionFace };
    // Opens a face on tab (1-based; handed back in it) and runs steps inside it; closes it with
    // the close box unless the steps closed it. Gives what the entry procedure returned.
    bool open(Face face, const std::function<void(frmProperty&)>& steps, int32_t& tab)
    {
        frmProperty dlg;
        // The zero timer fires once the dialog's event loop runs. Capturing dlg by reference holds
        // because the call below blocks until the dialog closes, and dlg as context cancels the
        // timer if it dies first.
        QTimer::singleShot(0, &dlg, [&dlg, steps] {
            // An ASSERT inside steps leaves only the lambda, so the close below still happens.
            if (steps)
                steps(dlg);
            // Without this, steps that leave the dialog open would keep the event loop running and
            // hang the test.
            if (dlg.isVisible())
                dlg.close();
        });
        return face == BoardFace ? dlg.ShowProperty(board, owner.get(), tab) : dlg.ShowOption(board, owner.get(), tab);
    }
    bool open(Face face, const std::function<void(frmProperty&)>& steps = {})
    {
        int32_t tab = 1;
        return open(face, steps, tab);
    }

    static QStringList tabCaptions(const frmProperty& f)
    {
        QStringList out;
        for (int i = 0; i < f.TabStrip->count(); ++i)
            out << f.TabStrip->tabText(i);
        return out;
    }
    static QStringList rows(const QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    static QStringList checkedRows(const QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                out << list->item(i)->text();
        return out;
    }
    static int rowOf(const QListWidget* list, const QString& text)
    {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text() == text)
                return i;
        return -1;
    }
    // Clicks a tab with the mouse.
    static void clickTab(frmProperty& f, int index)
    {
        // The index counts from 0, unlike the tab position passed to open(). A real click takes
        // the mouse path that setCurrentIndex would bypass.
        QTabBar* bar = f.TabStrip->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
    static void key(frmProperty& f, int k, Qt::KeyboardModifiers mods)
    {
        // Keys go to the focused control, as they do for a user, so the dialog has to catch its
        // shortcuts from there.
        QWidget* target = f.focusWidget() ? f.focusWidget() : &f;
        QTest::keyClick(target, static_cast<Qt::Key>(k), mods);
    }

    // Column values of every board, by BBS_ID.
    std::map<int32_t, int32_t> column(const char* name) const
    {
        std::map<int32_t, int32_t> out;
        // A column name cannot be a bound parameter, so it goes into the SQL text; pass fixed
        // names only.
        auto rs = mdlMain::gDB->OpenRecordset(QStringLiteral("SELECT BBS_ID, %1 FROM BBS").arg(QLatin1String(name)),
                                              dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext())
        {
            const QVariant v = rs->Fields(1).Value();
            // Booleans as the database keeps them: True -1.
            out[rs->Fields(0).Value().toInt()] = v.typeId() == QMetaType::Bool ? (v.toBool() ? -1 : 0) : v.toInt();
        }
        return out;
    }

    // Declared first and therefore destroyed last, after the other members.
    TempFolder tmp;
    CBBSProperty board; // the current board, number 1
    std::unique_ptr<QWidget> owner;
    std::unique_ptr<BoxRecorder> boxes;
};
