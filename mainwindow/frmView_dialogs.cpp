// The board-properties and options commands: both faces of frmProperty, with a tab memory of
// their own for the whole run.
#include "mainwindow/frmView.h"

#include "controls/CTray.h"
#include "dialogs/frmProperty.h"
#include "engine/CBBSProperty.h"
#include "engine/mdlMain.h"
#include "mainwindow/mdlFormVariable.h"

#include <QAction>

using namespace mdlFormVariable;

namespace {

int32_t g_propertyTab = 0;
int32_t g_optionTab = 0;

} // namespace

void frmView::InitDialogCommands()
{
    for (QAction* a : {mnuBBSProperty, mnuToolOption, Button(QStringLiteral("Option"))})
        if (a)
            a->setEnabled(true);
    connect(mnuBBSProperty, &QAction::triggered, this, [this] { RunGuarded([this] { mnuBBSProperty_Click(); }); });
    connect(mnuToolOption, &QAction::triggered, this, [this] { RunGuarded([this] { mnuToolOption_Click(); }); });
    if (QAction* b = Button(QStringLiteral("Option")))
        connect(b, &QAction::triggered, this, [this] { RunGuarded([this] { mnuToolOption_Click(); }); });
}

void frmView::mnuBBSProperty_Click()
{
    if (g_propertyTab == 0)
        g_propertyTab = 1;
    frmProperty dlg(this);
    if (!dlg.ShowProperty(*gCurBBS, this, g_propertyTab))
        return;
    // A refused write has been shown; the menus still follow what the dialog changed.
    frmProperty::WriteBoardRow(*gCurBBS);
    MakeBBSMenu();
    RefreshIcons();
    ApplyTrayIconSetting();
}

void frmView::mnuToolOption_Click()
{
    if (g_optionTab == 0)
        g_optionTab = 1;
    frmProperty dlg(this);
    if (!dlg.ShowOption(*gCurBBS, this, g_optionTab))
        return;
    // The order and patrol pages may have changed the current board's row.
    gCurBBS->GetProperty(gCurBBS->ID(), mdlMain::gDB);
    MakeBBSMenu();
    RefreshIcons();
    ApplyTrayIconSetting();
}

void frmView::ApplyTrayIconSetting()
{
    if (!mTray)
        return;
    if (mdlMain::AddTaskTray) {
        if (!mTray->Visible())
            mTray->AddIcon(this);
    } else {
        mTray->setVisible(false);
    }
}
