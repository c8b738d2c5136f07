#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>

// Who the program is and where it lives.
namespace mdlApp {

inline constexpr const char* kProductName = "Quillet";
inline constexpr int16_t kVersionMajor = 0;
inline constexpr int16_t kVersionMinor = 50;
inline constexpr int16_t kVersionRevision = 112;

QString GetAppTitle();
QString GetVersionString(bool WithRevision);
// The program folder, ending with "/".
QString GetAppPath();
// The program file's name without folder and extension ("quillet"); the settings file is
// GetAppPath() + GetExeName() + ".ini".
QString GetExeName();
QString AddPathSeparator(const QString& Path);
bool IsExistDllFunction(const QString& DllName, const QString& FunctionName);
// A name in Path (the temporary folder when Path is empty or missing) that no file has:
// the first three characters of Prefix, a hexadecimal number and ".TMP". With Data given the
// file is kept and holds Data as its one byte.
QString MakeTempFileName(const QString& Path, const QString& Prefix, const QVariant& Data = QVariant());

// Tests only: the program folder (and the program file's name) to use in place of the
// executable's. An empty folder puts back the real one.
void SetAppPathForTest(const QString& folder, const QString& exeName = QStringLiteral("quillet"));

} // namespace mdlApp
