#pragma once

#include <QString>

#include <cstdint>

// Marks: the mark menus from table Mark, marking messages, the mark the selection shares.
namespace mdlMark {

void InitMarkMenu();
void SetMark(const QString& Key, int32_t MarkID);
void SetSelectedMark(int32_t MarkID);
int32_t GetSelectedMark();

} // namespace mdlMark
