#pragma once

#include <functional>

// One running instance per program folder.
//
// The first instance holds a lock file and listens on a local socket, both named after the
// program folder. A later start asks it, through the socket, to bring its window to the front
// (how is registered by the window layer: SetActivateHook) and then always ends, also when
// the first one has no window yet or does not answer: two copies never work on one folder.
// The lock decides who is first, so two starts at the same moment never both listen and
// never both end.
namespace mdlPrevInstance {

// True when another instance runs (it has been asked to come forward; the caller then
// ends). False otherwise; this instance then answers later starts for as long as it runs.
// Call it after the QApplication exists (without one it answers False); the lock is held
// until the application object is destroyed. When no lock can be taken at all (a folder
// that cannot be written), False: the program runs without the check.
bool CheckPrevInstance();

// True after CheckPrevInstance made this process the one that answers later starts.
bool IsFirstInstance();

// How this process brings its window to the front when a later start asks; returns whether
// there was a window to raise.
void SetActivateHook(std::function<bool()> Activate);

// Runs the registered hook; false when there is none.
bool ActivateOwnWindow();

} // namespace mdlPrevInstance
