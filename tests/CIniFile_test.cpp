/*
 * Checks how CIniFile parses, edits and writes INI text, using a fresh folder and object for each
 * test. Text goes to q.ini in the ANSI code page, Load reads it into memory, and setNowSection
 * picks the section that Keys, Data, setData and InitData work on. Edits reach the disk only
 * through Save, which takes one section name or, without an argument, writes the sections held.
 * Load must come first because it also fixes the path that Save writes to, even when no such file
 * exists yet.
 */
#include "common/CIniFile.h"
#include "platform/AnsiCodePage.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class CIniFileTest : public ::testing::Test {
protected:
    // Converts the UTF-8 literal to the ANSI code page before writing, so Load meets the encoding
    // it expects; fileText does the reverse.
    QString write(const char* utf8)
    {
        return tmp.write("q.ini", AnsiCodePage::fromUnicode(QString::fromUtf8(utf8)));
    }
    QString fileText() const { return AnsiCodePage::toUnicode(TempFolder::read(tmp.file("q.ini"))); }
    TempFolder tmp;
    CIniFile ini;
};

TEST_F(CIniFileTest, LaterDuplicateKeyWinsInEitherLetterCase)
{
    ASSERT_TRUE(ini.Load(write("[S]\r\nA=1\r\na=2\r\n")));
    ini.setNowSection("S");
    // The later line replaces both value and spelling, so A=1 followed by a=2 leaves the single
    // key "a".
    EXPECT_EQ(ini.Keys(), QStringList{"a"});
    EXPECT_EQ(ini.Data("A"), "2");
    ASSERT_TRUE(ini.Save("S"));
    EXPECT_EQ(fileText(), "[S]\r\na=2\r\n");
}

TEST_F(CIniFileTest, ValueIsEverythingAfterTheFirstEquals)
{
    ASSERT_TRUE(ini.Load(write("[S]\r\nx=y=z\r\nempty=\r\n=novalue\r\n")));
    ini.setNowSection("S");
    EXPECT_EQ(ini.Data("x"), "y=z");
    EXPECT_EQ(ini.Data("EMPTY"), "");
    // A line starting with "=" is stored under the empty key, which is listed and read like other
    // keys.
    EXPECT_EQ(ini.Data(""), "novalue");
    EXPECT_EQ(ini.Keys(), (QStringList{"x", "empty", ""}));
}

TEST_F(CIniFileTest, LineWithoutEqualsIsReadableButNotAKeyAndIsDroppedOnSave)
{
    ASSERT_TRUE(ini.Load(write("[S]\r\nflag\r\nk=v\r\n[T]\r\nt=1\r\n")));
    ini.setNowSection("S");
    // With no "=" to split at, the lookup by the line's text returns the whole line.
    EXPECT_EQ(ini.Data("flag"), "flag");
    EXPECT_EQ(ini.Keys(), QStringList{"k"});
    ASSERT_TRUE(ini.Save("S"));
    EXPECT_EQ(fileText(), "[S]\r\nk=v\r\n[T]\r\nt=1\r\n");
}

TEST_F(CIniFileTest, SetKeyMovesToTheEndOfItsSection)
{
    ASSERT_TRUE(ini.Load(write("[S]\r\nK1=a\r\nK2=b\r\nK3=c\r\n")));
    ini.setNowSection("S");
    // Setting acts as remove and append: K1 leaves the front, and k1 comes back last with the new
    // spelling.
    ini.setData("k1", "z");
    EXPECT_EQ(ini.Keys(), (QStringList{"K2", "K3", "k1"}));
    ASSERT_TRUE(ini.Save("S"));
    EXPECT_EQ(fileText(), "[S]\r\nK2=b\r\nK3=c\r\nk1=z\r\n");
}

TEST_F(CIniFileTest, SectionsMatchInAnyLetterCase)
{
    ASSERT_TRUE(ini.Load(write("[Option]\r\nA=1\r\n")));
    ini.setNowSection("option");
    // The current section takes the spelling found in the file, not the one passed in.
    EXPECT_EQ(ini.NowSection(), "Option");
    EXPECT_TRUE(ini.IsExist());
    EXPECT_EQ(ini.Data("a"), "1");

    // Selecting an unknown name creates nothing; the section starts to exist when Save writes its
    // header.
    ini.setNowSection("Other");
    EXPECT_FALSE(ini.IsExist());
    EXPECT_TRUE(ini.Keys().isEmpty());
    ASSERT_TRUE(ini.Save("Other"));
    EXPECT_TRUE(ini.IsExist());
    EXPECT_EQ(ini.Sections(), (QStringList{"Option", "Other"}));
    EXPECT_EQ(fileText(), "[Option]\r\nA=1\r\n[Other]\r\n");
}

