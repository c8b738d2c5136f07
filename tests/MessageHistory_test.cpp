#include "mainwindow/MessageHistory.h"

#include <QHash>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

QString key(int n)
{
    return QStringLiteral("#001%1").arg(n, 6, 10, QLatin1Char('0'));
}

// A list in some order: the row of an entry is where its key stands now, in list 0 only.
struct FakeList {
    QStringList keys;
    MessageHistory::RowOf rowOf() const
    {
        return [this](const MessageHistory::Entry& e) {
            return e.ListIndex == 0 ? static_cast<int>(keys.indexOf(e.Key)) : -1;
        };
    }
};

QStringList slotKeys(const MessageHistory& h)
{
    QStringList out;
    for (int32_t i = 0; i < MessageHistory::kSlots; ++i)
        out << h.Slot(i).Key;
    return out;
}

} // namespace

TEST(MessageHistory, FirstMessageInSlotOneAndBackFromItMovesNothing)
{
    MessageHistory h;
    FakeList list{{key(1), key(2)}};
    h.Add(0, key(1));
    EXPECT_EQ(h.Pos(), 1);
    EXPECT_EQ(h.Slot(1).Key, key(1));
    EXPECT_TRUE(h.Slot(0).IsEmpty());
    EXPECT_EQ(h.Back(list.rowOf()), -1);
    EXPECT_EQ(h.Pos(), 1);
    EXPECT_EQ(h.Forward(list.rowOf()), -1);
    EXPECT_EQ(h.Pos(), 1);
    h.Add(0, key(2));
    EXPECT_EQ(h.Pos(), 2);
    EXPECT_EQ(h.Slot(2).Key, key(2));
}

TEST(MessageHistory, SameMessageTwiceIsOneEntry)
{
    MessageHistory h;
    h.Add(0, key(1));
    h.Add(0, key(1));
    EXPECT_EQ(h.Pos(), 1);
    EXPECT_TRUE(h.Slot(2).IsEmpty());
    // The same message in the other list is another entry; a row without a key is none.
    h.Add(1, key(1));
    EXPECT_EQ(h.Pos(), 2);
    h.Add(1, QString());
    EXPECT_EQ(h.Pos(), 2);
}

TEST(MessageHistory, EleventhMessageDropsTheOldest)
{
    MessageHistory h;
    for (int n = 1; n <= 11; ++n)
        h.Add(0, key(n));
    EXPECT_EQ(h.Pos(), 9);
    QStringList expected;
    for (int n = 2; n <= 11; ++n)
        expected << key(n);
    EXPECT_EQ(slotKeys(h), expected);
    h.Add(0, key(12));
    EXPECT_EQ(h.Pos(), 9);
    EXPECT_EQ(h.Slot(0).Key, key(3));
    EXPECT_EQ(h.Slot(9).Key, key(12));
}

TEST(MessageHistory, NewMessageAfterGoingBackDropsTheEntriesAhead)
{
    MessageHistory h;
    FakeList list{{key(1), key(2), key(3), key(4), key(5)}};
    for (int n = 1; n <= 4; ++n)
        h.Add(0, key(n));
    EXPECT_EQ(h.Back(list.rowOf()), 2);
    EXPECT_EQ(h.Back(list.rowOf()), 1);
    EXPECT_EQ(h.Pos(), 2);
    h.Add(0, key(5));
    EXPECT_EQ(h.Pos(), 3);
    EXPECT_EQ(slotKeys(h), (QStringList{QString(), key(1), key(2), key(5), QString(), QString(),
                                        QString(), QString(), QString(), QString()}));
    EXPECT_EQ(h.Forward(list.rowOf()), -1);
    EXPECT_EQ(h.Back(list.rowOf()), 1);
    EXPECT_EQ(h.Forward(list.rowOf()), 4);
}

TEST(MessageHistory, EntriesFollowTheirMessageNotThePosition)
{
    MessageHistory h;
    FakeList list{{key(1), key(2), key(3)}};
    h.Add(0, key(1));
    h.Add(0, key(3));
    list.keys = {key(3), key(2), key(1)}; // sorted the other way
    EXPECT_EQ(h.Back(list.rowOf()), 2);
    EXPECT_EQ(h.Forward(list.rowOf()), 0);
}

