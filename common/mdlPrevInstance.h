#pragma once

// One running instance per program folder.
//
// The first instance holds a lock file and listens on a local socket, both named after the
// program folder. A later start asks it, through the socket, to bring its first top-level
// form window (a widget class named "frm...") whose caption contains the product name to the
// front; when it did, the later start ends. When the running one has no such window yet, or
// does not answer, the later start goes on normally. The lock decides who is first, so two
// starts at the same moment never both listen and never both end.
namespace mdlPrevInstance {

// True when another instance runs and brought its window to the front (the caller then
// ends). False otherwise; this instance then answers later starts for as long as it runs
// when it is the first one. Call it after the QApplication exists (without one it answers
// False); the lock is held until the application object is destroyed.
bool CheckPrevInstance();

// True after CheckPrevInstance made this process the one that answers later starts.
bool IsFirstInstance();

// The target window of this process, brought to the front; false when there is none.
bool ActivateOwnWindow();

} // namespace mdlPrevInstance