// A hand-edited file naming one section twice in two spellings: one section, the first.
// Saving it replaces the first and leaves the second's lines in the file.
TEST_F(CIniFileTest, ASectionNamedTwiceInTwoSpellingsIsOneSection)
{
    ASSERT_TRUE(ini.Load(write("[S]\r\na=1\r\n[s]\r\nb=2\r\n")));
    EXPECT_EQ(ini.Sections(), QStringList{"S"});
    ini.setNowSection("s");
    EXPECT_EQ(ini.NowSection(), "S");
    EXPECT_TRUE(ini.IsExist());
    EXPECT_EQ(ini.Data("A"), "1");
    EXPECT_EQ(ini.Keys(), QStringList{"a"});
    ini.setData("c", "3");
    ASSERT_TRUE(ini.Save("s"));
    EXPECT_EQ(ini.Sections(), QStringList{"S"});
    EXPECT_EQ(fileText(), "[S]\r\na=1\r\nc=3\r\n[s]\r\nb=2\r\n");
    // A reload again takes only the first block, so b=2 stays in the file but is not among the
    // keys.
    CIniFile again;
    ASSERT_TRUE(again.Load(tmp.file("q.ini")));
    again.setNowSection("S");
    EXPECT_EQ(again.Keys(), (QStringList{"a", "c"}));
}

TEST_F(CIniFileTest, SavingAnUnselectedSectionCreatesItEmpty)
{
    ASSERT_TRUE(ini.Load(tmp.file("none.ini")));
    ASSERT_TRUE(ini.Save("Fresh"));
    // Saving a section by name also makes it the current one.
    EXPECT_EQ(ini.NowSection(), "Fresh");
    EXPECT_EQ(TempFolder::read(tmp.file("none.ini")), QByteArray("[Fresh]\r\n"));
}

TEST_F(CIniFileTest, SaveAllWithNoSectionsIsFalse)
{
    ASSERT_TRUE(ini.Load(tmp.file("none.ini")));
    // With nothing to write, Save reports false and does not even create the file.
    EXPECT_FALSE(ini.Save());
    EXPECT_FALSE(QFile::exists(tmp.file("none.ini")));
}

TEST_F(CIniFileTest, MissingFileLoadsEmpty)
{
    ASSERT_TRUE(ini.Load(tmp.file("none.ini")));
    ini.setNowSection("Option");
    EXPECT_FALSE(ini.IsExist());
    EXPECT_EQ(ini.Data("x"), "");
    // A missing key yields the caller's default under type 1.
    EXPECT_EQ(ini.InitData("x", 1, 42).toInt(), 42);
}

TEST_F(CIniFileTest, OnlyAnEmptyNamedSectionFailsToLoad)
{
    // A section with an empty name is not accepted, and with no other section Load has nothing to
    // keep.
    EXPECT_FALSE(ini.Load(write("[]\r\nk=v\r\n")));
    EXPECT_TRUE(ini.Sections().isEmpty());
}

TEST_F(CIniFileTest, InitDataTypesAndDefaults)
{
    ASSERT_TRUE(ini.Load(write("[S]\r\nbig=2147483647\r\nmid=40000\r\nover=2147483648\r\n"
                               "neg= -12 \r\nhalf=2.5\r\nletters=abc\r\nblank=  \r\n"
                               "yes=TRUE\r\nno=false\r\nnum=0\r\none=-1\r\nsng=1.5\r\n")));
    ini.setNowSection("S");
    // The type argument picks the conversion: 0 and 4 give text, 1 a whole number, 2 a float and 3
    // a boolean. Text that does not convert gives the default, as does 2147483648, one above the
    // 32-bit maximum. Type 0 also swaps blank text for the default, while type 4 returns the raw
    // text, so "blank" stays two spaces and a missing key gives "" despite the default "d".
    struct Case {
        const char* key;
        int type;
        QVariant def;
        QVariant expected;
    } cases[] = {
        {"big", 1, 0, 2147483647},
        {"mid", 1, 0, 40000},
        {"over", 1, 7, 7},
        {"neg", 1, 0, -12},
        {"half", 1, 0, 2}, // halves go to the even neighbour
        {"letters", 1, 5, 5},
        {"blank", 1, 5, 5},
        {"blank", 0, QStringLiteral("d"), QStringLiteral("d")},
        {"blank", 4, QStringLiteral("d"), QStringLiteral("  ")},
        {"missing", 4, QStringLiteral("d"), QStringLiteral("")},
        {"letters", 0, QStringLiteral("d"), QStringLiteral("abc")},
        {"yes", 3, false, true},
        {"no", 3, true, false},
        {"num", 3, true, false},
        {"one", 3, false, true},
        {"letters", 3, true, true},
        {"sng", 2, 0.0f, 1.5f},
        {"letters", 2, 2.0f, 2.0f},
    };
    for (const Case& c : cases) {
        QVariant v = ini.InitData(c.key, c.type, c.def);
        EXPECT_EQ(v, c.expected) << c.key << " type " << c.type;
    }
    // IsInt stops at the 16-bit limit, whereas type 1 above accepts 40000, so the two ranges must
    // not be confused.
    EXPECT_TRUE(CIniFile::IsInt("32767"));
    EXPECT_FALSE(CIniFile::IsInt("32768"));
    EXPECT_FALSE(CIniFile::IsLng(""));
    EXPECT_FALSE(CIniFile::IsBool(""));
}

