/*
 * Keeps the read state of messages in step between the database, the two message lists, their
 * unread counters, the count panel and the board menus. A single change runs from SetRead through
 * WriteRead, which updates the row, to ApplyRead, which brings the display into line; a list fill
 * does the same in bulk with WriteFillReads and ApplyFillReads. The row marker, "*" for unread and
 * " " for read, decides whether a counter moves, so it has to be tested before it is overwritten.
 * While a BBSCaptionPace lives, captions and panel are only noted as due, and a timer turn or the
 * last destructor shows them.
 */
#include "mainwindow/mdlRead.h"

#include "engine/CBBSProperty.h"
#include "engine/CMessage.h"
#include "engine/mdlMain.h"
#include "mainwindow/ListText.h"
#include "mainwindow/MessageListModel.h"
#include "mainwindow/frmView.h"
#include "mainwindow/mdlFormVariable.h"

#include <QAction>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <utility>

using mdlFormVariable::ListMode;
using mdlMain::gDB;

namespace mdlRead {

namespace {

// Unread items of list 0 and list 1. The numbers are kept by hand and not recounted from the rows,
// so code that changes a marker must adjust them too.
int32_t ListNoReadCount[2] = {0, 0};

// Board captions and the count panel: while a run holds them, they show the counts at most
// every kHeldShowMs, as the window paints during a run. A panel's new text lays the whole
// window out again.
constexpr int kHeldShowMs = 100;
// Counts the living BBSCaptionPace objects, so nested runs keep the hold until the outermost one
// ends.
int g_captionHolds = 0;
bool g_captionsDue = false;
int32_t g_countDue = -1; // the list whose count the panel is to show
bool g_captionTurnPosted = false;

void ShowDue();

// Posts at most one pending turn: further changes within the 100 ms ride on the one already
// waiting. The flag is cleared before ShowDue, so a change made afterwards can post the next turn.
void PostTurn(frmView* f)
{
    if (g_captionTurnPosted)
        return;
    g_captionTurnPosted = true;
    QTimer::singleShot(kHeldShowMs, f, [] {
        g_captionTurnPosted = false;
        ShowDue();
    });
}

// The drop-down entry's text onto its action and the two board menus' elements.
void ShowBBSCaption(frmView* f, size_t index)
{
    // The index is not checked here; callers pass one below the size of BBSListButtonMenus.
    const frmView::ButtonMenu& item = f->BBSListButtonMenus[index];
    if (item.Action && item.Action->text() != item.Text)
        item.Action->setText(item.Text);
    // The menu arrays start with their hidden element 0: entry k of the drop-down is element k + 1.
    for (std::vector<QAction*>* menu : {&f->mnuBBSMoveSub, &f->mnuTrayBBSSub})
        if (index + 1 < menu->size() && (*menu)[index + 1] && (*menu)[index + 1]->text() != item.Text)
            (*menu)[index + 1]->setText(item.Text);
}

// Gives null without a main window or for an index other than 0 and 1, which is why callers test
// the result before using it.
MessageListModel* List(int32_t ListIndex)
{
    frmView* f = frmView::Instance();
    return f && (ListIndex == 0 || ListIndex == 1) ? f->ListModel(ListIndex) : nullptr;
}

} // namespace

// Gives the number of rows the UPDATE reported. ApplyRead needs it: with 0 it leaves the board's
// count alone.
int32_t WriteRead(const QString& Key, bool Read)
{
    int32_t bbs = 0, id = 0;
    if (!gDB || !CMessage::ParseKey(Key, &bbs, &id))
        return 0;
    // One prepared statement for every call: a list fill writes once per item.
    gDB->Execute(QStringLiteral("UPDATE Message SET Read = ?") + QStringLiteral(" WHERE BBS_ID = ?") +
                     QStringLiteral("   AND ID = ?"),
                 0, {Read, bbs, id});
    return gDB->RecordsAffected();
}

void ApplyRead(const QString& Key, bool Read, bool UpdateBBSCount, int32_t RecordsAffected)
{
    // The same message may stand in both lists, so each one is searched and its counter corrected
    // separately.
    for (int32_t i = 0; i < 2; ++i) {
        MessageListModel* m = List(i);
        const int row = m ? m->rowOfKey(Key) : -1;
        if (row < 0)
            continue;
        // The counter moves only when the state really changes: marking a "*" row read takes one
        // off, while marking an already read row read again changes nothing.
        if (m->text(row) == QLatin1String("*")) {
            if (Read)
                --ListNoReadCount[i];
        } else if (!Read) {
            ++ListNoReadCount[i];
        }
        m->setText(row, Read ? QStringLiteral(" ") : QStringLiteral("*"));
        SetItemBold(i, row, !Read);
    }

    int32_t bbs = 0, id = 0;
    if (RecordsAffected >= 1 && UpdateBBSCount && CMessage::ParseKey(Key, &bbs, &id))
        ChangeBBSNoReadCount(bbs, Read ? -1 : 1);

    // The panel follows the list in ListMode, whichever list held the row. Stopping the timer
    // keeps a pending automatic marking from following this change.
    ShowNoReadCount(ListMode);
    EndReadTimer();
}

void WriteFillReads(const std::vector<FillRead>& Reads)
{
    if (!gDB)
        return;
    struct Target {
        int32_t bbs, id;
        bool read;
        size_t order;
    };
    std::vector<Target> targets;
    targets.reserve(Reads.size());
    for (const FillRead& r : Reads) {
        int32_t bbs = 0, id = 0;
        if (CMessage::ParseKey(r.Key, &bbs, &id))
            targets.push_back({bbs, id, r.Read, targets.size()});
    }
    // Of several writes to one row the last one stands.
    std::sort(targets.begin(), targets.end(), [](const Target& a, const Target& b) {
        return a.bbs != b.bbs ? a.bbs < b.bbs : a.id != b.id ? a.id < b.id : a.order < b.order;
    });

    // A window of neighbouring rows at a time, its unread and its read ones in two statements
    // that find the same pages in the cache. A few statement sizes, each prepared once; a list
    // shorter than its statement repeats its last number.
    constexpr size_t kWindow = 256;
    static const std::vector<std::pair<size_t, QString>> statements = [] {
        std::vector<std::pair<size_t, QString>> out;
        for (size_t size : {size_t(8), size_t(32), size_t(96), kWindow}) {
            // A Null in Read makes "Read <> ?" neither true nor false in SQL, so without the "Is
            // Null" part such rows would never be written.
            QString text = QStringLiteral("UPDATE Message SET Read = ?") + QStringLiteral(" WHERE BBS_ID = ?") +
                           QStringLiteral("   AND (Read <> ? OR Read Is Null)") + QStringLiteral("   AND ID IN (?");
            for (size_t k = 1; k < size; ++k)
                text += QStringLiteral(", ?");
            out.emplace_back(size, text + QStringLiteral(")"));
        }
        return out;
    }();
    QVariantList params;
    params.reserve(static_cast<qsizetype>(kWindow) + 3);
    auto write = [&](int32_t bbs, bool read, const std::vector<int32_t>& list) {
        if (list.empty())
            return;
        size_t s = 0;
        // Picks the smallest statement that holds the list: 10 IDs take the one for 32, and the
        // last ID fills the other 22 places. The search needs no end test because a list never
        // exceeds kWindow, the largest size.
        while (statements[s].first < list.size())
            ++s;
        params.clear();
        params << read << bbs << read;
        for (size_t k = 0; k < statements[s].first; ++k)
            params << list[std::min(k, list.size() - 1)];
        gDB->Execute(statements[s].second, 0, params);
    };
    std::vector<int32_t> ids[2];
    for (size_t i = 0; i < targets.size();) {
        const int32_t bbs = targets[i].bbs;
        ids[0].clear();
        ids[1].clear();
        // An entry is taken only if the next one is for another message. With ID 5 first unread
        // and later read, only the later entry passes and goes into ids[1]. Skipped duplicates do
        // not count towards the window.
        for (; i < targets.size() && targets[i].bbs == bbs && ids[0].size() + ids[1].size() < kWindow; ++i)
            if (i + 1 == targets.size() || targets[i + 1].bbs != bbs || targets[i + 1].id != targets[i].id)
                ids[targets[i].read ? 1 : 0].push_back(targets[i].id);
        write(bbs, false, ids[0]);
        write(bbs, true, ids[1]);
    }
}

void ApplyFillReads(int32_t ListIndex, const std::vector<FillRead>& Reads)
{
    int32_t unread = 0;
    for (const FillRead& r : Reads)
        unread += r.Read ? 0 : 1;
    // Adds to the counter instead of setting it, so a list filled afresh needs ClearNoReadCount
    // beforehand. The board captions are not touched here.
    if (ListIndex == 0 || ListIndex == 1)
        ListNoReadCount[ListIndex] += unread;

    const int32_t other = ListIndex == 0 ? 1 : 0;
    if (MessageListModel* m = List(other); m && m->count() > 0) {
        for (const FillRead& r : Reads) {
            const int row = m->rowOfKey(r.Key);
            if (row < 0)
                continue;
            if (m->text(row) == QLatin1String("*")) {
                if (r.Read)
                    --ListNoReadCount[other];
            } else if (!r.Read) {
                ++ListNoReadCount[other];
            }
            m->setText(row, r.Read ? QStringLiteral(" ") : QStringLiteral("*"));
            SetItemBold(other, row, !r.Read);
        }
    }
    ShowNoReadCount(ListMode);
    EndReadTimer();
}

void SetRead(const QString& Key, bool Read, bool UpdateBBSCount)
{
    QString key = Key;
    // Without a key, the selected row of the current list stands for the message; with no
    // selection nothing is written.
    if (key.isEmpty()) {
        frmView* f = frmView::Instance();
        MessageListModel* m = List(ListMode);
        const int row = f && m ? f->SelectedRow(ListMode) : -1;
        if (row < 0)
            return;
        key = m->key(row);
    }
    const int32_t affected = WriteRead(key, Read);
    ApplyRead(key, Read, UpdateBBSCount, affected);
}

void SetSelectedRead(int32_t ListIndex, bool Read)
{
    frmView* f = frmView::Instance();
    MessageListModel* m = List(ListIndex);
    if (!f || !m)
        return;
    // Keys first: each SetRead may change what the rows hold.
    QStringList keys;
    // Rows already in the wanted state are left out, so they cause no write and do not shift the
    // board's count.
    for (int row : f->SelectedRows(ListIndex)) {
        const QString marker = m->text(row);
        if ((marker == QLatin1String("*") && Read) || (marker == QLatin1String(" ") && !Read))
            keys << m->key(row);
    }
    for (const QString& key : keys)
        SetRead(key, Read, true);
    // Each SetRead showed the count of the ListMode list, so the list worked on is shown last.
    ShowNoReadCount(ListIndex);
}

bool IsRead(int32_t ListIndex, int row)
{
    MessageListModel* m = List(ListIndex);
    // False also comes back when there is no such list, so it does not prove that a message is
    // unread.
    return m && m->text(row) == QLatin1String(" ");
}

void StartReadTimer()
{
    frmView* f = frmView::Instance();
    if (!f)
        return;
    // Stopping first makes the wait start over for each newly shown message. A ReadTiming of 0
    // means no wait: the message is marked within this call.
    EndReadTimer();
    if (mdlMain::ReadTiming != 0) {
        f->tmrRead->setSingleShot(true);
        f->tmrRead->setInterval(mdlMain::ReadTiming);
        f->tmrRead->start();
    } else {
        SetRead(QString(), true, true);
    }
}

void EndReadTimer()
{
    if (frmView* f = frmView::Instance(); f && f->tmrRead)
        f->tmrRead->stop();
}

namespace {

void ShowNoReadCountNow(int32_t ListIndex)
{
    frmView* f = frmView::Instance();
    MessageListModel* m = List(ListIndex);
    QLabel* panel = f ? f->Panel(QStringLiteral("Count")) : nullptr;
    if (!m || !panel)
        return;
    // Unread before total, for example "3/120".
    panel->setText(QString::number(ListNoReadCount[ListIndex]) + QStringLiteral("/") + QString::number(m->count()));
}

void ShowDue()
{
    ShowBBSCaptions();
    // The due index is reset to -1 as it is taken, so a later turn does not repeat it.
    if (g_countDue >= 0)
        ShowNoReadCountNow(std::exchange(g_countDue, -1));
}

} // namespace

void ShowNoReadCount(int32_t ListIndex)
{
    frmView* f = frmView::Instance();
    if (g_captionHolds == 0 || !f) {
        // Drops a count still waiting from a hold, which could otherwise replace this newer one
        // later.
        g_countDue = -1;
        ShowNoReadCountNow(ListIndex);
        return;
    }
    // There is one panel, so only the list asked for last is remembered.
    g_countDue = ListIndex;
    PostTurn(f);
}

void ClearNoReadCount(int32_t ListIndex)
{
    if (ListIndex == 0 || ListIndex == 1)
        ListNoReadCount[ListIndex] = 0;
}

int32_t NoReadCount(int32_t ListIndex)
{
    return ListIndex == 0 || ListIndex == 1 ? ListNoReadCount[ListIndex] : 0;
}

void ChangeBBSNoReadCount(int32_t BBS_ID, int32_t Difference)
{
    frmView* f = frmView::Instance();
    if (!f)
        return;
    // Once a received message: made without a format.
    const QString key = BBS_ID >= 0 ? QLatin1Char('#') + ListText::Digits(BBS_ID, 3)
                                    : QStringLiteral("#") + QStringLiteral("%1").arg(BBS_ID, 3, 10, QLatin1Char('0'));
    size_t index = 0;
    while (index < f->BBSListButtonMenus.size() && f->BBSListButtonMenus[index].Key != key)
        ++index;
    if (index == f->BBSListButtonMenus.size())
        return; // not listed
    frmView::ButtonMenu& item = f->BBSListButtonMenus[index];

    // The view points into item.Text, so the number must be read before that text is replaced
    // below. With the text being Tag plus " (5)", the suffix is "(5)", the inner part gives 5, and
    // a Difference of -1 leaves 4.
    const QStringView suffix = QStringView(item.Text).mid(item.Tag.size()).trimmed();
    int32_t count = 0;
    bool parsed = false;
    if (!suffix.isEmpty() && Difference != 0 && suffix.size() >= 2) {
        count = suffix.mid(1, suffix.size() - 2).toInt(&parsed);
        count += Difference;
    }
    // Without a readable number, or with a Difference of 0, the count comes from the board's
    // properties and Difference is not added to it.
    if (!parsed) {
        CBBSProperty bbs;
        bbs.GetProperty(BBS_ID, gDB);
        count = bbs.NoReadCount();
    }

    item.Text = item.Tag;
    // A count of zero or less leaves the bare Tag, so the next change finds no number and takes
    // the path through the properties.
    if (count > 0)
        item.Text += QStringLiteral(" (") + QString::number(count) + QStringLiteral(")");
    if (g_captionHolds == 0) {
        ShowBBSCaption(f, index);
        return;
    }
    g_captionsDue = true;
    PostTurn(f);
}

void ShowBBSCaptions()
{
    if (!g_captionsDue)
        return;
    g_captionsDue = false;
    frmView* f = frmView::Instance();
    if (!f)
        return;
    // Goes through all entries because the flag does not say which changed; ShowBBSCaption skips
    // texts that already match.
    for (size_t i = 0; i < f->BBSListButtonMenus.size(); ++i)
        if (!f->BBSListButtonMenus[i].Key.isEmpty())
            ShowBBSCaption(f, i);
}

BBSCaptionPace::BBSCaptionPace()
{
    ++g_captionHolds;
}

BBSCaptionPace::~BBSCaptionPace()
{
    if (--g_captionHolds > 0)
        return;
    // A turn posted to a window that has gone is never taken.
    g_captionTurnPosted = false;
    ShowDue();
}

void SetItemBold(int32_t ListIndex, int row, bool Bold)
{
    if (MessageListModel* m = List(ListIndex))
        m->setBold(row, Bold);
}

} // namespace mdlRead
