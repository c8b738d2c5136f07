// The two message lists of the main window: filling, ordering, selecting, deleting.
#include "mainwindow/frmView.h"

#include "common/mdlApp.h"
#include "controls/uSeparator.h"
#include "engine/CBBS.h"
#include "engine/CBBSProperty.h"
#include "engine/CMessage.h"
#include "engine/mdlMain.h"
#include "mainwindow/ListText.h"
#include "mainwindow/MessageListModel.h"
#include "mainwindow/mdlFormVariable.h"
#include "mainwindow/mdlLoad.h"
#include "mainwindow/mdlMark.h"
#include "mainwindow/mdlRead.h"
#include "platform/Interaction.h"
#include "platform/VbDate.h"
#include "platform/dao/Recordset.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QTreeView>

#include <malloc.h>

#include <cmath>
#include <optional>
#include <utility>

using namespace mdlFormVariable;
using mdlMain::AddMax;
using mdlMain::gBBS_ID;
using mdlMain::gDB;

// Marks the program's own moves of a list's current item, which are no ItemClick.
struct ListSelecting {
    // A count instead of a flag lets guards nest: 0, 1, 2, 1, 0. The selection handlers set up in
    // ConnectList stay quiet until it is back at 0, so an inner guard that ends does not open the
    // gate for the outer one.
    explicit ListSelecting(frmView* View) : view(View) { ++view->listSelecting_; }
    ~ListSelecting() { --view->listSelecting_; }
    // A copied guard would lower the count twice for one raise, so copying is ruled out.
    ListSelecting(const ListSelecting&) = delete;
    ListSelecting& operator=(const ListSelecting&) = delete;
    frmView* view;
};

namespace {

// The separator wears this colour while ShowSQLResult keeps the list hidden; putBack and the
// common end there give it kButtonFaceColor again.
constexpr uint32_t kWindowColor = 0x80000005u;
constexpr int kTrimAfter = 20000; // items
constexpr uint32_t kButtonFaceColor = 0x8000000Fu;
// Both heading marks are two characters long, a space and one arrow. ResetColumnSort cuts exactly
// two characters to take a mark off, so a mark of another length needs a change there too.
const QString kAscending = QStringLiteral(" \u25B3");
const QString kDescending = QStringLiteral(" \u25BD");
// The tags hold the sort state that lsvMsgList_ColumnClick reads at the next click; the marks
// above are for the eye. The two are set and cleared together.
const QString kTagAscending = QStringLiteral("\u2191");
const QString kTagDescending = QStringLiteral("\u2193");

double TwipsPerPixel(const QWidget* w)
{
    // An inch has 1440 twips, so 96 dots per inch give 15 twips a pixel. A width that is not
    // positive falls back to 96, which also keeps the division away from zero.
    return 1440.0 / (w->logicalDpiX() > 0 ? w->logicalDpiX() : 96.0);
}

// The body of a message, read when a row shows it (the lists keep no bodies). Called while
// painting: it must not throw.
QString ReadBody(const QString& Key)
{
    // Rows of a plain query result are added with an empty key and have no message to look up;
    // they and a closed database give an empty body.
    int32_t bbs = 0, id = 0;
    if (!gDB || !CMessage::ParseKey(Key, &bbs, &id))
        return QString();
    try {
        auto rs = gDB->OpenRecordset(QStringLiteral("SELECT Body FROM Message WHERE BBS_ID = ? AND ID = ?"),
                                     dao::dbOpenSnapshot, {bbs, id});
        QString body;
        if (!rs->isEOF())
            body = rs->Fields(0).Value().toString();
        rs->Close();
        return body;
    } catch (const std::exception&) {
        return QString();
    }
}

// Set while a page view asks for its rows: every row is then a row of table Message as it is
// stored, so its read state and mark are what the table holds.
bool gStoredRows = false;
// With it, for a view that may hold more than AddMax rows: a query of the number of its rows,
// which the table's indexes answer without reading them.
QString gStoredCount;

// The post dates of the lists, formatted with the DateFormat setting as it stands (items keep
// the format they were added with).
const std::shared_ptr<const ListText::DateFormatter>& ListDates()
{
    // A changed DateFormat puts a new formatter in place and leaves the old object alone, so
    // whoever still holds the old pointer can go on using it. The returned reference is to this
    // static itself: copy the pointer to keep one formatter over a change of the setting.
    static std::shared_ptr<const ListText::DateFormatter> formatter;
    if (!formatter || formatter->pattern() != mdlMain::DateFormat)
        formatter = std::make_shared<const ListText::DateFormatter>(mdlMain::DateFormat);
    return formatter;
}

// The design widths were drawn for a smaller font than most desktops use: the number, date
// and marker columns get at least the room their bold texts need, so that they are not cut.
int FittingWidth(const QTreeView* v, int Column)
{
    // Unread rows are drawn bold, and bold text is the wider, so the measuring is done with a bold
    // copy of the view's font.
    QFont bold = v->font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    // The style's focus margin counts once for each side, plus 8 pixels: a margin of 3 gives 14.
    const int padding = 2 * v->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, v) + 8;
    switch (Column) {
    case MessageListModel::colRead:
        // Room for the icon, taken as 16 pixels at least, and for the asterisk that marks an
        // unread message beside it.
        return qMax(v->iconSize().width(), 16) + fm.horizontalAdvance(QLatin1Char('*')) + padding;
    case MessageListModel::colID:
        return fm.horizontalAdvance(QStringLiteral("000000")) + padding;
    case MessageListModel::colDate:
        // A late date of the year in the DateFormat setting: 2000/12/31 23:59.
        return fm.horizontalAdvance(ListDates()->format(VbDate(36891.0 + 1439.0 / 1440.0))) + padding;
    default:
        // Zero leaves the design width as it is, because InitLists takes the larger of the two.
        return 0;
    }
}

