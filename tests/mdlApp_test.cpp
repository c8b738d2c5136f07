/*
 * Checks the mdlApp functions for version text, path handling, the choice of the program folder,
 * the user's data home, library lookup and temporary file names. They are called directly, without
 * a window, on files laid out in a TempFolder. The application path and the environment belong to
 * the whole process, so the tests that change them put them back before they end.
 */
#include "common/mdlApp.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

TEST(mdlApp, TitleAndVersion)
{
    EXPECT_EQ(mdlApp::GetVersionString(false), "Ver.0.50");
    EXPECT_EQ(mdlApp::GetVersionString(true), "Ver.0.50.0112");
    EXPECT_EQ(mdlApp::GetAppTitle(), "Quillet Ver.0.50");
}

TEST(mdlApp, AddPathSeparator)
{
    // An empty path becomes the root, and a path that already ends in a slash gains no second one,
    // so applying the function twice does no harm.
    EXPECT_EQ(mdlApp::AddPathSeparator(""), "/");
    EXPECT_EQ(mdlApp::AddPathSeparator("/a/b"), "/a/b/");
    EXPECT_EQ(mdlApp::AddPathSeparator("/a/b/"), "/a/b/");
}

TEST(mdlApp, AppPathIsTheExecutablesFolderUnlessATestMovesIt)
{
    EXPECT_TRUE(mdlApp::GetAppPath().endsWith('/'));
    EXPECT_TRUE(QFileInfo::exists(mdlApp::GetAppPath() + mdlApp::GetExeName()));
    TempFolder tmp;
    mdlApp::SetAppPathForTest(tmp.path());
    EXPECT_EQ(mdlApp::GetAppPath(), tmp.path() + "/");
    EXPECT_EQ(mdlApp::GetExeName(), "quillet");
    // A null string lifts the override. Without this line later tests in the process would still
    // get a path inside a temporary folder.
    mdlApp::SetAppPathForTest(QString());
    EXPECT_NE(mdlApp::GetAppPath(), tmp.path() + "/");
}

// Beside the executable when it runs where it was built or as a portable copy, in the user's
// data folder otherwise.
TEST(mdlApp, ProgramFolderFollowsWhatLiesBesideTheExecutable)
{
    struct Case {
        const char* beside;   // a file put beside the executable, or nullptr
        bool portable;
    } cases[] = {
        {nullptr, false},
        {mdlApp::kBuildTreeMarker, true},
        {"quillet.ini", true},
        {"log.mdb", true},
        {"cookies.txt", false},
        {"ReadMe.txt", false},
        {"other.ini", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beside ? c.beside : "nothing");
        // A new folder for each case keeps a file put down for one from deciding the next.
        TempFolder tmp;
        QDir().mkpath(tmp.file("bin"));
        tmp.write("bin/quillet", "");
        if (c.beside)
            tmp.write(QStringLiteral("bin/") + c.beside, "");
        const QString folder = mdlApp::ProgramFolderFor(tmp.file("bin/quillet"), tmp.file("data"));
        EXPECT_EQ(folder, c.portable ? tmp.file("bin/") : tmp.file("data/quillet/"));
        EXPECT_FALSE(QFileInfo::exists(tmp.file("data"))) << "only GetAppPath makes it";
    }
    // The settings file follows the executable's name.
    TempFolder tmp;
    tmp.write("reader", "");
    tmp.write("reader.ini", "");
    EXPECT_EQ(mdlApp::ProgramFolderFor(tmp.file("reader"), "/nowhere"), tmp.path() + "/");
    // The folder holds reader.ini but no quillet.ini, so under the name quillet the data folder is
    // chosen. The slash that already ends "/data/" is not doubled.
    EXPECT_EQ(mdlApp::ProgramFolderFor(tmp.file("quillet"), "/data/"), "/data/quillet/");
}

