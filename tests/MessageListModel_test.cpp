/*
 * Fills message lists through addItem and addMessage and reads them back by row, by key and
 * through the view roles. A row counts in count(), subItem() and rowOfKey() as soon as it is
 * added, but it reaches rowCount() and the inserted signal at a flush: by call, by an event turn,
 * or along with an item placed between shown rows. Tests that use indexes or count signals depend
 * on that step. Two tests build the same list twice, from numbers and from ready texts, and demand
 * equal answers. The last test needs no list and maps colour numbers through a palette.
 */
#include "mainwindow/MessageListModel.h"

#include "mainwindow/ListText.h"

#include "support/QtPrint.h"

#include <QCoreApplication>
#include <QFont>
#include <QPalette>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// One ideographic space at the front of a subject stands for one level of reply depth; Indents
// counts them.
const QChar kIdeo(0x3000);

// Pads the board to three digits and the number to six, so Key(1, 10) is "#001000010". The widths
// are minimums: Key(1, 1234567) is "#0011234567", one digit longer.
QString Key(int bbs, int id)
{
    return QStringLiteral("#%1%2").arg(bbs, 3, 10, QLatin1Char('0')).arg(id, 6, 10, QLatin1Char('0'));
}

// Sub-items 1..10 of a message item.
QStringList Cells(int bbs, int id, int inReplyTo, const QString& subject = QString(),
                  const QString& name = QString(), const QString& date = QString())
{
    // Cell i of this list is sub-item i + 1, because column 0 is the item text. A null subject
    // gets a made one, while an empty but non-null subject is kept. The parent's key takes the
    // same board as the message, and the thread number is the message's own number.
    return {QStringLiteral("%1").arg(id, 6, 10, QLatin1Char('0')),
            subject.isNull() ? QStringLiteral("subject %1").arg(id) : subject,
            QString(), QString(), name, date, Key(bbs, inReplyTo),
            QStringLiteral("body %1").arg(id), QStringLiteral("%1").arg(id, 6, 10, QLatin1Char('0')),
            QStringLiteral("0")};
}

// A failed assertion here leaves this helper but not the test that called it, so the test goes on
// with a row missing. A parent of 0 means a root, as long as no message 0 is in the list.
void AddMessage(MessageListModel& m, int id, int inReplyTo, int bbs = 1)
{
    ASSERT_TRUE(m.addItem(Key(bbs, id), QStringLiteral("*"), Cells(bbs, id, inReplyTo)));
}

// Walks count() and not rowCount(), so rows still waiting for a flush are included. toInt drops
// the zero padding.
QList<int> Ids(const MessageListModel& m)
{
    QList<int> out;
    for (int r = 0; r < m.count(); ++r)
        out << m.subItem(r, MessageListModel::colID).toInt();
    return out;
}

// Counting stops at the first other character, so an ordinary space in front would end the
// indentation.
QList<int> Indents(const MessageListModel& m)
{
    QList<int> out;
    for (int r = 0; r < m.count(); ++r) {
        const QString s = m.subItem(r, MessageListModel::colSubject);
        int k = 0;
        while (k < s.size() && s[k] == kIdeo)
            ++k;
        out << k;
    }
    return out;
}

} // namespace

