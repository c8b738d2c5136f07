#pragma once

#include <cstdint>

class QComboBox;
class QWidget;

namespace mdlControl {

// Selects the whole text of a text box (QLineEdit, QTextEdit, QPlainTextEdit) or of an
// editable combo box; any other control is left alone.
void SelectAllText(QWidget* Ctl);

// Makes the drop-down list tall enough for all items (at most MaxCount when that is 1 or
// more) and as wide as the widest item plus 5 pixels (at most MaxWidth twips when that is 1
// or more), or as the combo box when that is wider.
void AdjustComboDropDown(QComboBox* Cmb, int32_t MaxCount = 0, int32_t MaxWidth = 0);

} // namespace mdlControl
