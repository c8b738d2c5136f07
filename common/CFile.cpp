/*
 * Holds a path as text, lets callers edit its parts, and runs file operations on the result. Two
 * strings are kept: the setters change the wanted path, while the second remembers where the file
 * really is. Nothing on disk changes until Move, Delete or MakeDir is called; Move renames from
 * the remembered place to the wanted one. Reading or replacing the extension looks at the disk, so
 * an entry must exist at the wanted path by then.
 */
#include "common/CFile.h"

#include "common/mdlApp.h"
#include "platform/VbError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

} // namespace

// Both paths start equal, so Move returns false until a setter changes the wanted one.
void CFile::setFullPath(const QString& NewFullPath)
{
    fullPath_ = NewFullPath;
    realPath_ = NewFullPath;
}

QString CFile::Drive() const
{
    // No drive letters here; the first two characters keep the callers' arithmetic.
    return fullPath_.left(2);
}

void CFile::setDrive(const QString& NewDrive)
{
    if (fullPath_.isEmpty() || NewDrive.isEmpty())
        return;
    fullPath_[0] = NewDrive[0];
}

// The closing slash is kept, so Path() + Name() gives back the whole: "/a/b.txt" splits into "/a/"
// and "b.txt".
QString CFile::Path() const
{
    qsizetype i = fullPath_.lastIndexOf(QLatin1Char('/'));
    return i < 0 ? QString() : fullPath_.left(i + 1);
}

// NewPath is joined straight to the name, so it must end in a slash.
void CFile::setPath(const QString& NewPath)
{
    if (fullPath_.isEmpty())
        return;
    fullPath_ = NewPath + Name();
}

QString CFile::Name() const
{
    qsizetype i = fullPath_.lastIndexOf(QLatin1Char('/'));
    return i < 0 ? fullPath_ : fullPath_.mid(i + 1);
}

void CFile::setName(const QString& NewName)
{
    if (fullPath_.isEmpty())
        return;
    fullPath_ = Path() + NewName;
}

QString CFile::NameNotExt() const
{
    // The last dot decides: "a.tar.gz" gives "a.tar".
    QString name = Name();
    qsizetype i = name.lastIndexOf(QLatin1Char('.'));
    return i < 0 ? name : name.left(i);
}

void CFile::setNameNotExt(const QString& NewNameNotExt)
{
    if (fullPath_.isEmpty())
        return;
    QString ext = Ext();
    // The folder marker is not part of the name on disk and must not be appended to it.
    if (ext == QLatin1String("[DIR]"))
        ext.clear();
    fullPath_ = Path() + NewNameNotExt + ext;
}

// Returns 2 for a folder and 1 for anything else; stat follows links, so a link to a folder counts
// as 2.
int CFile::entryKind() const
{
    struct stat st;
    if (::stat(native(fullPath_).constData(), &st) != 0)
        throw VbError(VbErrorNumber::FileNotFound, QStringLiteral("ファイルが見つかりません。"));
    return S_ISDIR(st.st_mode) ? 2 : 1;
}

QString CFile::Ext() const
{
    if (fullPath_.isEmpty())
        return QString();
    if (entryKind() == 2)
        return QStringLiteral("[DIR]");
    QString name = Name();
    qsizetype i = name.lastIndexOf(QLatin1Char('.'));
    return i < 0 ? QString() : name.mid(i);
}

void CFile::setExt(const QString& NewExt)
{
    if (fullPath_.isEmpty())
        return;
    if (entryKind() == 2)
        return;
    QString base = Path() + NameNotExt();
    // NewExt comes without its dot, unlike the result of Ext(), which includes it.
    fullPath_ = NewExt.isEmpty() ? base : base + QLatin1Char('.') + NewExt;
}

int32_t CFile::Size() const
{
    if (fullPath_.isEmpty() || !IsExist())
        return 0;
    qint64 size = QFileInfo(fullPath_).size();
    return static_cast<int32_t>(size);
}

bool CFile::IsExist() const
{
    if (fullPath_.isEmpty())
        return false;
    // The folder listing compares names without regard to letter case.
    QString folder = Path().isEmpty() ? QStringLiteral(".") : Path();
    QDir dir(folder);
    const QString name = Name();
    if (name.isEmpty())
        return false;
    // An exact match settles the answer before the slower listing; a folder of that name gives
    // false.
    QFileInfo exact(fullPath_);
    if (exact.exists())
        return exact.isFile();
    const QStringList entries =
        dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool CFile::IsExistDir() const
{
    QString folder = Path();
    if (folder.isEmpty())
        return false;
    return QFileInfo(folder).isDir();
}

bool CFile::Delete()
{
    if (fullPath_.isEmpty())
        return false;
    QFileInfo fi(fullPath_);
    // A read-only file is not deleted, as on a system that keeps the attribute on the file.
    if (!fi.isFile() || !fi.isWritable())
        return false;
    return ::unlink(native(fullPath_).constData()) == 0;
}

bool CFile::Move()
{
    if (realPath_ == fullPath_)
        return false;
    if (IsExist())
        return false;
    // The remembered path moves on only after success, so a failed rename can be tried again.
    bool ok = QFile::rename(realPath_, fullPath_);
    if (ok)
        realPath_ = fullPath_;
    return ok;
}

bool CFile::MakeDir()
{
    if (IsExistDir())
        return false;
    QString folder = mdlApp::AddPathSeparator(Path());
    return QDir().mkpath(folder);
}

VbDate CFile::fileDateTime(int index) const
{
    if (fullPath_.isEmpty() || !IsExist())
        return VbDate();
    // An exclusive open for writing: a file that is read-only, not ours to write or held by a
    // lock elsewhere gives no date.
    int fd = ::open(native(fullPath_).constData(), O_WRONLY);
    if (fd < 0)
        return VbDate();
    // LOCK_NB makes a held lock fail at once instead of waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return VbDate();
    }
    struct statx stx;
    QDateTime when;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME | STATX_ATIME | STATX_MTIME, &stx) == 0) {
        const struct statx_timestamp* ts = nullptr;
        // Index 0 asks for the creation time; file systems that record none give the modification
        // time instead.
        if (index == 0)
            ts = (stx.stx_mask & STATX_BTIME) ? &stx.stx_btime : &stx.stx_mtime;
        else if (index == 1)
            ts = &stx.stx_atime;
        else
            ts = &stx.stx_mtime;
        when = QDateTime::fromSecsSinceEpoch(ts->tv_sec);
    }
    ::flock(fd, LOCK_UN);
    ::close(fd);
    // Still invalid if statx failed, as nothing was assigned.
    if (!when.isValid())
        return VbDate();
    return VbDate::fromDateTime(when);
}
