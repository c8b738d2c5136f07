// The message view and the commands that move between messages or change their read state
// and marks.
#include "mainwindow/frmView.h"

#include "controls/uClickableLabel.h"
#include "mainwindow/MessageListModel.h"
#include "mainwindow/MessageText.h"
#include "mainwindow/mdlFormVariable.h"
#include "mainwindow/mdlMark.h"
#include "mainwindow/mdlMoveMessage.h"
#include "mainwindow/mdlRead.h"

#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>

#include <utility>

using namespace mdlFormVariable;

namespace {

// Selecting the item below makes it current, which the list reports as a click: that nested
// ShowMessage has nothing to do, the outer one shows the item.
int gSelectingDepth = 0;

// Whether more than one row of the view is selected, without listing a large selection.
bool severalSelected(const QTreeView* view)
{
    const QItemSelectionModel* selection = view->selectionModel();
    if (!selection)
        return false;
    int seen = -1;
    for (const QItemSelectionRange& range : selection->selection()) {
        if (!range.isValid())
            continue;
        if (range.height() > 1)
            return true;
        if (seen >= 0 && range.top() != seen)
            return true;
        seen = range.top();
    }
    return false;
}

void showLink(uClickableLabel* link, const QString& text, const QLabel* panel)
{
    if (text.isEmpty()) {
        link->hide();
        link->Label()->clear();
        return;
    }
    link->Label()->setText(text);
    link->Label()->setToolTip(panel ? panel->toolTip() : QString());
    link->show();
}

} // namespace

void frmView::ShowMessage(int32_t ListIndex, int row, bool NoSelect)
{
    if (gSelectingDepth > 0)
        return;
    auto* model = ListIndex >= 0 && ListIndex <= 1
                      ? qobject_cast<MessageListModel*>(lsvMsgList[ListIndex]->model())
                      : nullptr;
    if (!model || row < 0 || row >= model->count()) {
        mdlMoveMessage::setMovingByHistory(false);
        return;
    }
    QTreeView* view = lsvMsgList[ListIndex];
    if (!NoSelect) {
        pendingClick_[ListIndex] = QPersistentModelIndex();
        model->flush(); // an item added a moment ago must be in the view to be selected
        const QModelIndex index = model->index(row, 0);
        ++gSelectingDepth;
        try {
            view->selectionModel()->setCurrentIndex(
                index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        } catch (...) {
            --gSelectingDepth;
            throw;
        }
        --gSelectingDepth;
        view->scrollTo(index);
    }
    if (ResultIsRecords == 1) {
        mdlMoveMessage::setMovingByHistory(false);
        return;
    }
    if (severalSelected(view)) {
        mdlMoveMessage::setMovingByHistory(false);
        return;
    }

    MessageText::ShowBody(rtbView, model->subItem(row, MessageListModel::colBody));
    ChangeStatusBarStyle(0);
    const QString mail = model->subItem(row, MessageListModel::colMail);
    showLink(uclMailto, mail.isEmpty() ? QString() : QStringLiteral("mailto:") + mail,
             Panel(QStringLiteral("Mail")));
    showLink(uclHomepage, model->subItem(row, MessageListModel::colHomePage),
             Panel(QStringLiteral("HomePage")));
    if (!mdlRead::IsRead(ListIndex, row))
        mdlRead::StartReadTimer();
    if (!mdlMoveMessage::MovingByHistory())
        mdlMoveMessage::AddHistory(ListIndex, model->key(row));
    mdlMoveMessage::setMovingByHistory(false);
}

// A mouse press, and Shift with an arrow key, make the item current before they change the
// selection; an arrow key alone selects first. The click is taken once the selection holds what
// it made, so a Ctrl+click that adds a second item keeps the view.
void frmView::ListCurrentChanged(int32_t Index, const QModelIndex& Current)
{
    if (gSelectingDepth > 0)
        return;
    const QTreeView* view = lsvMsgList[Index];
    if (view->selectionModel()->isRowSelected(Current.row(), Current.parent()) && !severalSelected(view)) {
        pendingClick_[Index] = QPersistentModelIndex();
        lsvMsgList_ItemClick(Index, Current.row());
        return;
    }
    pendingClick_[Index] = Current;
    // Moves that change no selection (Ctrl with an arrow key) are taken once the event is done;
    // a press on an item already among the selected settles the selection at its release.
    QTimer::singleShot(0, this, [this, Index] {
        RunGuarded([&] {
            if (QGuiApplication::mouseButtons() == Qt::NoButton)
                TakePendingClick(Index);
        });
    });
}

void frmView::ListSelectionChanged(int32_t Index)
{
    if (gSelectingDepth == 0 && pendingClick_[Index].isValid())
        TakePendingClick(Index);
}

void frmView::TakePendingClick(int32_t Index)
{
    const QPersistentModelIndex item = std::exchange(pendingClick_[Index], QPersistentModelIndex());
    if (item.isValid())
        lsvMsgList_ItemClick(Index, item.row());
}

void frmView::ClearMessageView()
{
    MessageText::ShowBody(rtbView, QString());
    // The poster's links belong to the message that was shown.
    showLink(uclMailto, QString(), nullptr);
    showLink(uclHomepage, QString(), nullptr);
}

void frmView::tmrRead_Timer()
{
    mdlRead::SetRead(QString(), true, true);
}

void frmView::mnuMsgRead_Click()
{
    mdlRead::SetSelectedRead(ListMode, true);
}

void frmView::mnuMsgNoRead_Click()
{
    mdlRead::SetSelectedRead(ListMode, false);
}

void frmView::mnuMsgMarkSub_Click(int Index)
{
    mdlMark::SetSelectedMark(Index);
}

void frmView::mnuMsgMarkRelease_Click()
{
    mdlMark::SetSelectedMark(0);
}

void frmView::mnuMovePrevMsg_Click()
{
    mdlMoveMessage::MovePrevMessage(ListMode, 0, false);
}

void frmView::mnuMoveNextMsg_Click()
{
    mdlMoveMessage::MoveNextMessage(ListMode, 0, false);
}

void frmView::mnuMovePrevNoRead_Click()
{
    mdlMoveMessage::MovePrevMessage(ListMode, 1, true);
}

void frmView::mnuMoveNextNoRead_Click()
{
    mdlMoveMessage::MoveNextMessage(ListMode, 1, true);
}

void frmView::mnuMovePrevArchive_Click()
{
    mdlMoveMessage::MovePrevMessage(ListMode, 2, false);
}

void frmView::mnuMoveNextArchive_Click()
{
    mdlMoveMessage::MoveNextMessage(ListMode, 2, false);
}

void frmView::mnuMoveInReplyTo_Click()
{
    mdlMoveMessage::MoveInReplyTo(ListMode);
}
