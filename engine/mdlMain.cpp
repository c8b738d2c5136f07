/*
 * Starts and stops the program and holds the state its parts share: the open log database, the
 * settings file and the options read from it. Main opens and checks the database, loads the
 * settings, makes sure the folders exist and then hands over to the main window through a hook, so
 * nothing here depends on the window code. EndApplication is the counterpart: it closes the
 * database and writes the options back. ReplaceDatabase swaps the shared database while the
 * program runs. The remaining functions encode search text for URLs and deal with Qt's start:
 * display check, failure text and Japanese translation.
 */
#include "engine/mdlMain.h"

#include "common/CFile.h"
#include "common/mdlApp.h"
#include "common/mdlPrevInstance.h"
#include "engine/DatabaseHolder.h"
#include "engine/mdlMakeDB.h"
#include "platform/AnsiCodePage.h"
#include "platform/Interaction.h"
#include "platform/dao/Field.h"
#include "platform/dao/Recordset.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>

namespace mdlMain {

// Null until Main has opened the file, after a failed table check and after EndApplication.
// ReplaceDatabase may also leave it null, when the file could not be reopened.
dao::DatabasePtr gDB;
// Exists only from the point in Main where the database is known to be usable until
// EndApplication. EndApplication takes null as the sign that no options were loaded and so none
// may be written.
std::unique_ptr<CIniFile> gIni;
// 0 means that no board is selected; LoadOption puts 0 here when it finds no row with a ListOrder
// of 0 or more.
int32_t gBBS_ID = 0;

// The values from here on hold only until LoadOption runs. It passes its own defaults to the
// readers, so a changed default has to be changed in both places.
bool Timer = false;
int32_t Interval = 30;
int32_t AddMax = 100;
int32_t ReadTiming = 1500;
QString ReplyHeader;
QString DateFormat;
int32_t Timeout = 60;
bool SaveSQLDialogPosition = true;
bool SaveLoadDialogPosition = true;
bool AutoCloseImportDialog = false;
bool UseRegExp = true;
bool IgnoreCase = true;
bool ImportReadMode = false;
QString ErrorLogFilePath;
QString CacheFilePath;
QString IconFilePath;
bool AddTaskTray = true;
bool HideAtMinimazed = false;
bool BlinkIcon = true;
bool NoReadBold = true;
bool ExitIfMessageFound = false;

namespace {

// Hooks set from outside before Main runs. Main tests each one before calling it, so the splash
// hooks may stay unset; without the main window hook Main returns false.
std::function<void()> g_showSplash;
std::function<void()> g_unloadSplash;
std::function<bool()> g_showMainWindow;

// The kind passed to InitData. Each reader below pairs it with the matching conversion of the
// result, so the two must be changed together.
enum IniType { kText = 0, kLong = 1, kBoolean = 3 };

// Like the other readers and writers here, this works on the section last given to setNowSection
// and needs gIni to exist.
int32_t readLong(const char* key, int32_t def)
{
    return gIni->InitData(QLatin1String(key), kLong, def).toInt();
}

bool readBool(const char* key, bool def)
{
    return gIni->InitData(QLatin1String(key), kBoolean, def).toBool();
}

QString readText(const char* key, const QString& def)
{
    return gIni->InitData(QLatin1String(key), kText, def).toString();
}

void writeLong(const char* key, int32_t value)
{
    gIni->setData(QLatin1String(key), QString::number(value));
}

// Stored as the English words, whatever the system language.
void writeBool(const char* key, bool value)
{
    gIni->setData(QLatin1String(key), value ? QStringLiteral("True") : QStringLiteral("False"));
}

void writeText(const char* key, const QString& value)
{
    gIni->setData(QLatin1String(key), value);
}

// The first BBS_ID of a query; 0 when there is none. A database error counts as no row: the
// main window then stops the program for want of a board.
int32_t firstBBS_ID(const QString& sql)
{
    // Caught here so that LoadOption can go on with 0 and still read the other settings; otherwise
    // the error would end the start in Main's handler.
    try {
        auto rs = gDB->OpenRecordset(sql, dao::dbOpenSnapshot);
        int32_t id = 0;
        if (!rs->isEOF())
            id = rs->Fields(QStringLiteral("BBS_ID")).Value().toInt();
        rs->Close();
        return id;
    } catch (const VbError&) {
        return 0;
    }
}

// The caller must have checked that gDB is not null. A failing Close is ignored because the
// reference is dropped either way, and callers rely on gDB being null afterwards.
void closeDatabase()
{
    try {
        gDB->Close();
    } catch (const VbError&) {
    }
    gDB.reset();
}

} // namespace

void SetSplashHooks(std::function<void()> Show, std::function<void()> Unload)
{
    g_showSplash = std::move(Show);
    g_unloadSplash = std::move(Unload);
}

void SetMainWindowHook(std::function<bool()> Show)
{
    g_showMainWindow = std::move(Show);
}

bool Main()
{
    // Before any question or file: a second copy must not race the first through the
    // database's creation or conversion.
    if (mdlPrevInstance::CheckPrevInstance())
        return false;

    // Everything from here on may throw, database errors included. The handler at the end reports
    // it, removes the splash and turns it into a plain false.
    try {
        if (g_showSplash)
            g_showSplash();
        // Handles the waiting window events so that the splash can appear before the opening of
        // the database keeps this thread busy.
        Interaction::DoEvents();

        const QString file = mdlApp::GetAppPath() + QStringLiteral("log.mdb");
        gDB = mdlMakeDB::OpenLogDatabase(file);
        if (gDB) {
            // A file made or changed by another program: its rows cannot be read as messages.
            const QStringList problems = mdlMakeDB::TableProblems(gDB);
            if (!problems.isEmpty()) {
                Interaction::MsgBox(file + QStringLiteral("は、このプログラムのデータベースとして使えません。") +
                                        QStringLiteral("\r\n") + problems.join(QStringLiteral("\r\n")),
                                    Interaction::vbCritical, mdlApp::GetAppTitle());
                // This empties gDB, so the block below also ends the program in this case: the
                // user sees the reason first and then the closing message.
                closeDatabase();
            }
        }
        if (!gDB) {
            Interaction::MsgBox(QStringLiteral("プログラムを終了します。"), Interaction::vbInformation,
                                mdlApp::GetAppTitle());
            if (g_unloadSplash)
                g_unloadSplash();
            return false;
        }

        // Created only after the database has passed its checks. If it were made earlier,
        // EndApplication would write default options over the user's file after a failed start.
        gIni = std::make_unique<CIniFile>();
        gIni->Load(mdlApp::GetAppPath() + mdlApp::GetExeName() + QStringLiteral(".ini"));

        // The order matters: LoadOption needs both gDB and gIni, and CheckFolders works on the
        // three paths LoadOption has read. The result of CheckFolders is not used, so a refused or
        // failed folder does not stop the start.
        LoadOption();
        InitWebSearch();
        CheckFolders();

        return g_showMainWindow && g_showMainWindow();
    } catch (...) {
        ShowUnexpectedError();
        if (g_unloadSplash)
            g_unloadSplash();
        return false;
    }
}

// Call this only from inside a catch block: the bare throw raises the current exception again to
// learn its type, and with none active it would terminate the program. Exceptions not derived from
// std::exception give the general text alone.
void ShowUnexpectedError()
{
    QString text = QStringLiteral("実行時エラー");
    try {
        throw;
    } catch (const std::exception& e) {
        text += QStringLiteral("\r\n") + QString::fromUtf8(e.what());
    } catch (...) {
    }
    Interaction::MsgBox(text, Interaction::vbCritical, mdlApp::GetAppTitle());
}

void LoadOption()
{
    gIni->setNowSection(QStringLiteral("Option"));

    // The saved board counts only if its row still exists with a ListOrder of 0 or more. Say 7 was
    // saved and board 7 now has ListOrder -1: the first query gives 0, and the second picks the
    // board with the lowest ListOrder from 0 up.
    gBBS_ID = readLong("BBS_ID", 0);
    if (firstBBS_ID(QStringLiteral("SELECT BBS_ID") + QStringLiteral("  FROM BBS") +
                    QStringLiteral(" WHERE BBS_ID = ") + QString::number(gBBS_ID) +
                    QStringLiteral("   AND ListOrder >= 0")) == 0)
        gBBS_ID = 0;
    if (gBBS_ID == 0)
        gBBS_ID = firstBBS_ID(QStringLiteral("SELECT BBS_ID") + QStringLiteral("  FROM BBS") +
                              QStringLiteral(" WHERE ListOrder = (SELECT Min(ListOrder)") +
                              QStringLiteral("                      FROM BBS") +
                              QStringLiteral("                     WHERE ListOrder >= 0)"));

    Timer = readBool("Timer", false);
    Timer = false;
    Interval = readLong("Interval", 30);
    // An out-of-range value goes back to the default, not to the nearest limit: 10 and 120 are
    // kept, while 9 and 121 both become 30. AddMax below works the same way, so 1001 becomes 100.
    if (Interval < 10 || Interval > 120)
        Interval = 30;
    AddMax = readLong("AddMax", 100);
    if (AddMax < 1 || AddMax > 1000)
        AddMax = 100;
    ReadTiming = readLong("ReadTiming", 1500);
    // Only negative values are replaced; 0 is accepted here and for Timeout.
    if (ReadTiming < 0)
        ReadTiming = 1500;
    // "\n" here is the two characters backslash and n, which the copy turns into a line end.
    ReplyHeader = readText("ReplyHeader", QStringLiteral("%s#%I %S より引用\\n%B"));
    DateFormat = readText("DateFormat", QStringLiteral("yyyy/mm/dd hh:nn"));
    Timeout = readLong("Timeout", 60);
    if (Timeout < 0)
        Timeout = 60;
    SaveSQLDialogPosition = readBool("SaveSQLDialogPosition", true);
    SaveLoadDialogPosition = readBool("SaveLoadDialogPosition", true);
    AutoCloseImportDialog = readBool("AutoCloseImportDialog", false);
    UseRegExp = readBool("UseRegExp", true);
    IgnoreCase = readBool("IgnoreCase", true);
    ImportReadMode = readBool("ImportReadMode", false);
    // The default folders lie beside the program. A path read from the file may lack its final
    // separator until CheckFolders adds it.
    const QString appPath = mdlApp::GetAppPath();
    ErrorLogFilePath = readText("ErrorLogFilePath", appPath);
    CacheFilePath = readText("CacheFilePath", appPath + QStringLiteral("cache/"));
    IconFilePath = readText("IconFilePath", appPath + QStringLiteral("image/"));
    AddTaskTray = readBool("AddTaskTray", true);
    HideAtMinimazed = readBool("HideAtMinimazed", false);
    BlinkIcon = readBool("BlinkIcon", true);
    NoReadBold = readBool("NoReadBold", true);
    ExitIfMessageFound = readBool("ExitIfMessageFound", false);
}

void SaveOption()
{
    // Needed again because InitWebSearch leaves its own section selected. The names below must
    // match those in LoadOption, and a new option needs a line in both functions to survive a
    // restart.
    gIni->setNowSection(QStringLiteral("Option"));
    writeLong("BBS_ID", gBBS_ID);
    writeBool("Timer", Timer);
    writeLong("Interval", Interval);
    writeLong("AddMax", AddMax);
    writeLong("ReadTiming", ReadTiming);
    writeText("ReplyHeader", ReplyHeader);
    writeText("DateFormat", DateFormat);
    writeLong("Timeout", Timeout);
    writeBool("SaveSQLDialogPosition", SaveSQLDialogPosition);
    writeBool("SaveLoadDialogPosition", SaveLoadDialogPosition);
    writeBool("AutoCloseImportDialog", AutoCloseImportDialog);
    writeBool("UseRegExp", UseRegExp);
    writeBool("IgnoreCase", IgnoreCase);
    writeBool("ImportReadMode", ImportReadMode);
    writeText("ErrorLogFilePath", ErrorLogFilePath);
    writeText("CacheFilePath", CacheFilePath);
    writeText("IconFilePath", IconFilePath);
    writeBool("AddTaskTray", AddTaskTray);
    writeBool("HideAtMinimazed", HideAtMinimazed);
    writeBool("BlinkIcon", BlinkIcon);
    // NoReadBold is never written back.
    writeBool("ExitIfMessageFound", ExitIfMessageFound);
    gIni->Save(QStringLiteral("Option"));
}

void InitWebSearch()
{
    // Must come before IsExist and setData, which name no section themselves and would otherwise
    // still refer to the options.
    gIni->setNowSection(QStringLiteral("WebSearch"));
    // A section that is there but empty was emptied by the user: keep it so.
    if (!gIni->IsExist()) {
        gIni->setData(QStringLiteral("Googleで検索(&G)..."),
                      QStringLiteral("https://www.google.com/search?q=%s&num=100"));
        gIni->setData(QStringLiteral("マイクロソフトサイト検索(&J)..."),
                      QStringLiteral("https://www.microsoft.com/japan/SearchMS25.asp"
                                     "?qu=%s&IntCat=0&IntCat=2&Nq=NEW&boolean=ALL"));
        gIni->setData(QStringLiteral("Microsoft Web Search(&U)..."),
                      QStringLiteral("https://www.microsoft.com/us/SearchMS25.asp"
                                     "?qu=%s&IntCat=0&IntCat=2&Nq=NEW&boolean=ALL"));
    }
    gIni->Save(QStringLiteral("WebSearch"));
}

bool CheckFolders()
{
    // The separator is added first, and to the global itself, so that file names can simply be
    // appended to the path later and SaveOption stores the completed form.
    IconFilePath = mdlApp::AddPathSeparator(IconFilePath);
    bool ok = CheckFolder(IconFilePath, QStringLiteral("アイコンフォルダ"));
    CacheFilePath = mdlApp::AddPathSeparator(CacheFilePath);
    // CheckFolder stands before "&& ok" on purpose: the other way round, one refused folder would
    // short-circuit the test and the remaining folders would never be checked or offered for
    // creation.
    ok = CheckFolder(CacheFilePath, QStringLiteral("キャッシュフォルダ")) && ok;
    ErrorLogFilePath = mdlApp::AddPathSeparator(ErrorLogFilePath);
    ok = CheckFolder(ErrorLogFilePath, QStringLiteral("エラーログフォルダ")) && ok;
    return ok;
}

// True when the folder exists or was created now; false when the user declines or the creation
// fails. An existing folder brings no question.
bool CheckFolder(QString& Path, const QString& Caption)
{
    CFile folder;
    folder.setFullPath(Path);
    if (folder.IsExistDir())
        return true;
    const int answer = Interaction::MsgBox(
        Caption + QLatin1Char('"') + Path + QLatin1Char('"') + QStringLiteral("は存在しません。") +
            QStringLiteral("\r\n") + QStringLiteral("作成しますか？"),
        Interaction::vbYesNo | Interaction::vbInformation | Interaction::vbDefaultButton1,
        QLatin1String(mdlApp::kProductName));
    if (answer != Interaction::vbYes)
        return false;
    return folder.MakeDir();
}

QString EncodeURL(const QString& Text)
{
    // The escapes are made from the bytes of the ANSI code page, not from UTF-8, so the receiving
    // site must expect that encoding.
    const QByteArray bytes = AnsiCodePage::fromUnicode(Text);
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    // Three characters per byte is the most the loop can produce, so the text never has to grow.
    out.reserve(bytes.size() * 3);
    for (char ch : bytes) {
        // Where char is signed, a byte such as 0x83 would be negative, and the shift below would
        // give an index outside hex.
        const auto b = static_cast<unsigned char>(ch);
        // Judged byte by byte, not character by character: the bytes 0x83 0x41 come out as "%83A",
        // since 0x41 is the letter A. A space, 0x20, becomes "%20".
        if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) {
            out += QLatin1Char(static_cast<char>(b));
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 0x0F]);
        }
    }
    return out;
}

