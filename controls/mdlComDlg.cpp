#include "controls/mdlComDlg.h"

#include <QDir>
#include <QFileDialog>

namespace mdlComDlg {

QStringList NameFilters(const QString& Filter)
{
    QStringList result;
    const QStringList parts = Filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns) {
            p = p.trimmed();
            // "*.*" means every file, also one without a dot in its name.
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*");
        }
        patterns.removeAll(QString());
        if (patterns.isEmpty())
            continue;
        // The dialog shows the text before the last parentheses (HideNameFilterDetails), so
        // the display text appears exactly as given.
        result << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return result;
}

QStringList ShowOpenDialog(QWidget* hWndOwner, const QString& Title, const QString& InitDir,
                           const QString& FileName, const QString& Filter)
{
    const QString title = Title.isEmpty() ? QStringLiteral("ﾌｧｲﾙを開く") : Title;
    QString start = InitDir;
    if (!FileName.isEmpty())
        start = QDir::isAbsolutePath(FileName) || InitDir.isEmpty() ? FileName : QDir(InitDir).filePath(FileName);
    const QStringList filters = NameFilters(Filter);
    QString selected = filters.value(0);
    return QFileDialog::getOpenFileNames(hWndOwner, title, start, filters.join(QStringLiteral(";;")),
                                         &selected, QFileDialog::HideNameFilterDetails);
}

} // namespace mdlComDlg
