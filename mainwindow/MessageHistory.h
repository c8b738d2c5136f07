#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

// The last ten messages shown, for moving back and forth. An entry names its list and the
// message's key, not a position: after a refill, a sort or a delete a position would name
// another message. A move passes over entries the list it moves in does not hold (the other
// list's, messages gone since) and entries of the message already shown.
class MessageHistory {
public:
    static constexpr int32_t kSlots = 10;

    struct Entry {
        int32_t ListIndex = -1;
        QString Key;
        bool IsEmpty() const { return Key.isEmpty(); }
        bool operator==(const Entry&) const = default;
    };

    // Where an entry's message stands in the list being moved in: its row, or -1.
    using RowOf = std::function<int(const Entry&)>;

    // Records a shown message as the newest entry: the entries ahead of the current one go,
    // and when all slots are in use the oldest goes. The current entry again changes nothing.
    void Add(int32_t ListIndex, const QString& Key);
    // Empties every slot after Pos; the current slot comes back to Pos when it stood beyond.
    void ClearAfter(int32_t Pos);
    // Drops slot Pos, moving the later slots one down; the current slot follows its entry.
    void Shift(int32_t Pos);

    // One step forward or back: the row of the message to show, or -1 (the current slot then
    // stays where it was). Shown is the row shown now in the list moved in, or -1.
    int Forward(const RowOf& rowOf, int Shown = -1);
    int Back(const RowOf& rowOf, int Shown = -1);

    int32_t Pos() const { return pos_; }
    const Entry& Slot(int32_t Pos) const { return slots_[static_cast<size_t>(Pos)]; }
    void Clear();

private:
    int step(int32_t delta, const RowOf& rowOf, int shown);

    std::array<Entry, kSlots> slots_{};
    int32_t pos_ = 0;
};
