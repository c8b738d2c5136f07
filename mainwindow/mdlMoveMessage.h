#pragma once

#include <QString>

#include <cstdint>

class MessageHistory;

// Moving between messages of the shown list and the history of shown messages.
namespace mdlMoveMessage {

// MoveMode: 0 the neighbouring item, 1 an unread item, 2 the history.
void MoveNextMessage(int32_t ListIndex, int32_t MoveMode, bool PageFirst);
void MovePrevMessage(int32_t ListIndex, int32_t MoveMode, bool PageFirst);
void MoveInReplyTo(int32_t ListIndex);

// The history names a message by its list and key, so that a refill, a sort or a delete
// cannot make an entry show another message.
void AddHistory(int32_t ListIndex, const QString& Key);
void ClearHistoryAfter(int32_t Pos);
void ShiftHistory(int32_t Pos);
const MessageHistory& History();
// Empties the history (a new main window starts with none).
void ClearHistory();

// True from a history move to the end of the ShowMessage it starts: that message is not
// recorded again.
bool MovingByHistory();
void setMovingByHistory(bool Moving);

} // namespace mdlMoveMessage
