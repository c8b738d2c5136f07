#include "common/mdlApp.h"
#include "dialogs/frmSplash.h"
#include "engine/mdlMain.h"
#include "platform/AnsiCodePage.h"
#include "platform/dao/DbEngine.h"
#include "platform/dao/Field.h"
#include "platform/dao/Recordset.h"
#include "support/BoxRecorder.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using namespace Interaction;

namespace {

const QStringList kWrittenKeys = {
    "BBS_ID", "Timer", "Interval", "AddMax", "ReadTiming", "ReplyHeader", "DateFormat",
    "Timeout", "SaveSQLDialogPosition", "SaveLoadDialogPosition", "AutoCloseImportDialog",
    "UseRegExp", "IgnoreCase", "ImportReadMode", "ErrorLogFilePath", "CacheFilePath",
    "IconFilePath", "AddTaskTray", "HideAtMinimazed", "BlinkIcon", "ExitIfMessageFound"};

// Start-up and shut-down in a fresh program folder, with every box recorded.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        mdlApp::SetAppPathForTest(tmp.path());
        mdlMain::SetSplashHooks(
            [this] {
                ++splashShown;
                frmSplash::ShowSplash();
            },
            [this] {
                ++splashUnloaded;
                frmSplash::UnloadSplash();
            });
        rec.onBox = [this](const BoxRecorder::Box&) {
            splashUpAtBoxes.push_back(frmSplash::IsLoaded() && frmSplash::Instance()->isVisible());
        };
    }
    void TearDown() override
    {
        mdlMain::EndApplication();
        frmSplash::UnloadSplash();
        mdlMain::SetSplashHooks({}, {});
        mdlApp::SetAppPathForTest(QString());
    }

    QString app() const { return tmp.path() + "/"; }
    void writeIni(const char* utf8) const
    {
        tmp.write("quillet.ini", AnsiCodePage::fromUnicode(QString::fromUtf8(utf8)));
    }
    QString iniText() const { return AnsiCodePage::toUnicode(TempFolder::read(tmp.file("quillet.ini"))); }
    // The lines of one section of the settings file, blank lines left out.
    QStringList section(const QString& name) const
    {
        QStringList out;
        bool in = false;
        for (const QString& line : iniText().split("\r\n")) {
            if (line.startsWith('[')) {
                in = line.compare("[" + name + "]", Qt::CaseInsensitive) == 0;
                continue;
            }
            if (in && !line.isEmpty())
                out << line;
        }
        return out;
    }
    static QStringList keysOf(const QStringList& lines)
    {
        QStringList keys;
        for (const QString& l : lines)
            keys << l.section('=', 0, 0);
        return keys;
    }
    // The data folders made beforehand, so that start-up asks nothing about them.
    void makeFolders() const
    {
        QDir().mkpath(app() + "image");
        QDir().mkpath(app() + "cache");
    }
    int32_t lowestListedBoard() const
    {
        auto rs = mdlMain::gDB->OpenRecordset(
            "SELECT BBS_ID FROM BBS WHERE ListOrder >= 0 ORDER BY ListOrder, BBS_ID", dao::dbOpenSnapshot);
        return rs->isEOF() ? 0 : rs->Fields("BBS_ID").Value().toInt();
    }
    QString folderQuestion(const char* caption, const QString& path) const
    {
        return QString::fromUtf8(caption) + "\"" + path + "\"" +
               QString::fromUtf8("は存在しません。\r\n作成しますか？");
    }

    TempFolder tmp;
    BoxRecorder rec;
    int splashShown = 0;
    int splashUnloaded = 0;
    std::vector<bool> splashUpAtBoxes;
};

// Must come first: once this process answers for some program folder, it asks no other
// instance again.
TEST_F(StartupTest, AnotherInstanceRunningEndsAtOnceTouchingNothing)
{
    const QString probe = QStringLiteral(QUILLET_TEST_PROGRAM_DIR) + "/prev_instance_probe";
    ASSERT_TRUE(QFileInfo(probe).isExecutable()) << probe.toStdString();
    QProcess other;
    other.start(probe, {tmp.path()});
    ASSERT_TRUE(other.waitForStarted());
    QByteArray said;
    while (!said.contains("ready\n") && other.waitForReadyRead(10000))
        said += other.readAllStandardOutput();
    ASSERT_TRUE(said.contains("first")) << said.toStdString();

    mdlMain::Main();
    EXPECT_TRUE(rec.boxes().empty());
    EXPECT_EQ(splashShown, 0);
    EXPECT_EQ(mdlMain::gDB, nullptr);
    EXPECT_EQ(mdlMain::gIni, nullptr);
    mdlMain::EndApplication();
    EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());

    other.closeWriteChannel();
    EXPECT_TRUE(other.waitForFinished(10000));
}

TEST_F(StartupTest, CheckFolderThatCannotBeCreated)
{
    tmp.write("file", "x");
    QString path = app() + "file/sub/";
    EXPECT_FALSE(mdlMain::CheckFolder(path, "X"));
    ASSERT_EQ(rec.msgBoxes().size(), 1u) << "asked, then no further message";
    EXPECT_EQ(rec.msgBoxes()[0].prompt, "X\"" + path + "\"" + QString::fromUtf8("は存在しません。\r\n作成しますか？"));
}

TEST(mdlMain, EncodeURL)
{
    struct Case { const char* text; const char* encoded; };
    const Case cases[] = {
        {"", ""},
        {"a b", "a%20b"},
        {"A_z", "A%5Fz"},
        {"09AZaz", "09AZaz"},
        {"-.~*%+/?&=", "%2D%2E%7E%2A%25%2B%2F%3F%26%3D"},
        {"\t\n", "%09%0A"},
        {"日本", "%93%FA%96%7B"},     // CP932 93 FA 96 7B
        {"アa", "%83Aa"},             // 83 41: the second byte is a letter and stays one
        {"表示", "%95%5C%8E%A6"},     // 95 5C: the second byte is a backslash
        {"ｱ", "%B1"},                 // half-width katakana: one byte
        {"①", "%87%40"},              // a character SHIFT_JIS lacks
    };
    for (const Case& c : cases)
        EXPECT_EQ(mdlMain::EncodeURL(QString::fromUtf8(c.text)), QString::fromLatin1(c.encoded)) << c.text;
}

} // namespace
