// Placeholders so that the window links while its lists and view are being built; each
// definition goes when the real one lands.
#include "mainwindow/frmView.h"
#include "mainwindow/mdlMark.h"
#include "mainwindow/mdlRead.h"

// ---- lists ----
void frmView::InitLists() {}
bool frmView::AddMessageItem(int32_t, const CMessage&) { return false; }
void frmView::ClearList(int32_t) {}
void frmView::SortByThread(int32_t) {}
void frmView::ResetColumnSort(int32_t, int32_t) {}
bool frmView::ShowSQLResult(const QString&, int32_t) { return false; }
void frmView::mnuBBSViewSub_Click(int) {}
void frmView::mnuBBSThread_Click() {}
void frmView::mnuMsg_Click() {}
void frmView::mnuMsgDelete_Click() {}
void frmView::mnuMsgAllSelect_Click() {}
void frmView::mnuMsgReverseSelect_Click() {}
int frmView::SelectedRow(int32_t) const { return -1; }

namespace mdlRead {
void SetRead(const QString&, bool, bool) {}
void SetSelectedRead(int32_t, bool) {}
bool IsRead(int32_t, int) { return true; }
void StartReadTimer() {}
void EndReadTimer() {}
void ShowNoReadCount(int32_t) {}
void ClearNoReadCount(int32_t) {}
void ChangeBBSNoReadCount(int32_t, int32_t) {}
void SetItemBold(int32_t, int, bool) {}
} // namespace mdlRead

namespace mdlMark {
void InitMarkMenu() {}
void SetMark(const QString&, int32_t) {}
void SetSelectedMark(int32_t) {}
int32_t GetSelectedMark() { return 0; }
} // namespace mdlMark

// ---- commands ----
void frmView::mnuBBSProperty_Click() {}
void frmView::FindMessage(const QString&, bool) {}