TEST(MessageListModel, ItemsByKeyWithoutKeepingTheBody)
{
    MessageListModel m;
    // Records each key the source is asked for, which shows when a body is fetched and how often.
    QStringList asked;
    m.setBodySource([&](const QString& key) {
        asked << key;
        return QStringLiteral("stored body of ") + key;
    });
    AddMessage(m, 10, 0);
    AddMessage(m, 11, 10);
    // The second item with this key is refused whole: row 0 keeps its first subject and its "*"
    // text.
    EXPECT_FALSE(m.addItem(Key(1, 10), QStringLiteral(" "), Cells(1, 10, 0, QStringLiteral("other"))));
    EXPECT_EQ(m.count(), 2);
    EXPECT_EQ(m.subItem(0, MessageListModel::colSubject), QStringLiteral("subject 10"));
    EXPECT_EQ(m.text(0), QStringLiteral("*"));

    // Board and number must both match, so number 11 of board 2 is not found. A missing or empty
    // key gives -1, and a row past the end gives an empty key.
    EXPECT_EQ(m.rowOfKey(Key(1, 11)), 1);
    EXPECT_EQ(m.rowOfKey(Key(2, 11)), -1);
    EXPECT_EQ(m.rowOfKey(QString()), -1);
    EXPECT_EQ(m.key(1), Key(1, 11));
    EXPECT_EQ(m.key(5), QString());

    // The body given is not kept: it comes from the source, by key.
    EXPECT_EQ(m.subItem(1, MessageListModel::colBody), QStringLiteral("stored body of ") + Key(1, 11));
    // A single entry proves that adding the rows and reading other columns asked for no body.
    EXPECT_EQ(asked, QStringList{Key(1, 11)});
    EXPECT_EQ(m.subItem(1, MessageListModel::colInReplyTo), Key(1, 10));
    EXPECT_EQ(m.subItem(1, MessageListModel::colMark), QStringLiteral("0"));

    // Plain rows have no key: never duplicates, and they keep every cell.
    EXPECT_TRUE(m.addItem(QString(), QStringLiteral("a"), {QStringLiteral("b"), QString(), QString(), QString(),
                                                           QString(), QString(), QString(), QStringLiteral("c")}));
    // A short cell list is accepted, and the sub-items it leaves out read as empty.
    EXPECT_TRUE(m.addItem(QString(), QStringLiteral("a"), {}));
    EXPECT_EQ(m.count(), 4);
    EXPECT_EQ(m.subItem(2, MessageListModel::colBody), QStringLiteral("c"));
    EXPECT_EQ(m.subItem(3, 7), QString());
}

TEST(MessageListModel, AddedItemsReachTheViewInOneStep)
{
    MessageListModel m;
    // Watches what the views are told; the arguments of rowsInserted are the parent, the first row
    // and the last row.
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    for (int id = 1; id <= 500; ++id)
        AddMessage(m, id, 0);
    // Part of the list at once, not yet of the view.
    EXPECT_EQ(m.count(), 500);
    EXPECT_EQ(m.rowCount(), 0);
    // Row 249 is still waiting for the flush, yet finding it by key and changing its text must
    // already work.
    EXPECT_EQ(m.rowOfKey(Key(1, 250)), 249);
    m.setText(249, QStringLiteral(" "));
    EXPECT_EQ(m.text(249), QStringLiteral(" "));

    QCoreApplication::processEvents(); // the flush runs by itself
    // All 500 rows arrive in one signal covering 0 to 499, so a view lays out once and not once
    // per row.
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 499);
    EXPECT_EQ(m.rowCount(), 500);

    AddMessage(m, 501, 0);
    AddMessage(m, 502, 0);
    // A flush by call leaves nothing behind for the one that runs by itself: the event turn below
    // must not bring a third signal.
    m.flush();
    ASSERT_EQ(inserted.count(), 2);
    EXPECT_EQ(inserted[1][1].toInt(), 500);
    EXPECT_EQ(inserted[1][2].toInt(), 501);
    QCoreApplication::processEvents();
    EXPECT_EQ(inserted.count(), 2);
}

TEST(MessageListModel, SortingPermutesAndSortedModePlacesNewItems)
{
    MessageListModel m;
    const QStringList names = {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("a")};
    // The numbers run from 1 to 4 with the names b, a, c, a, so 2 and 4 are the equal pair that
    // shows whether sorting is stable.
    for (int i = 0; i < names.size(); ++i)
        ASSERT_TRUE(m.addItem(Key(1, i + 1), QStringLiteral(" "), Cells(1, i + 1, 0, QString(), names[i])));
    m.flush();
    QTreeView view;
    view.setModel(&m);
    // A persistent index must follow its item when rows are permuted, as a view's selection and
    // current item rely on this. The flush comes first so that the row is there to be indexed.
    const QPersistentModelIndex third = m.index(2, 0); // item 3, "c"

    m.sortBy(MessageListModel::colName, Qt::AscendingOrder);
    EXPECT_TRUE(m.sorted());
    EXPECT_EQ(Ids(m), (QList<int>{2, 4, 1, 3})); // equal names keep their order
    EXPECT_EQ(third.row(), 3);
    EXPECT_EQ(m.rowOfKey(Key(1, 3)), 3);

    m.sortBy(MessageListModel::colName, Qt::DescendingOrder);
    // Descending is not the ascending list read backwards, which would give 3, 1, 4, 2: the equal
    // names keep 2 before 4 here too.
    EXPECT_EQ(Ids(m), (QList<int>{3, 1, 2, 4}));
    EXPECT_EQ(third.row(), 0);

    // Sorted mode: a new item takes its place, at once, after its equals.
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    // Among c, b, a, a the new "b" goes behind message 1, to row 2. Message 2 moves from row 2 to
    // row 3, and its key must lead to the new row.
    ASSERT_TRUE(m.addItem(Key(1, 5), QStringLiteral(" "), Cells(1, 5, 0, QString(), QStringLiteral("b"))));
    EXPECT_EQ(Ids(m), (QList<int>{3, 1, 5, 2, 4}));
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 2);
    EXPECT_EQ(m.rowOfKey(Key(1, 2)), 3);

    // Out of sorted mode: appended.
    m.setSorted(false);
    AddMessage(m, 6, 0);
    // Leaving sorted mode moves no row; it just makes later items go to the end.
    EXPECT_EQ(Ids(m).last(), 6);

    // The item text is sort key 0.
    m.setText(m.rowOfKey(Key(1, 4)), QStringLiteral("*"));
    // Messages 4 and 6 both have "*", which sorts above the space of the others. 4 stands before 6
    // in the list, and equals keep their order, so 4 comes first.
    m.sortBy(0, Qt::DescendingOrder);
    EXPECT_EQ(Ids(m).first(), 4);
}

