// What `cmake --install` puts in place and how an installed, a portable and a build-folder copy
// pick their data folder. The suite installs once into tests/install-root (prefix/ with
// --prefix, stage/usr/ with DESTDIR) before these tests run.
#include "common/mdlApp.h"
#include "support/QtPrint.h"
#include "support/TempFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The tests share the trees under kRoot, so they only read them. Whatever has to alter an install
// works on the copy that InstalledCopy makes.
const QString kRoot = QStringLiteral(QUILLET_BINARY_DIR "/tests/install-root");
const QString kPrefix = kRoot + QStringLiteral("/prefix");
// Test executable copied into place under the name quillet. Called with "where" or "run", it
// reports on its standard output, which the tests compare or wait on.
const QString kProbe = QStringLiteral(QUILLET_TEST_PROGRAM_DIR "/install_probe");

QString id() { return mdlApp::GetAppId(); }

// Returns the permission bits together with setuid, setgid and sticky, or -1 when stat fails, a
// value no real mode can equal. The mask drops the file type: st_mode 0100600 gives 0600. A
// symbolic link reports the mode of its target.
int modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Every file and folder under root with its mode, and each file's hash.
QStringList snapshot(const QString& root)
{
    QStringList out;
    // Hidden and System bring in dot files, broken links and special files. Without them a stray
    // one written into an install would go unnoticed.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // An entry reads like "bin/quillet 755 <hash>", and a folder's entry stops after the mode.
        // Times are left out, so rewriting a file with the same bytes and mode does not count as a
        // change.
        QString line = QDir(root).relativeFilePath(path) + QLatin1Char(' ') + QString::number(modeOf(path), 8);
        if (it.fileInfo().isFile()) {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            line += QLatin1Char(' ') + QString::fromLatin1(
                QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
        }
        out << line;
    }
    // QDirIterator promises no order, and two snapshots are compared as lists.
    out.sort();
    return out;
}

// The files (no folders) under root, relative to it.
QStringList filesUnder(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

QStringList expectedFiles()
{
    // Compared for exact equality with both install trees and the package, so a newly installed
    // file needs an entry here.
    QStringList out = {
        "bin/quillet",
        "share/applications/" + id() + ".desktop",
        "share/doc/quillet/ReadMe.txt",
        "share/doc/quillet/changelog.gz",
        "share/doc/quillet/copyright",
        "share/man/man1/quillet.1.gz",
        "share/metainfo/" + id() + ".metainfo.xml",
        "share/quillet/ReadMe.txt",
    };
    // The icon sizes come from the source folder, so adding a size there needs no change here.
    const QStringList icons = QDir(QStringLiteral(QUILLET_SOURCE_DIR "/resources/icons"))
                                  .entryList({QStringLiteral("MAINICON-*.png")}, QDir::Files);
    for (QString icon : icons) {
        // "MAINICON-48.png" becomes "48", which gives share/icons/hicolor/48x48/apps/. remove()
        // edits the string in place, hence the loop takes each name by value.
        const QString size = icon.remove(QStringLiteral("MAINICON-")).remove(QStringLiteral(".png"));
        out << "share/icons/hicolor/" + size + "x" + size + "/apps/" + id() + ".png";
    }
    out.sort();
    return out;
}

struct Ran {
    // Stays -1 when the program did not start, ran out of time or crashed, so a check for 0 also
    // covers those cases.
    int code = -1;
    QString out;
};

// Runs a program to its end, or until timeoutMs has passed, and returns whatever it printed either
// way. Tests that need to talk to a process while it is running use InstalledCopy::startUntil
// instead.
Ran run(const QString& program, const QStringList& args, int timeoutMs = 60000,
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    // Errors and warnings land in the same text as normal output, so failure messages show them
    // and an empty result means both channels were silent.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    Ran r;
    if (p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit)
        r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAll());
    return r;
}

QString tool(const char* name)
{
    // Empty when the program is not on PATH; callers assert on that before running it.
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// Key=value lines of a desktop entry's main group.
QMap<QString, QString> desktopEntry(const QString& file)
{
    QMap<QString, QString> keys;
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Splits at the first '=', so a value may itself contain one. Blank lines, lines without
        // '=' and lines with an empty key are passed over. A localised key keeps its suffix, as in
        // "GenericName[ja]".
        if (eq > 0)
            keys.insert(line.left(eq), line.mid(eq + 1));
    }
    return keys;
}

