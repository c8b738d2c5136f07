// Finding text in the shown message and on through the visible list, the find box, and the
// message view's pop-up: copy, copy under the reply header, open as address, web searches.
#include "mainwindow/frmView.h"

#include "common/CIniFile.h"
#include "common/CRegExp.h"
#include "common/mdlApp.h"
#include "common/mdlExecuteLite.h"
#include "controls/CMRUCombo.h"
#include "controls/ImeMode.h"
#include "controls/mdlControl.h"
#include "dialogs/frmFind.h"
#include "engine/CBBSProperty.h"
#include "engine/CMessage.h"
#include "engine/mdlMain.h"
#include "mainwindow/MessageListModel.h"
#include "mainwindow/mdlFormVariable.h"
#include "platform/Interaction.h"
#include "platform/VbDate.h"
#include "platform/VbError.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>

using namespace mdlFormVariable;
using mdlMain::gBBS_ID;
using mdlMain::gDB;

namespace {

// The line end of message texts, and of all text that leaves the view for the clipboard, a search
// or a quotation.
const QString kCrLf = QStringLiteral("\r\n");

// Hands the events of one object to a function; true from it swallows the event.
class EventHook : public QObject {
public:
    // The hook becomes a child of the object it watches and is deleted with it. That is why the
    // callers create it with new and keep no pointer.
    EventHook(QObject* target, std::function<bool(QEvent*)> handler)
        : QObject(target), handler_(std::move(handler))
    {
        target->installEventFilter(this);
    }

protected:
    // The result starts as false, so the event goes on to its object unless the handler itself
    // returned true.
    bool eventFilter(QObject*, QEvent* event) override
    {
        bool swallowed = false;
        frmView::RunGuarded([&] { swallowed = handler_(event); });
        return swallowed;
    }

private:
    std::function<bool(QEvent*)> handler_;
};

// The view keeps one character for each line end where the text has CR LF: these convert
// positions between the two (a position inside a CR LF pair is the line end's).
int TextToView(const QString& text, int pos)
{
    // One is taken off for each CR LF pair whose LF lies at or before pos. In "ab\r\ncd" position
    // 4, the c, becomes 3. Positions 2 and 3, the two halves of the line end, both become 2.
    int view = pos;
    for (int i = 1; i <= pos && i < text.size(); ++i)
        if (text[i] == QLatin1Char('\n') && text[i - 1] == QLatin1Char('\r'))
            --view;
    return view;
}

// The way back: each step in the view moves over one character of the text, or two at a CR LF
// pair. In "ab\r\ncd" view position 3 becomes 4. A position past the end stops at the text's size,
// and a CR without LF counts as one.
int ViewToText(const QString& text, int viewPos)
{
    int t = 0;
    for (int d = 0; d < viewPos && t < text.size(); ++d)
        t += (text[t] == QLatin1Char('\r') && t + 1 < text.size() && text[t + 1] == QLatin1Char('\n')) ? 2 : 1;
    return t;
}

// The message view's text as the message has it: lines separated by CR LF, without the line
// end the view keeps after the last line.
QString ViewText(const QTextEdit* view)
{
    // The closing separator has to go before the others are replaced, since afterwards the text
    // would end in CR LF and the test would not match. At most one is removed, so an empty last
    // line of the message itself survives.
    QString raw = view->document()->toRawText();
    if (raw.endsWith(QChar::ParagraphSeparator))
        raw.chop(1);
    raw.replace(QChar::ParagraphSeparator, kCrLf);
    return raw;
}

// first and length count in text, CR LF included. Both ends are converted on their own, because
// the match may span line ends: in "ab\r\ncd" first 1 and length 4 select view positions 1 to 4,
// three characters. The cursor is left at the end of the match.
void SelectInView(QTextEdit* view, const QString& text, int first, int length)
{
    const int start = TextToView(text, first);
    const int end = TextToView(text, first + length);
    QTextCursor c(view->document());
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    view->setTextCursor(c);
}

// The bodies of a list's items in the order a search passes them, read a run at a time (the
// list keeps no bodies): a board's numbers that lie close together with one range statement,
// scattered ones with one statement per board and run.
class BodyReader {
public:
    // The number of rows looked at in one run, and also the number of ID places in the statement
    // for scattered numbers. The two must stay the same.
    static constexpr int kRun = 500;

    // The model is only pointed to and has to outlive the reader.
    explicit BodyReader(const MessageListModel* Model) : model_(Model) {}