TEST(MessageListModel, FillOfASortedEmptyListIsOrderedAtTheFlush)
{
    MessageListModel m;
    // Sorting an empty list has no rows to move but turns sorted mode on for what is added later.
    m.sortBy(MessageListModel::colID, Qt::DescendingOrder);
    for (int id : {3, 1, 2})
        AddMessage(m, id, 0);
    // With no row shown yet there is nothing to place against, so the three wait and the flush
    // puts them in order.
    m.flush();
    EXPECT_EQ(Ids(m), (QList<int>{3, 2, 1}));
    EXPECT_EQ(m.rowOfKey(Key(1, 1)), 2);

    // Numbers past six digits keep number order, in a fill and placed one by one.
    MessageListModel wide;
    QTreeView view;
    view.setModel(&wide);
    wide.sortBy(MessageListModel::colID, Qt::DescendingOrder);
    // These numbers tell number order from text order: as texts in descending order 999999 and
    // 234567 would come before 1234567.
    for (int id : {999999, 1234567, 234567, 1000000})
        AddMessage(wide, id, 0);
    wide.flush();
    EXPECT_EQ(Ids(wide), (QList<int>{1234567, 1000000, 999999, 234567}));
    // The list is shown now, so these two are placed singly. The first is the largest value an
    // int32_t can hold and goes to row 0; 999998 goes between 999999 and 234567.
    AddMessage(wide, 2147483647, 0);
    AddMessage(wide, 999998, 0);
    EXPECT_EQ(Ids(wide), (QList<int>{2147483647, 1234567, 1000000, 999999, 999998, 234567}));
}

// Messages placed one at a time into a shown sorted list go where items with the same texts go.
TEST(MessageListModel, MessagesPlacedInASortedListTakeTheItemsPlaces)
{
    auto dates = std::make_shared<const ListText::DateFormatter>(QStringLiteral("yyyy/mm/dd hh:nn"));
    struct M {
        int32_t bbs, id, root;
    };
    // The values are board, number and thread. They hold padded and longer numbers, a negative
    // thread, a four-digit board and message 0, where comparing numbers and comparing padded texts
    // could part ways.
    const M messages[] = {{1, 30, 30},  {1, 10, 10},      {1, 1234567, 10}, {2, 20, 1000000}, {1, 60, -5},
                          {1, 40, 999999}, {1000, 5, 5}, {1, 0, 0},        {1, 50, 30},      {3, 7, 10}};
    for (int column : {int(MessageListModel::colID), int(MessageListModel::colParentThread)}) {
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            // The trace number is the column times ten plus the order, so a last digit of 1 means
            // descending.
            SCOPED_TRACE(column * 10 + int(order));
            MessageListModel made, given;
            QTreeView madeView, givenView;
            madeView.setModel(&made);
            givenView.setModel(&given);
            for (MessageListModel* m : {&made, &given})
                m->sortBy(column, order);
            bool first = true;
            for (const M& g : messages) {
                MessageListModel::Message msg;
                msg.bbs = g.bbs;
                msg.id = g.id;
                msg.root = g.root;
                msg.text = QStringLiteral("*");
                // One list gets the numbers and the other the texts made from them; both must
                // choose the same row.
                ASSERT_TRUE(made.addMessage(msg, dates));
                MessageListModel::Item item;
                item.key = ListText::Key(g.bbs, g.id);
                item.text = msg.text;
                item.cells = {ListText::Digits(g.id, 6), QString(), QString(), QString(), QString(),
                              dates->format(msg.date), ListText::Key(g.bbs, 0), QString(),
                              ListText::Digits(g.root, 6), QStringLiteral("0")};
                ASSERT_TRUE(given.addItem(item));
                // The first message is flushed at once so that neither list is empty to its view.
                // Later messages then have to be placed among shown rows; without this the whole
                // fill would be ordered in one go at a flush.
                if (first) {
                    made.flush();
                    given.flush();
                    first = false;
                }
            }
            ASSERT_EQ(made.count(), given.count());
            for (int r = 0; r < made.count(); ++r)
                EXPECT_EQ(made.key(r), given.key(r)) << r;
        }
    }
}

