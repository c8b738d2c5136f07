#include "controls/mdlComDlg.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QHash>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMimeDatabase>
#include <QMutex>
#include <QStandardPaths>
#include <QTreeView>
#include <QXmlStreamReader>

namespace mdlComDlg {

namespace {

// The name a Japanese desktop gives a type: the shared MIME database's own Japanese text (in
// the type's file under mime/ of the XDG data folders). QMimeType::comment() would follow the
// process's locale. Called from the dialog's file-information thread too.
QString JapaneseTypeName(const QMimeType& mime)
{
    static QMutex lock;
    static QHash<QString, QString> known;
    const QMutexLocker hold(&lock);
    if (const auto it = known.constFind(mime.name()); it != known.cend())
        return *it;
    QString name;
    const QStringList files = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                        QStringLiteral("mime/") + mime.name() + QStringLiteral(".xml"));
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QXmlStreamReader xml(&file);
        while (name.isEmpty() && !xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("comment") &&
                xml.attributes().value(QLatin1String("xml:lang")) == QLatin1String("ja"))
                name = xml.readElementText().trimmed();
        }
        if (!name.isEmpty())
            break;
    }
    if (name.isEmpty())
        name = mime.comment().isEmpty() ? mime.name() : mime.comment();
    known.insert(mime.name(), name);
    return name;
}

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
        if (info.isDir())
            return JapaneseTypeName(mimes_.mimeTypeForName(QStringLiteral("inode/directory")));
        if (!info.isFile())
            return JapaneseTypeName(mimes_.mimeTypeForName(info.isSymLink() ? QStringLiteral("inode/symlink")
                                                                               : QStringLiteral("application/octet-stream")));
        return JapaneseTypeName(mimeOf(info));
    }

private:
    QMimeType mimeOf(const QFileInfo& info) const
    {
        return mimes_.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    }

    QMimeDatabase mimes_;
};

// Sizes and dates as a Japanese desktop writes them: the file model writes them in the
// process's own locale, which is "C" in a plain session.
class JapaneseFileTexts : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || (index.column() != kSize && index.column() != kDate))
            return QIdentityProxyModel::data(index, role);
        static const QLocale japanese(QLocale::Japanese, QLocale::Japan);
        const QModelIndex source = mapToSource(index);
        if (index.column() == kSize)
            return files->isDir(source) ? QIdentityProxyModel::data(index, role)
                                        : QVariant(japanese.formattedDataSize(files->size(source)));
        return japanese.toString(files->lastModified(source), QLocale::ShortFormat);
    }

private:
    // The file model's columns.
    static constexpr int kSize = 1;
    static constexpr int kDate = 3;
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
    dialog.setProxyModel(new JapaneseFileTexts(&dialog));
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