void ReplaceDatabase(dao::DatabasePtr OldDB, dao::DatabasePtr NewDB)
{
    // gDB is a plain pointer and not a DatabaseHolder, so HandOver cannot reach it. It is changed
    // first so that callbacks run by HandOver already find the new database in it. The test for
    // null keeps an empty OldDB from matching an empty gDB.
    if (OldDB && gDB == OldDB)
        gDB = NewDB;
    DatabaseHolder::HandOver(std::move(OldDB), std::move(NewDB));
}

// May be called after a failed start and also twice: each part runs only if its object still
// exists, and both are gone afterwards.
void EndApplication()
{
    if (gDB)
        closeDatabase();
    // Main stopped before the settings (no database): the file stays as it was.
    if (!gIni)
        return;
    SaveOption();
    gIni->Save(QString());
    gIni.reset();
}

namespace {

QtMessageHandler g_previousHandler = nullptr;

// A variable that is set but empty counts as not set.
bool envSet(const char* name) { return !qEnvironmentVariableIsEmpty(name); }

void sayOnStderr(const char* text)
{
    std::fputs(text, stderr);
    std::fflush(stderr);
}

// Passes ordinary messages on to the handler that was there before. A fatal one is replaced by a
// readable text on stderr, as no window can be shown without a display.
void platformFailureHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg) {
        if (g_previousHandler)
            g_previousHandler(type, context, message);
        else
            std::fprintf(stderr, "%s\n", qUtf8Printable(message));
        return;
    }
    sayOnStderr("quillet: ウィンドウを表示する画面に接続できませんでした。"
                "DISPLAY または WAYLAND_DISPLAY の指すグラフィカルなセッションで起動してください。\n");
    // Ends the process at once. Returning would let Qt abort after the fatal message, and a normal
    // exit would run static destructors in a half-started program. This is also why sayOnStderr
    // flushes.
    std::_Exit(1);
}

} // namespace