// Under a pace the rows added reach the views when it has passed or ends; an item placed between
// others takes the waiting rows along. Each at its place in the sort order.
TEST(MessageListModel, PacedFlushHoldsRowsUntilThePaceEnds)
{
    MessageListModel m;
    QTreeView view;
    view.setModel(&m);
    m.sortBy(MessageListModel::colID, Qt::DescendingOrder);
    AddMessage(m, 50, 0);
    m.flush();
    // A pace long enough not to pass during the test, so that rows reach the view for other
    // reasons than time.
    m.setFlushPace(600000);
    AddMessage(m, 40, 0);
    AddMessage(m, 30, 0);
    // Without a pace this event turn would flush. 40 and 30 belong after 50, at the end of the
    // list, so they can wait: count() says 3 while the view still has 1.
    QCoreApplication::processEvents();
    EXPECT_EQ(m.count(), 3);
    EXPECT_EQ(m.rowCount(), 1);
    EXPECT_EQ(m.rowOfKey(Key(1, 30)), 2);
    // 45 belongs between the shown 50 and the waiting 40. It cannot be left for later, so the view
    // goes from 1 row to 4 in this call.
    AddMessage(m, 45, 0);
    EXPECT_EQ(m.rowCount(), 4);
    EXPECT_EQ(Ids(m), (QList<int>{50, 45, 40, 30}));
    // 10 belongs at the end, so it waits again under the pace that is still set.
    AddMessage(m, 10, 0);
    EXPECT_EQ(m.rowCount(), 4);
    // Ending the pace brings the waiting row to the view inside the call, with no event turn
    // needed.
    m.setFlushPace(0);
    EXPECT_EQ(m.rowCount(), 5);
    EXPECT_EQ(Ids(m), (QList<int>{50, 45, 40, 30, 10}));
    // Without a pace: at the next event turn.
    AddMessage(m, 5, 0);
    EXPECT_EQ(m.rowCount(), 5);
    QCoreApplication::processEvents();
    EXPECT_EQ(m.rowCount(), 6);
    EXPECT_EQ(m.rowOfKey(Key(1, 5)), 5);
}

