// The board lists (toolbar drop-down, board menu, the tray's two board menus), the toolbar's
// buttons, the view menu's captions, the commands disabled during a run and the icon animation.
#include "mainwindow/frmView.h"

#include "controls/CTray.h"
#include "dialogs/mdlResource.h"
#include "engine/CBBS.h"
#include "engine/CBBSProperty.h"
#include "engine/mdlMain.h"
#include "mainwindow/mdlFormVariable.h"
#include "mainwindow/mdlLoad.h"
#include "mainwindow/mdlRead.h"
#include "platform/dao/Recordset.h"

#include <QAction>
#include <QMenu>
#include <QPixmap>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

using namespace mdlMain;
using namespace mdlFormVariable;

namespace {

// Pads the number to at least three digits, so board 5 gives "#005" and board 1234 gives "#1234".
// Toolbar_ButtonMenuClick turns the key back into a number by dropping the first character. The
// keys in ImageList are built without the padding ("#5"), so the two forms can't be exchanged.
QString boardKey(int32_t id)
{
    return QStringLiteral("#") + QStringLiteral("%1").arg(id, 3, 10, QLatin1Char('0'));
}

// Rows of a snapshot: all of them once it has moved to its last row; 0 when empty.
int32_t countRows(const QString& sql)
{
    std::unique_ptr<dao::Recordset> rs = gDB->OpenRecordset(sql, dao::dbOpenSnapshot);
    int32_t n = 0;
    // MoveLast needs a current record, so an empty result has to be caught first.
    if (!rs->isEOF()) {
        rs->MoveLast();
        n = rs->RecordCount();
    }
    rs->Close();
    return n;
}

} // namespace

// The new action goes to the end of both the menu and the array, which keeps the two in the same
// order. The click handlers find their board again by array index and read its number from the
// action's data, so Tag must hold the plain number for a board and may be empty for a separator.
QAction* frmView::NewMenuElement(QMenu* Menu, std::vector<QAction*>& Array, const QString& Caption,
                                 const QString& Tag)
{
    // "-" asks for a separator, which is a line only: a text would be drawn beside it.
    const bool separator = Caption == QLatin1String("-");
    auto* a = new QAction(separator ? QString() : Caption, Menu);
    a->setSeparator(separator);
    a->setData(Tag);
    Menu->addAction(a);
    Array.push_back(a);
    return a;
}

// Brings a board menu back to its fixed first item, which stays at index 0 for the whole life of
// the array. That item is shown again here, and MakeBBSMenu hides it once the boards are in.
void frmView::ClearMenuArray(std::vector<QAction*>& Menus)
{
    if (Menus.empty())
        return;
    Menus[0]->setVisible(true);
    for (size_t i = 1; i < Menus.size(); ++i) {
        // The action leaves its menu at once, but the object lives on until control is back in the
        // event loop. A rebuild started from the action's own triggered signal therefore doesn't
        // destroy it while it is still in use.
        if (QWidget* owner = qobject_cast<QWidget*>(Menus[i]->parent()))
            owner->removeAction(Menus[i]);
        Menus[i]->deleteLater();
    }
    Menus.resize(1);
}