class Install : public ::testing::Test {
protected:
    // InstalledCopy inherits this, so the check runs once for each of the two suites.
    static void SetUpTestSuite() { ASSERT_TRUE(QFileInfo(kPrefix + "/bin/quillet").isExecutable()) << "install-root is made by ctest"; }
};

TEST_F(Install, PutsTheProgramWithItsMenuEntryIconsMetadataAndHelpInPlace)
{
    // Equality works both ways: a missing file fails, and so does one too many.
    EXPECT_EQ(filesUnder(kPrefix), expectedFiles());
    EXPECT_EQ(filesUnder(kRoot + "/stage/usr"), expectedFiles()) << "DESTDIR staging";
    for (const char* help : {"/share/quillet/ReadMe.txt", "/share/doc/quillet/ReadMe.txt"})
        EXPECT_EQ(TempFolder::read(kPrefix + help), TempFolder::read(QStringLiteral(QUILLET_SOURCE_DIR "/ReadMe.txt")))
            << help;
    for (const QString& file : expectedFiles()) {
        if (!file.endsWith(".png"))
            continue;
        // Field 3 of "share/icons/hicolor/48x48/apps/..." is "48x48", counting from 0. An image
        // that cannot be loaded has size 0x0 and fails the comparison as well.
        const QString size = file.section('/', 3, 3);
        const QImage icon(kPrefix + "/" + file);
        EXPECT_EQ(QString("%1x%2").arg(icon.width()).arg(icon.height()), size) << file.toStdString();
    }

    const auto entry = desktopEntry(kPrefix + "/share/applications/" + id() + ".desktop");
    EXPECT_EQ(entry.value("Exec"), "quillet");
    EXPECT_EQ(entry.value("Icon"), id());
    EXPECT_EQ(entry.value("Terminal"), "false");
    EXPECT_EQ(entry.value("Categories"), "Network;News;");
    // The class X11 gives the program's windows: the executable's name.
    EXPECT_EQ(entry.value("StartupWMClass"), "quillet");
    EXPECT_EQ(entry.value("GenericName[ja]"), QString::fromUtf8("「Sorvane」掲示板ビューア"));

    const QString meta = QString::fromUtf8(TempFolder::read(kPrefix + "/share/metainfo/" + id() + ".metainfo.xml"));
    EXPECT_TRUE(meta.contains("<id>" + id() + "</id>"));
    EXPECT_TRUE(meta.contains("<launchable type=\"desktop-id\">" + id() + ".desktop</launchable>"));
    // Built from the program's own constants, so raising the version also requires a matching
    // release entry in the metadata. The closing quote in the search keeps 1.2.3 from matching
    // 1.2.30.
    const QString version = QString("%1.%2.%3").arg(mdlApp::kVersionMajor).arg(mdlApp::kVersionMinor).arg(mdlApp::kVersionRevision);
    EXPECT_TRUE(meta.contains("<release version=\"" + version + "\"")) << meta.toStdString();
    EXPECT_FALSE(meta.contains("project_license"));
}

TEST_F(Install, DesktopEntryAndMetadataValidate)
{
    const QString desktopValidate = tool("desktop-file-validate");
    const QString appstream = tool("appstreamcli");
    // A missing validator fails the test instead of skipping it.
    ASSERT_FALSE(desktopValidate.isEmpty()) << "tools/build.sh installs desktop-file-utils";
    ASSERT_FALSE(appstream.isEmpty()) << "tools/build.sh installs appstream";
    const Ran d = run(desktopValidate, {kPrefix + "/share/applications/" + id() + ".desktop"});
    EXPECT_EQ(d.code, 0) << d.out.toStdString();
    EXPECT_EQ(d.out, "") << "no warnings either";
    // --no-net stops the validator from checking remote addresses, so the result does not depend
    // on a connection.
    const Ran a = run(appstream, {"validate", "--no-net", kPrefix + "/share/metainfo/" + id() + ".metainfo.xml"});
    EXPECT_EQ(a.code, 0) << a.out.toStdString();
}

