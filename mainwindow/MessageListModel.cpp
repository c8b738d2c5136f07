/*
 * Serves a flat message list to Qt views while rows arrive in quantity. A row keeps its storage
 * index in rows_ from being added until clear(); order_ lists storage indexes in list order and
 * pos_ is the reverse, so a change to one has to reach the other. The views know the first
 * published_ entries of order_, and later ones wait for flush(). Keys of the "#bbbnnnnnn" form
 * live as numbers in byCode_, others as texts in byKey_. A "made" row holds raw numbers that
 * cell() turns into text on request, until unmake() writes its cells out.
 */
#include "mainwindow/MessageListModel.h"

#include "mainwindow/ListText.h"

#include <QFont>
#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <string>
#include <string_view>

namespace {

// The colour of a row that has none of its own: data() then returns nothing for the foreground and
// the view uses its default. The cast goes through unsigned because the value has the top bit set.
constexpr int32_t kWindowText = static_cast<int32_t>(0x80000008u);
const QChar kIdeographicSpace(0x3000);
// One more than the largest six-digit number, so code / kCodeBase gives back the board and code %
// kCodeBase the message number: 3000123 is board 3, number 123.
constexpr int64_t kCodeBase = 1000000;

// A key of the form "#bbbnnnnnn" (a board of three digits, a number of six) as the number its
// digits make, bbb * 1000000 + nnnnnn; -1 for any other key.
int64_t KeyCode(const QString& key)
{
    // "#" and nine digits; a longer number makes a longer key, which is then kept as text.
    if (key.size() != 10 || key[0] != QLatin1Char('#'))
        return -1;
    int64_t v = 0;
    for (qsizetype i = 1; i < 10; ++i) {
        const char16_t c = key[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        // "#002000015" ends as 2000015. Nine digits cannot exceed 999999999, so nothing overflows.
        v = v * 10 + (c - u'0');
    }
    return v;
}

bool InCodeRange(int32_t bbs, int32_t id)
{
    // Outside these bounds ListText::Key needs more digits or a minus sign, and the sum bbs *
    // kCodeBase + id could coincide with the code of another message.
    return bbs >= 0 && bbs < 1000 && id >= 0 && id < kCodeBase;
}

// The order is the numbering of the sub-items: column n shows entry n - 1 of a row's cells, the
// same sequence in which addMessage writes out a message that has no code. Moving an entry here
// without moving it there puts texts under the wrong header.
std::vector<MessageListModel::ColumnHeader> DesignColumns()
{
    // The board list's design: keys, headers and widths in twips.
    return {
        {QStringLiteral("Read"), QString(), 450, {}, Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("ID"), QStringLiteral("番号"), 780, {}, Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("Subject"), QStringLiteral("題名"), 5000, {}, Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("HomePage"), QStringLiteral("ホームページ"), 0, {}, Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("Mail"), QStringLiteral("メール"), 0, {}, Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("Name"), QStringLiteral("投稿者"), 1200, {}, Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("Date"), QStringLiteral("投稿日"), 1550, {}, Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("InReplyTo"), QStringLiteral("レス元"), 0, {}, Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("Body"), QStringLiteral("内容"), 0, {}, Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("ParentThread"), QStringLiteral("先頭スレッド"), 0, {}, Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("Mark"), QStringLiteral("マーク"), 0, {}, Qt::AlignLeft | Qt::AlignVCenter},
    };
}

} // namespace

QColor WindowsColor(int32_t color, const QPalette& palette)
{
    // Unsigned, so that the top bit can be tested and the shifts bring in zeros.
    const uint32_t v = static_cast<uint32_t>(color);
    // With the top bit set the low byte is the index of a system colour, looked up in the palette;
    // indexes without a counterpart below take the window colour.
    if (v & 0x80000000u) {
        switch (v & 0xFFu) {
        case 5: return palette.color(QPalette::Base);            // window
        case 8: return palette.color(QPalette::Text);            // window text
        case 15: return palette.color(QPalette::Button);         // button face
        case 18: return palette.color(QPalette::ButtonText);
        case 13: return palette.color(QPalette::Highlight);
        case 14: return palette.color(QPalette::HighlightedText);
        case 17: return palette.color(QPalette::PlaceholderText); // grey text
        case 6: return palette.color(QPalette::Shadow);          // window frame
        case 16: return palette.color(QPalette::Mid);            // button shadow
        case 20: return palette.color(QPalette::Light);          // button highlight
        case 23: return palette.color(QPalette::ToolTipText);
        case 24: return palette.color(QPalette::ToolTipBase);
        default: return palette.color(QPalette::Window);
        }
    }
    // A plain colour has red in the lowest byte, then green, then blue: 0x0000FF gives QColor(255,
    // 0, 0), pure red.
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

MessageListModel::MessageListModel(QObject* parent) : QAbstractItemModel(parent), columns_(DesignColumns())
{
    // One flush per start. scheduleFlush starts the timer again when further rows arrive, so it
    // does not tick while nothing is waiting.
    pacedFlush_.setSingleShot(true);
    connect(&pacedFlush_, &QTimer::timeout, this, [this] { flush(); });
}

MessageListModel::~MessageListModel() = default;

void MessageListModel::setBodySource(std::function<QString(const QString& key)> source)
{
    bodySource_ = std::move(source);
}

void MessageListModel::setIconSource(std::function<QIcon(const QString& key)> source)
{
    iconSource_ = std::move(source);
    // With nothing published index(0, 0) is invalid, so there is no range to announce; rows
    // published later ask the new source anyway.
    if (published_ > 0)
        emit dataChanged(index(0, 0), index(published_ - 1, 0), {Qt::DecorationRole});
}

void MessageListModel::setShowIcons(bool show)
{
    if (showIcons_ == show)
        return;
    showIcons_ = show;
    if (published_ > 0)
        emit dataChanged(index(0, 0), index(published_ - 1, 0), {Qt::DecorationRole});
}

// ---------------------------------------------------------------------------------------------
// Items

int MessageListModel::count() const
{
    // Counts the rows still waiting for a flush too, so it can be larger than rowCount().
    return static_cast<int>(order_.size());
}

int MessageListModel::rowOfKey(const QString& key) const
{
    if (key.isEmpty())
        return -1;
    // takeKey files a key of this form in byCode_ and nowhere else, so a miss here is final and
    // the text hash need not be asked. The row returned may still be unpublished.
    if (const int64_t code = KeyCode(key); code >= 0) {
        const int storage = byCode_.find(code);
        return storage < 0 ? -1 : pos_[storage];
    }
    const auto it = byKey_.constFind(key);
    return it == byKey_.constEnd() ? -1 : pos_[*it];
}

QString MessageListModel::key(int row) const
{
    return validRow(row) ? keyOf(at(row)) : QString();
}

QString MessageListModel::keyOf(const Row& r) const
{
    // A coded row stores no key text; it is rebuilt from the number, 3000123 giving "#003000123".
    if (r.code >= 0)
        return ListText::Key(static_cast<int32_t>(r.code / kCodeBase), static_cast<int32_t>(r.code % kCodeBase));
    return r.key;
}

// The stored string behind a made row's column, for reading or writing in place. Null means the
// column's text is computed from numbers, or the row is not made and keeps its texts in cells.
QString* MessageListModel::textCell(Row& r, int column)
{
    if (!r.made)
        return nullptr;
    switch (column) {
    case colSubject: return &r.subject;
    case colHomePage: return &r.homePage;
    case colMail: return &r.mail;
    case colName: return &r.name;
    default: return nullptr;
    }
}

QString MessageListModel::cell(const Row& r, int column) const
{
    // Column 0 is the row's own text and is not among the cells, hence the shift by one. Cells may
    // be shorter than the column count; what is absent reads as empty.
    if (!r.made)
        return column >= 1 && column <= r.cells.size() ? r.cells[column - 1] : QString();
    // Shared by the rows without a mark, which then need no new string per call.
    static const QString kNoMark = QStringLiteral("0");
    const int32_t bbs = static_cast<int32_t>(r.code / kCodeBase);
    switch (column) {
    case colID: return ListText::Digits(r.code % kCodeBase, 6);
    case colSubject:
    case colHomePage:
    case colMail:
    // The casts are there because textCell hands out a writable pointer; here the string is just
    // copied.
    case colName: return *const_cast<MessageListModel*>(this)->textCell(const_cast<Row&>(r), column);
    // r.dates is an index into dates_, so formatters must keep their places there as long as rows
    // refer to them.
    case colDate: return dates_[static_cast<size_t>(r.dates)]->format(r.date);
    case colInReplyTo: return ListText::Key(bbs, r.inReplyTo);
    case colParentThread: return ListText::Digits(r.root, 6);
    case colMark: return r.mark == 0 ? kNoMark : QString::number(r.mark);
    default: return QString(); // the body, and beyond the last sub-item
    }
}

// Turns a made row into one with stored texts, so that a cell can hold something its numbers
// cannot express. The code stays, and with it the row's key and its entry in byCode_.
void MessageListModel::unmake(Row& r)
{
    if (!r.made)
        return;
    QStringList cells;
    cells.reserve(kMessageColumns - 1);
    // The texts must be gathered while r.made is still true, because cell() reads the numbers and
    // strings only then. The body's place comes out empty.
    for (int c = 1; c < kMessageColumns; ++c)
        cells.append(cell(r, c));
    r.cells = std::move(cells);
    r.subject = r.homePage = r.mail = r.name = QString();
    r.made = false;
}

QString MessageListModel::text(int row) const
{
    return validRow(row) ? at(row).text : QString();
}

void MessageListModel::setText(int row, const QString& text)
{
    // An unchanged text sends no signal, which spares the views a repaint when a caller sets the
    // same value again. The other setters do likewise.
    if (!validRow(row) || at(row).text == text)
        return;
    at(row).text = text;
    changedRow(row, 0, 0);
}

QString MessageListModel::subItem(int row, int column) const
{
    if (!validRow(row) || column < 1)
        return QString();
    const Row& r = at(row);
    // The body of a row with a key is not held in the model: it is fetched from bodySource_ at
    // each call, so reading it for many rows is costly.
    if (column == colBody && keyed(r))
        return bodySource_ ? bodySource_(keyOf(r)) : QString();
    return cell(r, column);
}

void MessageListModel::setSubItem(int row, int column, const QString& value)
{
    if (!validRow(row) || column < 1)
        return;
    Row& r = at(row);
    if (column == colBody && keyed(r))
        return; // a message's body lives in the database
    // Tries to keep the row made: first the stored strings, then the mark as a number, then a
    // value equal to the computed text. What fits none of these makes the row give up its numbers.
    if (r.made) {
        if (QString* text = textCell(r, column)) {
            if (*text == value)
                return;
            *text = value;
            changedRow(row, column, column);
            return;
        }
        if (column == colMark) {
            bool ok = false;
            const int mark = value.toInt(&ok);
            // Accepted as a number only if it prints back the same: "5" becomes mark 5, while "05"
            // parses as 5 but prints "5", so it goes on to be stored as text.
            if (ok && QString::number(mark) == value) {
                if (r.mark != mark) {
                    r.mark = mark;
                    changedRow(row, column, column);
                }
                return;
            }
        }
        if (cell(r, column) == value)
            return;
        unmake(r); // a text the numbers do not make
    }
    // Sub-items may be set in any order; the gap before this one is filled with empty texts.
    while (r.cells.size() < column)
        r.cells.append(QString());
    if (r.cells[column - 1] == value)
        return;
    r.cells[column - 1] = value;
    changedRow(row, column, column);
}

bool MessageListModel::bold(int row) const
{
    return validRow(row) && at(row).bold;
}

void MessageListModel::setBold(int row, bool bold)
{
    if (!validRow(row) || at(row).bold == bold)
        return;
    at(row).bold = bold;
    // data() gives the bold font for all columns, so the whole row is repainted.
    changedRow(row, 0, columnCount() - 1);
}

int32_t MessageListModel::foreColor(int row) const
{
    return validRow(row) ? at(row).foreColor : kWindowText;
}

void MessageListModel::setForeColor(int row, int32_t color)
{
    if (!validRow(row) || at(row).foreColor == color)
        return;
    at(row).foreColor = color;
    // Column 0 is left out because data() returns no foreground for it.
    changedRow(row, 1, columnCount() - 1);
}

QString MessageListModel::iconKey(int row) const
{
    return validRow(row) ? at(row).iconKey : QString();
}

void MessageListModel::setIconKey(int row, const QString& key)
{
    if (!validRow(row) || at(row).iconKey == key)
        return;
    at(row).iconKey = key;
    changedRow(row, 0, 0);
}

bool MessageListModel::addItem(const QString& key, const QString& text, const QStringList& cells)
{
    return addItem(Item{key, text, cells, QString(), false});
}

bool MessageListModel::addItem(Item item)
{
    Row r;
    // A row carries its identity either as a code or as a key text. The text is kept just for keys
    // without a code, which takeKey, keyOf and forgetKey rely on.
    r.code = KeyCode(item.key);
    if (r.code < 0)
        r.key = std::move(item.key);
    r.text = std::move(item.text);
    r.cells = std::move(item.cells);
    // A body passed in for a row with a key would never be read, since subItem asks the body
    // source, so its memory is released. The empty place stays, to keep later columns in position.
    if (keyed(r) && r.cells.size() >= colBody && !r.cells[colBody - 1].isEmpty())
        r.cells[colBody - 1] = QString();
    r.iconKey = std::move(item.iconKey);
    r.bold = item.bold;
    // Must come before push_back: takeKey records rows_.size() as the storage index the row is
    // about to get. A key already present ends here with the list unchanged; a row with an empty
    // key is accepted without that check.
    if (!takeKey(r))
        return false;
    rows_.push_back(std::move(r));
    placeRow();
    return true;
}

bool MessageListModel::addMessage(Message message, const std::shared_ptr<const ListText::DateFormatter>& dates)
{
    if (!InCodeRange(message.bbs, message.id)) {
        // beyond the key's digits: the texts are made now
        Item item;
        item.key = ListText::Key(message.bbs, message.id);
        item.text = std::move(message.text);
        item.cells = {ListText::Digits(message.id, 6), std::move(message.subject), std::move(message.homePage),
                      std::move(message.mail), std::move(message.name), dates->format(message.date),
                      ListText::Key(message.bbs, message.inReplyTo), QString(), ListText::Digits(message.root, 6),
                      QString::number(message.mark)};
        item.iconKey = std::move(message.iconKey);
        item.bold = message.bold;
        return addItem(std::move(item));
    }
    Row key;
    // kCodeBase is 64 bits wide, so the product is too. Board 12 and number 345 give 12000345.
    key.code = message.bbs * kCodeBase + message.id;
    // A bare row with the code is enough for the look-up, so a duplicate is refused before a large
    // row is made.
    if (!takeKey(key))
        return false;
    // Messages added in succession with the same formatter share one entry. Comparing with the
    // last entry alone is enough for that, and a formatter that comes back later simply gets a
    // second entry.
    if (dates_.empty() || dates_.back() != dates)
        dates_.push_back(dates);
    Row& r = rows_.emplace_back(); // made in place: rows are large
    r.code = key.code;
    r.made = true;
    r.subject = std::move(message.subject);
    r.homePage = std::move(message.homePage);
    r.mail = std::move(message.mail);
    r.name = std::move(message.name);
    r.date = message.date;
    r.inReplyTo = message.inReplyTo;
    r.root = message.root;
    r.mark = message.mark;
    r.dates = static_cast<int32_t>(dates_.size()) - 1;
    r.text = std::move(message.text);
    r.iconKey = std::move(message.iconKey);
    r.bold = message.bold;
    // Last, since placing the row in a sorted list compares its fields.
    placeRow();
    return true;
}

// Reserves the key for the next row to be stored; false when it is already taken. The caller must
// add that row next, or the index would point at a different one.
bool MessageListModel::takeKey(const Row& r)
{
    const int storage = static_cast<int>(rows_.size());
    // one look-up finds a key met before and takes a new one
    if (r.code >= 0) {
        if (!byCode_.insert(r.code, storage))
            return false;
    } else if (!r.key.isEmpty()) {
        const qsizetype before = byKey_.size();
        int& slot = byKey_[r.key];
        // operator[] adds an entry for an unknown key, so an unchanged size means the key was
        // there before; its storage index has not been touched.
        if (byKey_.size() == before)
            return false;
        slot = storage;
    }
    return true;
}

void MessageListModel::placeRow()
{
    const int storage = static_cast<int>(rows_.size()) - 1;
    // In sorted mode an item that goes after every other one (each message of a page of older
    // ones) waits at the end like an appended one.
    if (sorted_ && published_ > 0 && lessThan(storage, order_.back())) {
        // The views know this list: the new item goes straight to its place.
        flush();
        // upper_bound places the item after those that compare equal, as a stable sort of the
        // appended item would.
        const auto it = std::upper_bound(order_.begin(), order_.end(), storage,
                                         [this](int a, int b) { return lessThan(a, b); });
        const int row = static_cast<int>(it - order_.begin());
        beginInsertRows(QModelIndex(), row, row);
        order_.insert(it, storage);
        // Just a place for the new storage index; rebuildPositions fills it in and also moves on
        // the rows behind the insertion.
        pos_.push_back(0);
        rebuildPositions(row);
        // Set before endInsertRows, because the views ask for rowCount() in answer to it.
        published_ = static_cast<int>(order_.size());
        endInsertRows();
        return;
    }

    // Appended for now; a sorted list that no view shows yet is put in order at the flush.
    order_.push_back(storage);
    // The position is valid at once, so rowOfKey finds the row before any view has heard of it.
    pos_.push_back(static_cast<int>(order_.size()) - 1);
    scheduleFlush();
}

MessageListModel::Row& MessageListModel::RowBlocks::emplace_back()
{
    // size_ >> kShift is the block the next row falls in; when that equals the number of blocks,
    // it does not exist yet. Adding a block moves no earlier row, so references to rows survive
    // growth, which they would not in one vector.
    if ((size_ >> kShift) == blocks_.size())
        blocks_.push_back(std::make_unique<Row[]>(kBlock));
    return (*this)[size_++];
}

void MessageListModel::RowBlocks::clear()
{
    blocks_.clear();
    blocks_.shrink_to_fit();
    size_ = 0;
}

void MessageListModel::reserve(int count)
{
    // A negative count converted to size_t would ask for an enormous reservation.
    const size_t n = static_cast<size_t>(std::max(0, count));
    rows_.reserve(n);
    order_.reserve(n);
    pos_.reserve(n);
}

void MessageListModel::removeItem(int row)
{
    removeItems({row});
}

void MessageListModel::removeItems(QList<int> rows)
{
    // Publishes waiting rows first, so that each row removed below is one the views know and
    // published_ equals the size of order_ throughout.
    flush();
    // Descending, then without duplicates and rows out of range; the loop below depends on all
    // three.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int r) { return !validRow(r); }), rows.end());
    if (rows.isEmpty())
        return;

    // Contiguous runs from the bottom up, so the rows above keep their positions meanwhile.
    qsizetype i = 0;
    // Rows 7, 6, 5 and 2 go in two steps: 5 to 7 together, then 2. One begin/end pair per run is
    // far cheaper for the views than one per row.
    while (i < rows.size()) {
        const int last = rows[i];
        int first = last;
        while (i + 1 < rows.size() && rows[i + 1] == first - 1) {
            ++i;
            --first;
        }
        ++i;
        beginRemoveRows(QModelIndex(), first, last);
        for (int p = first; p <= last; ++p) {
            const int s = order_[p];
            // Before the row is reset, since its key is read from it.
            forgetKey(rows_[s]);
            // The storage slot is emptied but not closed up: the indexes held in order_, byCode_
            // and byKey_ for other rows would otherwise all shift.
            rows_[s] = Row();
            pos_[s] = -1;
        }
        order_.erase(order_.begin() + first, order_.begin() + last + 1);
        published_ = static_cast<int>(order_.size());
        endRemoveRows();
    }
    // The last entry is the lowest row removed; rows before it have not moved, so the renumbering
    // starts there.
    rebuildPositions(rows.last());
}

// Looks first in slots_, an array covering a range of codes from base_ on, then in the hash rest_
// for codes outside it. A slot of -1 is unused, so stored values must not be negative.
int MessageListModel::CodeIndex::find(int64_t code) const
{
    if (code >= base_ && code - base_ < static_cast<int64_t>(slots_.size())) {
        const int v = slots_[static_cast<size_t>(code - base_)];
        if (v >= 0)
            return v;
    }
    // Asked even when the code lies inside the array's range: an entry hashed while it was outside
    // stays in rest_ after the array has grown over it.
    const auto it = rest_.constFind(code);
    return it == rest_.constEnd() ? -1 : *it;
}

bool MessageListModel::CodeIndex::widen(int64_t code)
{
    const int64_t size = static_cast<int64_t>(slots_.size());
    // The first code sets the start of the range. Without this case the doubling below would have
    // a size of zero to work from.
    if (size == 0) {
        base_ = code;
        slots_.assign(64, -1);
        return true;
    }
    if (code >= base_ && code < base_ + size)
        return true;
    // Doubling towards the code keeps the copying in proportion; a range more than four times
    // its codes (and a minimum) stays hashed.
    int64_t lo = base_, hi = base_ + size;
    // With base 1000 and 64 slots, code 1100 extends the end to 1128, and code 900 moves the start
    // to 900. The start may fall below zero, which merely leaves slots unused.
    if (code < lo)
        lo = std::min(code, lo - size);
    else
        hi = std::max(code + 1, hi + size);
    // With 999 slots in use a range up to 8096 is allowed. A board whose codes lie a million away
    // therefore goes to the hash instead of forcing a huge array. Returning here leaves the index
    // as it was.
    if (hi - lo > 4 * static_cast<int64_t>(used_ + 1) + 4096)
        return false;
    std::vector<int> wider(static_cast<size_t>(hi - lo), -1);
    // Old slots move up by the distance the start went down: from 1000 to 900, slot 0 becomes slot
    // 100.
    std::copy(slots_.begin(), slots_.end(), wider.begin() + (base_ - lo));
    slots_ = std::move(wider);
    base_ = lo;
    return true;
}

bool MessageListModel::CodeIndex::insert(int64_t code, int value)
{
    // Covers both the array and the hash, so a code is never held in the two at once.
    if (find(code) >= 0)
        return false;
    if (widen(code)) {
        slots_[static_cast<size_t>(code - base_)] = value;
        ++used_;
    } else {
        rest_.insert(code, value);
    }
    return true;
}

void MessageListModel::CodeIndex::remove(int64_t code)
{
    if (code >= base_ && code - base_ < static_cast<int64_t>(slots_.size())) {
        int& v = slots_[static_cast<size_t>(code - base_)];
        if (v >= 0) {
            v = -1;
            // used_ counts array slots alone, as it decides how far widen may stretch the array.
            --used_;
            return;
        }
    }
    rest_.remove(code);
}

void MessageListModel::CodeIndex::clear()
{
    base_ = 0;
    slots_.clear();
    slots_.shrink_to_fit();
    used_ = 0;
    rest_.clear();
}

void MessageListModel::forgetKey(const Row& r)
{
    if (r.code >= 0)
        byCode_.remove(r.code);
    else if (!r.key.isEmpty())
        byKey_.remove(r.key);
}

void MessageListModel::clear()
{
    beginResetModel();
    rows_.clear();
    order_.clear();
    order_.shrink_to_fit();
    pos_.clear();
    pos_.shrink_to_fit();
    byCode_.clear();
    byKey_.clear();
    // Goes together with the rows, whose date indexes point into it. The sort settings are left
    // alone, so a refill is sorted as before; a flush still due finds nothing to do.
    dates_.clear();
    published_ = 0;
    endResetModel();
}

void MessageListModel::flush()
{
    const int total = static_cast<int>(order_.size());
    if (published_ == total)
        return;
    // The first publication of a sorted list: the rows were appended unsorted, and one sort now
    // replaces a search and an insertion per row. As no view has seen a row, no layout change
    // needs announcing.
    if (sorted_ && published_ == 0 && total > 1) {
        sortOrder(order_, sortOrder_);
        // pos_ still describes the order of adding and must match before the views are told.
        rebuildPositions();
    }
    beginInsertRows(QModelIndex(), published_, total - 1);
    published_ = total;
    endInsertRows();
}

void MessageListModel::setFlushPace(int milliseconds)
{
    // Zero ends the pacing and publishes at once. A positive pace starts the timer if rows are
    // waiting, but a timer already running keeps its earlier deadline.
    flushPace_ = std::max(0, milliseconds);
    if (flushPace_ == 0) {
        pacedFlush_.stop();
        flush();
    } else if (hasPending() && !pacedFlush_.isActive()) {
        pacedFlush_.start(flushPace_);
    }
}

void MessageListModel::scheduleFlush()
{
    if (flushPace_ > 0) {
        // A running timer is not restarted; otherwise a steady stream of additions could put the
        // flush off indefinitely.
        if (!pacedFlush_.isActive())
            pacedFlush_.start(flushPace_);
        return;
    }
    // One queued call serves all rows added before control returns to the event loop.
    if (flushScheduled_)
        return;
    flushScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the flush, so that a row added in response to the flush can schedule
            // the next one.
            flushScheduled_ = false;
            if (flushPace_ == 0) // else the paced one is due
                flush();
        },
        Qt::QueuedConnection);
}

