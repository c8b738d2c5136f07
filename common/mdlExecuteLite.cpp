#include "common/mdlExecuteLite.h"

#include "platform/Interaction.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>
#include <QUrl>

namespace mdlExecuteLite {
namespace {

bool IsWebOrMailAddress(const QString& file)
{
    const QUrl url(file.trimmed());
    if (!url.isValid())
        return false;
    if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0)
        return !url.path().isEmpty();
    return IsWebAddress(file);
}

// Types the desktop runs rather than shows: programs and scripts (application/x-executable
// is the parent of every script type), launchers, and Windows and Java programs and links to
// them, which an installed Wine or Java Web Start would start.
bool IsProgramType(const QMimeType& type)
{
    static const char* const programs[] = {
        "application/x-executable", "application/x-desktop", "application/x-ms-dos-executable",
        "application/x-msdownload", "application/x-msi", "application/x-ms-shortcut",
        "application/x-java-archive", "application/x-java-jnlp-file",
    };
    for (const char* name : programs)
        if (type.inherits(QLatin1String(name)))
            return true;
    return false;
}

// A document the desktop opens in a viewer: never a program, a file with its execute bit,
// or a launcher. A link is judged by its own name and by its target.
bool IsOpenableFile(const QFileInfo& fi)
{
    if (!fi.isFile() || fi.isExecutable())
        return false;
    QMimeDatabase db;
    for (const QFileInfo& f : {fi, QFileInfo(fi.canonicalFilePath())}) {
        if (f.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0)
            return false;
        if (IsProgramType(db.mimeTypeForFile(f)))
            return false;
    }
    return true;
}

} // namespace

bool IsWebAddress(const QString& Address)
{
    const QUrl url(Address.trimmed());
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

void InitShellExecuteInfo(ShellExecuteInfo& Info)
{
    Info = ShellExecuteInfo{};
    Info.Size = kInfoSize;
    Info.Owner = kDesktopWindow;
    Info.Flags = kConnectNetworkDrives | kNoErrorUi;
    Info.Show = kShowDefault;
    Info.Verb = QStringLiteral("open");
}

int32_t ExecuteLite(const QString& File, const QString& Parameters, const QString& Verb)
{
    ShellExecuteInfo info;
    InitShellExecuteInfo(info);
    info.File = File;
    info.Parameters = Parameters;
    if (!Verb.isEmpty())
        info.Verb = Verb;

    if (IsWebOrMailAddress(info.File)) {
        info.File = info.File.trimmed();
    } else {
        if (info.File.isEmpty())
            return 0;
        const QFileInfo fi(info.File);
        if (!IsOpenableFile(fi))
            return 0;
        info.File = fi.absoluteFilePath();
    }
    if (!Interaction::ShellOpen(info.Verb, info.File, info.Parameters))
        return 0;
    return static_cast<int32_t>(info.Owner);
}

int32_t ExecuteWebAddress(const QString& Address)
{
    if (!IsWebAddress(Address))
        return 0;
    return ExecuteLite(Address, QString(), QStringLiteral("open"));
}

} // namespace mdlExecuteLite