    // The body of row (empty for rows without a key); step says where the search goes next.
    QString At(int row, int step)
    {
        // A row whose body is not held starts a new run from that row on, so a search asks the
        // database once per run and not once per row. A body the run did not bring is taken from
        // the list's own column.
        int32_t bbs = 0, id = 0;
        if (!CMessage::ParseKey(model_->key(row), &bbs, &id))
            return QString();
        auto it = bodies_.find(Id(bbs, id));
        if (it == bodies_.end()) {
            ReadRun(row, step);
            // Looked up anew, because ReadRun has emptied and refilled the table and the old
            // iterator no longer holds.
            it = bodies_.find(Id(bbs, id));
            if (it == bodies_.end())
                return model_->subItem(row, MessageListModel::colBody);
        }
        return it.value();
    }

private:
    // Board number in the upper 32 bits, message number in the lower: board 2 and message 5 give
    // 8589934597. The cast to unsigned keeps a negative message number from spilling its sign into
    // the board's half.
    static qint64 Id(int32_t bbs, int32_t id) { return (static_cast<qint64>(bbs) << 32) | static_cast<uint32_t>(id); }

    // The numbers wanted from one board within a run. The limits start at the opposite extremes,
    // so the first number sets both.
    struct Board {
        QList<int32_t> ids;
        int32_t min = std::numeric_limits<int32_t>::max();
        int32_t max = std::numeric_limits<int32_t>::min();
    };

    // Fills the table with the bodies of up to kRun rows, beginning with row itself and going in
    // the direction of the search. Rows without a key count towards the run but ask for nothing.
    void ReadRun(int row, int step)
    {
        // Only one run is held at a time, so a search through a long list does not pile up its
        // bodies.
        bodies_.clear();
        QHash<int32_t, Board> boards;
        for (int r = row, n = 0; n < kRun && r >= 0 && r < model_->count(); r += step, ++n) {
            int32_t bbs = 0, id = 0;
            if (!CMessage::ParseKey(model_->key(r), &bbs, &id))
                continue;
            Board& b = boards[bbs];
            b.ids.append(id);
            b.min = std::min(b.min, id);
            b.max = std::max(b.max, id);
        }
        // Without a database the table stays empty, and At falls back on the list's own text.
        if (!gDB)
            return;
        for (auto b = boards.cbegin(); b != boards.cend(); ++b) {
            const Board& board = b.value();
            std::unique_ptr<dao::Recordset> rs;
            // The range is used while it spans fewer than four numbers for each one wanted. 500
            // numbers from 1000 to 2500 span 1500, below 2000, and are read as a range; 10, 400
            // and 9000 span 8990, not below 12, and are listed singly. The difference is taken in
            // 64 bits, as it may not fit in 32. Unwanted messages in the range are merely held
            // too.
            if (static_cast<qint64>(board.max) - board.min < 4LL * board.ids.size()) {
                rs = gDB->OpenRecordset(
                    QStringLiteral("SELECT ID, Body FROM Message WHERE BBS_ID = ? AND ID BETWEEN ? AND ?"),
                    dao::dbOpenSnapshot, {b.key(), board.min, board.max});
            } else {
                // Built once, on first use: one place for the board and kRun places for message
                // numbers.
                static const QString scattered = [] {
                    QString sql = QStringLiteral("SELECT ID, Body FROM Message WHERE BBS_ID = ? AND ID IN (?");
                    for (int i = 1; i < kRun; ++i)
                        sql += QStringLiteral(", ?");
                    return sql + QLatin1Char(')');
                }();
                QVariantList params;
                params.reserve(kRun + 1);
                params << b.key();
                for (int32_t id : board.ids)
                    params << id;
                // The statement has a fixed number of places, so the unused ones must be filled.
                // Three numbers leave 497 to pad.
                while (params.size() < kRun + 1)
                    params << -1; // one statement text for every run
                rs = gDB->OpenRecordset(scattered, dao::dbOpenSnapshot, params);
            }
            while (!rs->isEOF()) {
                // The fields are read by position, so both SELECT statements have to name ID first
                // and Body second.
                bodies_.insert(Id(b.key(), rs->Fields(0).Value().toInt()), rs->Fields(1).Value().toString());
                rs->MoveNext();
            }
            rs->Close();
        }
    }