TEST(MessageListModel, ThreadOrder)
{
    // The order and indents lists run in step: indents[i] is the depth of the message order[i].
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> messages; // id, in reply to, in list order
        QList<int> order, indents;
    };
    // Roots come by rising number and replies to one message by falling number. In "example", 5
    // answers the absent 99 and so is a root; 3 and 2 answer 1, with 3 first; 4 answers 2 and
    // stands right below it at depth 2. In "two threads", 6 comes before 3 under message 1.
    const Case cases[] = {
        {"example", {{5, 99}, {4, 2}, {3, 1}, {2, 1}, {1, 0}}, {1, 3, 2, 4, 5}, {0, 1, 1, 2, 0}},
        {"reply to a later number stays a root", {{1, 2}, {2, 0}}, {1, 2}, {0, 0}},
        {"reply to itself", {{7, 7}}, {7}, {0}},
        {"numbers past six digits",
         {{1234567, 999999}, {999999, 0}, {1000000, 999999}},
         {999999, 1234567, 1000000},
         {0, 1, 1}},
        {"two threads",
         {{1, 0}, {2, 0}, {3, 1}, {4, 2}, {5, 3}, {6, 1}},
         {1, 6, 3, 5, 2, 4},
         {0, 1, 1, 2, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageListModel m;
        for (auto [id, parent] : c.messages)
            AddMessage(m, id, parent);
        m.threadOrder();
        // Thread order is no column order, so sorted mode must be off afterwards.
        EXPECT_FALSE(m.sorted());
        EXPECT_EQ(Ids(m), c.order);
        EXPECT_EQ(Indents(m), c.indents);
        // Again after the indentation is taken away: the same.
        m.trimSubjects();
        // The indentation is part of the subject text, so trimming removes it and this second run
        // has to build it again from the reply keys.
        m.threadOrder();
        EXPECT_EQ(Ids(m), c.order);
        EXPECT_EQ(Indents(m), c.indents);
        // Keys must lead to the rows as they stand after the move.
        EXPECT_EQ(m.rowOfKey(Key(1, c.order.last())), c.order.size() - 1);
    }
}

TEST(MessageListModel, ThreadOrderOfALongChainAndOfPlainRows)
{
    MessageListModel chain;
    // Message 1 answers the absent 0 and is the root, and every later one answers the one before.
    // Message 3000 is therefore 2999 levels deep, with that many spaces before its subject.
    for (int id = 1; id <= 3000; ++id)
        AddMessage(chain, id, id - 1);
    chain.threadOrder();
    EXPECT_EQ(Ids(chain).first(), 1);
    EXPECT_EQ(Ids(chain).last(), 3000);
    EXPECT_EQ(Indents(chain).last(), 2999);

    // Rows without keys are never moved: they end sorted by their second column.
    MessageListModel plain;
    // The seventh cell names a parent, but a row without a key takes no part in threading, so its
    // subject "s" must stay without indentation.
    for (const char* v : {"b", "c", "a"})
        plain.addItem(QString(), QStringLiteral("x"), {QString::fromLatin1(v), QStringLiteral("s"), {}, {}, {}, {},
                                                       QStringLiteral("#001000001")});
    plain.threadOrder();
    EXPECT_EQ(plain.subItem(0, 1), QStringLiteral("a"));
    EXPECT_EQ(plain.subItem(2, 1), QStringLiteral("c"));
    EXPECT_EQ(plain.subItem(0, 2), QStringLiteral("s"));
}

// Messages added as messages make their sub-items when asked: they must show, sort, thread
// and change as items given every cell as text do.
TEST(MessageListModel, MessagesActAsItemsWithTheirCellsMade)
{
    auto dates = std::make_shared<const ListText::DateFormatter>(QStringLiteral("yyyy/mm/dd hh:nn"));
    struct M {
        int32_t bbs, id, inReplyTo, root, mark;
        double date;
        const char* subject;
        const char* name;
    };
    // The rows are picked for odd cases: number 20 on two boards, "b" beside "B", a subject that
    // starts with an ideographic space, a negative mark and parent, a four-digit board, message 0
    // and a number of seven digits.
    const M messages[] = {
        {1, 30, 0, 30, 0, 45000.5, "b", "x"},        {1, 10, 0, 10, 3, 45001.25, "B", "y"},
        {1, 20, 10, 10, 0, 44999.0, "a", "x"},       {1, 40, 20, 10, 12, 45002.0, "c", "z"},
        {2, 20, 0, 20, 0, 45003.0, "d", "y"},        {1, 1234567, 40, 10, 0, 45004.0, "e", "x"},
        {1000, 5, 0, 5, 0, 45005.0, "f", "w"},       {1, 50, 1234567, 10, -1, 45006.0, "\u3000g", "v"},
        {1, 60, -5, -5, 0, 45007.0, "h", "u"},       {1, 0, 0, 0, 0, 0.0, "i", "t"},
    };
    MessageListModel made, given;
    // Both lists ask the same source, so the body column can be compared although no row was given
    // a body.
    for (MessageListModel* m : {&made, &given})
        m->setBodySource([](const QString& key) { return QStringLiteral("body of ") + key; });
    for (const M& g : messages) {
        MessageListModel::Message msg;
        msg.bbs = g.bbs;
        msg.id = g.id;
        msg.inReplyTo = g.inReplyTo;
        msg.root = g.root;
        msg.mark = g.mark;
        msg.date = VbDate(g.date);
        msg.subject = QString::fromUtf8(g.subject);
        msg.name = QString::fromUtf8(g.name);
        msg.mail = QStringLiteral("m@example.com");
        msg.text = QStringLiteral("*");
        msg.iconKey = QStringLiteral("#%1").arg(g.bbs);
        ASSERT_TRUE(made.addMessage(msg, dates));
        MessageListModel::Item item;
        item.key = ListText::Key(g.bbs, g.id);
        item.text = msg.text;
        item.cells = {ListText::Digits(g.id, 6), msg.subject, QString(), msg.mail, msg.name,
                      dates->format(msg.date), ListText::Key(g.bbs, g.inReplyTo), QString(),
                      ListText::Digits(g.root, 6), QString::number(g.mark)};
        item.iconKey = msg.iconKey;
        ASSERT_TRUE(given.addItem(item));
        // Both ways of adding share one set of keys: a message added by numbers blocks a second
        // message and also an item given as text.
        EXPECT_FALSE(made.addMessage(msg, dates)); // a key met before
        EXPECT_FALSE(made.addItem(item));
    }
    made.flush();
    given.flush();
    // Compares the lists row by row: keys both ways, text, sub-items, and what a view would get
    // for display and tool tip. data() needs indexes, so both lists are flushed before the first
    // call.
    auto same = [&](const char* what) {
        SCOPED_TRACE(what);
        ASSERT_EQ(made.count(), given.count());
        for (int r = 0; r < given.count(); ++r) {
            EXPECT_EQ(made.key(r), given.key(r)) << r;
            EXPECT_EQ(made.rowOfKey(given.key(r)), r);
            EXPECT_EQ(made.text(r), given.text(r));
            for (int c = 0; c < made.columnCount(); ++c) {
                EXPECT_EQ(made.subItem(r, c), given.subItem(r, c)) << r << " " << c;
                for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)})
                    EXPECT_EQ(made.data(made.index(r, c), role), given.data(given.index(r, c), role)) << r << " " << c;
            }
        }
    };
    same("as added");
    // Each sort starts from the order the last one left, so rows with equal cells also show
    // whether both lists break ties alike.
    for (int c = 0; c < made.columnCount(); ++c)
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            made.sortBy(c, order);
            given.sortBy(c, order);
            same(qPrintable(QStringLiteral("sorted by %1").arg(c)));
        }
    made.threadOrder();
    given.threadOrder();
    same("in thread order");
    // This takes away the thread indentation and also the ideographic space that one subject was
    // given at the start.
    made.trimSubjects();
    given.trimSubjects();
    same("trimmed");

    // Cells set by hand: texts, a mark, and texts the numbers do not make.
    for (MessageListModel* m : {&made, &given}) {
        // "07" is the number 7 but must read back as "07", and "someday" and "x" are no date or
        // number at all. A cell made from a number has to hold such a text as it was set. The body
        // still comes from the source.
        m->setSubItem(0, MessageListModel::colSubject, QStringLiteral("new"));
        m->setSubItem(1, MessageListModel::colMark, QStringLiteral("7"));
        m->setSubItem(2, MessageListModel::colMark, QStringLiteral("07"));
        m->setSubItem(3, MessageListModel::colDate, QStringLiteral("someday"));
        m->setSubItem(4, MessageListModel::colID, QStringLiteral("x"));
        m->setSubItem(5, MessageListModel::colBody, QStringLiteral("not kept"));
    }
    same("changed");
    made.sortBy(MessageListModel::colID, Qt::AscendingOrder);
    given.sortBy(MessageListModel::colID, Qt::AscendingOrder);
    same("sorted by number after a change");
    // The sort may have moved the row, so it is looked up by key. The key and the body behind it
    // stay the same whatever the cells were set to.
    EXPECT_EQ(made.subItem(made.rowOfKey(ListText::Key(2, 20)), MessageListModel::colBody),
              QStringLiteral("body of #002000020"));

    // Each item keeps the date format it was added with.
    MessageListModel::Message late;
    late.bbs = 1;
    late.id = 70;
    // 45000.5 is noon on day 45000, 15 March 2023, the same date as message 30. The two rows can
    // therefore differ in format alone.
    late.date = VbDate(45000.5);
    ASSERT_TRUE(made.addMessage(late, std::make_shared<const ListText::DateFormatter>(QStringLiteral("yy-m-d"))));
    made.flush();
    EXPECT_EQ(made.subItem(made.rowOfKey(ListText::Key(1, 70)), MessageListModel::colDate), QStringLiteral("23-3-15"));
    EXPECT_EQ(made.subItem(made.rowOfKey(ListText::Key(1, 30)), MessageListModel::colDate),
              dates->format(VbDate(45000.5)));
}

