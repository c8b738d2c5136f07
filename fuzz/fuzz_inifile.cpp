// A settings file may be edited by hand or damaged: loading any bytes must not crash, and every
// section and key it reports must be readable.
#include "common/CIniFile.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = QStringLiteral("/tmp/quillet-fuzz-ini-%1.ini").arg(::getpid());
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    CIniFile ini;
    if (ini.Load(path)) {
        for (const QString& section : ini.Sections()) {
            ini.setNowSection(section);
            for (const QString& key : ini.Keys()) {
                (void)ini.Data(key);
                (void)ini.InitData(key, 1, 0);
                (void)ini.InitData(key, 3, false);
            }
        }
    }
    return 0;
}
