#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>

// Who the program is and where it lives.
namespace mdlApp {

inline constexpr const char* kProductName = "Quillet";
// The version is the project's (CMakeLists.txt), so the package and its metadata say the same.
inline constexpr int16_t kVersionMajor = QUILLET_VERSION_MAJOR;
inline constexpr int16_t kVersionMinor = QUILLET_VERSION_MINOR;
inline constexpr int16_t kVersionRevision = QUILLET_VERSION_PATCH;
// The file the build leaves beside the executables it makes; an install never copies it.
inline constexpr const char* kBuildTreeMarker = "build-tree.txt";

QString GetAppTitle();
QString GetVersionString(bool WithRevision);
// The program folder, ending with "/": where the settings, log.mdb, cookies.txt, the image,
// cache and error-log folders live. It is the executable's folder for a copy run where it was
// built (kBuildTreeMarker beside it) and for a portable copy (its folder already holds the
// settings file or log.mdb); otherwise, for an installed copy, the user's own data folder
// (UserDataHome() + GetExeName()), made private (0700) when missing, whoever runs it: an
// installed copy never writes beside itself.
QString GetAppPath();
// The folder GetAppPath() stands for when the executable is ExeFile and the user's data
// folders are under DataHome; nothing is made.
QString ProgramFolderFor(const QString& ExeFile, const QString& DataHome);
// The user's data folders: $XDG_DATA_HOME when it is an absolute path, otherwise
// $HOME/.local/share (the home of the account when HOME is empty).
QString UserDataHome();
// A file the program only reads (ReadMe.txt): beside the executable when it is there,
// otherwise where the install put it. The first place when it is nowhere.
QString GetReadOnlyFile(const QString& Name);
// The one name of the program on the desktop: its menu entry, icons and metadata.
QString GetAppId();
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