TEST(MessageListModel, TrimSubjectsTakesOrdinaryAndIdeographicSpaces)
{
    MessageListModel m;
    // The spaces in front are mixed, so trimming has to go on past a change of kind; the space
    // between a and b stays.
    m.addItem(Key(1, 1), QStringLiteral(" "), Cells(1, 1, 0, QStringLiteral(" \u3000 a b")));
    m.trimSubjects();
    EXPECT_EQ(m.subItem(0, MessageListModel::colSubject), QStringLiteral("a b"));
}

TEST(MessageListModel, RemovingScatteredItems)
{
    MessageListModel m;
    for (int id = 1; id <= 10; ++id)
        AddMessage(m, id, 0);
    m.flush();
    QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
    // The rows come unsorted, with 2 given twice and with 40 and -1 outside the list, which are
    // passed over. Rows 1, 2, 8 and 9 hold messages 2, 3, 9 and 10. Taking the lower end of the
    // list first keeps the smaller row numbers valid.
    m.removeItems({8, 1, 2, 9, 2, 40, -1});
    EXPECT_EQ(Ids(m), (QList<int>{1, 4, 5, 6, 7, 8}));
    EXPECT_EQ(removed.count(), 2); // rows 8-9, then 1-2
    EXPECT_EQ(m.rowCount(), 6);
    EXPECT_EQ(m.rowOfKey(Key(1, 2)), -1);
    EXPECT_EQ(m.rowOfKey(Key(1, 8)), 5);
    // The key is free again.
    AddMessage(m, 2, 0);
    EXPECT_EQ(m.rowOfKey(Key(1, 2)), 6);
    // Message 2, just added again, is still waiting for a flush when row 0 goes, and it must keep
    // its place at the end.
    m.removeItem(0);
    EXPECT_EQ(Ids(m), (QList<int>{4, 5, 6, 7, 8, 2}));
    m.clear();
    EXPECT_EQ(m.count(), 0);
    EXPECT_EQ(m.rowOfKey(Key(1, 4)), -1);
}

