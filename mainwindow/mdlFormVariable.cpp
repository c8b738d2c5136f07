/*
 * Defines the shared state with its start values: the board list shown, and no board record or
 * progress dialog yet.
 */
#include "mainwindow/mdlFormVariable.h"

#include "engine/CBBSProperty.h"

#include <QObject>

namespace mdlFormVariable {

int32_t ListMode = 0;
int32_t ResultIsRecords = 0;
std::unique_ptr<CBBSProperty> gCurBBS;
QString gLastQuery;
bool gFindForward = false;
int32_t MaxListedID = 0;
int32_t MinListedID = 0;
frmLoadDlg* gLoadDlg = nullptr;
bool gQuitRequested = false;

} // namespace mdlFormVariable