// Made without the library-dependency scan (dpkg-shlibdeps may be missing here): the file
// list and the fields that do not depend on it.
TEST_F(Install, PackageHoldsTheSameFiles)
{
    const QString dpkgDeb = tool("dpkg-deb");
    ASSERT_FALSE(dpkgDeb.isEmpty());
    TempFolder tmp;
    const Ran made = run(QStringLiteral(QUILLET_CPACK_COMMAND),
                         {"--config", QUILLET_BINARY_DIR "/CPackConfig.cmake", "-B", tmp.path(),
                          "-D", "CPACK_DEBIAN_PACKAGE_SHLIBDEPS=OFF"}, 120000);
    ASSERT_EQ(made.code, 0) << made.out.toStdString();
    const QStringList debs = QDir(tmp.path()).entryList({"*.deb"}, QDir::Files);
    // Has to be fatal: the lines below index debs[0].
    ASSERT_EQ(debs.size(), 1);
    const QString deb = tmp.file(debs[0]);
    const QString version = QString("%1.%2.%3").arg(mdlApp::kVersionMajor).arg(mdlApp::kVersionMinor).arg(mdlApp::kVersionRevision);
    EXPECT_TRUE(debs[0].startsWith("quillet_" + version + "_")) << debs[0].toStdString();

    const Ran list = run(dpkgDeb, {"-c", deb});
    ASSERT_EQ(list.code, 0) << list.out.toStdString();
    QStringList files;
    // dpkg-deb -c lists entries as tar does: folders start with 'd' and the path is the last
    // field, so "-rwxr-xr-x ... ./usr/bin/quillet" becomes "bin/quillet". A file packaged outside
    // /usr keeps its leading "./" and so breaks the comparison.
    for (const QString& line : list.out.split('\n', Qt::SkipEmptyParts))
        if (!line.startsWith('d'))
            files << line.section(' ', -1).remove(QRegularExpression("^\\./usr/"));
    files.sort();
    EXPECT_EQ(files, expectedFiles());

    const Ran fields = run(dpkgDeb, {"-f", deb, "Package", "Version", "Depends", "Recommends"});
    EXPECT_TRUE(fields.out.contains("Package: quillet\n")) << fields.out.toStdString();
    EXPECT_TRUE(fields.out.contains("Version: " + version + "\n")) << fields.out.toStdString();
    // Cuts out the rest of the Depends line alone, so a package that is merely recommended does
    // not satisfy the check.
    for (const char* needed : {"xdg-utils", "qt6-translations-l10n", "fonts-vlgothic"})
        EXPECT_TRUE(fields.out.section("Depends:", 1).section('\n', 0, 0).contains(needed)) << needed;
    EXPECT_TRUE(fields.out.contains("Recommends: qt6-wayland")) << fields.out.toStdString();
}