TEST(MessageHistory, MovesPassOverWhatTheListCannotShow)
{
    // A message gone since it was shown.
    {
        MessageHistory h;
        FakeList list{{key(1), key(2), key(3)}};
        h.Add(0, key(1));
        h.Add(0, key(2));
        h.Add(0, key(3));
        list.keys.removeAll(key(2));
        EXPECT_EQ(h.Back(list.rowOf(), 1), 0);
        EXPECT_EQ(h.Pos(), 1);
        EXPECT_EQ(h.Forward(list.rowOf(), 0), 1); // key 3, now at row 1
        EXPECT_EQ(h.Pos(), 3);
    }
    // Messages shown from the other list, then the shown one again as that list was left.
    {
        MessageHistory h;
        FakeList list{{key(1), key(2)}};
        h.Add(0, key(1));
        h.Add(0, key(2));
        h.Add(1, key(2));
        h.Add(1, key(7));
        h.Add(0, key(2));
        ASSERT_EQ(h.Pos(), 5);
        EXPECT_EQ(h.Back(list.rowOf(), 1), 0);
        EXPECT_EQ(h.Pos(), 1);
        EXPECT_EQ(h.Forward(list.rowOf(), 0), 1);
        EXPECT_EQ(h.Pos(), 2);
        // Ahead only what this list cannot show and the shown message: no move.
        EXPECT_EQ(h.Forward(list.rowOf(), 1), -1);
        EXPECT_EQ(h.Pos(), 2);
        // Without a shown row the same entry is a move.
        EXPECT_EQ(h.Forward(list.rowOf()), 1);
        EXPECT_EQ(h.Pos(), 5);
    }
    // Nothing this list can show.
    {
        MessageHistory h;
        FakeList list{{key(1)}};
        h.Add(1, key(8));
        h.Add(1, key(9));
        EXPECT_EQ(h.Back(list.rowOf()), -1);
        EXPECT_EQ(h.Pos(), 2);
    }
}

TEST(MessageHistory, EndsOfTheSlotsMoveNothing)
{
    MessageHistory h;
    FakeList list;
    for (int n = 1; n <= 10; ++n) {
        h.Add(0, key(n));
        list.keys << key(n);
    }
    ASSERT_EQ(h.Pos(), 9);
    EXPECT_EQ(h.Forward(list.rowOf()), -1);
    EXPECT_EQ(h.Pos(), 9);
    for (int n = 9; n >= 1; --n)
        EXPECT_EQ(h.Back(list.rowOf()), n - 1);
    ASSERT_EQ(h.Pos(), 0);
    EXPECT_EQ(h.Back(list.rowOf()), -1);
    EXPECT_EQ(h.Pos(), 0);
    // Slot 9 holds the newest; its message gone, forward stops one before it.
    list.keys.removeAll(key(10));
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(h.Forward(list.rowOf()), n);
    EXPECT_EQ(h.Forward(list.rowOf()), -1);
    EXPECT_EQ(h.Pos(), 8);
}

TEST(MessageHistory, ClearAfterAndShiftKeepThePositionOnItsEntry)
{
    MessageHistory h;
    for (int n = 1; n <= 5; ++n)
        h.Add(0, key(n));
    ASSERT_EQ(h.Pos(), 5);
    h.Shift(2); // drops key 2
    EXPECT_EQ(h.Pos(), 4);
    EXPECT_EQ(h.Slot(4).Key, key(5));
    EXPECT_TRUE(h.Slot(9).IsEmpty());
    h.ClearAfter(2);
    EXPECT_EQ(h.Pos(), 2);
    EXPECT_EQ(h.Slot(2).Key, key(3));
    EXPECT_TRUE(h.Slot(3).IsEmpty());
    h.ClearAfter(7); // ahead of the current slot: nothing of it goes
    EXPECT_EQ(h.Pos(), 2);
    h.Clear();
    EXPECT_EQ(h.Pos(), 0);
    EXPECT_TRUE(h.Slot(1).IsEmpty());
}
