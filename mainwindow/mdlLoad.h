#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class CBBSProperty;
class QWidget;

// The runs of the main window: receiving one board, the patrol boards or every listed board,
// importing past-log files into the current board, and opening the posting pages.
//
// A run pumps events while the engine works, so the main window's handlers (and its closing)
// run inside it. It learns the user's choices only through the progress dialog's IsNextBBS,
// the engine's IsCancel and gQuitRequested; a close asked for meanwhile is carried out once the
// run has returned.
namespace mdlLoad {

void LoadCurrentBBS();
void AllLoadCurrentBBS();
// Only listed boards take part in patrol receiving.
void VisitLoadBBS();
void AllVisitLoadBBS();
// The receive run over Boards, in their order.
void LoadBBSList(const std::vector<int32_t>& Boards, bool NoReadLoad);
// Status panel NoReadPoint: the current board's unread position.
void ShowNoReadPoint();
void SendNewMessage(int32_t BBS_ID);
// The reply page of the selected message of the shown list; nothing without one.
void SendReplyMessage();

// The import command: choose files, confirm, run.
void ImportLogFile();
bool ConfirmImportFiles(const CBBSProperty& Board, const QStringList& Files);
// Stops after the current file once the engine was cancelled or the main window is closing.
void ImportLogFiles(int32_t BBS_ID, const QStringList& Files);
// The open-file dialog's filter list for the board.
QString ImportFileFilter(const CBBSProperty& Board);

// Tests only: answers the open-file dialog (owner, title, folder, file name, filter) in its
// place; an empty function puts the dialog back.
using OpenDialogFunction =
    std::function<QStringList(QWidget*, const QString&, const QString&, const QString&, const QString&)>;
void SetOpenDialogForTest(OpenDialogFunction Dialog);

} // namespace mdlLoad
