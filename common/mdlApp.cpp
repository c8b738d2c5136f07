/*
 * Tells the program's version text, folder and file name, and offers helpers for paths, shared
 * libraries and temporary files. Folder and name both derive from executablePath, unless
 * SetAppPathForTest has set a folder; g_testPath then switches both answers over to the test
 * values.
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
#include <unistd.h>

namespace mdlApp {
namespace {

QString g_testPath;
QString g_testExe;

QString executablePath()
{
    // Qt knows the program's path only once an application object exists; before that the system's
    // link to the running program is resolved instead.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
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
    return AddPathSeparator(QFileInfo(executablePath()).absolutePath());
}

QString GetExeName()
{
    if (!g_testPath.isEmpty())
        return g_testExe;
    // Only the last extension is dropped: "a.b.bin" gives "a.b".
    return QFileInfo(executablePath()).completeBaseName();
}

QString AddPathSeparator(const QString& Path)
{
    if (Path.endsWith(QLatin1Char('/')))
        return Path;
    return Path + QLatin1Char('/');
}

bool IsExistDllFunction(const QString& DllName, const QString& FunctionName)
{
    // This really loads the library, running its initialisers, and dlclose gives it up again after
    // the lookup. RTLD_LOCAL keeps its symbols from libraries loaded later.
    void* lib = dlopen(QFile::encodeName(DllName).constData(), RTLD_LAZY | RTLD_LOCAL);
    if (!lib)
        return false;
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
    // Only a name already taken leads to another try. Other errors, such as a folder that cannot
    // be written to, return an empty string at once, as do 1000 taken names.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        QString name = folder + prefix +
                       QString::number(QRandomGenerator::global()->bounded(0x10000), 16).toUpper() +
                       QStringLiteral(".TMP");
        // O_EXCL makes the name ours: no other process can take it between the test and the use.
        int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return QString();
        }
        if (Data.isValid() && !Data.isNull()) {
            // Only the low byte is kept: 300 is stored as 44.
            char byte = static_cast<char>(Data.toInt());
            // A failed write removes the new file, so a caller given an empty name has nothing to
            // clean up.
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

void SetAppPathForTest(const QString& folder, const QString& exeName)
{
    g_testPath = folder;
    g_testExe = exeName;
}

} // namespace mdlApp
