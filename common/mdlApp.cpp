/*
 * Works out where the running program keeps its data and finds its read-only files, and makes its
 * version text and temporary file names. The executable's path is the starting point:
 * ProgramFolderFor weighs the folder around it against the user's data home, and GetAppPath keeps
 * that answer for the rest of the process. A folder given to SetAppPathForTest is looked at on
 * each call, ahead of the kept answer, so it works even after the real folder was settled.
 */
#include "common/mdlApp.h"

#include "platform/VbDate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mdlApp {
namespace {

QString g_testPath;
QString g_testExe;

QString executablePath()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    // Without an application object Qt can't tell the path, so the kernel's link to the running
    // program is resolved instead.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// Every missing folder on the way is made 0700, as the data folders of a user must be.
void MakePrivateFolder(const QString& folder)
{
    const QStringList parts = QDir::cleanPath(folder).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path;
    for (const QString& part : parts) {
        path += QLatin1Char('/') + part;
        const QByteArray name = QFile::encodeName(path);
        // An existing folder makes mkdir fail and so keeps its mode; only folders made here are
        // set to 0700.
        if (::mkdir(name.constData(), 0700) == 0)
            ::chmod(name.constData(), 0700); // whatever the umask
    }
}

} // namespace

QString GetVersionString(bool WithRevision)
{
    QString s = QStringLiteral("Ver.") + QString::number(kVersionMajor) + QLatin1Char('.') +
                FormatNumber(kVersionMinor, QStringLiteral("00"));
    if (WithRevision)
        s += QLatin1Char('.') + FormatNumber(kVersionRevision, QStringLiteral("0000"));
    return s;
}

QString GetAppTitle()
{
    return QLatin1String(kProductName) + QLatin1Char(' ') + GetVersionString(false);
}

QString GetAppPath()
{
    if (!g_testPath.isEmpty())
        return AddPathSeparator(g_testPath);
    // Decided once: a file put beside the executable later must not move the data mid-run.
    static const QString folder = [] {
        const QString exe = executablePath();
        QString f = ProgramFolderFor(exe, UserDataHome());
        // The executable's own folder exists already and must keep its mode; only the user's data
        // folder is made.
        if (f != AddPathSeparator(QFileInfo(exe).absolutePath()))
            MakePrivateFolder(f);
        return f;
    }();
    return folder;
}

QString ProgramFolderFor(const QString& ExeFile, const QString& DataHome)
{
    const QFileInfo exe(ExeFile);
    const QString beside = AddPathSeparator(exe.absolutePath());
    // Cuts the last extension only, as GetExeName does; the two must agree or the settings file
    // beside a portable copy would not be recognised.
    const QString name = exe.completeBaseName();
    for (const QString& kept : {QString::fromLatin1(kBuildTreeMarker), name + QStringLiteral(".ini"),
                                QStringLiteral("log.mdb")})
        if (QFileInfo::exists(beside + kept))
            return beside;
    // For /opt/q/quillet and /home/u/.local/share this gives /home/u/.local/share/quillet/.
    return AddPathSeparator(AddPathSeparator(DataHome) + name);
}

QString UserDataHome()
{
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        if (const passwd* pw = ::getpwuid(::getuid()))
            home = QFile::decodeName(pw->pw_dir);
    return QDir::cleanPath(home + QStringLiteral("/.local/share"));
}

QString GetReadOnlyFile(const QString& Name)
{
    if (!g_testPath.isEmpty())
        return AddPathSeparator(g_testPath) + Name;
    const QString beside = AddPathSeparator(QFileInfo(executablePath()).absolutePath());
    QStringList places = {beside + Name,
                          QDir::cleanPath(beside + QStringLiteral(QUILLET_FILES_FROM_BIN "/")) + QLatin1Char('/') + Name};
    // A portable copy of an installed program still finds what the install put in place.
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir))
            places << AddPathSeparator(QDir::cleanPath(dir)) + QStringLiteral(QUILLET_FILES_FROM_DATA "/") + Name;
    // Order is priority: a file beside the executable hides an installed one, and earlier data
    // folders win over later ones.
    for (const QString& place : places)
        if (QFileInfo::exists(place))
            return place;
    return places.first();
}

QString GetAppId()
{
    return QStringLiteral(QUILLET_APP_ID);
}

QString GetExeName()
{
    if (!g_testPath.isEmpty())
        return g_testExe;
    return QFileInfo(executablePath()).completeBaseName();
}

QString AddPathSeparator(const QString& Path)
{
    // An empty Path comes back as "/", the root folder.
    if (Path.endsWith(QLatin1Char('/')))
        return Path;
    return Path + QLatin1Char('/');
}

bool IsExistDllFunction(const QString& DllName, const QString& FunctionName)
{
    // Loading runs the library's start-up code; RTLD_LAZY lets it load even when functions it
    // calls can't be resolved yet.
    void* lib = dlopen(QFile::encodeName(DllName).constData(), RTLD_LAZY | RTLD_LOCAL);
    if (!lib)
        return false;
    // The search covers the library's own dependencies too, so the function may come from one of
    // those.
    bool found = dlsym(lib, FunctionName.toLatin1().constData()) != nullptr;
    dlclose(lib);
    return found;
}

QString MakeTempFileName(const QString& Path, const QString& Prefix, const QVariant& Data)
{
    QString folder = Path;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::tempPath();
    folder = AddPathSeparator(folder);
    const QString prefix = Prefix.left(3);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // The number runs from 0 to FFFF without padding: prefix "image" and 0x3F give ima3F.TMP.
        QString name = folder + prefix +
                       QString::number(QRandomGenerator::global()->bounded(0x10000), 16).toUpper() +
                       QStringLiteral(".TMP");
        // O_EXCL makes the name ours: no other process can take it between the test and the use.
        int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) {
            // Only a taken name is worth another try; an error such as a missing permission would
            // meet the next name as well.
            if (errno == EEXIST)
                continue;
            return QString();
        }
        if (Data.isValid() && !Data.isNull()) {
            // Only the low eight bits are kept: 321 is stored as 65.
            char byte = static_cast<char>(Data.toInt());
            if (::write(fd, &byte, 1) != 1) {
                ::close(fd);
                ::unlink(QFile::encodeName(name).constData());
                return QString();
            }
            ::close(fd);
        } else {
            ::close(fd);
            ::unlink(QFile::encodeName(name).constData());
        }
        return name;
    }
    return QString();
}

// GetExeName tests the folder, not the name, so an empty folder brings back the real name whatever
// exeName holds.
void SetAppPathForTest(const QString& folder, const QString& exeName)
{
    g_testPath = folder;
    g_testExe = exeName;
}

} // namespace mdlApp