TEST(MessageListModel, KeysOfCloseAndFarNumbersAreFoundAndFreed)
{
    MessageListModel m;
    // Row i of the dense run holds number 3000 - i. After it come numbers that are far off, on
    // other boards, or, like 3001, just next to the run.
    std::vector<std::pair<int, int>> keys; // board, number, in the order added
    for (int id = 3000; id >= 1; --id)
        keys.push_back({1, id});
    for (auto [bbs, id] : {std::pair{2, 5}, {1, 999999}, {3, 0}, {1, 500000}, {999, 999999}, {1, 3001}})
        keys.push_back({bbs, id});
    for (auto [bbs, id] : keys)
        AddMessage(m, id, 0, bbs);
    for (auto [bbs, id] : keys)
        EXPECT_FALSE(m.addItem(Key(bbs, id), QStringLiteral(" "), Cells(bbs, id, 0))) << bbs << " " << id;
    ASSERT_EQ(m.count(), static_cast<int>(keys.size()));
    for (size_t i = 0; i < keys.size(); ++i)
        ASSERT_EQ(m.rowOfKey(Key(keys[i].first, keys[i].second)), static_cast<int>(i));
    // These keys are missing but lie right beside present ones: below the run, next to 5 on board
    // 2, and just under 500000.
    EXPECT_EQ(m.rowOfKey(Key(1, 0)), -1);
    EXPECT_EQ(m.rowOfKey(Key(2, 6)), -1);
    EXPECT_EQ(m.rowOfKey(Key(1, 499999)), -1);

    // Rows of the run and of the far numbers go, and their keys can come again.
    const int far = 3000; // where the far numbers begin
    // The four rows hold 3000 and 1500 of board 1, 5 of board 2 and 999999 of board 1.
    m.removeItems({0, 1500, far, far + 1});
    for (auto [bbs, id] : {std::pair{1, 3000}, {1, 1500}, {2, 5}, {1, 999999}})
        EXPECT_EQ(m.rowOfKey(Key(bbs, id)), -1) << bbs << " " << id;
    // Rows move up by the number of removed rows above them: 0 of board 3 goes from 3002 to 2998,
    // and 999999 of board 999 from 3004 to 3000.
    EXPECT_EQ(m.rowOfKey(Key(1, 2999)), 0);
    EXPECT_EQ(m.rowOfKey(Key(3, 0)), far - 2);
    EXPECT_EQ(m.rowOfKey(Key(999, 999999)), far);
    for (auto [bbs, id] : {std::pair{1, 3000}, {1, 1500}, {2, 5}, {1, 999999}})
        AddMessage(m, id, 0, bbs);
    // The four come back at the end in the order added, so 1500, the second of them, is third from
    // last.
    EXPECT_EQ(m.rowOfKey(Key(1, 999999)), m.count() - 1);
    EXPECT_EQ(m.rowOfKey(Key(1, 1500)), m.count() - 3);
    m.clear();
    EXPECT_EQ(m.rowOfKey(Key(1, 2999)), -1);
    AddMessage(m, 2999, 0);
    EXPECT_EQ(m.rowOfKey(Key(1, 2999)), 0);
}

