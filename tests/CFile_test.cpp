/*
 * Exercises path splitting, renaming, folder creation, file queries and dates through a CFile
 * object. A test creates real files in its own TempFolder, hands a path to setFullPath and then
 * reads pieces or calls an operation. Setters for name, path and extension change only the path
 * held in memory; Move then applies the pending change to the disk. Ext, setExt and setNameNotExt
 * also consult the file system, so the order of creating a file and setting its path matters.
 */
#include "common/CFile.h"
#include "platform/VbError.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(CFile, PathPiecesOfAnExistingFile)
{
    TempFolder tmp;
    // Two dots show that the split is at the last one: "b.c.txt" gives "b.c" and ".txt", and the
    // extension keeps its dot.
    QString full = tmp.write("a/b.c.txt", "x");
    CFile f;
    f.setFullPath(full);
    EXPECT_EQ(f.Path(), tmp.path() + "/a/");
    EXPECT_EQ(f.Name(), "b.c.txt");
    EXPECT_EQ(f.NameNotExt(), "b.c");
    EXPECT_EQ(f.Ext(), ".txt");
    EXPECT_EQ(f.Drive(), full.left(2));

    // A leading dot counts as the split point, so ".ini" has an empty base name; with no dot the
    // whole name is the base.
    struct Case {
        const char* name;
        const char* notExt;
        const char* ext;
    } cases[] = {{".ini", "", ".ini"}, {"README", "README", ""}};
    for (const Case& c : cases) {
        f.setFullPath(tmp.write(c.name, "x"));
        EXPECT_EQ(f.NameNotExt(), c.notExt) << c.name;
        EXPECT_EQ(f.Ext(), c.ext) << c.name;
    }
}

TEST(CFile, PiecesWithoutTouchingTheFileSystem)
{
    CFile f;
    f.setFullPath("log.mdb");
    EXPECT_EQ(f.Path(), "");
    EXPECT_EQ(f.Name(), "log.mdb");
    f.setFullPath("/x/y/");
    EXPECT_EQ(f.Name(), "");
    f.setFullPath("/x/y/old.txt");
    f.setName("new.log");
    EXPECT_EQ(f.FullPath(), "/x/y/new.log");
    f.setPath("/z/");
    EXPECT_EQ(f.FullPath(), "/z/new.log");

    // Without a full path set first, setters are ignored and queries give empty or zero results
    // instead of throwing.
    CFile empty;
    empty.setName("a");
    empty.setPath("/b/");
    empty.setExt("c");
    empty.setDrive("D");
    EXPECT_EQ(empty.FullPath(), "");
    EXPECT_EQ(empty.Ext(), "");
    EXPECT_EQ(empty.Size(), 0);
    EXPECT_TRUE(empty.DateLastModified().isZero());
}

TEST(CFile, ExtOfAFolderAndOfNothing)
{
    TempFolder tmp;
    CFile f;
    f.setFullPath(tmp.path() + "/");
    EXPECT_EQ(f.Ext(), "[DIR]");
    f.setExt("bak");
    EXPECT_EQ(f.FullPath(), tmp.path() + "/");

    f.setFullPath(tmp.file("missing.mdb"));
    try {
        (void)f.Ext();
        // Reached only if Ext returns normally, so a missing throw cannot pass unnoticed.
        FAIL() << "no error";
    } catch (const VbError& e) {
        EXPECT_EQ(e.Number(), 53);
    }
    EXPECT_THROW(f.setExt("bak"), VbError);
    EXPECT_THROW(f.setNameNotExt("x"), VbError);
}

TEST(CFile, SetExtRenamesTheExtension)
{
    TempFolder tmp;
    CFile f;
    f.setFullPath(tmp.write("log.mdb", "x"));
    f.setExt("bak");
    EXPECT_EQ(f.FullPath(), tmp.file("log.bak"));
    // setExt above renamed nothing on disk: log.mdb is still there, which the next setExt needs,
    // as it throws for a missing file.
    f.setFullPath(tmp.file("log.mdb"));
    f.setExt("");
    EXPECT_EQ(f.FullPath(), tmp.file("log"));
}

