#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace mdlComDlg {

// Shows the open-file dialog, modal to hWndOwner, for several existing files and returns
// their full paths in the order the dialog gives them; an empty list when it is cancelled.
// Filter alternates display texts and their patterns, joined by "|", several patterns
// separated by ";" ("テキストファイル(*.txt;*.log)|*.txt;*.log|全てのファイル(*.*)|*.*"); the
// first pair is selected. An empty Title becomes "ﾌｧｲﾙを開く". FileName (in InitDir when
// relative) is preselected.
QStringList ShowOpenDialog(QWidget* hWndOwner, const QString& Title, const QString& InitDir,
                           const QString& FileName, const QString& Filter);

// The dialog's name filters for Filter (the display text shown as it stands).
QStringList NameFilters(const QString& Filter);

} // namespace mdlComDlg
