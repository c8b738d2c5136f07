#pragma once

#include "platform/VbDate.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QHash>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QPalette;

namespace ListText {
class DateFormatter;
}

// A Windows colour value (red + 256 green + 65536 blue, or a system colour &H800000nn) as the
// palette shows it: &H80000005 base, &H80000008 text, &H8000000F button, others their nearest role.
QColor WindowsColor(int32_t color, const QPalette& palette);

// The items of one message list (board list or result list) as a model for a QTreeView.
//
// An item is a compact row: its key ("#" + board 3 digits + number 6 digits; empty for plain
// query rows), its text (column 0: the read marker "*" or " "), sub-items 1..10 as the list
// shows them, bold, fore colour and icon key. The body (sub-item 8) of a message is not kept:
// it is read through the body source when asked for. A message added as one keeps its numbers
// and date, and makes the texts of those sub-items when they are asked for. Items are
// addressed by their 0-based position in the list's current order; the key finds a position
// through a hash.
//
// Sorting permutes an index of positions (the rows stay where they are stored). Added items
// are part of the list at once (count, rowOfKey, cells) but reach the views in one step: at
// flush(), which also runs by itself when the event loop next turns.
class MessageListModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column : int {
        colRead = 0, colID, colSubject, colHomePage, colMail, colName, colDate,
        colInReplyTo, colBody, colParentThread, colMark, kMessageColumns
    };

    struct ColumnHeader {
        QString key;
        QString text;
        int32_t width = 0; // twips
        QString tag;       // "↑", "↓" or ""
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    };

    explicit MessageListModel(QObject* parent = nullptr);
    ~MessageListModel() override;

    // Where the bodies of message items come from (by key); plain rows keep every cell.
    void setBodySource(std::function<QString(const QString& key)> source);
    // Icons by icon key ("#" + board); none when unset.
    void setIconSource(std::function<QIcon(const QString& key)> source);
    // Whether rows show their icons (plain query rows do not).
    void setShowIcons(bool show);
    bool showIcons() const { return showIcons_; }

    // --- items -------------------------------------------------------------------------
    int count() const;                                // items in the list
    int rowOfKey(const QString& key) const;           // -1 when the list has no such item
    QString key(int row) const;
    QString text(int row) const;                      // column 0
    void setText(int row, const QString& text);
    QString subItem(int row, int column) const;       // 1..10 (8 reads the body)
    void setSubItem(int row, int column, const QString& value);
    bool bold(int row) const;
    void setBold(int row, bool bold);
    // A Windows colour value (red + 256 green + 65536 blue, or a system colour &H8000000n).
    int32_t foreColor(int row) const;
    void setForeColor(int row, int32_t color);
    QString iconKey(int row) const;                   // "#" + board number, "" for none
    void setIconKey(int row, const QString& key);
    // False (nothing changes) when the key is already in the list. cells: sub-items 1..10
    // (index 0 of the list is sub-item 1; the body may be left empty). An empty key (plain
    // rows) is never a duplicate; such rows keep as many cells as they are given.
    bool addItem(const QString& key, const QString& text, const QStringList& cells);
    // An item with its look given at once (what addItem and the setters after it would give).
    struct Item {
        QString key;
        QString text;
        QStringList cells;
        QString iconKey;
        bool bold = false;
    };
    bool addItem(Item item);
    // A message item: sub-items 1 ID (six digits), 2 to 5 the texts, 6 the date in the format
    // given, 7 the reply key of its board, 9 the thread root (six digits), 10 the mark.
    struct Message {
        int32_t bbs = 0, id = 0, inReplyTo = 0, root = 0, mark = 0;
        VbDate date;
        QString subject, homePage, mail, name;
        QString text;
        QString iconKey;
        bool bold = false;
    };
    bool addMessage(Message message, const std::shared_ptr<const ListText::DateFormatter>& dates);
    // Room for that many items in all (a fill that knows its size).
    void reserve(int count);
    void removeItem(int row);
    // Removes several items at once (rows in any order; duplicates and rows out of range ignored).
    void removeItems(QList<int> rows);
    void clear();

    // Makes the items added since the last flush visible to the views, in one step.
    void flush();
    bool hasPending() const { return published_ != static_cast<int>(order_.size()); }
    // While above 0, the flush that runs by itself waits that many milliseconds after the first
    // item it takes, so that views lay out their rows once a while and not once an event turn.
    // Back at 0, what waits is flushed at once.
    void setFlushPace(int milliseconds);

    // --- columns -----------------------------------------------------------------------
    const std::vector<ColumnHeader>& columns() const { return columns_; }
    void setColumns(std::vector<ColumnHeader> columns);
    ColumnHeader column(int index) const;
    void setColumnText(int index, const QString& text);
    void setColumnTag(int index, const QString& tag);
    void setColumnWidth(int index, int32_t twips);    // only the stored value; views set theirs

    // --- order -------------------------------------------------------------------------
    // Sorts by a column's text (0 = the item text); stable. In sorted mode added items take
    // their place in that order; out of it they are appended.
    void sortBy(int column, Qt::SortOrder order);
    bool sorted() const { return sorted_; }
    void setSorted(bool on); // turning it on sorts by the current sort key and order
    int sortKey() const { return sortKey_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }
    // Reply-tree order: every reply below the message it answers, the replies to one message
    // newest first, each followed by its own; subjects indented by one U+3000 per ancestor.
    // Ends out of sorted mode.
    void threadOrder();
    // Removes leading U+0020 and U+3000 from every subject.
    void trimSubjects();

    // --- QAbstractItemModel ------------------------------------------------------------
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Row {
        int64_t code = -1;  // a key "#bbbnnnnnn" as bbb * 1000000 + nnnnnn
        QString key;        // any other key
        QString text;
        QStringList cells;  // sub-items 1..n, unless made
        // A message whose sub-items are made (made true): what they are made from.
        QString subject, homePage, mail, name;
        VbDate date;
        int32_t inReplyTo = 0, root = 0, mark = 0;
        int32_t dates = 0;  // its date format, in dates_
        QString iconKey;
        int32_t foreColor = static_cast<int32_t>(0x80000008u);
        bool bold = false;
        bool made = false;
    };

    bool validRow(int row) const { return row >= 0 && row < static_cast<int>(order_.size()); }
    static bool keyed(const Row& r) { return r.code >= 0 || !r.key.isEmpty(); }
    QString keyOf(const Row& r) const;
    QString cell(const Row& r, int column) const; // sub-item 1..n other than a message's body
    QString* textCell(Row& r, int column);        // sub-items 2 to 5 of a made message
    void unmake(Row& r);                          // its sub-items become plain cells
    bool takeKey(const Row& r); // false when the list holds the key; else it is the next row's
    void placeRow();            // the row last stored joins the order
    void forgetKey(const Row& r);
    Row& at(int row) { return rows_[order_[row]]; }
    const Row& at(int row) const { return rows_[order_[row]]; }
    QString sortText(const Row& r) const;
    bool lessThan(int a, int b) const; // storage indexes, by the sort key and order
    // Sorts positions (storage indexes) stably by the sort key and the given order.
    void sortOrder(std::vector<int>& positions, Qt::SortOrder order) const;
    bool sortNumbers(std::vector<int>& positions, bool ascending) const; // false: not number cells
    void rebuildPositions(size_t from = 0);
    void changedRow(int row, int firstColumn, int lastColumn);
    void scheduleFlush();
    // Puts order_ into a new permutation (of the same rows) and tells the views.
    void applyOrder(std::vector<int> newOrder);

    // Rows in blocks that stay where they are: a list that grows by one row at a time (a
    // receive) never moves the rows it holds.
    class RowBlocks {
    public:
        Row& operator[](size_t i) { return blocks_[i >> kShift][i & kMask]; }
        const Row& operator[](size_t i) const { return blocks_[i >> kShift][i & kMask]; }
        size_t size() const { return size_; }
        Row& emplace_back();
        void push_back(Row&& row) { emplace_back() = std::move(row); }
        void reserve(size_t rows) { blocks_.reserve((rows + kMask) >> kShift); }
        void clear();

    private:
        static constexpr size_t kShift = 10, kBlock = size_t(1) << kShift, kMask = kBlock - 1;
        std::vector<std::unique_ptr<Row[]>> blocks_;
        size_t size_ = 0;
    };
    RowBlocks rows_;                  // storage; a removed row leaves a hole until clear()
    std::vector<int> order_;          // position -> storage index
    std::vector<int> pos_;            // storage index -> position
    // Key codes -> storage indexes: a run of close codes (the messages of a board) in one array,
    // the others hashed.
    class CodeIndex {
    public:
        int find(int64_t code) const; // -1 when absent
        bool insert(int64_t code, int value); // false when present
        void remove(int64_t code);
        void clear();

    private:
        bool widen(int64_t code); // makes room in the array for code, when it stays dense
        int64_t base_ = 0;
        std::vector<int> slots_; // -1 empty
        size_t used_ = 0;
        QHash<qint64, int> rest_;
    };
    CodeIndex byCode_;
    QHash<QString, int> byKey_;       // other keys -> storage index
    std::vector<std::shared_ptr<const ListText::DateFormatter>> dates_; // of made messages
    int published_ = 0;               // rows the views know of
    bool flushScheduled_ = false;
    int flushPace_ = 0;
    QTimer pacedFlush_;

    std::vector<ColumnHeader> columns_;
    bool sorted_ = false;
    int sortKey_ = 0;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    bool showIcons_ = true;

    std::function<QString(const QString&)> bodySource_;
    std::function<QIcon(const QString&)> iconSource_;
};
