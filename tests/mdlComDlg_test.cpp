/*
 * Checks the filter conversion and the open-file dialog of mdlComDlg by operating the dialog while
 * it is modal. ShowAndDrive() starts a timer, opens the dialog and hands it to the test's
 * callback, which has to accept or reject it, or the call does not return. What a callback sees is
 * kept in captured variables and compared after the dialog has closed. The child names
 * fileNameEdit and treeView belong to Qt's own dialog, so the tests need that one and not a native
 * dialog.
 */
#include "controls/mdlComDlg.h"

#include "support/QtPrint.h"

#include <QApplication>
#include <QDateTime>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

// Pairs of display text and patterns, all parted by "|", with ";" between the patterns of one
// pair.
const QString kImportFilter = QStringLiteral(
    "テキストファイル(*.txt;*.log)|*.txt;*.log|LHA書庫ファイル(*.lzh)|*.lzh|全てのファイル(*.*)|*.*");

// Runs `drive` on the open-file dialog once it is shown.
QStringList ShowAndDrive(const QString& title, const QString& initDir, const QString& fileName,
                         const std::function<void(QFileDialog*)>& drive)
{
    // ShowOpenDialog() blocks until the dialog closes, so the timer has to be running before the
    // call. Its timeouts then arrive inside the dialog's own event loop.
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            // Stopped before the callback runs, because a callback may process events itself, as
            // the one that waits for the file list does, and another timeout would start it a
            // second time.
            timer.stop();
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
    // The patterns follow the display text in parentheses of their own, with blanks in place of
    // ";". "*.*" becomes "*", since Qt would take the dot literally and leave out names without
    // one.
    EXPECT_EQ(mdlComDlg::NameFilters(kImportFilter),
              (QStringList{"テキストファイル(*.txt;*.log) (*.txt *.log)", "LHA書庫ファイル(*.lzh) (*.lzh)",
                           "全てのファイル(*.*) (*)"}));
    EXPECT_TRUE(mdlComDlg::NameFilters("").isEmpty());
    // The third part has no patterns to go with it, so the incomplete pair is dropped.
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
        // Quotes part the names from each other and hold the one with a blank together.
        d->findChild<QLineEdit*>("fileNameEdit")->setText("\"b.log\" \"a.txt\" \"過去ログ 1.txt\"");
        // accept() is a protected slot of QFileDialog, so it is invoked by name. The direct
        // connection makes it run at once.
        QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
    });
    // An empty title has to fall back to this default.
    EXPECT_EQ(seenTitle, "ﾌｧｲﾙを開く");
    EXPECT_EQ(seenMode, QFileDialog::ExistingFiles); // several files, each must exist
    EXPECT_EQ(seenFilters.size(), 3);
    // The first pair, its display text shown as given.
    EXPECT_EQ(seenSelectedFilter, "テキストファイル(*.txt;*.log)");
    ASSERT_EQ(chosen.size(), 3);
    const QString folder = QDir(dir.path()).absolutePath() + "/";
    // The files come back in the order typed, not sorted: b.log stands before a.txt.
    EXPECT_EQ(chosen, (QStringList{folder + "b.log", folder + "a.txt", folder + "過去ログ 1.txt"}));
}

TEST(mdlComDlg, OneFileTitleAndPreselection)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Touch(dir.filePath("log.txt"));
    QString seenTitle;
    const QStringList chosen = ShowAndDrive("インポート", dir.path(), "log.txt", [&](QFileDialog* d) {
        seenTitle = d->windowTitle();
        // Nothing is typed here, so accepting works only if the file name handed over is already
        // filled in.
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
    // A file is preselected, so the empty result comes from the cancelling and not from a lack of
    // choice.
    const QStringList chosen = ShowAndDrive("", dir.path(), "a.txt", [](QFileDialog* d) { d->reject(); });
    EXPECT_TRUE(chosen.isEmpty());
}

// The list reads as on a Japanese desktop whatever the process's locale: type names, sizes and
// dates. Types are told by name alone, so the archive holds no archive at all.
TEST(mdlComDlg, TheListShowsJapaneseTypesSizesAndDates)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir("過去ログ"));
    const QDateTime modified(QDate(2027, 1, 3), QTime(9, 5));
    for (const auto& [name, size] : {std::pair{"a.txt", 250}, std::pair{"past.lzh", 3000}}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
        // The data has to be written out before the time is set; a write left for the closing of
        // the file would put the current time there again.
        ASSERT_TRUE(f.flush());
        ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    const QString defaultLocale = QLocale().name();

    // name -> size, type, date as the list shows them
    std::map<QString, QStringList> rows;
    ShowAndDrive("", dir.path(), "", [&](QFileDialog* d) {
        // The first filter would hide past.lzh, and the wait for three rows would run out.
        d->selectNameFilter(d->nameFilters().last()); // every file
        auto* view = d->findChild<QTreeView*>("treeView");
        ASSERT_NE(view, nullptr);
        const QAbstractItemModel* model = view->model();
        auto text = [&](int row, int column) {
            return model->index(row, column, view->rootIndex()).data().toString();
        };
        // The file model learns types on a thread of its own.
        const bool listed = QTest::qWaitFor([&] {
            // Three rows are the folder and the two files. The type column is waited for as well,
            // because a row can be listed before its type is known.
            if (model->rowCount(view->rootIndex()) != 3)
                return false;
            for (int row = 0; row < 3; ++row)
                if (text(row, 2).isEmpty())
                    return false;
            return true;
        });
        // An EXPECT, so that the callback still reaches reject() when the wait runs out; otherwise
        // the dialog would stay open.
        EXPECT_TRUE(listed);
        // Keyed by name, so the comparison does not depend on how the view sorts folders and
        // files.
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
            rows[text(row, 0)] = QStringList{text(row, 1), text(row, 2), text(row, 3)};
        d->reject();
    });
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows["過去ログ"].value(0), "");
    EXPECT_EQ(rows["過去ログ"].value(1), "フォルダー");
    EXPECT_EQ(rows["a.txt"], (QStringList{"250 バイト", "平文テキストドキュメント", "2027/01/03 9:05"}));
    // 3000 bytes divided by 1024 are 2.93 KiB, while 250 stays below one KiB and is given in
    // bytes. The hour has no leading zero: 9:05.
    EXPECT_EQ(rows["past.lzh"], (QStringList{"2.93 KiB", "LHA アーカイブ", "2027/01/03 9:05"}));
    EXPECT_EQ(QLocale().name(), defaultLocale) << "the rest of the program formats as before";
}
