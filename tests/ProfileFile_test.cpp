#include "platform/AnsiCodePage.h"
#include "platform/ProfileFile.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

QByteArray cp932(const char* utf8) { return AnsiCodePage::fromUnicode(QString::fromUtf8(utf8)); }

TEST(ProfileFile, ListsAndReadsSections)
{
    TempFolder tmp;
    QString f = tmp.write("a.ini", cp932("[One]\r\nk=v\r\n\r\n  [ 二 ]\r\nあ=い\r\nflag\r\n[one]\r\nlater=x\r\n"));
    EXPECT_EQ(ProfileFile::sectionNames(f), (QStringList{"One", "二", "one"}));
    EXPECT_EQ(ProfileFile::readSection(f, "ONE"), (QStringList{"k=v"}));
    EXPECT_EQ(ProfileFile::readSection(f, QString::fromUtf8("二")),
              (QStringList{QString::fromUtf8("あ=い"), "flag"}));
    EXPECT_TRUE(ProfileFile::sectionNames(tmp.file("missing.ini")).isEmpty());
}

TEST(ProfileFile, WriteReplacesOneSectionInPlaceAndKeepsTheRest)
{
    TempFolder tmp;
    QString f = tmp.write("a.ini", "; comment\r\n[A]\r\nx=1\r\n[B]\r\ny=2\r\nz=3\r\n[C]\r\nw=4\r\n");
    ASSERT_TRUE(ProfileFile::writeSection(f, "b", {"n=9"}));
    EXPECT_EQ(TempFolder::read(f), QByteArray("; comment\r\n[A]\r\nx=1\r\n[B]\r\nn=9\r\n[C]\r\nw=4\r\n"));
    ASSERT_TRUE(ProfileFile::writeSection(f, QString::fromUtf8("新"), {QString::fromUtf8("値=日本語")}));
    EXPECT_TRUE(TempFolder::read(f).endsWith(cp932("[新]\r\n値=日本語\r\n")));
}

// One name in two spellings is one section: reading and writing take the first in the
// file, whichever spelling is asked for, and the later one stays as it is.
TEST(ProfileFile, ASectionNamedTwiceIsTheFirst)
{
    TempFolder tmp;
    QString f = tmp.write("a.ini", "[S]\r\na=1\r\n[s]\r\nb=2\r\n");
    EXPECT_EQ(ProfileFile::readSection(f, "s"), QStringList{"a=1"});
    ASSERT_TRUE(ProfileFile::writeSection(f, "s", {"c=3"}));
    EXPECT_EQ(TempFolder::read(f), QByteArray("[S]\r\nc=3\r\n[s]\r\nb=2\r\n"));
}

// Bytes that are no CP932 text (a hand edit in another encoding) stay as they are in the
// sections that were not written.
TEST(ProfileFile, WriteKeepsTheBytesOfTheOtherSections)
{
    TempFolder tmp;
    const QByteArray other = QByteArray("[Other]\r\nu=\xE3\x81\x82\xA0\x85\x40\r\nflag\xFD\r\n");
    QString f = tmp.write("a.ini", other + "[A]\nx=1\n[B]\ry=2");
    ASSERT_TRUE(ProfileFile::writeSection(f, "A", {"x=2"}));
    EXPECT_EQ(TempFolder::read(f), other + "[A]\r\nx=2\r\n[B]\r\ny=2\r\n");
}

TEST(ProfileFile, WriteCreatesAMissingFile)
{
    TempFolder tmp;
    QString f = tmp.file("new.ini");
    ASSERT_TRUE(ProfileFile::writeSection(f, "Empty", {}));
    EXPECT_EQ(TempFolder::read(f), QByteArray("[Empty]\r\n"));
}

TEST(ProfileFile, WriteFailsWithoutTouchingAnUnwritableFile)
{
    TempFolder tmp;
    QString f = tmp.write("ro.ini", "[A]\r\nx=1\r\n");
    ::chmod(tmp.path().toLocal8Bit().constData(), 0755);
    ::chmod(f.toLocal8Bit().constData(), 0444);
    EXPECT_TRUE(RunUnprivileged([&] { return !ProfileFile::writeSection(f, "A", {"x=2"}); }));
    EXPECT_EQ(TempFolder::read(f), QByteArray("[A]\r\nx=1\r\n"));
    // A folder that cannot take a new file.
    ::chmod(f.toLocal8Bit().constData(), 0644);
    ::chmod(tmp.path().toLocal8Bit().constData(), 0555);
    EXPECT_TRUE(RunUnprivileged([&] { return !ProfileFile::writeSection(tmp.file("n.ini"), "A", {}); }));
    ::chmod(tmp.path().toLocal8Bit().constData(), 0700);
    EXPECT_FALSE(ProfileFile::writeSection(tmp.file("no/such/folder/x.ini"), "A", {}));
}

} // namespace