// Rebuilds the toolbar drop-down and the three board menus together from the BBS table. Boards
// with a negative ListOrder are left out, and the result is false when no board remains. The three
// arrays must already hold their fixed item, because index 0 is used without a check at the end.
bool frmView::MakeBBSMenu()
{
    std::unique_ptr<dao::Recordset> rs = gDB->OpenRecordset(
        QStringLiteral("SELECT BBS_ID") + QStringLiteral("  FROM BBS") +
            QStringLiteral(" WHERE ListOrder >= 0") + QStringLiteral(" ORDER BY ListOrder"),
        dao::dbOpenSnapshot);

    // The old entries go before the loop starts, since the size of BBSListButtonMenus serves there
    // as the next free position.
    for (ButtonMenu& m : BBSListButtonMenus) {
        BBSListMenu->removeAction(m.Action);
        m.Action->deleteLater();
    }
    BBSListButtonMenus.clear();
    ClearMenuArray(mnuBBSMoveSub);
    ClearMenuArray(mnuTrayBBSSub);
    ClearMenuArray(mnuTrayNewSub);

    struct Target {
        QMenu* menu;
        std::vector<QAction*>* array;
        int kind; // 0 board menu, 1 tray show, 2 tray new post
    };
    const Target targets[] = {{mnuBBSMove, &mnuBBSMoveSub, 0},
                              {mnuTrayBBS, &mnuTrayBBSSub, 1},
                              {mnuTrayNew, &mnuTrayNewSub, 2}};

    int i = 0;
    int rows = 0;
    while (!rs->isEOF()) {
        ++rows;
        CBBSProperty p;
        p.GetProperty(rs->Fields(QStringLiteral("BBS_ID")).Value().toInt(), gDB);
        ++i;
        // ListOrder is a position in the list, and gaps in it become separators. With boards at 0,
        // 1 and 3, two entries exist when the third board comes, so one separator takes position 2
        // and the board lands at 3. A repeated ListOrder adds no separator. The rows must come
        // sorted by ListOrder for this to work.
        while (static_cast<int>(BBSListButtonMenus.size()) < p.ListOrder) {
            for (const Target& t : targets)
                NewMenuElement(t.menu, *t.array, QStringLiteral("-"), QString());
            // The entry's Key stays empty, which is how Toolbar_ButtonMenuClick tells a separator
            // from a board.
            ButtonMenu sepEntry;
            sepEntry.Text = QStringLiteral("-");
            sepEntry.Tag = QStringLiteral("[区切り線]");
            sepEntry.Action = BBSListMenu->addSeparator();
            BBSListButtonMenus.push_back(sepEntry);
        }
        QString name = p.Name;
        // A single & would be taken as the mark of a shortcut letter, so a board named "Q&A" is
        // written "Q&&A" to show its own sign.
        name.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // i counts boards but not separators. The first nine get the shortcut digits 1 to 9, and
        // from the tenth on they share 0, as in "&0. Name".
        const QString caption = QStringLiteral("&") + (i < 10 ? QString::number(i) : QStringLiteral("0")) +
                                QStringLiteral(". ") + name;
        for (const Target& t : targets) {
            QAction* a = NewMenuElement(t.menu, *t.array, caption, QString::number(p.ID()));
            // The index is taken after the append, so it is the action's own place. Because of the
            // fixed item at 0, it is one higher than the board's index in BBSListButtonMenus. The
            // copy held by the handler stays right, as a rebuild replaces the actions along with
            // the array.
            const int index = static_cast<int>(t.array->size()) - 1;
            const int kind = t.kind;
            connect(a, &QAction::triggered, this, [this, index, kind] {
                RunGuarded([this, index, kind] {
                    if (kind == 0)
                        mnuBBSMoveSub_Click(index);
                    else if (kind == 1)
                        mnuTrayBBSSub_Click(index);
                    else
                        mnuTrayNewSub_Click(index);
                });
            });
        }
        ButtonMenu entry;
        entry.Key = boardKey(p.ID());
        entry.Text = caption;
        entry.Tag = caption;
        entry.Action = BBSListMenu->addAction(caption);
        const int entryIndex = static_cast<int>(BBSListButtonMenus.size());
        connect(entry.Action, &QAction::triggered, this,
                [this, entryIndex] { RunGuarded([this, entryIndex] { Toolbar_ButtonMenuClick(entryIndex); }); });
        BBSListButtonMenus.push_back(entry);

        mdlRead::ChangeBBSNoReadCount(p.ID(), 0);

        const QImage pic = p.GetIconImage();
        const QString imageKey = QStringLiteral("#") + QString::number(p.ID());
        // The picture is replaced on each rebuild, so a changed board icon takes effect. A board
        // without one gets the general "BBSList" picture under its own key.
        ImageList.remove(imageKey);
        ImageList.insert(imageKey, pic.isNull() ? ImageList.value(QStringLiteral("BBSList"))
                                                : QIcon(QPixmap::fromImage(pic)));
        entry.Action->setIcon(ImageList.value(imageKey));
        rs->MoveNext();
    }
    // The fixed items are hidden, not removed, so that the boards keep starting at index 1. This
    // happens even when no board was found.
    for (std::vector<QAction*>* a : {&mnuBBSMoveSub, &mnuTrayBBSSub, &mnuTrayNewSub})
        (*a)[0]->setVisible(false);
    rs->Close();
    return rows >= 1;
}

// Sets the icons again from ImageList, since an action keeps its own copy and doesn't notice a
// replaced entry. In list mode 1 the board button shows "Close", because a click on it then goes
// back to mode 0. Otherwise it shows the current board's icon, or the general one if that board
// has no entry.
void frmView::RefreshIcons()
{
    QAction* list = Button(QStringLiteral("BBSList"));
    if (ListMode == 1)
        list->setIcon(ImageList.value(QStringLiteral("Close")));
    else
        list->setIcon(ImageList.value(QStringLiteral("#") + QString::number(gBBS_ID),
                                      ImageList.value(QStringLiteral("BBSList"))));
    for (const char* k : {"Back", "Forword", "Load", "VisitLoad", "New", "Reply", "FindNext", "FindPrev",
                          "Thread", "SQL", "Timer", "Option"}) {
        const QString key = QString::fromLatin1(k);
        Button(key)->setIcon(ImageList.value(key));
    }
    Toolbar->update();
    // The lists take their items' board icons from ImageList when they paint.
    if (ResultIsRecords == 0)
        lsvMsgList[ListMode]->viewport()->update();
}

