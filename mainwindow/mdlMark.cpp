/*
 * Keeps message marks in step across the Mark and Message tables, the two mark menus and both
 * message lists. InitMarkMenu reads the marks into the menus and the colour maps, and has to run
 * before ApplyMark can colour rows by them. A menu choice goes through the window's handler to
 * SetSelectedMark, which writes each selected message to the database and then updates its rows.
 * Messages are named by key throughout, since the same one can stand at different rows in the two
 * lists.
 */
#include "mainwindow/mdlMark.h"

#include "engine/CMessage.h"
#include "engine/mdlMain.h"
#include "mainwindow/MessageListModel.h"
#include "mainwindow/frmView.h"
#include "mainwindow/mdlFormVariable.h"
#include "platform/dao/Recordset.h"

#include <QAction>
#include <QMenu>

#include <map>

using mdlFormVariable::ListMode;
using mdlMain::gDB;

namespace mdlMark {

namespace {

constexpr int32_t kWindowText = static_cast<int32_t>(0x80000008u);
constexpr int32_t kWindow = static_cast<int32_t>(0x80000005u);

// Colours by mark ID. Between 1 and the highest ID an ID without a row is black; above it no
// colour reaches.
std::map<int32_t, int32_t> g_MarkForeColor{{0, kWindowText}};
std::map<int32_t, int32_t> g_MarkBackColor{{0, kWindow}};
int32_t g_MaxMarkID = 0;

// Reads 64 bits and keeps the low 32, so a colour stored unsigned as 2147483656 or signed as
// -2147483640 gives the same value. Null or text that is no number gives the fallback.
int32_t ColourOf(const QVariant& v, int32_t fallback)
{
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    return ok ? static_cast<int32_t>(static_cast<uint32_t>(n)) : fallback;
}

} // namespace

// On false, Color is left untouched, so the result must be checked first. With marks 1 and 3
// loaded, 2 gives true and black, while 4 gives false.
bool MarkForeColor(int32_t MarkID, int32_t* Color)
{
    if (MarkID < 0 || MarkID > g_MaxMarkID)
        return false;
    const auto it = g_MarkForeColor.find(MarkID);
    *Color = it == g_MarkForeColor.end() ? 0 : it->second;
    return true;
}

// Entry 0 is found by position, the others by the ID in their data, because IDs may have gaps:
// with marks 2 and 5, mark 5 sits at index 2.
QAction* MarkMenuElement(const std::vector<QAction*>& Menu, int32_t MarkID)
{
    if (MarkID == 0)
        return Menu.empty() ? nullptr : Menu[0];
    for (size_t i = 1; i < Menu.size(); ++i)
        if (Menu[i] && Menu[i]->data().toInt() == MarkID)
            return Menu[i];
    return nullptr;
}

void InitMarkMenu()
{
    frmView* f = frmView::Instance();
    struct Target {
        std::vector<QAction*>* array;
        QMenu* menu;
        QAction* before;
    };
    std::vector<Target> targets;
    // Without a window there are no targets, yet the colours below are still loaded.
    if (f)
        targets = {{&f->mnuMsgMarkSub, f->mnuMsgMark, f->mnuMsgMarkBar1},
                   {&f->mnuPopupMarkSub, f->mnuPopupMark, f->mnuPopupMarkBar1}};

    for (const Target& t : targets) {
        std::vector<QAction*>& a = *t.array;
        if (!a.empty()) {
            a[0]->setVisible(false);
            a[0]->setChecked(false);
        }
        for (size_t i = 1; i < a.size(); ++i) {
            if (t.menu)
                t.menu->removeAction(a[i]);
            // Deletion waits for the event loop, so an action whose handler is still running is
            // not destroyed under it.
            a[i]->deleteLater();
        }
        // Drops the pointers to the actions being deleted; entry 0 stays for the next rebuild.
        if (a.size() > 1)
            a.resize(1);
    }

    g_MarkForeColor = {{0, kWindowText}};
    g_MarkBackColor = {{0, kWindow}};
    g_MaxMarkID = 0;

    std::unique_ptr<dao::Recordset> rs =
        gDB->OpenRecordset(QStringLiteral("SELECT * FROM Mark ORDER BY ID"), dao::dbOpenSnapshot);
    while (!rs->isEOF()) {
        const int32_t id = rs->Fields(QStringLiteral("ID")).Value().toInt();
        // Numbers are keys: a row of 0 or below names no mark anyone can set.
        if (id > 0) {
            const QString name = rs->Fields(QStringLiteral("Name")).Value().toString();
            for (const Target& t : targets) {
                auto* a = new QAction(name, t.menu);
                a->setCheckable(true);
                a->setData(id);
                if (t.menu) {
                    if (t.before)
                        t.menu->insertAction(t.before, a);
                    else
                        t.menu->addAction(a);
                }
                // With f as context the connection ends when the window goes, so the captured
                // pointer is not used after it.
                QObject::connect(a, &QAction::triggered, f, [f, id] {
                    frmView::RunGuarded([f, id] { f->mnuMsgMarkSub_Click(id); });
                });
                t.array->push_back(a);
            }
            g_MarkForeColor[id] = ColourOf(rs->Fields(QStringLiteral("ForeColor")).Value(), 0);
            g_MarkBackColor[id] = ColourOf(rs->Fields(QStringLiteral("BackColor")).Value(), 0);
            g_MaxMarkID = std::max(g_MaxMarkID, id);
        }
        rs->MoveNext();
    }
    rs->Close();
    for (const Target& t : targets)
        if (!t.array->empty())
            (*t.array)[0]->setVisible(false);
}

// Returns the number of rows changed, and 0 without a database or when the key does not parse.
int32_t WriteMark(const QString& Key, int32_t MarkID)
{
    int32_t bbs = 0, id = 0;
    if (!gDB || !CMessage::ParseKey(Key, &bbs, &id))
        return 0;
    gDB->Execute(QStringLiteral("UPDATE Message SET Mark = ?") + QStringLiteral(" WHERE BBS_ID = ?") +
                     QStringLiteral("   AND ID = ?"),
                 0, {MarkID, bbs, id});
    return gDB->RecordsAffected();
}

void ApplyMark(const QString& Key, int32_t MarkID)
{
    frmView* f = frmView::Instance();
    if (!f)
        return;
    int32_t color = 0;
    const bool coloured = MarkForeColor(MarkID, &color);
    // Both lists are tried, not just the shown one, as each may hold the message.
    for (int32_t i = 0; i < 2; ++i) {
        MessageListModel* m = f->ListModel(i);
        const int row = m ? m->rowOfKey(Key) : -1;
        if (row < 0)
            continue;
        m->setSubItem(row, MessageListModel::colMark, QString::number(MarkID));
        if (coloured)
            m->setForeColor(row, color);
    }
}

void SetMark(const QString& Key, int32_t MarkID)
{
    WriteMark(Key, MarkID);
    ApplyMark(Key, MarkID);
}

void SetSelectedMark(int32_t MarkID)
{
    frmView* f = frmView::Instance();
    MessageListModel* m = f ? f->ListModel(ListMode) : nullptr;
    if (!m)
        return;
    // Keys are gathered before anything is written, so the second loop does not depend on row
    // numbers or the selection staying as they were.
    QStringList keys;
    for (int row : f->SelectedRows(ListMode))
        keys << m->key(row);
    for (const QString& key : keys)
        SetMark(key, MarkID);
}

// 0 also stands for no list, no selection and unmarked messages, so a caller cannot tell these
// from a mixed selection.
int32_t GetSelectedMark()
{
    frmView* f = frmView::Instance();
    MessageListModel* m = f ? f->ListModel(ListMode) : nullptr;
    if (!m)
        return 0;
    // Checked only when every selected item carries the same mark: a mixed selection,
    // marked and unmarked, checks nothing.
    bool first = true;
    int32_t shared = 0;
    for (int row : f->SelectedRows(ListMode)) {
        const int32_t mark = m->subItem(row, MessageListModel::colMark).toInt();
        if (first) {
            shared = mark;
            first = false;
        } else if (mark != shared) {
            return 0;
        }
    }
    return shared;
}

} // namespace mdlMark
