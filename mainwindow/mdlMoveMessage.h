#pragma once

#include <cstdint>

// Moving between messages of the shown list and the history of shown messages.
namespace mdlMoveMessage {

// MoveMode: 0 the neighbouring item, 1 an unread item, 2 the history.
void MoveNextMessage(int32_t ListIndex, int32_t MoveMode, bool PageFirst);
void MovePrevMessage(int32_t ListIndex, int32_t MoveMode, bool PageFirst);
void MoveInReplyTo(int32_t ListIndex);
void AddHistory(int32_t Index);
void ClearHistoryAfter(int32_t Pos);
void ShiftHistory(int32_t Pos);

} // namespace mdlMoveMessage
