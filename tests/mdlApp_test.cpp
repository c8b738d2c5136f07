/*
 * Checks the application helpers for version text, paths, library lookup and temporary names
 * against fixed strings and a folder made for each test.
 */
#include "common/mdlApp.h"
#include "support/TempFolder.h"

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
    // An empty path becomes "/", and a path that already ends in a separator gets no second one.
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
    // An empty string brings back the real folder. The setting is global, so leaving it would
    // affect later tests in the same process.
    mdlApp::SetAppPathForTest(QString());
    EXPECT_NE(mdlApp::GetAppPath(), tmp.path() + "/");
}

TEST(mdlApp, IsExistDllFunction)
{
    EXPECT_TRUE(mdlApp::IsExistDllFunction("libc.so.6", "printf"));
    EXPECT_FALSE(mdlApp::IsExistDllFunction("libc.so.6", "NoSuchFunctionHere"));
    // A library that cannot be loaded counts as "not there", just like a missing function.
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
    // No file was created for the first name, yet the second still differs.
    EXPECT_NE(a, b);

    // 65 is the code of "A", so the file is created with that single byte.
    QString kept = mdlApp::MakeTempFileName(tmp.path(), "QVR", 65);
    EXPECT_EQ(TempFolder::read(kept), "A");

    // A missing folder does not give an empty name; the file is placed in another folder.
    QString elsewhere = mdlApp::MakeTempFileName(tmp.file("missing-folder"), "QVR");
    EXPECT_FALSE(elsewhere.startsWith(tmp.path()));
    EXPECT_FALSE(elsewhere.isEmpty());
}

} // namespace