// An installed copy: a temporary prefix holding the install, its program replaced by the probe.
class InstalledCopy : public Install {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // cp -a keeps the modes. As prefix() does not exist yet, the copy becomes that folder
        // rather than a folder inside it.
        ASSERT_EQ(run("cp", {"-a", kPrefix, prefix()}).code, 0);
        // QFile::copy refuses to overwrite, so the real program has to go first.
        QFile::remove(prefix() + "/bin/quillet");
        ASSERT_TRUE(QFile::copy(kProbe, prefix() + "/bin/quillet"));
        QDir().mkpath(home());
    }
    QString prefix() const { return tmp.file("prefix"); }
    QString home() const { return tmp.file("home"); }
    // Points HOME and the data home into the temporary folder, whatever the caller's environment
    // says. An empty dataHome removes the variable altogether, which exercises the default
    // location under home().
    QProcessEnvironment env(const QString& dataHome) const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("HOME", home());
        if (dataHome.isEmpty())
            e.remove("XDG_DATA_HOME");
        else
            e.insert("XDG_DATA_HOME", dataHome);
        // Names the shared install, not the copy in prefix(). That lets the tests tell which of
        // the two a help path came from.
        e.insert("XDG_DATA_DIRS", kPrefix + "/share");
        // Lets the programs run without a display.
        e.insert("QT_QPA_PLATFORM", "offscreen");
        return e;
    }
    // Starts program (the probe unless given) and reads its output until a line says until.
    static QString startUntil(QProcess& p, const QString& program, const QStringList& args,
                              const QProcessEnvironment& e, const char* until)
    {
        p.setProcessEnvironment(e);
        p.start(program, args);
        QByteArray said;
        // Text accumulates, so a marker split over two reads is still found. The 30 seconds start
        // afresh with every piece of output. The loop also ends when the process exits or falls
        // silent, so callers must check the returned text themselves.
        while (!said.contains(QByteArray(until) + '\n') && p.waitForReadyRead(30000))
            said += p.readAllStandardOutput();
        return QString::fromUtf8(said);
    }
    // Ends a process started with "run" by closing its standard input, then expects a normal exit
    // with code 0.
    static bool endsWell(QProcess& p)
    {
        p.closeWriteChannel();
        // waitForFinished also returns false for a process that has already ended, so the state is
        // checked first.
        if (p.state() != QProcess::NotRunning && !p.waitForFinished(30000))
            return false;
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    QString where(const QString& program, const QProcessEnvironment& e) const
    {
        QProcess p;
        // The probe's help line carries a path after the word, so the marker is not met and
        // reading goes on until the probe ends, which yields its whole output.
        const QString said = startUntil(p, program, {"where"}, e, "help");
        if (p.state() != QProcess::NotRunning && !p.waitForFinished(30000))
            return said + "(still running)";
        // The suffix makes the exact comparisons in the callers fail even if the printed lines
        // were right.
        return said + (p.exitCode() == 0 ? "" : "(failed)");
    }

    TempFolder tmp;
};