TEST(MessageListModel, WhatTheViewShows)
{
    MessageListModel m;
    // The colour depends on the key, but the checks below just ask whether there is an icon.
    m.setIconSource([](const QString& key) {
        QPixmap p(16, 16);
        p.fill(key == QStringLiteral("#1") ? Qt::red : Qt::blue);
        return QIcon(p);
    });
    ASSERT_TRUE(m.addItem(Key(1, 1), QStringLiteral("*"), Cells(1, 1, 0, QStringLiteral("題"), QStringLiteral("名"))));
    // Icon, weight and colour are set while the row still waits; the flush must come before
    // m.index() is used.
    m.setIconKey(0, QStringLiteral("#1"));
    m.setBold(0, true);
    m.setForeColor(0, 0x0000FF); // red
    m.flush();

    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("番号"));
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), QString());
    EXPECT_EQ(m.columnCount(), 11);
    EXPECT_EQ(m.column(2).width, 5000);
    EXPECT_EQ(m.column(10).key, QStringLiteral("Mark"));

    EXPECT_EQ(m.data(m.index(0, 0)).toString(), QStringLiteral("*"));
    EXPECT_TRUE(m.data(m.index(0, 5), Qt::FontRole).value<QFont>().bold());
    // The subject and the name have tool tips with their own text, while the number column has
    // none.
    EXPECT_EQ(m.data(m.index(0, 2), Qt::ToolTipRole).toString(), QStringLiteral("題"));
    EXPECT_EQ(m.data(m.index(0, 5), Qt::ToolTipRole).toString(), QStringLiteral("名"));
    EXPECT_FALSE(m.data(m.index(0, 1), Qt::ToolTipRole).isValid());
    EXPECT_EQ(m.data(m.index(0, 3), Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
    EXPECT_FALSE(m.data(m.index(0, 0), Qt::ForegroundRole).isValid()); // the marker keeps its colour
    EXPECT_FALSE(m.data(m.index(0, 0), Qt::DecorationRole).value<QIcon>().isNull());
    m.setShowIcons(false);
    EXPECT_FALSE(m.data(m.index(0, 0), Qt::DecorationRole).isValid());

    m.setBold(0, false);
    EXPECT_FALSE(m.data(m.index(0, 5), Qt::FontRole).isValid());
    // With the high bit set the value names a system colour, here the window text. The row then
    // reports no colour of its own and the view paints with its palette.
    m.setForeColor(0, static_cast<int32_t>(0x80000008u));
    EXPECT_FALSE(m.data(m.index(0, 3), Qt::ForegroundRole).isValid());
}

TEST(MessageListModel, WindowsColours)
{
    QPalette p;
    // Three different colours, so that taking the wrong palette role would show.
    p.setColor(QPalette::Base, QColor(1, 2, 3));
    p.setColor(QPalette::Text, QColor(4, 5, 6));
    p.setColor(QPalette::Button, QColor(7, 8, 9));
    struct Case {
        uint32_t value;
        QColor color;
    } const cases[] = {
        {0x000000, QColor(0, 0, 0)},
        {0x0000FF, QColor(255, 0, 0)},
        {0x00FF00, QColor(0, 255, 0)},
        {0xFF0000, QColor(0, 0, 255)},
        {0x123456, QColor(0x56, 0x34, 0x12)},
        {0x80000005u, QColor(1, 2, 3)},
        {0x80000008u, QColor(4, 5, 6)},
        {0x8000000Fu, QColor(7, 8, 9)},
    };
    // The low byte is red: 0x123456 gives red 0x56, green 0x34 and blue 0x12. With the high bit
    // set the low bits choose a palette role instead: 5 is Base, 8 is Text and 0x0F is Button.
    for (const Case& c : cases)
        EXPECT_EQ(WindowsColor(static_cast<int32_t>(c.value), p), c.color) << std::hex << c.value;
}