    const MessageListModel* model_;
    QHash<qint64, QString> bodies_;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Wiring

void frmView::InitFind()
{
    auto on = [this](QAction* a, std::function<void()> f) {
        connect(a, &QAction::triggered, this, [f = std::move(f)] { RunGuarded(f); });
    };
    on(mnuMsgFind, [this] { mnuMsgFind_Click(); });
    on(mnuMsgFindNext, [this] { mnuMsgFindNext_Click(); });
    on(mnuMsgFindPrev, [this] { mnuMsgFindPrev_Click(); });
    on(mnuMsgQuery, [this] { mnuMsgQuery_Click(); });
    on(mnuMsgRelate, [this] { mnuMsgRelate_Click(); });
    on(mnuPopupRelate, [this] { mnuPopupRelate_Click(); });
    on(mnuTextFind, [this] { mnuTextFind_Click(); });
    on(mnuTextRelate, [this] { mnuTextRelate_Click(); });
    on(mnuTextURL, [this] { mnuTextURL_Click(); });
    on(mnuTextCopy, [this] { mnuTextCopy_Click(); });
    on(mnuTextCopyHeader, [this] { mnuTextCopyHeader_Click(); });

    // The view's pop-up is ours alone, and a right click keeps the selection.
    rtbView->setContextMenuPolicy(Qt::PreventContextMenu);
    rtbView->viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
    new EventHook(rtbView->viewport(), [this](QEvent* e) {
        if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonDblClick)
            return false;
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() != Qt::RightButton)
            return false;
        const Qt::KeyboardModifiers k = m->modifiers();
        const int shift = ((k & Qt::ShiftModifier) ? 1 : 0) | ((k & Qt::ControlModifier) ? 2 : 0) |
                          ((k & Qt::AltModifier) ? 4 : 0);
        rtbView_MouseDown(2, shift, m->position().toPoint());
        return true;
    });

    // Keys reach the combo box, never its line edit: the box hands them on past the edit's
    // filters. What an input method commits is typed text as well.
    new EventHook(cmbFindText, [this](QEvent* e) {
        if (e->type() == QEvent::InputMethod) {
            const QString commit = static_cast<QInputMethodEvent*>(e)->commitString();
            if (!commit.isEmpty())
                cmbFindText_KeyPress(commit.at(0).unicode());
            return false;
        }
        if (e->type() != QEvent::KeyPress)
            return false;
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
            return cmbFindText_KeyPress(13);
        if (k->text().isEmpty())
            return false; // no character: no key press of the box
        return cmbFindText_KeyPress(k->text().at(0).unicode());
    });
    // Ahead of the hook above: Enter that ends a conversion searches nothing.
    ImeMode::KeepEnterForConversion(cmbFindText);

    frmFind::SetFindHandler([](QWidget* Owner, const QString& Pattern, bool flgNext) {
        if (auto* view = qobject_cast<frmView*>(Owner); view && !view->IsUnloaded())
            RunGuarded([&] { view->FindMessage(Pattern, flgNext); });
    });
}

// ---------------------------------------------------------------------------------------------
// Find