// Looks only at the environment and the arguments, so it can run before any Qt application object
// exists. It does not try to connect: a DISPLAY that leads nowhere passes here and is left to
// platformFailureHandler.
bool GraphicalSessionFound(int argc, char** argv)
{
    if (envSet("QT_QPA_PLATFORM") || envSet("DISPLAY") || envSet("WAYLAND_DISPLAY"))
        return true;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "-platform" || arg == "--platform" || arg.startsWith("-platform=") ||
            arg.startsWith("--platform="))
            return true;
    }
    sayOnStderr("quillet: グラフィカルなセッションが見つかりませんでした"
                "（DISPLAY も WAYLAND_DISPLAY も設定されていません）。"
                "X11 または Wayland のデスクトップで起動してください。\n");
    return false;
}

// Calls go in pairs, on and then off. A second "on" in a row would save our own handler as the
// previous one, which would then call itself without end. While it is on, any fatal Qt message
// gives the display text, whatever its cause.
void CatchPlatformFailure(bool On)
{
    if (On)
        g_previousHandler = qInstallMessageHandler(platformFailureHandler);
    else
        qInstallMessageHandler(g_previousHandler);
}

bool LoadQtTranslation()
{
    // installTranslator does not take ownership, and the translator must live as long as it is in
    // use, so the application object is made its parent. That object must therefore exist before
    // this call.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator))
        return true;
    delete translator;
    return false;
}

} // namespace mdlMain
