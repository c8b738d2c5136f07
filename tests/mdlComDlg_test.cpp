/*
 * Checks how filter pairs become Qt name filters and what the open-file dialog returns. The dialog
 * is modal and blocks its caller, so ShowAndDrive starts a timer first, whose handler acts on the
 * dialog from inside its event loop. The lambdas copy what they see into local variables, which
 * are compared after the dialog has closed.
 */
#include "controls/mdlComDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kImportFilter = QStringLiteral(
    "テキストファイル(*.txt;*.log)|*.txt;*.log|LHA書庫ファイル(*.lzh)|*.lzh|全てのファイル(*.*)|*.*");

// Runs `drive` on the open-file dialog once it is shown.
QStringList ShowAndDrive(const QString& title, const QString& initDir, const QString& fileName,
                         const std::function<void(QFileDialog*)>& drive)
{
    // Polls every 10 ms until a QFileDialog is the active modal widget; earlier ticks find none
    // and do nothing.
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            // Stopped first, so that no further tick drives the same dialog again.
            timer.stop();
            // drive has to accept or reject the dialog, otherwise ShowOpenDialog does not return.
            drive(dialog);
        }
    });
    timer.start();
    return mdlComDlg::ShowOpenDialog(nullptr, title, initDir, fileName, kImportFilter);
}

void Touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

TEST(mdlComDlg, NameFiltersFromPairs)
{
    // Semicolons become blanks inside the brackets Qt expects. "*.*" becomes "*", because Qt would
    // otherwise match only names that contain a dot.
    EXPECT_EQ(mdlComDlg::NameFilters(kImportFilter),
              (QStringList{"テキストファイル(*.txt;*.log) (*.txt *.log)", "LHA書庫ファイル(*.lzh) (*.lzh)",
                           "全てのファイル(*.*) (*)"}));
    EXPECT_TRUE(mdlComDlg::NameFilters("").isEmpty());
    // Three parts make one full pair; the text left over without a pattern is dropped.
    EXPECT_EQ(mdlComDlg::NameFilters("Logs|*.log|dangling"), QStringList{"Logs (*.log)"});
}

TEST(mdlComDlg, DialogSettingsAndSeveralFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"b.log", "a.txt", "過去ログ 1.txt", "c.lzh"})
        Touch(dir.filePath(QString::fromUtf8(name)));

    QString seenTitle;
    QFileDialog::FileMode seenMode = QFileDialog::AnyFile;
    QStringList seenFilters;
    QString seenSelectedFilter;
    const QStringList chosen = ShowAndDrive("", dir.path(), "", [&](QFileDialog* d) {
        seenTitle = d->windowTitle();
        seenMode = d->fileMode();
        seenFilters = d->nameFilters();
        seenSelectedFilter = d->selectedNameFilter();
        // "fileNameEdit" is the object name within Qt's own dialog, so this works only when the
        // platform's native dialog is not used. Several names are typed in quotes, separated by
        // blanks.
        d->findChild<QLineEdit*>("fileNameEdit")->setText("\"b.log\" \"a.txt\" \"過去ログ 1.txt\"");
        // accept is protected in QFileDialog, so it is called by name; the direct connection runs
        // it at once.
        QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
    });
    // An empty title is replaced by the default one.
    EXPECT_EQ(seenTitle, "ﾌｧｲﾙを開く");
    EXPECT_EQ(seenMode, QFileDialog::ExistingFiles); // several files, each must exist
    EXPECT_EQ(seenFilters.size(), 3);
    // The first pair, its display text shown as given.
    EXPECT_EQ(seenSelectedFilter, "テキストファイル(*.txt;*.log)");
    ASSERT_EQ(chosen.size(), 3);
    const QString folder = QDir(dir.path()).absolutePath() + "/";
    // The files come back with full paths in the order typed, not sorted.
    EXPECT_EQ(chosen, (QStringList{folder + "b.log", folder + "a.txt", folder + "過去ログ 1.txt"}));
}

TEST(mdlComDlg, OneFileTitleAndPreselection)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Touch(dir.filePath("log.txt"));
    QString seenTitle;
    // Nothing is typed here: the file name passed in is already chosen when the dialog is
    // accepted.
    const QStringList chosen = ShowAndDrive("インポート", dir.path(), "log.txt", [&](QFileDialog* d) {
        seenTitle = d->windowTitle();
        QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
    });
    EXPECT_EQ(seenTitle, "インポート");
    EXPECT_EQ(chosen, QStringList{QDir(dir.path()).absoluteFilePath("log.txt")});
}

TEST(mdlComDlg, CancelGivesEmptyList)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Touch(dir.filePath("a.txt"));
    // a.txt is preselected, so the empty result comes from the cancel and not from a missing
    // choice.
    const QStringList chosen = ShowAndDrive("", dir.path(), "a.txt", [](QFileDialog* d) { d->reject(); });
    EXPECT_TRUE(chosen.isEmpty());
}