void frmView::FindMessage(const QString& Pattern, bool flgNext)
{
    if (unloaded_)
        return;
    // Showing a found message lets events run.
    NestedWork busy;

    // The edit text is set after the list has been changed, so the box ends up showing the
    // pattern, also when the search came from the find window.
    m_MRU->AddMRU(Pattern, true);
    mdlControl::AdjustComboDropDown(cmbFindText, 0, 0);
    cmbFindText->setEditText(Pattern);

    auto notFound = [] {
        Interaction::MsgBox(QStringLiteral("検索文字は見つかりませんでした。"), Interaction::vbOKOnly,
                            mdlApp::GetAppTitle());
    };
    MessageListModel* m = ListModel(ListMode);
    // Plain query rows carry no message bodies.
    if (!m || m->count() == 0 || (ListMode == 1 && ResultIsRecords == 1)) {
        notFound();
        return;
    }

    const int current = SelectedRow(ListMode);
    // The search goes on from a single row, so a multiple selection is first reduced to the
    // current one. Later only that row is unselected before the found one is shown.
    if (SelectedCount(ListMode) > 1) {
        UnselectAll(ListMode);
        if (current >= 0)
            SelectItem(ListMode, current, true);
    }

    // The mode and the case setting are applied only when RegExp() reports true, and in either
    // case before the pattern is set.
    CRegExp re;
    if (re.RegExp()) {
        re.setRegExpMode(mdlMain::UseRegExp);
        re.setIgnoreCase(mdlMain::IgnoreCase);
    }
    re.setPattern(Pattern);

    // The shown message first, from the selection on.
    const QString text = ViewText(rtbView);
    const QTextCursor sel = rtbView->textCursor();
    // The cursor counts in view positions, while the search runs on text with CR LF, so both ends
    // of the selection are converted first.
    const int selStart = ViewToText(text, sel.selectionStart());
    const int selEnd = ViewToText(text, sel.selectionEnd());
    if (!flgNext) {
        // Only the text before the selection is searched, from its end. It starts where the whole
        // text starts, so the index found needs no shift.
        if (re.SearchRev(text.left(selStart))) {
            SelectInView(rtbView, text, re.FirstIndex(), re.Length());
            rtbView->setFocus();
            return;
        }
    } else if (re.Search(text.mid(selEnd))) {
        // The search ran on the rest after the selection, so its index is moved by selEnd: a
        // selection ending at 10 and a match at 4 of the rest give 14. Starting after the
        // selection is what lets a repeated search advance.
        SelectInView(rtbView, text, selEnd + re.FirstIndex(), re.Length());
        rtbView->setFocus();
        return;
    }

    // Then the items after (or before) the selected one; without one, from the list's end.
    const int step = flgNext ? 1 : -1;
    // In a list of 10 with row 4 selected, a search starts at 5 forward and at 3 backward; with no
    // row selected, at 0 or at 9. It does not wrap round, so from the last row forward the loop
    // does not run and the pattern counts as not found.
    const int from = current >= 0 ? current + step : (flgNext ? 0 : m->count() - 1);
    BodyReader bodies(m);
    int found = -1;
    QString body;
    for (int r = from; r >= 0 && r < m->count(); r += step) {
        body = bodies.At(r, step);
        // Going backward, the last match in each body is taken, so the search moves steadily
        // towards the beginning. The loop leaves body holding the text that the match's index
        // refers to.
        if (flgNext ? re.Search(body) : re.SearchRev(body)) {
            found = r;
            break;
        }
    }
    if (found < 0) {
        notFound();
        return;
    }
    const int32_t first = re.FirstIndex(), length = re.Length();
    // The row number may change while events run, the key does not, so the found message is
    // recognised by its key afterwards.
    const QString key = m->key(found);

    if (current >= 0)
        SelectItem(ListMode, current, false);
    ShowMessage(ListMode, found, false);
    // Pending events are handled before the match is selected. They may also close the window,
    // which is why that is tested straight afterwards.
    Interaction::DoEvents();
    if (unloaded_ || closePending_)
        return;
    // A handler that ran meanwhile may have shown another message.
    MessageListModel* now = ListModel(ListMode);
    // The match is marked only if its message is still in the visible list and is the selected
    // one. Otherwise its positions would be applied to another message's text.
    if (!now || now->rowOfKey(key) < 0 || SelectedRow(ListMode) != now->rowOfKey(key))
        return;
    // body, not the view's text, is passed, since first and length were counted in it.
    SelectInView(rtbView, body, first, length);
    rtbView->setFocus();
}

bool frmView::cmbFindText_KeyPress(int KeyAscii)
{
    bool swallowed = false;
    // Enter searches in the direction last asked for, with the same handlers as the menu. It is
    // the only key that is swallowed, so all others go on into the box.
    if (KeyAscii == 13) {
        if (gFindForward)
            mnuMsgFindNext_Click();
        else
            mnuMsgFindPrev_Click();
        swallowed = true;
    }
    gFindForward = true;
    return swallowed;
}

void frmView::mnuMsgFindNext_Click()
{
    const QString text = cmbFindText->currentText();
    // With an empty box there is nothing to search for: the direction is noted for Enter and the
    // user is put into the box.
    if (!text.isEmpty()) {
        FindMessage(text, true);
        return;
    }
    gFindForward = true;
    cmbFindText->setFocus();
}

void frmView::mnuMsgFindPrev_Click()
{
    const QString text = cmbFindText->currentText();
    if (!text.isEmpty()) {
        FindMessage(text, false);
        return;
    }
    gFindForward = false;
    cmbFindText->setFocus();
}

void frmView::mnuMsgFind_Click()
{
    // Selected text goes before what the find box holds. The search itself comes back through the
    // handler set in InitFind.
    QString text = SelectedViewText();
    if (text.isEmpty())
        text = cmbFindText->currentText();
    frmFind::Instance()->ShowDialog(this, text);
}

