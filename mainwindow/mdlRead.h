#pragma once

#include <QString>

#include <cstdint>

// Read state of the messages in the main window's lists and the unread counts.
namespace mdlRead {

// Key "" means the message shown in the view.
void SetRead(const QString& Key, bool Read, bool UpdateBBSCount);
void SetSelectedRead(int32_t ListIndex, bool Read);
// True when the item of that row is read (its marker is " ").
bool IsRead(int32_t ListIndex, int row);
void StartReadTimer();
void EndReadTimer();
void ShowNoReadCount(int32_t ListIndex);
void ClearNoReadCount(int32_t ListIndex);
void ChangeBBSNoReadCount(int32_t BBS_ID, int32_t Difference);
void SetItemBold(int32_t ListIndex, int row, bool Bold);

} // namespace mdlRead
