#pragma once

#include "common/CIniFile.h"
#include "platform/dao/Database.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// Start-up, settings and shut-down: the program-wide database and settings file, and the
// settings of section Option, one variable per key.
namespace mdlMain {

// The open log database; replaced when it is compacted, closed by EndApplication.
extern dao::DatabasePtr gDB;
// The settings file ("<program>.ini" in the program folder); saved and released by
// EndApplication.
extern std::unique_ptr<CIniFile> gIni;
// The current board (BBS.BBS_ID); key BBS_ID.
extern int32_t gBBS_ID;

// Section Option, named after their keys.
extern bool Timer;                  // timer receiving has no behaviour: always false
extern int32_t Interval;            // 10..120, else 30
extern int32_t AddMax;              // 1..1000, else 100
extern int32_t ReadTiming;          // milliseconds, >= 0, else 1500
extern QString ReplyHeader;
extern QString DateFormat;
extern int32_t Timeout;             // seconds, >= 0, else 60
extern bool SaveSQLDialogPosition;
extern bool SaveLoadDialogPosition;
extern bool AutoCloseImportDialog;
extern bool UseRegExp;
extern bool IgnoreCase;
extern bool ImportReadMode;
extern QString ErrorLogFilePath;    // folders end with "/" after CheckFolders
extern QString CacheFilePath;
extern QString IconFilePath;
extern bool AddTaskTray;
extern bool HideAtMinimazed;
extern bool BlinkIcon;
extern bool NoReadBold;             // read only; never written back
extern bool ExitIfMessageFound;

// The one hand-over of a replaced log database (compaction reopens the file as a new object):
// gDB, when it held OldDB, and every DatabaseHolder of OldDB take NewDB.
void ReplaceDatabase(dao::DatabasePtr OldDB, dao::DatabasePtr NewDB);

// The program's start: single-instance check, splash window, database, settings, web-search
// defaults, data folders, main window. Returns at once, touching no file, when another
// instance runs; returns with gDB empty when no database could be opened (the user has been
// told), also when its tables are not this program's. An error on the way is shown, and Main
// then returns False. True when the main window is up and the event loop should run; the main
// window then ends the program through EndApplication.
bool Main();
// Inside a catch block: the error being handled, in a run-time error box. Start-up and every
// handler end so, never with an error left unhandled.
void ShowUnexpectedError();
// The last code of the program: closes the database, writes section Option and saves the
// whole settings file. Does nothing to the file when Main did not get as far as the settings.
void EndApplication();

void LoadOption();
void SaveOption();
void InitWebSearch();
// True when the icon, cache and error-log folders exist afterwards; asks before creating each
// missing one.
bool CheckFolders();
bool CheckFolder(QString& Path, const QString& Caption);
// Text as CP932 bytes, percent-encoded except for ASCII letters and digits.
QString EncodeURL(const QString& Text);

// Before the application object is made: false, with a line on stderr, when nothing names a
// window system to show the program on (no DISPLAY, no WAYLAND_DISPLAY, no platform given by
// QT_QPA_PLATFORM or -platform).
bool GraphicalSessionFound(int argc, char** argv);
// While On, a window system that cannot be reached while the application object is made ends
// the program with a line on stderr and exit code 1 instead of Qt's abort.
void CatchPlatformFailure(bool On);
// Qt's own texts (file dialog, standard buttons) in Japanese, from the installed translations;
// false when they are not installed.
bool LoadQtTranslation();

// The splash window belongs to a higher library: the program tells how to show it (modeless)
// and how to unload it. Either may be empty.
void SetSplashHooks(std::function<void()> Show, std::function<void()> Unload);
// Likewise the main window: shows it modeless; false when it did not come up (it has then
// ended the program itself, or there is no main window in this build).
void SetMainWindowHook(std::function<bool()> Show);

} // namespace mdlMain