// ---------------------------------------------------------------------------------------------
// The text pop-up

QString frmView::SelectedViewText() const
{
    // Qt gives line breaks in a selection as its own separator characters, which other programs
    // would not take as line ends, so both kinds are turned into CR LF.
    QString text = rtbView->textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, kCrLf);
    text.replace(QChar::LineSeparator, kCrLf);
    return text;
}

void frmView::rtbView_MouseDown(int Button, int, const QPoint& Pos)
{
    // Button 2 is the right button. Without a selection no pop-up appears.
    if (Button != 2 || !rtbView->textCursor().hasSelection())
        return;

    // The web searches are rebuilt each time the pop-up opens, so changes in the settings show at
    // once. Element 0 is permanent and marks the place, so it is neither removed nor deleted, and
    // the array must never be empty. Deletion waits for the event loop, in case an old action is
    // still being handled.
    for (size_t i = 1; i < mnuTextWebSearch.size(); ++i) {
        mnuText->removeAction(mnuTextWebSearch[i]);
        mnuTextWebSearch[i]->deleteLater();
    }
    mnuTextWebSearch.resize(1);

    // New elements go after the last one, before the separator that follows the array.
    const QList<QAction*> actions = mnuText->actions();
    const qsizetype at = actions.indexOf(mnuTextWebSearch[0]);
    // Each new action goes before this same one, which keeps the order of the settings: A and then
    // B end up as element 0, A, B, separator. If nothing follows element 0, the null makes
    // insertAction append at the end.
    QAction* before = at >= 0 && at + 1 < actions.size() ? actions[at + 1] : nullptr;
    if (mdlMain::gIni) {
        // The section has to be chosen before Keys and Data, which read from it.
        mdlMain::gIni->setNowSection(QStringLiteral("WebSearch"));
        for (const QString& key : mdlMain::gIni->Keys()) {
            auto* a = new QAction(key, mnuText);
            a->setData(mdlMain::gIni->Data(key));
            mnuText->insertAction(before, a);
            // Taken before push_back, so it is the place the action is about to get: the first
            // search has index 1.
            const int index = static_cast<int>(mnuTextWebSearch.size());
            connect(a, &QAction::triggered, this, [this, index] { RunGuarded([&] { mnuTextWebSearch_Click(index); }); });
            mnuTextWebSearch.push_back(a);
        }
    }
    // The separator shows only when at least one search was added after element 0.
    mnuTextBar2->setVisible(mnuTextWebSearch.size() > 1);
    // Pos is in the viewport's coordinates, as the mouse hook passes it, so the viewport does the
    // conversion to the screen.
    mnuText->popup(rtbView->viewport()->mapToGlobal(Pos));
}

void frmView::mnuTextURL_Click()
{
    QString address = SelectedViewText();
    // Line ends are taken out, so an address broken over two lines of the message becomes whole
    // again.
    address.remove(QLatin1Char('\r'));
    address.remove(QLatin1Char('\n'));
    address = address.trimmed();
    // Text of a received message: only web and mail addresses, never a file or a program.
    const QString scheme = QUrl(address).scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto"))
        return;
    mdlExecuteLite::ExecuteLite(address, QString(), QStringLiteral("open"));
}

void frmView::mnuTextWebSearch_Click(int Index)
{
    // Element 0 is the permanent placeholder and carries no address. The upper limit guards
    // against an index from an earlier, longer menu.
    if (Index <= 0 || Index >= static_cast<int>(mnuTextWebSearch.size()))
        return;
    QString address = mnuTextWebSearch[static_cast<size_t>(Index)]->data().toString();
    // Each %s in the stored address is replaced. The selection is encoded first, so that spaces or
    // an & in it do not break up the address.
    address.replace(QStringLiteral("%s"), mdlMain::EncodeURL(SelectedViewText()), Qt::CaseSensitive);
    mdlExecuteLite::ExecuteLite(address, QString(), QStringLiteral("open"));
}

void frmView::mnuTextCopy_Click()
{
    QClipboard* clip = QGuiApplication::clipboard();
    clip->clear();
    clip->setText(SelectedViewText());
}

