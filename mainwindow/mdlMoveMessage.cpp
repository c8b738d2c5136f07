/*
 * Moves the view from the selected message to another: a neighbour, the nearest unread one, a
 * history entry or the message it replies to. A move finds the list's model and selected row,
 * settles the read state of the message being left, and hands the target row to
 * frmView::ShowMessage. Control comes back from there: ShowMessage records the shown message
 * through AddHistory unless gMovingByHistory is up, then lowers that flag. The history and the
 * flag are shared by both lists.
 */
#include "mainwindow/mdlMoveMessage.h"

#include "mainwindow/MessageHistory.h"
#include "mainwindow/MessageListModel.h"
#include "mainwindow/MessageText.h"
#include "mainwindow/frmView.h"
#include "mainwindow/mdlFormVariable.h"
#include "mainwindow/mdlRead.h"

#include <QItemSelectionModel>
#include <QTreeView>

namespace mdlMoveMessage {

using mdlFormVariable::ListMode;

namespace {

MessageHistory gHistory;
bool gMovingByHistory = false;

const QString kUnread = QStringLiteral("*");

MessageListModel* modelOf(frmView* w, int32_t ListIndex)
{
    if (!w || ListIndex < 0 || ListIndex > 1 || !w->lsvMsgList[ListIndex])
        return nullptr;
    return qobject_cast<MessageListModel*>(w->lsvMsgList[ListIndex]->model());
}

// The list's model with at least one item and its selected row; nullptr when there is none.
MessageListModel* selectedOf(frmView* w, int32_t ListIndex, int& row)
{
    // The row is written before its range check, so callers must test the returned pointer, not
    // the row.
    MessageListModel* model = modelOf(w, ListIndex);
    if (!model || model->count() == 0)
        return nullptr;
    row = w->SelectedRow(ListIndex);
    if (row < 0 || row >= model->count())
        return nullptr;
    return model;
}

// The current message of the shown list is left: read it when it was unread and the move
// is to the next unread one, else only stop its read timer.
bool shownIsUnread(frmView* w)
{
    MessageListModel* model = modelOf(w, ListMode);
    const int shown = w->SelectedRow(ListMode);
    return model && shown >= 0 && shown < model->count() && model->text(shown) == kUnread;
}

void leaveCurrent(frmView* w, bool markRead)
{
    // The read timer's tick makes this same SetRead call, so a timer left running could fire after
    // the move.
    if (markRead && shownIsUnread(w))
        mdlRead::SetRead(QString(), true, true);
    else
        mdlRead::EndReadTimer();
}

MessageHistory::RowOf rowInList(MessageListModel* model, int32_t ListIndex)
{
    // History entries hold keys, which are turned into rows only at the time of the move; an entry
    // of the other list gives -1.
    return [model, ListIndex](const MessageHistory::Entry& e) {
        return e.ListIndex == ListIndex ? model->rowOfKey(e.Key) : -1;
    };
}

void showTarget(frmView* w, int32_t ListIndex, int target)
{
    // ShowMessage adds its row to the selection without clearing it. With the old row still
    // selected it would find several rows and return before showing the text.
    if (auto* selection = w->lsvMsgList[ListIndex]->selectionModel())
        selection->clearSelection();
    w->ShowMessage(ListIndex, target, false);
}

// One step from row s in Step's direction (+1 down the list and history forward, -1 up and
// back): the neighbour (MoveMode 0), the nearest unread item (1) or the history entry (2).
void moveBy(frmView* w, MessageListModel* model, int32_t ListIndex, int s, int32_t MoveMode, int Step)
{
    const int n = model->count();
    int target = -1;
    switch (MoveMode) {
    case 0:
        // No wrapping: with 5 items and s = 4, a step of +1 gives 5 and nothing moves.
        if (s + Step >= 0 && s + Step < n)
            target = s + Step;
        break;
    case 1:
        // The search starts beside s and stops at the list's end. With unread rows 1 and 3 and s =
        // 1, +1 finds row 3 and -1 finds nothing.
        for (int r = s + Step; r >= 0 && r < n; r += Step)
            if (model->text(r) == kUnread) {
                target = r;
                break;
            }
        break;
    case 2:
        target = Step > 0 ? gHistory.Forward(rowInList(model, ListIndex), s)
                          : gHistory.Back(rowInList(model, ListIndex), s);
        // Raised only when ShowMessage will follow to lower it; left up, it would keep the next
        // message shown out of the history.
        if (target >= 0)
            gMovingByHistory = true;
        break;
    default:
        break;
    }
    if (target >= 0)
        showTarget(w, ListIndex, target);
}

} // namespace

void MoveNextMessage(int32_t ListIndex, int32_t MoveMode, bool PageFirst)
{
    frmView* w = frmView::Instance();
    int s = -1;
    MessageListModel* model = selectedOf(w, ListIndex, s);
    if (!model)
        return;
    leaveCurrent(w, MoveMode == 1);
    // A false result ends the command on the same message, whose read state or timer has already
    // been settled above.
    if (PageFirst && !MessageText::PageDown(w->rtbView))
        return;

    moveBy(w, model, ListIndex, s, MoveMode, +1);
}

void MovePrevMessage(int32_t ListIndex, int32_t MoveMode, bool PageFirst)
{
    frmView* w = frmView::Instance();
    int s = -1;
    MessageListModel* model = selectedOf(w, ListIndex, s);
    if (!model)
        return;
    leaveCurrent(w, MoveMode == 1);
    // Backwards the text pages up first and moves only from its top.
    if (PageFirst && MessageText::CursorAfterTop(w->rtbView)) {
        MessageText::PageUp(w->rtbView);
        return;
    }

    moveBy(w, model, ListIndex, s, MoveMode, -1);
}

void MoveInReplyTo(int32_t ListIndex)
{
    frmView* w = frmView::Instance();
    int s = -1;
    MessageListModel* model = selectedOf(w, ListIndex, s);
    if (!model)
        return;
    // Both lookups come before any change, so a message without a listed parent keeps its
    // selection, read state and timer.
    const QString parentKey = model->subItem(s, MessageListModel::colInReplyTo);
    if (parentKey.isEmpty())
        return;
    const int parent = model->rowOfKey(parentKey);
    if (parent < 0)
        return;
    if (shownIsUnread(w))
        mdlRead::SetRead(QString(), true, true);
    // The shown row must be deselected first, since ShowMessage only adds the parent's row and
    // shows no text while two rows are selected.
    const int shown = w->SelectedRow(ListMode);
    if (shown >= 0) {
        QTreeView* view = w->lsvMsgList[ListMode];
        if (auto* selection = view->selectionModel())
            selection->select(view->model()->index(shown, 0),
                              QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
    w->ShowMessage(ListIndex, parent, false);
}

void AddHistory(int32_t ListIndex, const QString& Key)
{
    gHistory.Add(ListIndex, Key);
}

void ClearHistoryAfter(int32_t Pos)
{
    gHistory.ClearAfter(Pos);
}

void ShiftHistory(int32_t Pos)
{
    gHistory.Shift(Pos);
}

const MessageHistory& History()
{
    return gHistory;
}

void ClearHistory()
{
    gHistory.Clear();
    gMovingByHistory = false;
}

bool MovingByHistory()
{
    return gMovingByHistory;
}

void setMovingByHistory(bool Moving)
{
    gMovingByHistory = Moving;
}

} // namespace mdlMoveMessage