// A message as a list item: its numbers, texts and icon (the body stays in the database); the
// marker and bold are for the caller to give. The texts are moved out of Msg.
MessageListModel::Message MessageItem(CMessage&& Msg)
{
    // The key of the last board is kept, so a run of messages from one board builds it once and
    // their items share the string's data. The test for an empty key covers the first call even if
    // its board number equals the starting -1. The statics make this a function for one thread.
    static int32_t iconBoard = -1;
    static QString iconKey;
    if (iconBoard != Msg.BBS_ID || iconKey.isEmpty()) {
        iconBoard = Msg.BBS_ID;
        iconKey = QStringLiteral("#") + QString::number(Msg.BBS_ID);
    }
    MessageListModel::Message item;
    item.bbs = Msg.BBS_ID;
    item.id = Msg.ID;
    item.inReplyTo = Msg.InReplyTo;
    item.root = Msg.RootThread;
    item.mark = Msg.Mark;
    item.date = Msg.PostDate;
    // From here on the caller must not rely on these texts of Msg. ShowSQLResult therefore notes
    // the numbers it needs before the call, and AddMessageItem hands in a copy.
    item.subject = std::move(Msg.Subject);
    item.homePage = std::move(Msg.HomePage);
    item.mail = std::move(Msg.Mail);
    item.name = std::move(Msg.PostName);
    item.iconKey = iconKey;
    return item;
}

void ShowRunTimeError(const VbError& e)
{
    Interaction::MsgBox(QStringLiteral("実行時エラー '") + QString::number(e.Number()) + QStringLiteral("':") +
                            QStringLiteral("\r\n\r\n") + e.Description() + QStringLiteral("\r\n\r\n") +
                            QStringLiteral("処理が実行できませんでした。"),
                        Interaction::vbInformation, mdlApp::GetAppTitle());
}

// A plain row's value as the list shows it.
QString CellText(const dao::Field& field)
{
    // A value that cannot be read becomes #Error in its own cell, so one bad field does not end
    // the filling of the whole list.
    try {
        const QVariant v = field.Value();
        if (!v.isValid() || v.isNull())
            return QString();
        if (v.metaType() == QMetaType::fromType<VbDate>()) {
            const VbDate d = v.value<VbDate>();
            static const ListText::DateFormatter day(QStringLiteral("yyyy/mm/dd"));
            static const ListText::DateFormatter time(QStringLiteral("hh:nn:ss"));
            static const ListText::DateFormatter both(QStringLiteral("yyyy/mm/dd hh:nn:ss"));
            // The whole part of the value is the day and the fraction is the time. 36891.0 shows
            // as a date alone, 0.5 as 12:00:00 and 36891.5 as both. The test for a whole number
            // comes first, so exactly 0.0 is shown as a date and not as midnight.
            const double whole = std::floor(d.value);
            if (d.value == whole)
                return day.format(d);
            if (whole == 0.0)
                return time.format(d);
            return both.format(d);
        }
        switch (v.typeId()) {
        case QMetaType::Bool:
            return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        case QMetaType::Double:
            // Fifteen significant digits hide the rounding noise of binary fractions: the sum of
            // 0.1 and 0.2 shows as 0.3.
            return QString::number(v.toDouble(), 'g', 15);
        case QMetaType::QString:
            return v.toString();
        default:
            if (v.canConvert<QString>())
                return v.toString();
            return QStringLiteral("#Error");
        }
    } catch (const std::exception&) {
        return QStringLiteral("#Error");
    }
}

// Keys of a list reach the form first (its filter); what is left comes here.
class ListKeyFilter : public QObject {
public:
    // The form is the parent and so deletes the filter; installEventFilter takes no ownership.
    ListKeyFilter(frmView* View, int32_t Index) : QObject(View), view_(View), index_(Index) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto* k = static_cast<QKeyEvent*>(event);
        // The modifiers are packed as bits: Shift 1, Ctrl 2, Alt 4. Ctrl+A arrives at
        // lsvMsgList_KeyDown as 2 and Shift+Ctrl+A as 3, which that handler does not take.
        int shift = 0;
        if (k->modifiers() & Qt::ShiftModifier)
            shift |= 1;
        if (k->modifiers() & Qt::ControlModifier)
            shift |= 2;
        if (k->modifiers() & Qt::AltModifier)
            shift |= 4;
        bool handled = false;
        frmView::RunGuarded([&] { handled = view_->lsvMsgList_KeyDown(index_, k->key(), shift); });
        // True keeps the key from the list, so the tree view's own handling does not run a second
        // time after the form's.
        return handled;
    }

private:
    frmView* view_;
    int32_t index_;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Set-up

void frmView::InitLists()
{
    for (int32_t i = 0; i < 2; ++i) {
        auto* m = new MessageListModel(this);
        m->setBodySource(ReadBody);
        // The lambda looks into ImageList when a row asks for its icon, not now, so icons put
        // there later are found under the same key.
        m->setIconSource([this](const QString& key) { return ImageList.value(key); });
        listModel_[i] = m;
        QTreeView* v = lsvMsgList[i];
        // setModel gives the view a new selection model. ConnectList connects to that object, so
        // it has to come after this line; connections made earlier would hang on the old one.
        v->setModel(m);
        // With one height for all rows the view need not measure each of them, which matters for
        // lists of many thousand items.
        v->setUniformRowHeights(true);
        v->setRootIsDecorated(false);
        v->setItemsExpandable(false);
        v->setSelectionMode(QAbstractItemView::ExtendedSelection);
        v->setSelectionBehavior(QAbstractItemView::SelectRows);
        v->setAllColumnsShowFocus(true);
        v->setContextMenuPolicy(Qt::CustomContextMenu);
        v->header()->setSectionsClickable(true);
        v->header()->setSortIndicatorShown(false);
        v->header()->setStretchLastSection(false);
        const double tw = TwipsPerPixel(v);
        for (int c = 0; c < m->columnCount(); ++c) {
            const int32_t twips = m->column(c).width;
            // A width of zero or less hides the column, but the model still has its values: other
            // code reads them through subItem whether or not the column is in sight.
            v->header()->setSectionHidden(c, twips <= 0);
            // FittingWidth can only raise the design width. 900 twips at 96 dots per inch are 60
            // pixels; if the bold text needs 74, the column gets 74.
            if (twips > 0)
                v->header()->resizeSection(c, qMax(static_cast<int>(std::lround(twips / tw)),
                                                   FittingWidth(v, c)));
        }
        ConnectList(i);
    }
    // k is passed on as the menu index, and mnuPopupReplyHitokoto_Click compares it with the
    // Hitokoto column of table BBS, so the order of these two actions carries meaning.
    for (int k = 0; k < 2; ++k)
        if (mnuPopupReplyHitokoto[k])
            connect(mnuPopupReplyHitokoto[k], &QAction::triggered, this,
                    [this, k] { RunGuarded([this, k] { mnuPopupReplyHitokoto_Click(k); }); });
}