TEST_F(CIniFileTest, DeleteDataAndClearKeepTheSection)
{
    ASSERT_TRUE(ini.Load(write("[S]\r\na=1\r\nb=2\r\nflag\r\n")));
    ini.setNowSection("S");
    ini.DeleteData("A");
    // Deleting an unknown key is a harmless no-op.
    ini.DeleteData("nothing");
    EXPECT_EQ(ini.Keys(), QStringList{"b"});
    ini.Clear();
    EXPECT_TRUE(ini.Keys().isEmpty());
    // Clear goes by Keys, so a line without "=" outlives it; deleting it by name removes it.
    EXPECT_EQ(ini.Data("flag"), "flag");
    ini.DeleteData("FLAG");
    EXPECT_EQ(ini.Data("flag"), "");
    ASSERT_TRUE(ini.Save("S"));
    EXPECT_EQ(fileText(), "[S]\r\n");
}

TEST_F(CIniFileTest, SavedFileReadsBackTheSameInASecondObject)
{
    ASSERT_TRUE(ini.Load(tmp.file("q.ini")));
    ini.setNowSection("Option");
    ini.setData("Name", QString::fromUtf8("日本語の値～①"));
    ini.setData("Count", "3");
    ini.setNowSection(QString::fromUtf8("検索"));
    // The value holds a second "=", so it survives the round trip only because parsing splits at
    // the first.
    ini.setData(QString::fromUtf8("グーグル"), "http://x.example/?q=%s");
    ASSERT_TRUE(ini.Save());

    QByteArray raw = TempFolder::read(tmp.file("q.ini"));
    // Compares raw bytes, because a reload alone would also succeed if writing and reading shared
    // a wrong encoding.
    EXPECT_TRUE(raw.contains(AnsiCodePage::fromUnicode(QString::fromUtf8("Name=日本語の値～①"))));

    CIniFile second;
    ASSERT_TRUE(second.Load(tmp.file("q.ini")));
    EXPECT_EQ(second.Sections(), ini.Sections());
    // Both objects must be switched to the same section before their keys and values are compared.
    for (const QString& s : ini.Sections()) {
        ini.setNowSection(s);
        second.setNowSection(s);
        EXPECT_EQ(second.Keys(), ini.Keys());
        for (const QString& k : ini.Keys())
            EXPECT_EQ(second.Data(k), ini.Data(k));
    }
}

TEST_F(CIniFileTest, FailedSaveReturnsFalseAndKeepsMemory)
{
    // A path below a plain file can never be written, whoever runs the test.
    tmp.write("plain", "x");
    ASSERT_TRUE(ini.Load(tmp.file("plain/q.ini")));
    ini.setNowSection("S");
    ini.setData("k", "v");
    EXPECT_FALSE(ini.Save("S"));
    EXPECT_FALSE(ini.Save());
    EXPECT_EQ(ini.Data("k"), "v");
    // Existence follows successful writes: the key is held in memory, yet the section does not
    // count as existing after the failed saves.
    EXPECT_FALSE(ini.IsExist());
}

TEST_F(CIniFileTest, ReadOnlyFolderMakesSaveFalse)
{
    ::chmod(tmp.path().toLocal8Bit().constData(), 0555);
    // The lambda folds its checks into one bool, which is asserted outside after the folder is
    // writable again. Mode 0555 blocks creating q.ini, but only for a user other than root.
    bool ok = RunUnprivileged([&] {
        CIniFile i;
        if (!i.Load(tmp.file("q.ini")))
            return false;
        i.setNowSection("S");
        i.setData("k", "v");
        return !i.Save() && i.Data("k") == "v";
    });
    ::chmod(tmp.path().toLocal8Bit().constData(), 0700);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(QFile::exists(tmp.file("q.ini")));
}

} // namespace
