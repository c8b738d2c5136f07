#include "common/CIniFile.h"
#include "engine/mdlMain.h"
#include "mainwindow/frmView.h"
#include "mainwindow/mdlFormVariable.h"
#include "support/ReaderFixture.h"

#include <QMenuBar>
#include <QStatusBar>
#include <QTreeView>

using namespace mdlFormVariable;

using FrameTest = ReaderFixture;

TEST_F(FrameTest, WindowComesUpWithItsMenusAndPanels)
{
    frmView* w = StartWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(frmView::Instance(), w);
    QStringList menus;
    for (QAction* a : w->menuBar()->actions())
        if (a->isVisible())
            menus << a->text();
    EXPECT_EQ(menus, QStringList({"ファイル(&F)", "掲示板(&B)", "メッセージ(&M)", "ツール(&T)", "ヘルプ(&H)"}));
    EXPECT_EQ(w->StatusBarPanels.size(), 6);
    EXPECT_EQ(w->mnuMsgDelete->text(), QStringLiteral("削除(&D)\tDel"));
    EXPECT_TRUE(w->mnuMsgDelete->shortcut().isEmpty());
    EXPECT_EQ(w->mnuBBSLoad->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_TRUE(boxes->msgBoxes().empty());
    CloseWindow(w);
    EXPECT_EQ(frmView::Instance(), nullptr);
    EXPECT_FALSE(mdlMain::gDB);
}
