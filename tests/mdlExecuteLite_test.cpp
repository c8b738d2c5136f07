/*
 * Checks which requests ExecuteLite hands on to the desktop shell and which it turns down with 0.
 * A BoxRecorder stands in for the shell: it collects the requests that arrive, so a test can
 * compare both the return value and what was passed on. Web and mail addresses and an existing
 * text file must arrive once, with the verb "open". Programs, scripts, launchers, missing files
 * and malformed addresses must never arrive. The files needed are written to a temporary folder
 * that lives as long as the test.
 */
#include "common/mdlExecuteLite.h"

#include "support/BoxRecorder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Writes data to name inside dir and returns the full path, or an empty string if the file can't
// be opened. The permissions are set after the file is closed, so they never get in the way of the
// write. The default set has no execute bit, so a caller that wants an executable file has to pass
// ExeOwner itself.
QString MakeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& data,
                 QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner)
{
    QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(data);
    f.close();
    f.setPermissions(perms);
    return path;
}

} // namespace

TEST(mdlExecuteLite, InitShellExecuteInfoFillsFixedFields)
{
    mdlExecuteLite::ShellExecuteInfo info;
    // A value is planted beforehand so that the isEmpty() check below proves the call clears old
    // content instead of relying on a fresh struct.
    info.File = "left over";
    mdlExecuteLite::InitShellExecuteInfo(info);
    EXPECT_EQ(info.Size, 60);
    EXPECT_EQ(info.Flags, 0x480u);
    EXPECT_EQ(info.Show, 10);
    EXPECT_GT(info.Owner, 0);
    EXPECT_EQ(info.Verb, "open");
    EXPECT_TRUE(info.File.isEmpty());
    EXPECT_TRUE(info.Parameters.isEmpty());
}

TEST(mdlExecuteLite, OpensAddressesThroughTheShell)
{
    // The four samples cover plain http, https with unescaped Japanese beside percent escapes, an
    // upper-case scheme and a mail address. Each must reach the shell character for character: the
    // comparison with address below fails if anything is re-encoded or lower-cased.
    const char* addresses[] = {
        "http://bbs.example.jp/cgi-bin/wend.cgi?dousa=log&logno=1",
        "https://example.com/検索?q=%82%A0",
        "HTTP://EXAMPLE.COM/",
        "mailto:someone@example.jp",
    };
    for (const char* a : addresses) {
        SCOPED_TRACE(a);
        BoxRecorder rec;
        const QString address = QString::fromUtf8(a);
        EXPECT_GT(mdlExecuteLite::ExecuteLite(address, QString(), "open"), 0);
        ASSERT_EQ(rec.shellRequests().size(), 1u);
        // shellRequests() gives a copy: keep the element, not a reference into the copy.
        const auto r = rec.shellRequests()[0];
        EXPECT_EQ(r.verb, "open");
        EXPECT_EQ(r.file, address);
        EXPECT_TRUE(r.parameters.isEmpty());
        EXPECT_TRUE(r.directory.isEmpty());
    }
    // Blanks around a selected address are not part of it.
    {
        BoxRecorder rec;
        // Trimming works on the ends alone: the leading blank and the trailing CR LF go, while the
        // blank inside "a b" has to survive.
        EXPECT_GT(mdlExecuteLite::ExecuteLite(" http://example.com/a b\r\n", QString(), "open"), 0);
        ASSERT_EQ(rec.shellRequests().size(), 1u);
        EXPECT_EQ(rec.shellRequests()[0].file, "http://example.com/a b");
    }
    // The default verb is "open" as well.
    BoxRecorder rec;
    EXPECT_GT(mdlExecuteLite::ExecuteLite("https://example.com/"), 0);
    ASSERT_EQ(rec.shellRequests().size(), 1u);
    EXPECT_EQ(rec.shellRequests()[0].verb, "open");
}

TEST(mdlExecuteLite, OpensAnExistingDocument)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString readme = MakeFile(dir, "ReadMe.txt", "read me\r\n");
    BoxRecorder rec;
    EXPECT_GT(mdlExecuteLite::ExecuteLite(readme, QString(), "open"), 0);
    ASSERT_EQ(rec.shellRequests().size(), 1u);
    EXPECT_EQ(rec.shellRequests()[0].file, readme);
    EXPECT_EQ(rec.shellRequests()[0].verb, "open");
}

TEST(mdlExecuteLite, RefusedRequestsGiveZero)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QFile::Permissions exec = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QString script = MakeFile(dir, "run.sh", "#!/bin/sh\necho hi\n", exec);
    const QString launcher = MakeFile(dir, "site.desktop",
                                      "[Desktop Entry]\nType=Application\nExec=sh -c 'echo hi'\n");
    const QString launcherUpper = MakeFile(dir, "SITE.DESKTOP", "[Desktop Entry]\nType=Application\n");
    // Neither the name nor the permissions give this one away; the "[Desktop Entry]" text in its
    // first line is the sole hint that it is a launcher.
    const QString disguised = MakeFile(dir, "notes", "[Desktop Entry]\nType=Application\nExec=true\n");
    QDir(dir.path()).mkdir("folder");
    const QString windowsProgram = MakeFile(dir, "setup.exe", "MZ\x90\x00");
    // Written without the execute bit, unlike run.sh, so a check of the permissions alone would
    // let it through.
    const QString plainScript = MakeFile(dir, "install.sh", "#!/bin/sh\nrm -rf ~\n");
    const QString javaProgram = MakeFile(dir, "tool.jar", "PK\x03\x04");
    const QString javaWebStart = MakeFile(dir, "start.jnlp", "<?xml version=\"1.0\"?>\n<jnlp spec=\"1.0+\">\n");
    // The link carries a harmless .txt name while its target is site.desktop, so judging by the
    // name passed in isn't enough to refuse it.
    const QString linkToLauncher = dir.filePath("readme.txt");
    ASSERT_TRUE(QFile::link(launcher, linkToLauncher));

    struct Case {
        const char* what;
        QString file;
    } cases[] = {
        {"another scheme", "ftp://example.com/file"},
        {"a file address", "file:///bin/sh"},
        {"script scheme", "javascript:alert(1)"},
        {"a program by name", "calc.exe"},
        {"a program by path", "/bin/sh"},
        {"an executable script", script},
        {"a launcher", launcher},
        {"a launcher, upper case", launcherUpper},
        {"a launcher without suffix", disguised},
        {"a link to a launcher", linkToLauncher},
        {"a Windows program", windowsProgram},
        {"a script without execute bit", plainScript},
        {"a Java program", javaProgram},
        {"a Java Web Start file", javaWebStart},
        {"a missing file", dir.filePath("missing.txt")},
        {"a folder", dir.filePath("folder")},
        {"an http address without host", "http:///etc/passwd"},
        {"an empty mail address", "mailto:"},
        {"nothing", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoxRecorder rec;
        // A zero alone could also come from a shell that was asked and declined. The empty request
        // list shows that the refusal came before the shell was reached.
        EXPECT_EQ(mdlExecuteLite::ExecuteLite(c.file, QString(), "open"), 0);
        EXPECT_TRUE(rec.shellRequests().empty());
    }
}

TEST(mdlExecuteLite, ShellRefusalGivesZero)
{
    BoxRecorder rec;
    rec.setShellResult(false);
    EXPECT_EQ(mdlExecuteLite::ExecuteLite("http://example.com/", QString(), "open"), 0);
    // One recorded request tells this case from the refusals above: ExecuteLite did ask the shell,
    // and the 0 comes from the shell's own failure.
    EXPECT_EQ(rec.shellRequests().size(), 1u);
}