void frmView::ConnectList(int32_t Index)
{
    QTreeView* v = lsvMsgList[Index];
    connect(v->header(), &QHeaderView::sectionClicked, this,
            [this, Index](int section) { RunGuarded([&] { lsvMsgList_ColumnClick(Index, section); }); });
    // Both selection signals are dropped while a ListSelecting guard lives. Code that moves the
    // selection without one is treated like a user's click and runs the handlers.
    connect(v->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, Index](const QModelIndex& current) {
                if (listSelecting_ || !current.isValid())
                    return;
                RunGuarded([&] { ListCurrentChanged(Index, current); });
            });
    connect(v->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, Index] {
        if (!listSelecting_)
            RunGuarded([&] { ListSelectionChanged(Index); });
    });
    // For a scroll area Qt reports pos in viewport coordinates, which is what indexAt and the
    // viewport's mapToGlobal expect in lsvMsgList_MouseDown. The 2 stands for the right button
    // that handler tests for.
    connect(v, &QWidget::customContextMenuRequested, this, [this, Index](const QPoint& pos) {
        RunGuarded([&] { lsvMsgList_MouseDown(Index, 2, 0, pos); });
    });
    v->installEventFilter(new ListKeyFilter(this, Index));
}

// ---------------------------------------------------------------------------------------------
// Selection helpers

MessageListModel* frmView::ListModel(int32_t ListIndex) const
{
    // An index other than 0 or 1 gives null. The helpers below test for that first and then do
    // nothing, so a caller may pass an index it has not checked.
    return ListIndex == 0 || ListIndex == 1 ? listModel_[ListIndex] : nullptr;
}

int frmView::SelectedRow(int32_t ListIndex) const
{
    MessageListModel* m = ListModel(ListIndex);
    if (!m)
        return -1;
    // The current row wins if it is selected too; otherwise the topmost selected row is taken, and
    // -1 means no selection. With rows 3 and 8 selected and 8 current the answer is 8; if the
    // current row is an unselected 12, it is 3.
    QItemSelectionModel* s = lsvMsgList[ListIndex]->selectionModel();
    const QModelIndex current = s->currentIndex();
    if (current.isValid() && s->isRowSelected(current.row(), QModelIndex()))
        return current.row();
    const QList<int> rows = SelectedRows(ListIndex);
    return rows.isEmpty() ? -1 : rows.first();
}