TEST_F(InstalledCopy, KeepsItsDataInTheUsersFolderAndNothingInThePrefix)
{
    const QStringList prefixBefore = snapshot(prefix());
    const QStringList installBefore = snapshot(kPrefix);
    const QString data = tmp.file("data") + "/quillet/";

    // Stays running through most of the test: the second start has to find it, and the other
    // folder's process has to run beside it.
    QProcess first;
    const QString said = startUntil(first, prefix() + "/bin/quillet", {"run"}, env(tmp.file("data")), "ready");
    ASSERT_TRUE(said.contains("ready")) << said.toStdString();
    // The questions name the folders it makes.
    EXPECT_TRUE(said.contains(QString::fromUtf8("アイコンフォルダ\"") + data + "image/\"")) << said.toStdString();
    EXPECT_TRUE(said.contains(QString::fromUtf8("キャッシュフォルダ\"") + data + "cache/\"")) << said.toStdString();
    for (const char* file : {"log.mdb", "quillet.ini", "cookies.txt"})
        EXPECT_TRUE(QFileInfo(data + file).isFile()) << file;
    for (const char* folder : {"image", "cache"})
        EXPECT_TRUE(QFileInfo(data + folder).isDir()) << folder;
    EXPECT_EQ(modeOf(data + "cookies.txt"), 0600);
    EXPECT_EQ(modeOf(data), 0700);
    EXPECT_EQ(modeOf(tmp.file("data")), 0700) << "a data home it had to make";
    EXPECT_TRUE(QDir(home()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

    // The installed program itself, started again for the same folder: the first comes forward.
    const Ran second = run(kPrefix + "/bin/quillet", {}, 30000, env(tmp.file("data")));
    // Exit code 0 within 30 seconds means this start did not stay open as an instance of its own;
    // a timeout would give -1. The two executables lie in different folders and share only the
    // data folder.
    EXPECT_EQ(second.code, 0) << second.out.toStdString();
    QString firstSaid;
    while (!firstSaid.contains("activated\n") && first.waitForReadyRead(10000))
        firstSaid += QString::fromUtf8(first.readAllStandardOutput());
    EXPECT_TRUE(firstSaid.contains("activated")) << firstSaid.toStdString();

    // Another data folder runs beside it.
    QProcess other;
    const QString otherSaid = startUntil(other, prefix() + "/bin/quillet", {"run"}, env(tmp.file("data2")), "ready");
    EXPECT_TRUE(otherSaid.contains("ready")) << otherSaid.toStdString();
    EXPECT_TRUE(QFileInfo(tmp.file("data2/quillet/log.mdb")).isFile());
    // Starting the other process must not have ended the first.
    EXPECT_EQ(first.state(), QProcess::Running);

    EXPECT_TRUE(endsWell(other));
    // Both processes have to be finished before the checks below: the settings are looked for
    // after the exit, and the snapshots should also cover anything written while closing.
    EXPECT_TRUE(endsWell(first));
    EXPECT_TRUE(QString::fromUtf8(TempFolder::read(data + "quillet.ini")).contains("[Option]")) << "written at the end";
    EXPECT_EQ(snapshot(prefix()), prefixBefore);
    EXPECT_EQ(snapshot(kPrefix), installBefore);
}

TEST_F(InstalledCopy, FindsItsDataHomeAndItsHelp)
{
    const QString program = prefix() + "/bin/quillet";
    const QString help = "help " + prefix() + "/share/quillet/ReadMe.txt\n";
    // The help is expected from the copy's own prefix although XDG_DATA_DIRS names the shared
    // install, so the one belonging to the program must win.
    EXPECT_EQ(where(program, env(tmp.file("xdg"))), "folder " + tmp.file("xdg/quillet/\n") + help);
    EXPECT_EQ(modeOf(tmp.file("xdg/quillet")), 0700);

    // Without XDG_DATA_HOME: under the home, every folder made private.
    EXPECT_EQ(where(program, env(QString())), "folder " + home() + "/.local/share/quillet/\n" + help);
    for (const char* made : {"/.local", "/.local/share", "/.local/share/quillet"})
        EXPECT_EQ(modeOf(home() + made), 0700) << made;
}

// A data folder that cannot be made (a file stands in the way, which stops root too): the
// error names it, and the program ends without writing anywhere else.
TEST_F(InstalledCopy, ADataFolderItCannotMakeIsNamedInTheError)
{
    // With a plain file at this path, no folder can be created at "file/data" below it.
    tmp.write("file", "");
    const QStringList before = snapshot(prefix());
    QProcess p;
    const QString said = startUntil(p, prefix() + "/bin/quillet", {"run"}, env(tmp.file("file/data")), "failed");
    const QString database = tmp.file("file/data/quillet/log.mdb");
    EXPECT_TRUE(said.contains(QString::fromUtf8("box データベースファイル(") + database + QString::fromUtf8(")を作成できませんでした。")))
        << said.toStdString();
    EXPECT_TRUE(said.contains("failed")) << said.toStdString();
    p.closeWriteChannel();
    if (p.state() != QProcess::NotRunning)
        p.waitForFinished(30000);
    // endsWell does not fit here, since it expects 0: the failed start has to end with exit code
    // 1.
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_EQ(snapshot(prefix()), before);
    EXPECT_TRUE(QDir(home()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

// The executable copied into a folder of its own keeps its data there and still finds the
// installed help, or the help beside it when there is one.
TEST_F(InstalledCopy, PortableCopyKeepsUsingItsOwnFolder)
{
    // An empty quillet.ini or log.mdb beside the program is enough to make the copy portable. The
    // third case adds a help file, which then takes precedence over the installed one.
    struct Case {
        QStringList beside;
        const char* help;   // relative to the portable folder, or nullptr for the install's
    } cases[] = {
        {{"quillet.ini"}, nullptr},
        {{"log.mdb"}, nullptr},
        {{"quillet.ini", "ReadMe.txt"}, "ReadMe.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beside.join(' ').toStdString());
        TempFolder portable;
        ASSERT_TRUE(QFile::copy(kProbe, portable.file("quillet")));
        for (const QString& name : c.beside)
            portable.write(name, "");
        // The installed help is the one under kPrefix, found through XDG_DATA_DIRS, because a
        // portable folder has no share folder of its own.
        const QString help = c.help ? portable.file(c.help) : kPrefix + "/share/quillet/ReadMe.txt";
        EXPECT_EQ(where(portable.file("quillet"), env(tmp.file("data"))),
                  "folder " + portable.path() + "/\nhelp " + help + "\n");
        // A data home is offered in the environment, yet a portable copy must not even create it.
        EXPECT_FALSE(QFileInfo::exists(tmp.file("data")));
    }
}

} // namespace
