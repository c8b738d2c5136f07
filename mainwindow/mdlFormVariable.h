#pragma once

#include <QString>

#include <cstdint>
#include <memory>

class CBBSProperty;
class frmLoadDlg;

// State the main window shares with the list modules, the runs and the dialogs.
namespace mdlFormVariable {

// Which message list is shown: 0 the board list, 1 the result list. Set only by ChangeViewMode.
extern int32_t ListMode;
// 1 while list 1 holds plain query rows rather than messages.
extern int32_t ResultIsRecords;
// The current board's record (board gBBS_ID once the main window has loaded).
extern std::unique_ptr<CBBSProperty> gCurBBS;
// The last SQL text run from the query window.
extern QString gLastQuery;
// Direction of Enter in the find box: true forward.
extern bool gFindForward;
// Highest and lowest message number added to list 0 since it was last cleared; 0 = none.
extern int32_t MaxListedID;
extern int32_t MinListedID;
// The one progress dialog, reused by every run (nullptr until the main window loads).
extern frmLoadDlg* gLoadDlg;
// The main window is closing while the engine works: a run returns after the current board.
extern bool gQuitRequested;

} // namespace mdlFormVariable