TEST(CFile, MoveRefusals)
{
    TempFolder tmp;
    QString a = tmp.write("a.txt", "A");
    QString b = tmp.write("b.txt", "B");
    CFile f;
    f.setFullPath(a);
    EXPECT_FALSE(f.Move()); // nothing changed

    f.setName("b.txt");
    EXPECT_FALSE(f.Move()); // target exists
    EXPECT_EQ(TempFolder::read(a), "A");
    EXPECT_EQ(TempFolder::read(b), "B");

    // a.txt is still on disk, so A.TXT collides with the file being moved.
    f.setName("A.TXT");
    EXPECT_FALSE(f.Move()); // only the letter case differs: the name is taken

    f.setName("c.txt");
    EXPECT_TRUE(f.Move());
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_EQ(TempFolder::read(tmp.file("c.txt")), "A");
    EXPECT_FALSE(f.Move()); // done: the real path followed
}

TEST(CFile, MakeDirCreatesEveryMissingLevel)
{
    TempFolder tmp;
    CFile f;
    f.setFullPath(tmp.path() + "/x/y/z/");
    EXPECT_TRUE(f.MakeDir());
    EXPECT_TRUE(QDir(tmp.path() + "/x/y/z").exists());
    // False means nothing was created, as the whole path already exists.
    EXPECT_FALSE(f.MakeDir());
    EXPECT_TRUE(f.IsExistDir());
}

TEST(CFile, ExistenceSizeAndDelete)
{
    TempFolder tmp;
    CFile f;
    f.setFullPath(tmp.write("data.bin", QByteArray(1234, 'z')));
    EXPECT_TRUE(f.IsExist());
    EXPECT_EQ(f.Size(), 1234);
    f.setFullPath(tmp.path() + "/DATA.BIN");
    EXPECT_TRUE(f.IsExist()); // names compare without letter case
    f.setFullPath(tmp.path());
    EXPECT_FALSE(f.IsExist()); // a folder is not a file
    f.setFullPath(tmp.file("missing"));
    EXPECT_FALSE(f.IsExist());
    EXPECT_EQ(f.Size(), 0);
    EXPECT_FALSE(f.Delete());
    f.setFullPath(tmp.file("data.bin"));
    EXPECT_TRUE(f.Delete());
    EXPECT_FALSE(QFile::exists(tmp.file("data.bin")));
}

TEST(CFile, DatesOfAReadableFileAndZeroDateOtherwise)
{
    TempFolder tmp;
    QString p = tmp.write("d.txt", "x");
    CFile f;
    f.setFullPath(p);
    QDateTime now = QDateTime::currentDateTime();
    EXPECT_LE(std::abs(f.DateLastModified().toDateTime().secsTo(now)), 5);
    EXPECT_FALSE(f.DateCreated().isZero());
    EXPECT_FALSE(f.DateLastAccessed().isZero());

    // Held locked by another opener: no date.
    int fd = ::open(p.toLocal8Bit().constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    // The lock stays with the parent's descriptor while the child opens the file afresh; closing
    // only after waitpid keeps it held throughout the check.
    pid_t child = ::fork();
    if (child == 0)
        ::_exit(f.DateLastModified().isZero() && f.DateCreated().isZero() ? 0 : 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(fd);
    // WIFEXITED comes first, so a crashed child fails the test instead of having its status
    // misread.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Read-only: no date either.
    ::chmod(tmp.path().toLocal8Bit().constData(), 0755);
    ::chmod(p.toLocal8Bit().constData(), 0444);
    // Mode 0755 on the folder lets another user reach the file. Permission bits do not stop root,
    // hence the unprivileged run.
    EXPECT_TRUE(RunUnprivileged([&] { return f.DateLastModified().isZero(); }));
}

} // namespace
