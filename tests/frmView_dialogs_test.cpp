#include "controls/CTray.h"
#include "dialogs/frmProperty.h"
#include "engine/CBBSProperty.h"
#include "engine/mdlMain.h"
#include "mainwindow/frmView.h"
#include "mainwindow/mdlFormVariable.h"
#include "support/ReaderFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <functional>

using namespace mdlFormVariable;

namespace {

class DialogCommandsTest : public ReaderFixture {
protected:
    // Runs with the properties dialog once it is up (modal), then leaves it to the test's
    // own clicks; returns the tab index the dialog showed first.
    static void whenDialogShows(std::function<void(frmProperty&)> work)
    {
        QTimer::singleShot(0, [work = std::move(work)] {
            auto* dlg = qobject_cast<frmProperty*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            work(*dlg);
        });
    }
};

// The board face writes the edited row and rebuilds the board menus with the new name; the
// tab it closed on is where it opens next time, also after Cancel.
TEST_F(DialogCommandsTest, PropertiesWriteTheBoardAndRememberTheirTab)
{
    frmView* w = StartWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->mnuBBSProperty->isEnabled());
    const int32_t board = gCurBBS->ID();

    whenDialogShows([](frmProperty& f) {
        f.txtName->setText(QStringLiteral("改名した板"));
        f.TabStrip->setCurrentIndex(1);
        f.cmdOK->click();
    });
    w->mnuBBSProperty->trigger();
    EXPECT_EQ(gCurBBS->Name, QStringLiteral("改名した板"));
    CBBSProperty stored;
    ASSERT_TRUE(stored.GetProperty(board, mdlMain::gDB));
    EXPECT_EQ(stored.Name, QStringLiteral("改名した板"));
    bool captionFound = false;
    for (QAction* a : w->mnuBBSMoveSub)
        captionFound = captionFound || a->text().contains(QStringLiteral("改名した板"));
    EXPECT_TRUE(captionFound);

    int shownTab = -1;
    whenDialogShows([&](frmProperty& f) {
        shownTab = f.TabStrip->currentIndex();
        f.cmdCancel->click();
    });
    w->mnuBBSProperty->trigger();
    EXPECT_EQ(shownTab, 1);
    CloseWindow(w);
}

// The options face: the tray icon follows AddTaskTray when the dialog is confirmed.
TEST_F(DialogCommandsTest, OptionsApplyTheTraySetting)
{
    frmView* w = StartWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->mnuToolOption->isEnabled());
    const bool before = mdlMain::AddTaskTray;
    whenDialogShows([](frmProperty& f) {
        f.chkAddTaskTray->setChecked(false);
        f.cmdOK->click();
    });
    w->mnuToolOption->trigger();
    EXPECT_FALSE(mdlMain::AddTaskTray);
    EXPECT_FALSE(w->mTray->Visible());

    whenDialogShows([](frmProperty& f) {
        f.chkAddTaskTray->setChecked(true);
        f.cmdOK->click();
    });
    w->mnuToolOption->trigger();
    EXPECT_TRUE(mdlMain::AddTaskTray);
    mdlMain::AddTaskTray = before;
    CloseWindow(w);
}

} // namespace
