#include "mainwindow/MessageHistory.h"

void MessageHistory::Add(int32_t ListIndex, const QString& Key)
{
    if (Key.isEmpty())
        return;
    const Entry entry{ListIndex, Key};
    if (slots_[static_cast<size_t>(pos_)] == entry)
        return;
    if (pos_ == kSlots - 1)
        Shift(0);
    ClearAfter(pos_);
    ++pos_;
    slots_[static_cast<size_t>(pos_)] = entry;
}

void MessageHistory::ClearAfter(int32_t Pos)
{
    if (Pos < 0 || Pos >= kSlots)
        return;
    for (int32_t i = Pos + 1; i < kSlots; ++i)
        slots_[static_cast<size_t>(i)] = Entry{};
    if (Pos < pos_)
        pos_ = Pos;
}

void MessageHistory::Shift(int32_t Pos)
{
    if (Pos < 0 || Pos >= kSlots)
        return;
    for (int32_t i = Pos; i < kSlots - 1; ++i)
        slots_[static_cast<size_t>(i)] = slots_[static_cast<size_t>(i + 1)];
    slots_[kSlots - 1] = Entry{};
    if (Pos < pos_)
        --pos_;
}

int MessageHistory::step(int32_t delta, const RowOf& rowOf)
{
    // At either end there is nowhere to go: looking at the current slot there would show the
    // current message again, or, with its message gone, leave the position one off.
    const int32_t next = pos_ + delta;
    if (next < 0 || next >= kSlots)
        return -1;
    const Entry& entry = slots_[static_cast<size_t>(next)];
    if (entry.IsEmpty())
        return -1;
    const int row = rowOf(entry);
    if (row < 0)
        return -1;
    pos_ = next;
    return row;
}

int MessageHistory::Forward(const RowOf& rowOf)
{
    return step(1, rowOf);
}

int MessageHistory::Back(const RowOf& rowOf)
{
    return step(-1, rowOf);
}

void MessageHistory::Clear()
{
    slots_.fill(Entry{});
    pos_ = 0;
}