TEST(mdlApp, BuildFolderKeepsItsDataBesideTheProgram)
{
    const QString app = QStringLiteral(QUILLET_BINARY_DIR "/app/");
    EXPECT_EQ(mdlApp::ProgramFolderFor(app + "quillet", "/nowhere"), app);
    EXPECT_TRUE(QFileInfo::exists(app + "ReadMe.txt"));
    // This test's own folder is a build folder too.
    EXPECT_TRUE(QFileInfo::exists(mdlApp::GetAppPath() + mdlApp::kBuildTreeMarker));
}

TEST(mdlApp, UserDataHome)
{
    // Only an absolute XDG_DATA_HOME counts. An empty or relative one is treated as not set and
    // leads to .local/share under the home folder, and a slash at the end of either value is
    // dropped.
    struct Case {
        const char* home;
        const char* xdg;      // nullptr: not set
        const char* expected;
    } cases[] = {
        {"/h/user", nullptr, "/h/user/.local/share"},
        {"/h/user", "", "/h/user/.local/share"},
        {"/h/user", "/x/data", "/x/data"},
        {"/h/user", "/x/data/", "/x/data"},
        {"/h/user", "relative/data", "/h/user/.local/share"},
        {"/h/user/", nullptr, "/h/user/.local/share"},
    };
    const QByteArray oldHome = qgetenv("HOME");
    // Asked for separately because qgetenv() gives an empty result both for a variable that is not
    // set and for one set to nothing.
    const bool hadXdg = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    const QByteArray oldXdg = qgetenv("XDG_DATA_HOME");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.home) + " " + (c.xdg ? c.xdg : "(unset)"));
        qputenv("HOME", c.home);
        if (c.xdg)
            qputenv("XDG_DATA_HOME", c.xdg);
        else
            qunsetenv("XDG_DATA_HOME");
        // EXPECT lets a failing case run on to the lines that restore the environment; an ASSERT
        // would return with HOME still changed.
        EXPECT_EQ(mdlApp::UserDataHome(), c.expected);
    }
    qputenv("HOME", oldHome);
    if (hadXdg)
        qputenv("XDG_DATA_HOME", oldXdg);
    else
        qunsetenv("XDG_DATA_HOME");
}

TEST(mdlApp, IsExistDllFunction)
{
    // A missing function in a library that loads and a library that can't be found both give
    // false. The name libc.so.6 ties the test to Linux with glibc.
    EXPECT_TRUE(mdlApp::IsExistDllFunction("libc.so.6", "printf"));
    EXPECT_FALSE(mdlApp::IsExistDllFunction("libc.so.6", "NoSuchFunctionHere"));
    EXPECT_FALSE(mdlApp::IsExistDllFunction("libnosuchlibrary.so", "printf"));
}

TEST(mdlApp, MakeTempFileName)
{
    TempFolder tmp;
    QString a = mdlApp::MakeTempFileName(tmp.path(), "QVRxyz");
    QString b = mdlApp::MakeTempFileName(tmp.path(), "QVRxyz");
    EXPECT_TRUE(a.startsWith(tmp.path() + "/QVR")) << a.toStdString();
    EXPECT_TRUE(a.endsWith(".TMP"));
    EXPECT_FALSE(QFile::exists(a)); // no Data: only the name
    // Neither name has a file behind it, so the two must differ without relying on the first being
    // found on disk.
    EXPECT_NE(a, b);

    // With data given the file is really made: 65 is the code of "A", and that one character is
    // its whole content.
    QString kept = mdlApp::MakeTempFileName(tmp.path(), "QVR", 65);
    EXPECT_EQ(TempFolder::read(kept), "A");

    // A folder that does not exist leads to a name somewhere else, not to an empty result.
    QString elsewhere = mdlApp::MakeTempFileName(tmp.file("missing-folder"), "QVR");
    EXPECT_FALSE(elsewhere.startsWith(tmp.path()));
    EXPECT_FALSE(elsewhere.isEmpty());
}

} // namespace