QList<int> frmView::SelectedRows(int32_t ListIndex) const
{
    QList<int> rows;
    if (!ListModel(ListIndex))
        return rows;
    for (const QModelIndex& i : lsvMsgList[ListIndex]->selectionModel()->selectedRows())
        rows << i.row();
    // The selection model lists rows in the order of its ranges, not from top to bottom.
    // SelectedRow relies on the first being the topmost, and mnuMsgDelete_Click walks the rows in
    // this order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

int frmView::SelectedCount(int32_t ListIndex) const
{
    if (!ListModel(ListIndex))
        return 0;
    return static_cast<int>(lsvMsgList[ListIndex]->selectionModel()->selectedRows().size());
}

void frmView::SelectItem(int32_t ListIndex, int row, bool Selected)
{
    MessageListModel* m = ListModel(ListIndex);
    if (!m)
        return;
    // Added items stay out of the view's rows until a flush. Without it the index of a fresh row
    // could be invalid and the call would do nothing.
    m->flush();
    const QModelIndex i = m->index(row, 0);
    if (!i.isValid())
        return;
    ListSelecting guard(this);
    QItemSelectionModel* s = lsvMsgList[ListIndex]->selectionModel();
    // Select without Clear adds the row to what is selected and makes it current; a caller that
    // wants it alone calls UnselectAll first. Deselect leaves the current item where it is, which
    // is why SelectedRow checks that the current row is selected.
    if (Selected)
        s->setCurrentIndex(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    else
        s->select(i, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
}

void frmView::UnselectAll(int32_t ListIndex)
{
    if (!ListModel(ListIndex))
        return;
    ListSelecting guard(this);
    // clear drops the current item as well as the selection, so SelectedRow gives -1 afterwards.
    lsvMsgList[ListIndex]->selectionModel()->clear();
}

void frmView::EnsureVisible(int32_t ListIndex, int row)
{
    MessageListModel* m = ListModel(ListIndex);
    if (!m)
        return;
    m->flush();
    const QModelIndex i = m->index(row, 0);
    if (i.isValid())
        lsvMsgList[ListIndex]->scrollTo(i);
}

// ---------------------------------------------------------------------------------------------
// Filling and ordering

bool frmView::AddMessageItem(int32_t ListIndex, const CMessage& Msg)
{
    // The short form is for messages whose read state and mark still have to be written to the
    // database.
    return AddMessageItem(ListIndex, Msg, false);
}

bool frmView::AddMessageItem(int32_t ListIndex, const CMessage& Msg, bool Stored)
{
    MessageListModel* m = ListModel(ListIndex);
    if (!m)
        return false;
    const QString key = Msg.Key();
    // A message the list already holds is refused before anything is written, so adding it again
    // changes neither the database nor the counts.
    if (m->rowOfKey(key) >= 0)
        return false;

    // The database first: a write that fails leaves the list without the item. A message the
    // engine has just stored holds its read state and mark already.
    const int32_t affected = Stored ? 1 : mdlRead::WriteRead(key, Msg.Read);
    if (Msg.Mark != 0 && !Stored)
        mdlMark::WriteMark(key, Msg.Mark);

    // MessageItem moves the texts out of its argument, so it gets a copy and the caller's message
    // stays whole.
    m->addMessage(MessageItem(CMessage(Msg)), ListDates());
    mdlRead::ApplyRead(key, Msg.Read, false, affected);
    if (Msg.Mark != 0)
        mdlMark::ApplyMark(key, Msg.Mark);

    // The lowest and highest number of the board list tell mnuBBSViewSub_Click where to go on; 0
    // means nothing is listed yet. Adding 120, 100 and 150 leaves 100 and 150. The result list may
    // hold several boards and does not count here.
    if (ListIndex == 0) {
        if (MaxListedID == 0 || MaxListedID < Msg.ID)
            MaxListedID = Msg.ID;
        if (MinListedID == 0 || MinListedID > Msg.ID)
            MinListedID = Msg.ID;
    }
    return true;
}

void frmView::ClearList(int32_t ListIndex)
{
    MessageListModel* m = ListModel(ListIndex);
    if (!m)
        return;
    {
        // Emptying the model takes the current item away, which without the guard could pass for a
        // move by the user. The inner block ends the guard before the message view is cleared.
        ListSelecting guard(this);
        m->clear();
    }
    ClearMessageView();
    mdlRead::ClearNoReadCount(ListIndex);
    if (ListIndex == 0) {
        MaxListedID = 0;
        MinListedID = 0;
    }
}

void frmView::SortByThread(int32_t ListIndex)
{
    MessageListModel* m = ListModel(ListIndex);
    if (!m || m->count() == 0)
        return;
    {
        // Reordering may report changes of the current item; the guard keeps them from being
        // handled as clicks. It ends before the selected message is shown again.
        ListSelecting guard(this);
        m->threadOrder();
    }
    // The current item moved with its row.
    const int row = SelectedRow(ListIndex);
    if (row >= 0)
        ShowMessage(ListIndex, row, false);
}

void frmView::ResetColumnSort(int32_t ListIndex, int32_t IsRecords)
{
    MessageListModel* m = ListModel(ListIndex);
    if (!m)
        return;
    for (int c = 0; c < m->columnCount(); ++c) {
        const MessageListModel::ColumnHeader h = m->column(c);
        // A column that took no part in sorting has no tag and keeps its heading as it is, even if
        // a query field's own name happens to end like a mark.
        if (h.tag.isEmpty())
            continue;
        if (h.text.endsWith(kAscending) || h.text.endsWith(kDescending))
            m->setColumnText(c, h.text.left(h.text.size() - 2));
        m->setColumnTag(c, QString());
    }
    // Plain query rows have no subjects, so callers pass 1 for them and the trimming is skipped.
    if (IsRecords == 0)
        m->trimSubjects();
}

// ---------------------------------------------------------------------------------------------
// Query results

bool frmView::ShowSQLResult(const QString& SQL, int32_t ListIndex)
{
    // Both requests of a page view are taken and reset before the first return. If they stayed set
    // after a failure, the next statement, perhaps one typed by the user, would be treated as rows
    // straight from the table.
    const bool storedRows = std::exchange(gStoredRows, false);
    const QString storedCount = std::exchange(gStoredCount, QString());
    MessageListModel* m = ListModel(ListIndex);
    if (!m)
        return false;
    // The allocator keeps what a large list freed unless told to give it back: once a list
    // that was large has been refilled with far fewer items, it is.
    struct Trim {
        // As a local with a destructor this runs at each way out of the function, after the list
        // has its final size. A list of 30000 refilled with 500 items gives memory back; one
        // refilled with 15000 does not, as that is not below half.
        MessageListModel* m;
        int had;
        ~Trim()
        {
            if (had >= kTrimAfter && m->count() < had / 2)
                malloc_trim(0);
        }
    } trim{m, m->count()};
    mdlRead::EndReadTimer();

    int32_t type = 0;
    try {
        // The statement runs before the view is hidden or the list touched, so one that fails
        // leaves the window as it was.
        type = CBBS->ExecSQL(SQL);
    } catch (const VbError& e) {
        ShowRunTimeError(e);
        return false;
    }

    QTreeView* view = lsvMsgList[ListIndex];
    // Paths that leave early restore the view to what it was, hidden or not; the common end shows
    // it in every case.
    const bool wasHidden = view->isHidden();
    sep->setBackColor(kWindowColor);
    view->hide();
    auto putBack = [&] {
        sep->setBackColor(kButtonFaceColor);
        view->setVisible(!wasHidden);
    };

    auto info = [](const QString& text) {
        Interaction::MsgBox(text, Interaction::vbInformation, mdlApp::GetAppTitle());
    };
    // A text in done marks a statement that has finished its work without rows to show. It is
    // reported below and the function returns with the list's items untouched.
    QString done;
    switch (type) {
    case 0:
    case 16:
    case 128:
        break;
    case 32:
        done = QString::number(CBBS->Count()) + QStringLiteral("件削除しました。");
        break;
    case 48:
        done = QString::number(CBBS->Count()) + QStringLiteral("件更新しました。");
        break;
    case 64:
        done = QString::number(CBBS->Count()) + QStringLiteral("件追加しました。");
        break;
    case 80:
        done = QStringLiteral("テーブルを作成し") + QString::number(CBBS->Count()) + QStringLiteral("件追加しました。");
        break;
    case 96:
        done = QStringLiteral("データ定義を完了しました。");
        break;
    // This case and -1 show their message but leave done empty. They skip the filling and run on
    // to the common end, where the old items come back into sight and row 0 is shown.
    case 160:
        info(QStringLiteral("現在未対応ですm(_ _)m"));
        break;
    case -1:
        Interaction::MsgBox(QStringLiteral("起り得ないエラー"), Interaction::vbOKOnly,
                            QString::fromLatin1(mdlApp::kProductName));
        break;
    default:
        break;
    }
    if (!done.isEmpty()) {
        info(done);
        putBack();
        // The statement may have changed the current board's row: closing writes it back.
        if (gCurBBS)
            gCurBBS->GetProperty(gBBS_ID, gDB);
        MakeBBSMenu();
        RefreshIcons();
        return true;
    }

    bool filled = true;
    if (type == 0 || type == 16 || type == 128) {
        if (CBBS->SQLType() == 0) {
            if (ListIndex == 1) {
                // An earlier plain result may have replaced the columns and switched the icons
                // off, so the result list takes its layout from the board list each time. The
                // columns go first, since the header needs its sections before they can be hidden,
                // sized or moved.
                listModel_[1]->setShowIcons(true);
                listModel_[1]->setColumns(listModel_[0]->columns());
                QHeaderView* from = lsvMsgList[0]->header();
                QHeaderView* to = lsvMsgList[1]->header();
                for (int c = 0; c < from->count() && c < to->count(); ++c) {
                    to->setSectionHidden(c, from->isSectionHidden(c));
                    to->resizeSection(c, from->sectionSize(c));
                }
                // Positions are settled from left to right. If the board list shows columns 0, 2,
                // 1, then at position 1 column 2 is fetched from position 2. Each fetched section
                // comes from the right of the settled ones or is already in place, so these are
                // not disturbed.
                for (int v = 0; v < from->count() && v < to->count(); ++v)
                    to->moveSection(to->visualIndex(from->logicalIndex(v)), v);
            }

            // The question needs only the count; the rows are read after it, straight into the
            // list, and only as many as it shows.
            dao::Recordset* rs = CBBS->Recordset();
            // The stamp serves two tests: its result part tells whether this result is still the
            // open one, and the whole of it whether the database has been written to since.
            const dao::Recordset::Stamp readStamp = rs ? rs->DatabaseStamp() : dao::Recordset::Stamp();
            // Up to AddMax rows are read now; only a longer result is counted, by the view's own
            // count while the result's snapshot holds (nothing has been written since it began).
            bool over = false;
            if (rs && !(rs->isBOF() && rs->isEOF())) {
                // From the first row this goes AddMax rows on. With AddMax 100, a result of 100
                // rows ends at EOF and is not over; one of 101 stops on its last row and is. An
                // empty result is kept out by the test above.
                rs->Move(std::max(0, AddMax));
                over = !rs->isEOF();
                rs->MoveFirst();
            }
            int32_t n = 0;
            if (over && !storedCount.isEmpty()) {
                auto count = gDB->OpenRecordset(storedCount, dao::dbOpenSnapshot);
                n = count->Fields(0).Value().toInt();
                count->Close();
            } else {
                n = CBBS->Count();
            }
            int32_t wanted = n;
            // No is the default button and cuts the list to AddMax; Yes leaves wanted at the full
            // count. With AddMax 500 and 1200 rows the answers give 500 or 1200.
            if (n > AddMax) {
                const int answer = Interaction::MsgBox(
                    QStringLiteral("検索結果が") + QString::number(AddMax) + QStringLiteral("件を超えました") +
                        QStringLiteral(" (") + QString::number(n) + QStringLiteral("件)") + QStringLiteral("\r\n") +
                        QStringLiteral("全件表示しますか？") + QStringLiteral("\r\n") +
                        QStringLiteral("(いいえを選択すると最初の") + QString::number(AddMax) +
                        QStringLiteral("件のみ表示します。)"),
                    Interaction::vbYesNo + Interaction::vbInformation + Interaction::vbDefaultButton2,
                    QString::fromLatin1(mdlApp::kProductName));
                if (answer == Interaction::vbNo)
                    wanted = std::max(0, AddMax);
            }
            // A handler run during the question may have run SQL of its own, which closed the
            // result: the list then stays as it was.
            auto current = [&] {
                try {
                    // The order of these tests matters: rs may point to a closed and freed result,
                    // so the pointers are compared before it is used. The stamp then catches a new
                    // result that happens to lie at the same address. Without a recordset the
                    // answer is false.
                    return rs && CBBS->Recordset() == rs && rs->DatabaseStamp().result == readStamp.result;
                } catch (const VbError&) {
                    return false;
                }
            };
            if (!current()) {
                putBack();
                return true;
            }

            // Clearing waits until the question is answered and the result is known to be still
            // open, because from here on the old items are lost.
            ClearList(ListIndex);
            // A list out of sorted mode shows the newest number first and stays sorted; a sorted
            // one places each item by its own sort column.
            if (!m->sorted())
                m->sortBy(MessageListModel::colID, Qt::DescendingOrder);
            // Every item goes into the model first (it drops a key met again); the views see them
            // only at the flush below. Then the read-state and mark writes of all of them in one
            // transaction, and once that committed, the other list and the counts follow.
            struct Listed {
                // What the writes and counts need once the message's texts have moved into the
                // model: a few numbers for each item, so that a long result is not held twice.
                int32_t bbs, id, mark;
                bool read;
            };
            std::vector<Listed> listed;
            listed.reserve(static_cast<size_t>(std::max(0, wanted)));
            const std::shared_ptr<const ListText::DateFormatter>& dates = ListDates();
            m->reserve(std::max(0, wanted));
            if (wanted > 0 && !(rs->isBOF() && rs->isEOF())) {
                CMessage msg;
                int32_t read = 0;
                try {
                    rs->MoveFirst();
                    rs->ReadOnce([&] {
                        // read counts the messages taken from the result, including one that
                        // addMessage then drops as a repeat. The limit is thus on messages read,
                        // and the list may end up with fewer than wanted.
                        if (CBBS->GetMessage(msg, false)) {
                            ++read;
                            // This must come before MessageItem, which empties msg.
                            const Listed row{msg.BBS_ID, msg.ID, msg.Mark, msg.Read};
                            MessageListModel::Message item = MessageItem(std::move(msg));
                            item.text = row.read ? QStringLiteral(" ") : QStringLiteral("*");
                            item.bold = !row.read;
                            // A message goes into listed only if the model took it, so a repeated
                            // key is neither written nor counted twice.
                            if (m->addMessage(std::move(item), dates))
                                listed.push_back(row);
                        }
                        return read < wanted;
                    });
                } catch (const VbError& e) {
                    // Rows that cannot be read as messages (a column the table lacks, a damaged
                    // file): the list stays empty and in sight.
                    ClearList(ListIndex);
                    putBack();
                    ShowRunTimeError(e);
                    return false;
                }
            }
            // A page view's rows are the table's own, read in one snapshot of it. While nothing
            // has been written since it was taken (what ExecSQL wrote was its own saved-query
            // housekeeping, before), their read states and marks are what the table holds:
            // writing them back changes nothing. A Null read as unread is written as shown.
            bool unchanged = false;
            // A failure in these checks leaves unchanged false. The states are then written, which
            // costs time but is right in either case.
            try {
                unchanged = storedRows && current() && !CBBS->NullsRead() && rs->DatabaseStamp() == readStamp;
            } catch (const VbError&) {
            }
            // The keys of the read states only where something looks them up: the writes, or
            // the same items in the other list.
            const int32_t other = ListIndex == 0 ? 1 : 0;
            const bool keyedReads = !unchanged || (listModel_[other] && listModel_[other]->count() > 0);
            std::vector<mdlRead::FillRead> reads;
            reads.reserve(listed.size());
            std::vector<std::pair<QString, int32_t>> marks;
            for (const Listed& row : listed) {
                // A marked row gets its key even if nothing is to be written, because ApplyMark
                // below looks the item up by it. The other rows may go without, which spares
                // building a string for each.
                const QString key = keyedReads || row.mark != 0 ? ListText::Key(row.bbs, row.id) : QString();
                if (row.mark != 0)
                    marks.emplace_back(key, row.mark);
                reads.push_back({keyedReads ? key : QString(), row.read});
                if (ListIndex == 0) {
                    if (MaxListedID == 0 || MaxListedID < row.id)
                        MaxListedID = row.id;
                    if (MinListedID == 0 || MinListedID > row.id)
                        MinListedID = row.id;
                }
            }
            listed = {};
            // Read states and marks go in together or not at all, and one transaction is also much
            // quicker than one for each row.
            if (!unchanged) {
                gDB->BeginTrans();
                try {
                    mdlRead::WriteFillReads(reads);
                    for (const auto& [key, mark] : marks)
                        mdlMark::WriteMark(key, mark);
                    gDB->CommitTrans();
                } catch (const VbError& e) {
                    // A rollback may fail in its turn. That second error is swallowed so that the
                    // first one, which tells the cause, is the one shown.
                    try {
                        gDB->Rollback();
                    } catch (const VbError&) {
                    }
                    // The list must not show states the database refused, so it is emptied again.
                    // With reads and marks cleared too, the two apply steps below do nothing, and
                    // the code still reaches the common end that brings the view back.
                    ClearList(ListIndex);
                    reads.clear();
                    marks.clear();
                    ShowRunTimeError(e);
                    filled = false;
                }
            }
            if (!reads.empty())
                mdlRead::ApplyFillReads(ListIndex, reads);
            for (const auto& [key, mark] : marks)
                mdlMark::ApplyMark(key, mark);
            ResultIsRecords = 0;
        } else if (CBBS->SQLType() == 1) {
            // The board list keeps its message columns, which the result list copies and the menus
            // read from; a result of other columns is refused there before anything is replaced.
            if (ListIndex == 0) {
                Interaction::MsgBox(QStringLiteral("そんなの表示できない。"), Interaction::vbCritical,
                                    mdlApp::GetAppTitle());
                putBack();
                return false;
            }
            dao::Recordset* rs = CBBS->Recordset();
            listModel_[1]->setShowIcons(false);
            // Sort marks are taken off while the old columns are still there, so that no tag
            // outlives them.
            ResetColumnSort(1, 1);
            std::vector<MessageListModel::ColumnHeader> columns;
            const int fields = rs ? rs->FieldCount() : 0;
            // Each field becomes a column headed by its name, 1500 twips wide, which is 100 pixels
            // at 96 dots per inch. The column key stays empty, so none is taken for the Read
            // column.
            for (int k = 0; k < fields; ++k)
                columns.push_back({QString(), rs->Fields(k).Name(), 1500, QString(), Qt::AlignLeft | Qt::AlignVCenter});
            listModel_[1]->setColumns(std::move(columns));
            QHeaderView* header = lsvMsgList[1]->header();
            const int px = static_cast<int>(std::lround(1500 / TwipsPerPixel(lsvMsgList[1])));
            for (int c = 0; c < header->count(); ++c) {
                // Puts each section back at its own number, undoing an order copied from the board
                // list or dragged by the user; fields then stand in the order of the query.
                header->moveSection(header->visualIndex(c), c);
                header->setSectionHidden(c, false);
                header->resizeSection(c, px);
            }

            ClearList(ListIndex);
            if (rs && fields > 0 && !(rs->isBOF() && rs->isEOF())) {
                rs->MoveFirst();
                QStringList cells;
                while (!rs->isEOF()) {
                    cells.clear();
                    for (int k = 1; k < fields; ++k)
                        cells << CellText(rs->Fields(k));
                    // Field 0 is the item's text and the others are its cells, which is why the
                    // loop above starts at 1. The empty key marks a row that is no message:
                    // ParseKey fails on it, and the code that opens or deletes messages passes it
                    // by.
                    m->addItem(QString(), CellText(rs->Fields(0)), cells);
                    rs->MoveNext();
                }
            }
            ResultIsRecords = 1;
        }
    }

    // Common end.
    sep->setBackColor(kButtonFaceColor);
    view->show();
    // Here the view learns of all the new items in one step. It has to happen before row 0 is
    // selected below.
    m->flush();
    ChangeViewMode(ListIndex);
    mdlLoad::ShowNoReadPoint();
    if (QLabel* status = Panel(QStringLiteral("Status")))
        status->setText(QString());
    if (m->count() > 0) {
        UnselectAll(ListIndex);
        ShowMessage(ListIndex, 0, false);
        mdlRead::EndReadTimer();
    }
    return filled;
}

// ---------------------------------------------------------------------------------------------
// Handlers

void frmView::mnuBBSViewSub_Click(int Index)
{
    // Index 0 to 2 are capped by TOP and cannot pass AddMax. Index 3 and 4 have no cap, so they
    // may raise the question in ShowSQLResult and get a count query for it.
    const QString top = QStringLiteral("SELECT TOP ") + QString::number(AddMax) + QStringLiteral(" *");
    const QString from = QStringLiteral("  FROM Message") + QStringLiteral(" WHERE BBS_ID = ") + QString::number(gBBS_ID);
    QString sql;
    switch (Index) {
    case 0:
        sql = top + from + QStringLiteral(" ORDER BY ID DESC");
        break;
    case 1:
        // Ascending order makes TOP take the numbers next to those listed, leaving no gap. With
        // 150 as the highest listed and AddMax 50, numbers 151 to 200 come first, even if the
        // board goes up to 900.
        sql = top + from + QStringLiteral("   AND ID > ") + QString::number(MaxListedID) + QStringLiteral(" ORDER BY ID");
        break;
    case 2:
        // Descending order does the same downwards: with 100 as the lowest listed, the page begins
        // at 99.
        sql = top + from + QStringLiteral("   AND ID < ") + QString::number(MinListedID) +
              QStringLiteral(" ORDER BY ID DESC");
        break;
    case 3:
        sql = QStringLiteral("SELECT *") + from + QStringLiteral("   AND Read = False") + QStringLiteral(" ORDER BY ID DESC");
        break;
    case 4:
        sql = QStringLiteral("SELECT *") + from + QStringLiteral(" ORDER BY ID DESC");
        break;
    default:
        return;
    }
    // Set just before the call that takes them back, and after the return for an unknown index, so
    // they cannot stay on for a later statement.
    gStoredRows = true;
    if (Index == 3 || Index == 4)
        gStoredCount = QStringLiteral("SELECT Count(*)") + from + (Index == 3 ? QStringLiteral("   AND Read = False") : QString());
    // The bounds are already part of the text. ShowSQLResult resets both when it clears the list,
    // then sets them anew from the rows it adds.
    ShowSQLResult(sql, 0);
}

void frmView::mnuBBSThread_Click()
{
    // Thread order belongs to no column, so an arrow left by an earlier sort is taken off first.
    ResetColumnSort(ListMode, ResultIsRecords);
    SortByThread(ListMode);
}

void frmView::lsvMsgList_ItemClick(int32_t Index, int row)
{
    ShowMessage(Index, row, true);
}

void frmView::lsvMsgList_ColumnClick(int32_t Index, int Column)
{
    MessageListModel* m = ListModel(Index);
    if (!m || Column < 0 || Column >= m->columnCount())
        return;
    // The tag is read before ResetColumnSort wipes it. A first click finds it empty and sorts
    // ascending, the second finds the up arrow and sorts descending, the third finds the down
    // arrow and sorts ascending again.
    const QString tag = m->column(Column).tag;
    ResetColumnSort(Index, ResultIsRecords);
    // The test is by column key, not by position, and holds for message lists alone: a click on
    // the marker column restores thread order, while a plain result is sorted by whichever column
    // was clicked.
    if (ResultIsRecords == 0 && m->column(Column).key == QLatin1String("Read")) {
        SortByThread(Index);
    } else {
        const bool descending = tag == kTagAscending;
        {
            ListSelecting guard(this);
            m->sortBy(Column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        }
        m->setColumnTag(Column, descending ? kTagDescending : kTagAscending);
        // ResetColumnSort has cut the old mark off, so the heading gets one arrow and does not
        // grow with each click.
        m->setColumnText(Column, m->column(Column).text + (descending ? kDescending : kAscending));
    }
    const int row = SelectedRow(Index);
    if (m->count() > 0 && row >= 0)
        EnsureVisible(Index, row);
}

bool frmView::lsvMsgList_KeyDown(int32_t, int KeyCode, int Shift)
{
    // 65 is the key A, and a Shift of 2 means Ctrl alone. The list index is not needed, as the
    // selecting works on the list in view.
    if (KeyCode == 65 && Shift == 2) {
        mnuMsgAllSelect_Click();
        return true;
    }
    return false;
}

void frmView::lsvMsgList_MouseDown(int32_t, int Button, int, const QPoint& Pos)
{
    if (Button != 2 || ResultIsRecords == 1)
        return;
    MessageListModel* m = ListModel(ListMode);
    if (!m || m->count() == 0)
        return;
    const int selected = SelectedRow(ListMode);
    if (selected >= 0)
        SelectItem(ListMode, selected, false);
    const QModelIndex hit = lsvMsgList[ListMode]->indexAt(Pos);
    if (!hit.isValid())
        return;
    ShowMessage(ListMode, hit.row(), false);
    // Must run before the copying below: it brings the main menu's commands up to date for the row
    // just shown, and the pop-up takes its states and texts from them.
    mnuMsg_Click();

    auto copy = [](QAction* to, const QAction* from) {
        if (to && from)
            to->setEnabled(from->isEnabled());
    };
    copy(mnuPopupReply, mnuBBSReply);
    copy(mnuPopupReplyHitokoto[0], mnuBBSReply);
    copy(mnuPopupReplyHitokoto[1], mnuBBSReply);
    copy(mnuPopupMail, mnuMsgMail);
    copy(mnuPopupHomepage, mnuMsgHomePage);
    if (mnuPopupMail && mnuMsgMail)
        mnuPopupMail->setText(mnuMsgMail->text());
    if (mnuPopupHomepage && mnuMsgHomePage)
        mnuPopupHomepage->setText(mnuMsgHomePage->text());
    copy(mnuPopupNoRead, mnuMsgNoRead);
    copy(mnuPopupRead, mnuMsgRead);
    copy(mnuPopupDelete, mnuMsgDelete);
    copy(mnuPopupInReplyTo, mnuMoveInReplyTo);
    copy(mnuPopupRelate, mnuMsgRelate);
    if (mnuPopup)
        mnuPopup->popup(lsvMsgList[ListMode]->viewport()->mapToGlobal(Pos));
}

void frmView::mnuMsg_Click()
{
    MessageListModel* m = ListModel(ListMode);
    if (!m)
        return;
    const bool multiple = SelectedCount(ListMode) > 1;

    // The menu is set up anew before the mark is ticked, and the tick goes to the main menu and
    // the pop-up alike, so both show the mark of the selection.
    mdlMark::InitMarkMenu();
    const int32_t mark = mdlMark::GetSelectedMark();
    for (const std::vector<QAction*>* menu : {&mnuMsgMarkSub, &mnuPopupMarkSub})
        if (QAction* a = mdlMark::MarkMenuElement(*menu, mark)) {
            a->setCheckable(true);
            a->setChecked(true);
        }

    const int row = SelectedRow(ListMode);
    // Plain query rows are no messages: nothing to read, open or delete.
    if (row < 0 || (ListMode == 1 && ResultIsRecords == 1)) {
        for (QAction* a : {mnuMsgRead, mnuMsgNoRead, mnuMsgMail, mnuMsgHomePage, mnuMsgDelete, mnuMoveInReplyTo,
                           mnuMsgRelate})
            setCommandEnabled(a, false);
        return;
    }
    mnuMsgNoRead->setText(QStringLiteral("未読にする(&E)") + QStringLiteral("\t") + QStringLiteral("Shift+Ctrl+B"));
    // Several selected messages may be read and unread at once, so both commands are on. For a
    // single one exactly one of the two is on, and the line for mnuMsgRead takes its answer from
    // the state set here, so this order must stay.
    setCommandEnabled(mnuMsgNoRead, multiple || mdlRead::IsRead(ListMode, row));
    mnuMsgRead->setText(QStringLiteral("既読にする(&U)") + QStringLiteral("\t") + QStringLiteral("Ctrl+B"));
    setCommandEnabled(mnuMsgRead, multiple || !mnuMsgNoRead->isEnabled());
    mnuMsgMail->setText(QStringLiteral("メールを送る(&S)..."));
    setCommandEnabled(mnuMsgMail, !m->subItem(row, MessageListModel::colMail).isEmpty());
    mnuMsgHomePage->setText(QStringLiteral("ホームページへ行く(&H)..."));
    setCommandEnabled(mnuMsgHomePage, !m->subItem(row, MessageListModel::colHomePage).isEmpty());
    mnuMoveInReplyTo->setText(QStringLiteral("レス元へ(&R)") + QStringLiteral("\t") + QStringLiteral("BS"));
    int32_t replyBoard = 0, replyTo = 0;
    // The column holds the key of the message replied to. Number 0 means it answers none, and with
    // several messages selected there is no single target to go to.
    setCommandEnabled(mnuMoveInReplyTo,
                      !multiple &&
                          CMessage::ParseKey(m->subItem(row, MessageListModel::colInReplyTo), &replyBoard, &replyTo) &&
                          replyTo != 0);
    mnuMsgRelate->setText(QStringLiteral("関連検索(&K)"));
    setCommandEnabled(mnuMsgRelate, !multiple);
    mnuMsgDelete->setText(QStringLiteral("削除(&D)") + QStringLiteral("\t") + QStringLiteral("Del"));
    // Deleting is off while the engine loads or imports.
    setCommandEnabled(mnuMsgDelete, !CBBS->IsLoad() && !CBBS->IsImport());
}

void frmView::mnuMsgDelete_Click()
{
    const int answer = Interaction::MsgBox(
        QStringLiteral("このメッセージを削除してもよろしいですか？"),
        Interaction::vbYesNo + Interaction::vbInformation + Interaction::vbDefaultButton2,
        QStringLiteral("削除の確認 - ") + mdlApp::GetAppTitle());
    if (answer != Interaction::vbYes)
        return;
    MessageListModel* m = ListModel(ListMode);
    if (!m)
        return;

    // What is needed of each message is noted before the first write: keys stay valid when rows
    // move, row numbers do not, and the unread flag has to be the one from before the deletion.
    struct Item {
        QString key;
        bool unread;
        int32_t affected;
    };
    std::vector<Item> items;
    for (int row : SelectedRows(ListMode))
        items.push_back({m->key(row), !mdlRead::IsRead(ListMode, row), 0});

    // Each message in a transaction of its own: its read count lowered, then the row gone.
    // The lists follow only what committed; the first failure ends the walk.
    size_t committed = 0;
    bool failed = false;
    QString errorText;
    int errorNumber = 0;
    for (Item& item : items) {
        int32_t bbs = 0, id = 0;
        if (!CMessage::ParseKey(item.key, &bbs, &id)) {
            ++committed; // a row without a message: only the list holds it
            continue;
        }
        try {
            // BeginTrans stands outside the inner try, so if it fails nothing is rolled back. Once
            // it has succeeded, whatever goes wrong is undone first and then passed to the outer
            // handler, which ends the walk.
            gDB->BeginTrans();
            try {
                // An unread message is marked read before it goes, which lowers the unread count.
                // The number returned is kept for ApplyRead, which runs after the commits.
                if (item.unread)
                    item.affected = mdlRead::WriteRead(item.key, true);
                gDB->Execute(QStringLiteral("DELETE FROM Message") + QStringLiteral(" WHERE BBS_ID = ?") +
                                 QStringLiteral("   AND ID = ?"),
                             dao::dbFailOnError, {bbs, id});
                gDB->CommitTrans();
            } catch (...) {
                gDB->Rollback();
                throw;
            }
        } catch (const VbError& e) {
            failed = true;
            errorNumber = e.Number();
            errorText = e.Description();
            break;
        }
        // As the walk ends at the first failure, the first committed items are exactly the ones
        // that are gone. If the third of five fails, this is 2, and the last three stay in the
        // lists.
        ++committed;
    }

    {
        ListSelecting guard(this);
        // Row numbers of both lists are gathered first and removed in one go afterwards, because
        // taking rows out one at a time would shift those still to come.
        QList<int> shown, board;
        for (size_t k = 0; k < committed; ++k) {
            const Item& item = items[k];
            if (item.unread)
                mdlRead::ApplyRead(item.key, true, true, item.affected);
            const int row = m->rowOfKey(item.key);
            if (row >= 0)
                shown << row;
            // A message deleted from the result list may be in the board list too and has to
            // vanish there as well.
            if (ListMode == 1)
                if (const int b = listModel_[0]->rowOfKey(item.key); b >= 0)
                    board << b;
        }
        m->removeItems(shown);
        if (ListMode == 1)
            listModel_[0]->removeItems(board);
    }
    ClearMessageView();
    mdlRead::ShowNoReadCount(ListMode);
    // The error is told last, when lists and counts already match the database. The caught object
    // is gone by then, so it is built again from its number and text.
    if (failed)
        ShowRunTimeError(VbError(errorNumber, errorText));
}

void frmView::mnuMsgAllSelect_Click()
{
    MessageListModel* m = ListModel(ListMode);
    if (!m)
        return;
    // Items not yet flushed would be left out of the selection.
    m->flush();
    ListSelecting guard(this);
    lsvMsgList[ListMode]->selectAll();
}

void frmView::mnuMsgReverseSelect_Click()
{
    MessageListModel* m = ListModel(ListMode);
    if (!m)
        return;
    m->flush();
    // An empty list would give -1 as the last row below, so it ends here.
    if (m->rowCount() == 0)
        return;
    ListSelecting guard(this);
    const QItemSelection all(m->index(0, 0), m->index(m->rowCount() - 1, m->columnCount() - 1));
    // Toggle over the full range turns each row round: of rows 0 to 4 with 1 and 3 selected, 0, 2
    // and 4 are selected afterwards. The guard keeps this from being handled as a user's
    // selection.
    lsvMsgList[ListMode]->selectionModel()->select(all, QItemSelectionModel::Toggle);
}

void frmView::mnuPopupReplyHitokoto_Click(int Index)
{
    auto rs = gDB->OpenRecordset(QStringLiteral("SELECT BBS_ID") + QStringLiteral("  FROM BBS") +
                                     QStringLiteral(" WHERE Hitokoto = ") + QString::number(Index),
                                 dao::dbOpenSnapshot);
    // Index is matched with the Hitokoto column. If several boards match, the first row returned
    // is used; if none does, the user is told and nothing is sent.
    if (rs->isEOF()) {
        Interaction::MsgBox(QStringLiteral("ひとことに返信できませんでした。"), Interaction::vbInformation,
                            mdlApp::GetAppTitle());
        return;
    }
    CMessage msg;
    // The board number is the one field filled in here; the rest of the message goes to Send as
    // newly made.
    msg.BBS_ID = rs->Fields(QStringLiteral("BBS_ID")).Value().toInt();
    CBBS->Send(msg, false);
    rs->Close();
}
