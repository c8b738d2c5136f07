#pragma once

#include <QString>

#include <cstdint>
#include <vector>

class QAction;

// Marks: the mark menus from table Mark, marking messages, the mark the selection shares.
// The mark menus hold their elements in ID order after the hidden element 0; an element's
// data() is its mark ID (IDs are keys, not positions: a table may hold any number).
namespace mdlMark {

void InitMarkMenu();
// The database is written first; its errors reach the caller with the lists unchanged.
void SetMark(const QString& Key, int32_t MarkID);
// Stops at the first message whose write fails (its error reaches the caller).
void SetSelectedMark(int32_t MarkID);
// The mark every selected item of the shown list carries; 0 when none or when they differ.
int32_t GetSelectedMark();

// SetMark in its two halves: the UPDATE (records affected) and then the lists.
int32_t WriteMark(const QString& Key, int32_t MarkID);
void ApplyMark(const QString& Key, int32_t MarkID);
// The text colour of a mark: false when no colour reaches that mark (the item keeps its own).
bool MarkForeColor(int32_t MarkID, int32_t* Color);
// The element of a mark menu standing for MarkID; nullptr when there is none.
QAction* MarkMenuElement(const std::vector<QAction*>& Menu, int32_t MarkID);

} // namespace mdlMark