// Brings pos_ in line with order_ from position `from` on; a caller that changed an earlier
// position must pass that one. Removed rows keep -1, as order_ no longer names them.
void MessageListModel::rebuildPositions(size_t from)
{
    pos_.resize(rows_.size(), -1);
    for (size_t p = from; p < order_.size(); ++p)
        pos_[order_[p]] = static_cast<int>(p);
}

void MessageListModel::changedRow(int row, int firstColumn, int lastColumn)
{
    if (row >= published_)
        return; // the views will read it when it is flushed
    emit dataChanged(index(row, firstColumn), index(row, std::max(firstColumn, lastColumn)));
}

// ---------------------------------------------------------------------------------------------
// Columns

void MessageListModel::setColumns(std::vector<ColumnHeader> columns)
{
    // A full reset, because the number of columns may change and indexes made for the old ones
    // would not fit.
    beginResetModel();
    columns_ = std::move(columns);
    endResetModel();
}

MessageListModel::ColumnHeader MessageListModel::column(int index) const
{
    if (index < 0 || index >= static_cast<int>(columns_.size()))
        return {};
    return columns_[index];
}

void MessageListModel::setColumnText(int index, const QString& text)
{
    if (index < 0 || index >= static_cast<int>(columns_.size()))
        return;
    columns_[index].text = text;
    emit headerDataChanged(Qt::Horizontal, index, index);
}