// Builds the text for a quotation in two stages: first the values are gathered from the board, the
// selected row and the database, then the ReplyHeader template is copied with its placeholders
// filled in. A value that is not available leaves its placeholder empty.
QString frmView::ReplyHeaderText(const QString& Selection) const
{
    QString boardName, shortName, number, subject, poster;
    VbDate date;
    // The current board's names are the starting values and are replaced below when the message
    // belongs to another board.
    if (gCurBBS) {
        boardName = gCurBBS->Name;
        shortName = gCurBBS->ShortName;
    }
    const MessageListModel* m = ListModel(ListMode);
    // With no list, or with plain query rows, the row counts as not selected. Then just the
    // board's names and the selection itself are available.
    const int row = m && !(ListMode == 1 && ResultIsRecords == 1) ? SelectedRow(ListMode) : -1;
    int32_t bbs = 0, id = 0;
    if (row >= 0 && CMessage::ParseKey(m->key(row), &bbs, &id)) {
        bool ok = false;
        // A column that does not hold a number leaves the number empty, where the failed
        // conversion would otherwise print 0.
        const int32_t n = m->subItem(row, MessageListModel::colID).toInt(&ok);
        number = ok ? QString::number(n) : QString();
        subject = m->subItem(row, MessageListModel::colSubject);
        poster = m->subItem(row, MessageListModel::colName);
        if (gDB) {
            try {
                auto rs = gDB->OpenRecordset(QStringLiteral("SELECT PostDate FROM Message WHERE BBS_ID = ? AND ID = ?"),
                                             dao::dbOpenSnapshot, {bbs, id});
                if (!rs->isEOF()) {
                    const QVariant v = rs->Fields(0).Value();
                    // The field may arrive as a date value or as a plain number, and each is
                    // converted in its own way. A null leaves the date as it was created.
                    if (v.canConvert<VbDate>() && v.metaType() == QMetaType::fromType<VbDate>())
                        date = v.value<VbDate>();
                    else if (!v.isNull())
                        date = VbDate(v.toDouble());
                }
                rs->Close();
                // An item of another board (the result list) is headed by its own board.
                if (bbs != gBBS_ID) {
                    auto b = gDB->OpenRecordset(QStringLiteral("SELECT BBS_Name, ShortName FROM BBS WHERE BBS_ID = ?"),
                                                dao::dbOpenSnapshot, {bbs});
                    if (!b->isEOF()) {
                        boardName = b->Fields(0).Value().toString();
                        shortName = b->Fields(1).Value().toString();
                    }
                    b->Close();
                }
            } catch (const VbError&) {
                // What cannot be read stays empty.
            }
        }
    }
    // Every line gets the mark, the first through the prepend: "a\r\nb" becomes "> a\r\n> b". An
    // empty selection gives the mark alone.
    QString quoted = Selection;
    quoted.replace(kCrLf, kCrLf + QStringLiteral("> "));
    quoted.prepend(QStringLiteral("> "));

    // One pass: a value put in is never read for placeholders again.
    const QString& t = mdlMain::ReplyHeader;
    QString out;
    out.reserve(t.size() + Selection.size() * 2);
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        // At the last character next is a null character, which matches no placeholder, so a % at
        // the very end is copied as it is.
        const QChar next = i + 1 < t.size() ? t[i + 1] : QChar();
        // The template writes a line end as the two characters backslash and n. Both are consumed
        // here, while a backslash before any other character is copied.
        if (c == QLatin1Char('\\') && next == QLatin1Char('n')) {
            out += kCrLf;
            ++i;
            continue;
        }
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        switch (next.unicode()) {
        // The letters are case-sensitive: %n is the board's name and %N the poster, %s the short
        // name and %S the subject, %b the plain selection and %B the quoted one.
        case 'n': out += boardName; break;
        case 's': out += shortName; break;
        case 'I': out += number; break;
        case 'S': out += subject; break;
        case 'N': out += poster; break;
        case 'D': out += date.format(mdlMain::DateFormat); break;
        case 'b': out += Selection; break;
        case 'B': out += quoted; break;
        // An unknown placeholder keeps its %. The continue belongs to the for loop and skips the
        // ++i below, so the next character is handled on its own: "%%" stays "%%", and "%\n" gives
        // a % and a line end.
        default: out += c; continue;
        }
        // Passes over the letter of the placeholder just filled in.
        ++i;
    }
    return out;
}

void frmView::mnuTextCopyHeader_Click()
{
    // The text is built before the clipboard is cleared, so the old contents stay until the new
    // text is ready.
    const QString text = ReplyHeaderText(SelectedViewText());
    QClipboard* clip = QGuiApplication::clipboard();
    clip->clear();
    clip->setText(text);
}
