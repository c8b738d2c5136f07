#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// Read state of the messages in the main window's lists and the unread counts.
namespace mdlRead {

// Key "" means the message shown in the view. The database is written first; its errors reach
// the caller with the lists unchanged.
void SetRead(const QString& Key, bool Read, bool UpdateBBSCount);
// Stops at the first message whose write fails (its error reaches the caller).
void SetSelectedRead(int32_t ListIndex, bool Read);
// True when the item of that row is read (its marker is " ").
bool IsRead(int32_t ListIndex, int row);
void StartReadTimer();
void EndReadTimer();
void ShowNoReadCount(int32_t ListIndex);
void ClearNoReadCount(int32_t ListIndex);
// The count in the drop-down entry's text changes at once; the menus show it at once too,
// unless a BBSCaptionPace holds them.
void ChangeBBSNoReadCount(int32_t BBS_ID, int32_t Difference);
// While one lives (a receive or import run), the board menus take the entries' texts, and the
// count panel its count, a few times a second instead of once a message; when the last one
// goes, they take them at once.
class BBSCaptionPace {
public:
    BBSCaptionPace();
    ~BBSCaptionPace();
    BBSCaptionPace(const BBSCaptionPace&) = delete;
    BBSCaptionPace& operator=(const BBSCaptionPace&) = delete;
};
// The entries' texts onto the board menus now, when any is behind.
void ShowBBSCaptions();
void SetItemBold(int32_t ListIndex, int row, bool Bold);

// SetRead in its two halves, for callers that write inside a transaction of their own:
// the UPDATE (records affected; an empty or malformed key writes nothing and gives 0) ...
int32_t WriteRead(const QString& Key, bool Read);
// ... and, once it committed, the lists, counters, board count, panel and timer.
void ApplyRead(const QString& Key, bool Read, bool UpdateBBSCount, int32_t RecordsAffected);
// A list fill's SetRead(key, Read, False) calls at once. The writes, in the caller's transaction:
// the same rows end in the same state as with one UPDATE per message in that order (a row
// already in its state is left as it is). The lists: the items of list ListIndex were added
// with their marker and bold and count into its counter; the other list's items of those keys
// take the same state; then the panel and the read timer, once.
struct FillRead {
    QString Key;
    bool Read = false;
};
void WriteFillReads(const std::vector<FillRead>& Reads);
void ApplyFillReads(int32_t ListIndex, const std::vector<FillRead>& Reads);
// The list counter (for tests and the lists).
int32_t NoReadCount(int32_t ListIndex);

} // namespace mdlRead
