/*
 * Builds icons from the Qt resources under ":/icons/" and caches them by upper-case name, so the
 * files are looked for once per name.
 */
#include "dialogs/mdlResource.h"

#include <QFile>
#include <QHash>

namespace mdlResource {

QIcon LoadResIcon(const QString& Name)
{
    static QHash<QString, QIcon> cache;
    const QString key = Name.toUpper();
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;

    QIcon icon;
    // A name with "/" or "." could reach other resource files.
    if (!key.isEmpty() && !key.contains(QLatin1Char('/')) && !key.contains(QLatin1Char('.'))) {
        const QString base = QStringLiteral(":/icons/") + key;
        if (QFile::exists(base + QStringLiteral(".png")))
            icon.addFile(base + QStringLiteral(".png"));
        // Adds each size that exists, such as "MAINICON-48.png", so QIcon can choose the best
        // match.
        for (int size : {16, 24, 32, 48, 64, 128}) {
            const QString file = base + QLatin1Char('-') + QString::number(size) + QStringLiteral(".png");
            if (QFile::exists(file))
                icon.addFile(file, QSize(size, size));
        }
    }
    // Null icons are cached too, so an unknown name is not searched for again.
    cache.insert(key, icon);
    return icon;
}

} // namespace mdlResource
