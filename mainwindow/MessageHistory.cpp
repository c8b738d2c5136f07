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

int MessageHistory::step(int32_t delta, const RowOf& rowOf, int shown)
{
    // An empty slot is the start or the end of the history; at either end there is nowhere
    // to go. What the list cannot show, or shows already, would be a move that moves nothing
    // and, stopping there, would keep every older entry out of reach.
    for (int32_t next = pos_ + delta; next >= 0 && next < kSlots; next += delta) {
        const Entry& entry = slots_[static_cast<size_t>(next)];
        if (entry.IsEmpty())
            return -1;
        const int row = rowOf(entry);
        if (row < 0 || row == shown)
            continue;
        pos_ = next;
        return row;
    }
    return -1;
}

int MessageHistory::Forward(const RowOf& rowOf, int Shown)
{
    return step(1, rowOf, Shown);
}

int MessageHistory::Back(const RowOf& rowOf, int Shown)
{
    return step(-1, rowOf, Shown);
}

void MessageHistory::Clear()
{
    slots_.fill(Entry{});
    pos_ = 0;
}
