/*
 * Triggers the main window's menu actions, tray signals and numbered commands and checks their
 * outward effects: the message boxes and the addresses to open, both collected in boxes. A test
 * that needs a certain board writes the ini before StartWindow, because the board is chosen at
 * start, and each test ends with CloseWindow. Collected boxes and requests add up until
 * boxes->clear(), so it is called before an action whose count matters. The database and the
 * current board are globals shared with the window; a row changed directly through gDB shows in
 * the window only after the board or list is read again.
 */
#include "common/mdlApp.h"
#include "controls/CTray.h"
#include "controls/uClickableLabel.h"
#include "engine/CBBS.h"
#include "engine/CBBSProperty.h"
#include "engine/CMessage.h"
#include "engine/mdlMain.h"
#include "mainwindow/MessageListModel.h"
#include "mainwindow/frmLoadDlg.h"
#include "mainwindow/frmView.h"
#include "mainwindow/mdlFormVariable.h"
#include "mainwindow/mdlFunc.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "support/QtPrint.h"
#include "support/ReaderFixture.h"

#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>

using namespace mdlFormVariable;

using CommandsTest = ReaderFixture;

TEST_F(CommandsTest, DispatcherCommands)
{
    writeIni("[Option]\r\nBBS_ID=2\r\n");
    frmView* w = StartWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(mdlMain::gBBS_ID, 2);
    // Address of the current board, number 2; the expected posting addresses are this one plus a
    // query.
    const QString url = QStringLiteral("http://127.0.0.1:9/cgi-bin/board2.cgi");

    struct Case {
        int32_t number;
        const char* box;   // the message box it shows, or nullptr
        QString shell;     // the address it opens, or empty
    };
    // Numbers with neither a box nor an address are expected to do nothing that can be seen here.
    // Number 11 starts a new post on the current board.
    const Case cases[] = {
        {2, "未実装m(_ _)m", {}},
        {3, nullptr, QString::fromLatin1(mdlFunc::kKakologURL)},
        {4, "未実装m(_ _)m", {}},
        {6, nullptr, {}},
        {0, nullptr, {}},
        {13, nullptr, {}},
        {11, nullptr, url + QStringLiteral("?dousa=sinki")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        boxes->clear();
        mdlFunc::ExecuteFunction(c.number);
        if (c.box) {
            ASSERT_EQ(boxes->msgBoxes().size(), 1u);
            EXPECT_EQ(boxes->msgBoxes()[0].prompt, QString::fromUtf8(c.box));
            EXPECT_EQ(boxes->msgBoxes()[0].title, QStringLiteral("Quillet"));
            // Zero means a box without any icon.
            EXPECT_EQ(boxes->msgBoxes()[0].icon, 0);
        } else {
            EXPECT_TRUE(boxes->msgBoxes().empty());
        }
        if (c.shell.isEmpty()) {
            EXPECT_TRUE(boxes->shellRequests().empty());
        } else {
            ASSERT_EQ(boxes->shellRequests().size(), 1u);
            EXPECT_EQ(boxes->shellRequests()[0].file, c.shell);
        }
    }

    // No reply without a selected message.
    w->UnselectAll(0);
    boxes->clear();
    mdlFunc::ExecuteFunction(mdlFunc::funcReply);
    EXPECT_TRUE(boxes->shellRequests().empty());

    // A reply to the selected message, from the menu and from the list's pop-up.
    w->SelectItem(0, 0, true);
    // The number is taken from the list itself, so the expected reply address fits whichever
    // message stands in row 0.
    const int32_t id = w->ListModel(0)->subItem(0, MessageListModel::colID).toInt();
    boxes->clear();
    w->mnuBBSReply->trigger();
    w->mnuPopupReply->trigger();
    ASSERT_EQ(boxes->shellRequests().size(), 2u);
    EXPECT_EQ(boxes->shellRequests()[0].file, url + QStringLiteral("?dousa=res&resno=") + QString::number(id));

    // The tray's new post goes to the chosen board, which stays where it is.
    boxes->clear();
    // Entry 1 is used next, so at least two entries are required.
    ASSERT_GE(w->mnuTrayNewSub.size(), 2u);
    // Board 2 is current, yet the address belongs to board1: the entry decides the target and the
    // current board is left alone.
    w->mnuTrayNewSub_Click(1);
    ASSERT_EQ(boxes->shellRequests().size(), 1u);
    EXPECT_EQ(boxes->shellRequests()[0].file, QStringLiteral("http://127.0.0.1:9/cgi-bin/board1.cgi?dousa=sinki"));
    EXPECT_EQ(mdlMain::gBBS_ID, 2);

    // The board's pages.
    boxes->clear();
    w->mnuBBSBrowse->trigger();
    w->mnuBBSKiyaku->trigger();
    ASSERT_EQ(boxes->shellRequests().size(), 2u);
    EXPECT_EQ(boxes->shellRequests()[0].file, gCurBBS->GetShowURL());
    EXPECT_EQ(boxes->shellRequests()[1].file, QStringLiteral("http://127.0.0.1:9/howto/board2.html"));
    CloseWindow(w);
}

// A board's row may be changed in the query window or by another program: its pages, the
// usage page and the posting pages open as web pages only, never as local files.
TEST_F(CommandsTest, ABoardsAddressesOpenOnlyAsWebPages)
{
    writeIni("[Option]\r\nBBS_ID=2\r\n");
    frmView* w = StartWindow();
    ASSERT_NE(w, nullptr);
    // The reply action opens nothing without a selected message, which would make the refused
    // cases pass for the wrong reason.
    w->SelectItem(0, 0, true);
    const QString resno = QString::number(w->ListModel(0)->subItem(0, MessageListModel::colID).toInt());
    // Each page of the board as a local file, so that only the address rule keeps them closed.
    const QString page = tmp.file(QStringLiteral("cache/zatsudan.html"));
    // The query is part of these file names: an action appends it to the stored address, and the
    // resulting string then names a file that exists.
    for (const QString& name : {page, page + QStringLiteral("?dousa=showcookiepage"), page + QStringLiteral("?dousa=sinki"),
                                page + QStringLiteral("?dousa=res&resno=") + resno}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<html></html>");
    }
    struct Case {
        QString address;
        bool opens;
    };
    // The upper-case HTTPS shows that the scheme is compared without letter case. "http:" followed
    // by a plain path has an accepted scheme but no host, and is refused all the same.
    const Case cases[] = {
        {QStringLiteral("http://127.0.0.1:9/cgi-bin/board2.cgi"), true},
        {QStringLiteral("HTTPS://bbs.example.jp/wbbs.cgi"), true},
        {QStringLiteral("/etc/passwd"), false},
        {page, false},
        {QStringLiteral("file://") + page, false},
        {QStringLiteral("http:") + page, false},
        {QStringLiteral("ftp://bbs.example.jp/wbbs.cgi"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        // Both columns get the same address, so the usage page is held to the same rule as the
        // board's own pages.
        mdlMain::gDB->Execute(QStringLiteral("UPDATE BBS SET URL = ?, HowtouseURL = ? WHERE BBS_ID = 2"), 0,
                              {c.address, c.address});
        // The current board keeps the values it has read; without reading them again the actions
        // would use the previous address.
        gCurBBS->GetProperty(2, mdlMain::gDB);
        boxes->clear();
        // The order of this list fixes the indexes 0 to 4 checked below.
        for (QAction* a : {w->mnuBBSBrowse, w->mnuBBSShowCookiePage, w->mnuBBSKiyaku, w->mnuBBSNew, w->mnuBBSReply})
            a->trigger();
        // A refusal is silent: no box appears, whether the address opens or not.
        EXPECT_TRUE(boxes->msgBoxes().empty());
        const auto shell = boxes->shellRequests();
        if (!c.opens) {
            EXPECT_TRUE(shell.empty()) << shell.size() << " " << (shell.empty() ? "" : shell[0].file.toStdString());
            continue;
        }
        ASSERT_EQ(shell.size(), 5u);
        EXPECT_EQ(shell[0].file, c.address);
        EXPECT_EQ(shell[1].file, c.address + QStringLiteral("?dousa=showcookiepage"));
        // The usage page has a column of its own and is opened as it stands, without a query.
        EXPECT_EQ(shell[2].file, c.address);
        EXPECT_EQ(shell[3].file, c.address + QStringLiteral("?dousa=sinki"));
        EXPECT_EQ(shell[4].file, c.address + QStringLiteral("?dousa=res&resno=") + resno);
    }
    CloseWindow(w);
}

TEST_F(CommandsTest, HelpOpensTheReadMeBesideTheProgram)
{
    frmView* w = StartWindow();
    ASSERT_NE(w, nullptr);
    // No ReadMe.txt has been created yet, so the first try must end in the message and not in a
    // request.
    w->mnuHelpHelp->trigger();
    ASSERT_EQ(boxes->msgBoxes().size(), 1u);
    EXPECT_EQ(boxes->msgBoxes()[0].prompt, QStringLiteral("ヘルプファイル(ReadMe.txt)が開けませんでした。"));
    EXPECT_EQ(boxes->msgBoxes()[0].icon, Interaction::vbInformation);

    QFile readme(tmp.file(QStringLiteral("ReadMe.txt")));
    ASSERT_TRUE(readme.open(QIODevice::WriteOnly));
    readme.write("help\n");
    // Closed before the second try, so that the file is complete on disk.
    readme.close();
    boxes->clear();
    w->mnuHelpHelp->trigger();
    EXPECT_TRUE(boxes->msgBoxes().empty());
    ASSERT_EQ(boxes->shellRequests().size(), 1u);
    EXPECT_EQ(boxes->shellRequests()[0].file, tmp.file(QStringLiteral("ReadMe.txt")));
    CloseWindow(w);
}

TEST_F(CommandsTest, TrayClickShowsTheWindow)
{
    frmView* w = StartWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->mTray, nullptr);
    // Hidden before each signal, so that being visible afterwards can only come from the click.
    w->hide();
    emit w->mTray->Click();
    EXPECT_TRUE(w->isVisible());
    w->hide();
    emit w->mTray->DblClick();
    EXPECT_TRUE(w->isVisible());
    // Other buttons than the right one open no menu.
    emit w->mTray->MouseUp(1);
    EXPECT_FALSE(w->mnuTray->isVisible());
    CloseWindow(w);
}

// Compaction replaces the open database object. Whatever holds on to it, the list, the view, the
// board record and the engine, has to be given the new one, and each is tried in turn below.
TEST_F(CommandsTest, CompactionHandsTheNewFileToTheListsAndTheBoard)
{
    writeIni("[Option]\r\nBBS_ID=3\r\n");
    frmView* w = StartWindow();
    ASSERT_NE(w, nullptr);
    // Kept only for comparing addresses. After compaction the object may be gone, so it must not
    // be dereferenced.
    const dao::Database* before = mdlMain::gDB.get();

    // Cancel does nothing.
    boxes->answerMsgBox(Interaction::vbCancel);
    w->mnuToolCompDB->trigger();
    ASSERT_EQ(boxes->msgBoxes().size(), 1u);
    EXPECT_EQ(boxes->msgBoxes()[0].prompt,
              QStringLiteral("データベースファイルを最適化します。\r\n"
                             "データベースが壊れる可能性がありますので、十分注意した上で実行してください。"));
    EXPECT_EQ(boxes->msgBoxes()[0].buttons, Interaction::vbOKCancel);
    EXPECT_EQ(boxes->msgBoxes()[0].icon, 0);
    EXPECT_EQ(mdlMain::gDB.get(), before);

    boxes->clear();
    // No answer is queued this time; the recorder's own reply lets the compaction run. The first
    // box is the warning again, the second reports the end.
    w->mnuToolCompDB->trigger();
    ASSERT_EQ(boxes->msgBoxes().size(), 2u);
    EXPECT_EQ(boxes->msgBoxes()[1].prompt, QStringLiteral("最適化が完了しました。"));
    ASSERT_TRUE(mdlMain::gDB);
    EXPECT_NE(mdlMain::gDB.get(), before);
    EXPECT_FALSE(w->IsUnloaded());

    // The list and its view read and write the reopened file.
    MessageListModel* list = w->ListModel(0);
    ASSERT_GT(list->count(), 0);
    int unreadRow = -1;
    // Stops at the first row whose text is "*", the mark of an unread message. An already read one
    // would make the check after mnuMsgRead meaningless.
    for (int r = 0; r < list->count() && unreadRow < 0; ++r)
        if (list->text(r) == QStringLiteral("*"))
            unreadRow = r;
    ASSERT_GE(unreadRow, 0);
    const QString key = list->key(unreadRow);
    // The first four characters of the key are skipped and the rest is read as the message number.
    const int32_t id = key.mid(4).toInt();
    w->SelectItem(0, unreadRow, true);
    w->ShowMessage(0, unreadRow, false);
    EXPECT_TRUE(w->rtbView->toPlainText().contains(QStringLiteral("%1番目の書き込み").arg(id)));
    w->mnuMsgRead->trigger();
    // Asked through the new gDB, so a mark written to the old database object would not be found.
    auto rs = mdlMain::gDB->OpenRecordset(QStringLiteral("SELECT Read FROM Message WHERE BBS_ID = 3 AND ID = ?"),
                                          dao::dbOpenSnapshot, {id});
    EXPECT_NE(rs->Fields(0).Value().toInt(), 0);
    rs->Close();

    // The board record is written to it as well.
    gCurBBS->Name = QStringLiteral("改名した広場");
    // Returns true only as a first sign; the query after it confirms that the new name is in the
    // reopened file.
    EXPECT_TRUE(gCurBBS->SetProperty());
    rs = mdlMain::gDB->OpenRecordset(QStringLiteral("SELECT BBS_Name FROM BBS WHERE BBS_ID = 3"), dao::dbOpenSnapshot);
    EXPECT_EQ(rs->Fields(0).Value().toString(), QStringLiteral("改名した広場"));
    rs->Close();
    // And the engine's queries.
    EXPECT_NO_THROW(w->CBBS->ExecSQL(QStringLiteral("SELECT * FROM Message WHERE BBS_ID = 3 AND ID = 1")));
    // Board and message number together pick out one message.
    EXPECT_EQ(w->CBBS->Count(), 1);
    CloseWindow(w);
}

// A home page comes from the board: the menu, the list pop-up and the status-bar link open it as a
// web page only, never as a local file. Plain query rows take the last message's links away.
TEST_F(CommandsTest, AHomePageOpensOnlyAsAWebPageAndPlainRowsClearTheLinks)
{
    writeIni("[Option]\r\nBBS_ID=1\r\n");
    frmView* w = StartWindow();
    ASSERT_NE(w, nullptr);
    // The file really exists, so a refusal can't be put down to a missing file.
    QFile page(tmp.file(QStringLiteral("cache/zatsudan.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html></html>");
    page.close();
    const std::pair<int32_t, QString> homes[] = {
        {2908, QStringLiteral("https://example.org/home/")},
        {2905, QStringLiteral("/etc/passwd")},
        {2906, page.fileName()},
        {2907, QStringLiteral("file://") + page.fileName()},
    };
    for (const auto& [id, home] : homes)
        mdlMain::gDB->Execute(QStringLiteral("UPDATE Message SET Homepage = ?, Mail = 'someone@example.org'"
                                             " WHERE BBS_ID = 1 AND ID = ?"),
                              0, {home, id});
    // Reads the board's messages again, as the rows were changed in the database behind the list's
    // back.
    w->mnuBBSViewSub_Click(0);
    MessageListModel* list = w->ListModel(0);
    for (const auto& [id, home] : homes) {
        SCOPED_TRACE(id);
        // Rows are looked up by key, since the position of a message in the list is not assumed.
        const int row = list->rowOfKey(CMessage::MakeKey(1, id));
        ASSERT_GE(row, 0);
        w->UnselectAll(0);
        w->ShowMessage(0, row, false);
        ASSERT_TRUE(w->uclHomepage->isVisible());
        // The address is displayed as stored even when it will not be opened; the rule applies to
        // opening, not to showing.
        EXPECT_EQ(w->uclHomepage->Label()->text(), home);
        // Called directly to bring the menu's items up to date for the message shown. The item
        // stays enabled for a local path too, so the refusal has to come from the action itself.
        w->mnuMsg_Click();
        ASSERT_TRUE(w->mnuMsgHomePage->isEnabled());
        boxes->clear();
        w->mnuMsgHomePage->trigger();
        w->mnuPopupHomepage->trigger();
        QTest::mouseClick(w->uclHomepage->Label(), Qt::LeftButton, {}, QPoint(3, 3));
        if (id == 2908) {
            // One request each from the menu, the pop-up and the link.
            ASSERT_EQ(boxes->shellRequests().size(), 3u);
            for (const auto& r : boxes->shellRequests())
                EXPECT_EQ(r.file, home);
        } else {
            EXPECT_TRUE(boxes->shellRequests().empty()) << boxes->shellRequests().size() << boxes->shellRequests()[0].file.toStdString();
        }
    }

    // Both links have to be showing first, or finding them hidden afterwards would prove nothing.
    // The home page link was checked in the loop.
    ASSERT_TRUE(w->uclMailto->isVisible());
    ASSERT_TRUE(w->ShowSQLResult(QStringLiteral("SELECT * FROM Mark"), 1));
    // Confirms that the result was taken as plain rows and not as messages, the case in which the
    // links must go.
    ASSERT_EQ(ResultIsRecords, 1);
    EXPECT_FALSE(w->uclMailto->isVisible());
    EXPECT_FALSE(w->uclHomepage->isVisible());
    // The texts are emptied as well as hidden, so no address of the last message remains behind
    // the link.
    EXPECT_TRUE(w->uclMailto->Label()->text().isEmpty());
    EXPECT_TRUE(w->uclHomepage->Label()->text().isEmpty());
    CloseWindow(w);
}
