#pragma once

#include <Qt>

class QWidget;

// Where an input method may compose text, and what Enter means while it does.
namespace ImeMode {

// The box takes keys as typed: no input method composes in it, whatever the box does later
// (read-only and back, disabled and back). Hints tell the platform what the box holds.
void SetOff(QWidget* Box, Qt::InputMethodHints Hints);

// Return and Enter pressed while the box holds text an input method has not committed belong
// to the conversion: they reach neither the box nor its window's buttons.
void KeepEnterForConversion(QWidget* Box);

// Whether an input method's uncommitted text stands in the box now.
bool IsComposing(const QWidget* Box);

} // namespace ImeMode
