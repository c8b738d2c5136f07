#include "controls/mdlComDlg.h"

#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QMimeDatabase>
#include <QTreeView>

namespace mdlComDlg {

namespace {

// Icons and types told by the file name alone. Qt's own provider reads the first bytes of a
// file whose name says nothing, and when this process opens and closes any file it drops every
// POSIX lock it holds on that file: SQLite's locks on the log database, its -wal and its -shm
// in the program folder. Another reader of the database would then rebuild the shared memory
// under a running import.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    using QFileIconProvider::icon;

    QIcon icon(const QFileInfo& info) const override
    {
        if (!info.isFile())
            return icon(info.isDir() ? Folder : File);
        const QMimeType mime = mimeOf(info);
        return QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName(), icon(File)));
    }

    QString type(const QFileInfo& info) const override
    {
        if (!info.isFile())
            return QFileIconProvider::type(info);
        const QMimeType mime = mimeOf(info);
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }

private:
    QMimeType mimeOf(const QFileInfo& info) const
    {
        return mimes_.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    }

    QMimeDatabase mimes_;
};

} // namespace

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

    // Qt's own dialog, also where the desktop offers one of its own: only here does the
    // process decide what is read of the files listed.
    NameOnlyIconProvider icons;
    QFileDialog dialog(hWndOwner, title, start, filters.join(QStringLiteral(";;")));
    dialog.setOptions(QFileDialog::HideNameFilterDetails | QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(&icons);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (!filters.isEmpty())
        dialog.selectNameFilter(filters.first());
    if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        // Size and type whole; the name takes what is left.
        QHeaderView* header = details->header();
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

} // namespace mdlComDlg