void MessageListModel::setColumnTag(int index, const QString& tag)
{
    // No signal: neither data() nor headerData() hands out the tag, and the same holds for the
    // width below.
    if (index >= 0 && index < static_cast<int>(columns_.size()))
        columns_[index].tag = tag;
}

void MessageListModel::setColumnWidth(int index, int32_t twips)
{
    if (index >= 0 && index < static_cast<int>(columns_.size()))
        columns_[index].width = twips;
}

// ---------------------------------------------------------------------------------------------
// Order

namespace {

// Message numbers are six digits at least, but may be longer: padded to the widest 32-bit
// number, their texts keep number order (1000000 after 999999).
constexpr qsizetype kNumberSortWidth = 10;

bool isNumberColumn(int column)
{
    return column == MessageListModel::colID || column == MessageListModel::colParentThread;
}

bool needsNumberPadding(const QString& t)
{
    // An empty text stays empty and so sorts before any number; ten digits or more need no
    // filling.
    if (t.isEmpty() || t.size() >= kNumberSortWidth)
        return false;
    // A minus sign or a letter leaves the text as it is, since zeros put before it would give no
    // number order.
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

QString MessageListModel::sortText(const Row& r) const
{
    if (sortKey_ == 0)
        return r.text;
    if (sortKey_ == colBody && keyed(r))
        return bodySource_ ? bodySource_(keyOf(r)) : QString();
    const QString t = cell(r, sortKey_);
    // As plain text "1000000" would come before "999999"; padded they are "0001000000" and
    // "0000999999" and compare the right way round.
    if (keyed(r) && isNumberColumn(sortKey_) && needsNumberPadding(t))
        return t.rightJustified(kNumberSortWidth, u'0');
    return t;
}

bool MessageListModel::lessThan(int a, int b) const
{
    // Two made messages by a number column: as sortNumbers, without making their texts (an
    // item placed in a sorted list meets a few dozen of them).
    const Row &x = rows_[a], &y = rows_[b];
    if (isNumberColumn(sortKey_) && x.made && y.made) {
        const int64_t m = sortKey_ == colID ? x.code % kCodeBase : x.root;
        const int64_t n = sortKey_ == colID ? y.code % kCodeBase : y.root;
        // A negative root falls through to the text comparison, which is also what sortOrder does
        // then. The two must agree, because placeRow searches with lessThan in an order that
        // sortOrder made.
        if (m >= 0 && n >= 0)
            return sortOrder_ == Qt::AscendingOrder ? m < n : m > n;
    }
    const int c = QString::compare(sortText(x), sortText(y), Qt::CaseInsensitive);
    // Strict in both directions: equal rows are "less" neither way, as the sorting and searching
    // algorithms require.
    return sortOrder_ == Qt::AscendingOrder ? c < 0 : c > 0;
}

void MessageListModel::sortOrder(std::vector<int>& positions, Qt::SortOrder order) const
{
    // Each text folded once, not once per comparison (the body column reads the database),
    // into one buffer, so that comparing touches neither the rows nor their strings. The
    // folded keys order as the case-insensitive comparison of lessThan does.
    const bool ascending = order == Qt::AscendingOrder;
    // Number columns skip the making of texts altogether when each row allows it.
    if (sortNumbers(positions, ascending))
        return;
    std::vector<char16_t> buffer;
    // Offsets, not pointers: the buffer may move while it grows. Indexed by storage, so it is
    // sized by rows_, emptied slots included, and not by the list.
    std::vector<std::pair<size_t, size_t>> spans(rows_.size()); // start and length in buffer
    bool narrow = true;
    for (int s : positions) {
        const QString t = sortText(rows_[static_cast<size_t>(s)]);
        spans[static_cast<size_t>(s)] = {buffer.size(), static_cast<size_t>(t.size())};
        if (!ListText::AppendFolded(t, buffer)) {
            // One such text sends the whole list to the wide keys. Surrogate units sort below
            // U+E000 although they stand for higher characters, so the two kinds of key cannot be
            // mixed.
            narrow = false; // the wide keys below
            break;
        }
    }
    if (narrow) {
        // Views are taken once the buffer is complete and no longer moves.
        std::vector<std::u16string_view> keys(rows_.size());
        for (int s : positions)
            keys[static_cast<size_t>(s)] = std::u16string_view(buffer.data() + spans[static_cast<size_t>(s)].first,
                                                               spans[static_cast<size_t>(s)].second);
        const auto less = [&](int a, int b) {
            const int c = keys[static_cast<size_t>(a)].compare(keys[static_cast<size_t>(b)]);
            return ascending ? c < 0 : c > 0;
        };
        // A list already in order, common after a refill, costs one pass. Otherwise the stable
        // sort leaves rows with equal keys in their previous order, ascending or descending.
        if (!std::is_sorted(positions.begin(), positions.end(), less))
            std::stable_sort(positions.begin(), positions.end(), less);
        return;
    }
    std::vector<std::u32string> keys(rows_.size());
    for (int s : positions)
        keys[static_cast<size_t>(s)] = ListText::FoldedKey(sortText(rows_[static_cast<size_t>(s)]));
    std::stable_sort(positions.begin(), positions.end(), [&](int a, int b) {
        const int c = keys[static_cast<size_t>(a)].compare(keys[static_cast<size_t>(b)]);
        return ascending ? c < 0 : c > 0;
    });
}

bool MessageListModel::sortNumbers(std::vector<int>& positions, bool ascending) const
{
    // The number columns of made messages: padded as sortText pads them, the texts of numbers
    // that are not negative order as the numbers do.
    if (!isNumberColumn(sortKey_))
        return false;
    std::vector<int32_t> numbers(rows_.size());
    for (int s : positions) {
        const Row& r = rows_[static_cast<size_t>(s)];
        const int64_t n = sortKey_ == colID ? r.code % kCodeBase : r.root;
        // One row with stored texts or a negative number is enough to give up. positions has not
        // been touched yet, so sortOrder can go on with the texts.
        if (!r.made || n < 0)
            return false;
        numbers[static_cast<size_t>(s)] = static_cast<int32_t>(n);
    }
    const auto less = [&](int a, int b) {
        const int32_t x = numbers[static_cast<size_t>(a)], y = numbers[static_cast<size_t>(b)];
        return ascending ? x < y : x > y;
    };
    if (!std::is_sorted(positions.begin(), positions.end(), less))
        std::stable_sort(positions.begin(), positions.end(), less);
    return true;
}

// Installs a new order and keeps the views' selection and current row on the same messages.
// newOrder must hold the same storage indexes as order_, each once.
void MessageListModel::applyOrder(std::vector<int> newOrder)
{
    const QModelIndexList persistent = persistentIndexList();
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> storageOf;
    storageOf.reserve(persistent.size());
    // The storage index is what stays the same through a reordering, so it must be read before
    // order_ is replaced.
    for (const QModelIndex& i : persistent)
        storageOf.push_back(validRow(i.row()) ? order_[i.row()] : -1);
    order_ = std::move(newOrder);
    rebuildPositions();
    QModelIndexList to;
    to.reserve(persistent.size());
    for (qsizetype k = 0; k < persistent.size(); ++k) {
        const int s = storageOf[k];
        // From storage back to the new row; an index that had no valid row becomes invalid.
        to.append(s < 0 ? QModelIndex() : index(pos_[s], persistent[k].column()));
    }
    changePersistentIndexList(persistent, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void MessageListModel::sortBy(int column, Qt::SortOrder order)
{
    // A layout change may rearrange only rows the views already know, so waiting ones are
    // published first.
    flush();
    sortKey_ = std::max(0, column);
    sortOrder_ = order;
    // Set even for an empty list, so that rows added later are sorted by this column.
    sorted_ = true;
    if (order_.empty())
        return;
    // Sorted on a copy: applyOrder still needs the old order_ to translate the views' indexes.
    std::vector<int> next = order_;
    sortOrder(next, order);
    applyOrder(std::move(next));
}

void MessageListModel::setSorted(bool on)
{
    if (on)
        sortBy(sortKey_, sortOrder_);
    else
        sorted_ = false;
}

void MessageListModel::threadOrder()
{
    if (order_.empty())
        return;
    sortBy(colID, Qt::AscendingOrder);
    // The thread order does not follow lessThan, so placing later items by binary search would put
    // them anywhere; they are appended instead.
    sorted_ = false;

    // Processing in number order, a message's parent is an earlier message whose key is its
    // reply key. The replies to one message end newest first, each followed by its own. Keys
    // of the "#bbbnnnnnn" form are compared as their codes, others as texts.
    const size_t n = order_.size();
    // Indexed, like children and roots, by place in the number order that order_ has until
    // applyOrder at the end.
    std::vector<int> depth(n, 0);
    std::vector<std::vector<int>> children(n); // by processing index
    std::vector<int> roots;
    QHash<qint64, int> seenCode;
    QHash<QString, int> seenKey;
    seenCode.reserve(static_cast<qsizetype>(n));
    for (size_t i = 0; i < n; ++i) {
        const Row& r = rows_[order_[i]];
        int parent = -1;
        int64_t replyCode = -1;
        QString replyKey;
        if (r.made) {
            const int32_t bbs = static_cast<int32_t>(r.code / kCodeBase);
            // A reply number with more digits than a code allows belongs to a message filed by its
            // key text, so it is looked up that way.
            if (InCodeRange(bbs, r.inReplyTo))
                replyCode = bbs * kCodeBase + r.inReplyTo;
            else
                replyKey = ListText::Key(bbs, r.inReplyTo);
        } else if (colInReplyTo <= r.cells.size()) {
            replyKey = r.cells[colInReplyTo - 1];
            replyCode = KeyCode(replyKey);
        }
        // The maps hold messages already processed. A reply to itself, to a later number or to a
        // message not in the list finds no parent and starts a thread, so no cycle can form.
        if (replyCode >= 0) {
            if (const auto it = seenCode.constFind(replyCode); it != seenCode.constEnd())
                parent = *it;
        } else if (!replyKey.isEmpty()) {
            if (const auto it = seenKey.constFind(replyKey); it != seenKey.constEnd())
                parent = *it;
        }
        if (parent < 0) {
            roots.push_back(static_cast<int>(i));
        } else {
            // The parent was processed earlier, so its depth is final.
            depth[i] = depth[static_cast<size_t>(parent)] + 1;
            children[static_cast<size_t>(parent)].push_back(static_cast<int>(i));
        }
        // Entered after the look-up above, otherwise a message replying to itself would become its
        // own parent.
        if (r.code >= 0)
            seenCode.insert(r.code, static_cast<int>(i));
        else if (!r.key.isEmpty())
            seenKey.insert(r.key, static_cast<int>(i));
    }

    std::vector<int> next;
    next.reserve(n);
    // An explicit stack, so a long chain of replies does not deepen the call stack. With 2 and 3
    // replying to 1, and 4 to 2, it takes 1, pushes 2 and 3, takes 3, takes 2, pushes 4: the order
    // is 1, 3, 2, 4. Threads themselves stay in rising number order.
    std::vector<int> stack;
    for (int root : roots) {
        stack.push_back(root);
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            next.push_back(order_[i]);
            // Pushed oldest first, so the newest reply comes off the stack first.
            for (int c : children[i])
                stack.push_back(c);
        }
    }

    for (size_t i = 0; i < n; ++i) {
        if (depth[i] == 0)
            continue;
        // Done before applyOrder, while order_[i] and depth[i] still mean the same message.
        Row& r = rows_[order_[i]];
        if (r.made) {
            // One wide space per level. The indent becomes part of the stored subject, so sorting
            // by subject sees it until trimSubjects takes it off.
            r.subject = QString(depth[i], kIdeographicSpace) + r.subject;
            continue;
        }
        while (r.cells.size() < colSubject)
            r.cells.append(QString());
        r.cells[colSubject - 1] = QString(depth[i], kIdeographicSpace) + r.cells[colSubject - 1];
    }
    applyOrder(std::move(next));
    if (published_ > 0)
        emit dataChanged(index(0, colSubject), index(published_ - 1, colSubject), {Qt::DisplayRole});
}

// Removes the indent of threadOrder. Leading spaces a subject arrived with go too, as the two
// cannot be told apart.
void MessageListModel::trimSubjects()
{
    bool any = false;
    for (int s : order_) {
        Row& r = rows_[s];
        // A row with stored texts may have no subject cell at all.
        if (!r.made && r.cells.size() < colSubject)
            continue;
        QString& subject = r.made ? r.subject : r.cells[colSubject - 1];
        qsizetype k = 0;
        while (k < subject.size() && (subject[k] == QLatin1Char(' ') || subject[k] == kIdeographicSpace))
            ++k;
        if (k > 0) {
            subject.remove(0, k);
            any = true;
        }
    }
    // One signal for the whole column instead of one per changed row; waiting rows are trimmed as
    // well but need none.
    if (any && published_ > 0)
        emit dataChanged(index(0, colSubject), index(published_ - 1, colSubject), {Qt::DisplayRole});
}

// ---------------------------------------------------------------------------------------------
// QAbstractItemModel

QModelIndex MessageListModel::index(int row, int column, const QModelIndex& parent) const
{
    // Rows waiting for a flush get no index, because the views have not been told of them.
    if (parent.isValid() || row < 0 || row >= published_ || column < 0 || column >= columnCount())
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex MessageListModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int MessageListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : published_;
}

int MessageListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const
{
    // Checked against published_, so at() below stays within order_.
    if (!index.isValid() || index.row() >= published_)
        return QVariant();
    const Row& r = at(index.row());
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole:
        if (c == 0)
            return r.text;
        // Line breaks become spaces to show the body on one line; subItem returns the text
        // unchanged.
        if (c == colBody && keyed(r)) {
            QString body = subItem(index.row(), c);
            body.replace(QLatin1String("\r\n"), QLatin1String(" "));
            return body;
        }
        return cell(r, c);
    case Qt::ToolTipRole:
        // A row with stored texts may be too short to have this cell; it then gets no tooltip
        // instead of an empty one.
        if (keyed(r) && (c == colSubject || c == colName) && (r.made || c <= r.cells.size()))
            return cell(r, c);
        return QVariant();
    case Qt::DecorationRole:
        if (c == 0 && showIcons_ && iconSource_ && !r.iconKey.isEmpty())
            return iconSource_(r.iconKey);
        return QVariant();
    case Qt::FontRole:
        // Rows that are not bold return nothing, which leaves the view's own font in use.
        if (r.bold) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return QVariant();
    case Qt::ForegroundRole:
        // The palette is read at each call, so system colours follow a change of theme.
        if (c >= 1 && r.foreColor != kWindowText)
            return WindowsColor(r.foreColor, QGuiApplication::palette());
        return QVariant();
    case Qt::TextAlignmentRole:
        if (c < static_cast<int>(columns_.size()))
            return QVariant::fromValue(columns_[c].alignment);
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant MessageListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns_.size()))
        return QVariant();
    if (role == Qt::DisplayRole)
        return columns_[section].text;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(columns_[section].alignment);
    return QVariant();
}

Qt::ItemFlags MessageListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // ItemNeverHasChildren spares a tree view from asking each row for children.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