// Writes the number of messages each view command would bring into its caption and disables those
// that would bring none. It works from gBBS_ID, AddMax, MinListedID and MaxListedID, so these must
// be up to date before the call.
void frmView::ChangeBBSViewMenu()
{
    RefreshIcons();
    Button(QStringLiteral("BBSList"))->setToolTip(QStringLiteral("掲示板一覧"));

    // TOP limits each count to AddMax. With AddMax at 100, a board of 37 messages gives 37 and one
    // of 250 gives 100. The text ends inside its WHERE clause, so the later counts can add a
    // further AND.
    const QString max = QString::number(AddMax);
    const QString base = QStringLiteral("SELECT TOP ") + max + QStringLiteral(" ID") +
                         QStringLiteral("  FROM Message") + QStringLiteral(" WHERE BBS_ID = ") +
                         QString::number(gBBS_ID);

    int32_t n = countRows(base);
    if (n == 0) {
        // With nothing to show, the caption names the maximum instead of a zero.
        mnuBBSViewSub[0]->setText(QStringLiteral("最新の") + max + QStringLiteral("件(&T)"));
        mnuBBSViewSub[0]->setEnabled(false);
    } else {
        mnuBBSViewSub[0]->setText(QStringLiteral("最新の") + QString::number(n) + QStringLiteral("件(&T)"));
        mnuBBSViewSub[0]->setEnabled(true);
    }

    QAction* older = Button(QStringLiteral("Forword"));
    // Lower numbers than the lowest one listed are what "Forword" and menu item 2 lead to. The
    // numbers above the highest listed belong to "Back" and menu item 1.
    n = countRows(base + QStringLiteral("   AND ID < ") + QString::number(MinListedID));
    if (n == 0) {
        mnuBBSViewSub[2]->setText(QStringLiteral("次の") + max + QStringLiteral("件(&N)"));
        mnuBBSViewSub[2]->setEnabled(false);
        older->setToolTip(QStringLiteral("次の") + max + QStringLiteral("件(F8)"));
        older->setEnabled(false);
    } else {
        mnuBBSViewSub[2]->setText(QStringLiteral("次の") + QString::number(n) + QStringLiteral("件(&N)"));
        mnuBBSViewSub[2]->setEnabled(true);
        older->setToolTip(QStringLiteral("次の") + QString::number(n) + QStringLiteral("件(F8)"));
        older->setEnabled(true);
    }

    QAction* newer = Button(QStringLiteral("Back"));
    n = countRows(base + QStringLiteral("   AND ID > ") + QString::number(MaxListedID));
    if (n == 0) {
        mnuBBSViewSub[1]->setText(QStringLiteral("前の") + max + QStringLiteral("件(&P)"));
        mnuBBSViewSub[1]->setEnabled(false);
        newer->setToolTip(QStringLiteral("前の") + max + QStringLiteral("件(F7)"));
        newer->setEnabled(false);
    } else {
        mnuBBSViewSub[1]->setText(QStringLiteral("前の") + QString::number(n) + QStringLiteral("件(&P)"));
        mnuBBSViewSub[1]->setEnabled(true);
        newer->setToolTip(QStringLiteral("前の") + QString::number(n) + QStringLiteral("件(F7)"));
        newer->setEnabled(true);
    }
}

// Load is true while a run is under way, so the flag is turned round before use. Import is a
// submenu and is switched through the action that stands for it in its parent menu.
void frmView::ChangeMenuEnabled(bool Load)
{
    const bool on = !Load;
    for (QAction* a : {Button(QStringLiteral("Load")), Button(QStringLiteral("VisitLoad")),
                       Button(QStringLiteral("SQL")), mnuFileImport->menuAction(), mnuBBSLoad, mnuBBSAllLoad,
                       mnuBBSVisitLoad, mnuBBSAllVisitLoad, mnuBBSViewSub[0], mnuBBSViewSub[1],
                       mnuBBSViewSub[2], mnuBBSViewSub[3], mnuBBSViewSub[4], mnuBBSSetNoRead, mnuBBSProperty,
                       mnuMsgQuery, mnuToolCompDB, mnuTrayLoad, mnuTrayVisitLoad})
        setCommandEnabled(a, on);
}

