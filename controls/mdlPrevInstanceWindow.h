#pragma once

// The window side of the single-instance check: what a later start brings to the front.
namespace mdlPrevInstanceWindow {

// Registers ActivateOwnWindow with mdlPrevInstance and starts following window activation.
// Call before mdlPrevInstance::CheckPrevInstance.
void Install();

// Brings this process's window to the front: the first top-level form window (a widget
// class named "frm...") whose caption contains the product name; while there is none (the
// program is still starting), the box or dialog it is showing, else its splash window (frmSplash).
// False when there is nothing to raise.
bool ActivateOwnWindow();

} // namespace mdlPrevInstanceWindow