void frmView::Toolbar_ButtonClick(const QString& Key)
{
    // The board button works as a switch: from list mode 1 it returns to mode 0, otherwise it runs
    // the first view command.
    if (Key == QLatin1String("BBSList")) {
        if (ListMode == 1)
            ChangeViewMode(0);
        else
            mnuBBSViewSub_Click(0);
    } else if (Key == QLatin1String("Back")) {
        mnuBBSViewSub_Click(1);
    } else if (Key == QLatin1String("Forword")) {
        mnuBBSViewSub_Click(2);
    } else if (Key == QLatin1String("Thread")) {
        mnuBBSThread_Click();
    } else if (Key == QLatin1String("FindNext")) {
        mnuMsgFindNext_Click();
    } else if (Key == QLatin1String("FindPrev")) {
        mnuMsgFindPrev_Click();
    } else if (Key == QLatin1String("SQL")) {
        mnuMsgQuery_Click();
    }
    // Receiving, posting, the timer and the options come with their commands.
}

// Index counts from 0 here, as the drop-down has no fixed first item.
void frmView::Toolbar_ButtonMenuClick(int Index)
{
    if (Index < 0 || Index >= static_cast<int>(BBSListButtonMenus.size()))
        return;
    const ButtonMenu& m = BBSListButtonMenus[static_cast<size_t>(Index)];
    if (m.Key.isEmpty())
        return;
    mdlRead::EndReadTimer();
    // The number and gCurBBS change together before the view command runs, so both stand for the
    // same board by then.
    gBBS_ID = m.Key.mid(1).toInt();
    gCurBBS->GetProperty(gBBS_ID, gDB);
    mnuBBSViewSub_Click(0);
}

void frmView::mnuBBSMoveSub_Click(int Index)
{
    // Index 0 is the fixed item and carries no board, so it is refused along with anything past
    // the end.
    if (Index <= 0 || Index >= static_cast<int>(mnuBBSMoveSub.size()))
        return;
    mdlRead::EndReadTimer();
    gBBS_ID = mnuBBSMoveSub[static_cast<size_t>(Index)]->data().toString().toInt();
    gCurBBS->GetProperty(gBBS_ID, gDB);
    mnuBBSViewSub_Click(0);
}

void frmView::mnuTrayBBSSub_Click(int Index)
{
    if (Index <= 0 || Index >= static_cast<int>(mnuTrayBBSSub.size()))
        return;
    // Only the minimized flag is cleared, so a window that was maximized before comes back
    // maximized.
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    ShowForeground();
    mdlRead::EndReadTimer();
    gBBS_ID = mnuTrayBBSSub[static_cast<size_t>(Index)]->data().toString().toInt();
    gCurBBS->GetProperty(gBBS_ID, gDB);
    mnuBBSViewSub_Click(0);
}

// The board number goes straight to the new message. gBBS_ID is left alone, so the board shown in
// the main window doesn't change.
void frmView::mnuTrayNewSub_Click(int Index)
{
    if (Index <= 0 || Index >= static_cast<int>(mnuTrayNewSub.size()))
        return;
    mdlLoad::SendNewMessage(mnuTrayNewSub[static_cast<size_t>(Index)]->data().toString().toInt());
}

void frmView::Toolbar_Change()
{
    // The find box is a toolbar widget: it moves with its place by itself.
}

void frmView::StartBlinkIcon()
{
    // The timer first fires after a full second, so the first picture is set by hand.
    tmrBlinkIcon->start(1000);
    UpdateBlinkIcon(false);
}

void frmView::EndBlinkIcon()
{
    // Stopping comes before the reset, so no further tick replaces the resting picture.
    tmrBlinkIcon->stop();
    UpdateBlinkIcon(true);
}

void frmView::tmrBlinkIcon_Timer() { UpdateBlinkIcon(false); }

// Shows the current frame in the window and, if there is one, the tray, then moves on. The number
// has no fixed upper end: the first frame without a resource sends it back to 1. A reset shows
// frame 4 and leaves 5 as the next, so a new blink starts there, or at 1 if 5 doesn't exist.
void frmView::UpdateBlinkIcon(bool Reset)
{
    if (blinkFrame_ == 0)
        blinkFrame_ = 1;
    if (Reset)
        blinkFrame_ = 4;
    QIcon icon = mdlResource::LoadResIcon(QStringLiteral("SMALLICON") + QString::number(blinkFrame_));
    if (icon.isNull()) {
        blinkFrame_ = 1;
        icon = mdlResource::LoadResIcon(QStringLiteral("SMALLICON1"));
    }
    setWindowIcon(icon);
    if (mTray)
        mTray->setIcon(windowIcon());
    ++blinkFrame_;
}
