/*
 * Extracts members from small LHA archives and compares the bytes with files stored beside them or
 * with literals. ExtractArchiveFile returns the first member that matches the pattern, and an
 * empty array both for no match and for a file it cannot read. Damaged archives are made from good
 * ones in a temporary folder, so the stored fixtures stay unchanged.
 */
#include "common/mdlArchive.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The source folder is fixed when the test is built, so the tests run from any working directory.
QString Fixture(const QString& name)
{
    return QStringLiteral(QUILLET_SOURCE_DIR "/tests/data/lha/") + name;
}

// Gives an empty array when the file cannot be opened, which looks the same as a failed
// extraction; hence the size checks in the tests that follow.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A short write counts as a failure too and gives an empty path.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& data)
{
    QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        return {};
    return path;
}

} // namespace

// Available means an archive can be read, not merely that the answer is yes.
TEST(mdlArchive, AvailableMeansAnArchiveOpens)
{
    ASSERT_TRUE(mdlArchive::IsUnlhaAvailable());
    EXPECT_EQ(mdlArchive::ExtractArchiveFile(Fixture("lv1-lh5.lzh"), "*"), ReadAll(Fixture("sample.txt")));
}

// Archives written by a real LHA archiver, every header level with every method.
TEST(mdlArchive, ReadsEveryHeaderLevelAndMethod)
{
    const QByteArray expected = ReadAll(Fixture("sample.txt"));
    // Two empty arrays would be equal, so a missing sample could let every comparison below
    // succeed.
    ASSERT_GT(expected.size(), 8000);
    for (const char* level : {"lv0", "lv1", "lv2"}) {
        for (const char* method : {"lh0", "lh5", "lh6", "lh7"}) {
            QString name = QStringLiteral("%1-%2.lzh").arg(level, method);
            SCOPED_TRACE(name.toStdString());
            EXPECT_EQ(mdlArchive::ExtractArchiveFile(Fixture(name), "*"), expected);
            EXPECT_EQ(mdlArchive::ExtractArchiveFile(Fixture(name), "SAMPLE.TXT"), expected);
        }
    }
}

TEST(mdlArchive, FirstMatchingMember)
{
    const QString multi = Fixture("multi.lzh");
    const QByteArray sample = ReadAll(Fixture("sample.txt"));
    // Extraction returns the stored bytes without converting them to Unicode, so the expected
    // value is given as bytes.
    const QByteArray kako = QByteArray::fromHex("89df8b8e838d834f82cc93f182c296da0a"); // 過去ログの二つ目
    struct Case {
        const char* pattern;
        QByteArray expected;
    } cases[] = {
        {"*", sample},
        {"*.log", "second member\r\n"},
        {"second.???", "second member\r\n"},
        {"過去ログ.txt", kako},
        {"過去*", kako},
        {"*.txt", sample},
        {"nothing.txt", {}},
        {"*.lzh", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(mdlArchive::ExtractArchiveFile(multi, QString::fromUtf8(c.pattern)), c.expected);
    }
    // The first match is empty: nothing, even though a later member would match too.
    EXPECT_TRUE(mdlArchive::ExtractArchiveFile(Fixture("empty-first.lzh"), "*").isEmpty());
    // The empty member does not match "s*", so the search goes on to the later one.
    EXPECT_EQ(mdlArchive::ExtractArchiveFile(Fixture("empty-first.lzh"), "s*"), "second member\r\n");
}

// 0x5C is the second byte of ソ and the folder separator of level 0 and 1 headers.
TEST(mdlArchive, JapaneseNameWithSeparatorByte)
{
    for (const char* level : {"0", "1", "2"}) {
        SCOPED_TRACE(level);
        const QString archive = Fixture(QStringLiteral("sjis-lv%1.lzh").arg(level));
        EXPECT_EQ(mdlArchive::ExtractArchiveFile(archive, "ソフト.txt"), "soft\r\n");
        EXPECT_EQ(mdlArchive::ExtractArchiveFile(archive, "ソ*"), "soft\r\n");
        // フト.txt is what would remain if the 0x5C byte inside ソ were taken for a folder separator,
        // so a match here would mean the name was split within a character.
        EXPECT_TRUE(mdlArchive::ExtractArchiveFile(archive, "フト.txt").isEmpty());
    }
}

TEST(mdlArchive, BadFilesGiveNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray good = ReadAll(Fixture("lv2-lh5.lzh"));
    const QByteArray stored = ReadAll(Fixture("lv1-lh0.lzh"));
    ASSERT_FALSE(good.isEmpty());

    QByteArray flipped = good;
    // The middle of the file lies in the compressed data, well behind the header. XOR with a
    // non-zero value makes sure that the byte really changes.
    flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0x10);
    QByteArray flippedStored = stored;
    // Stored data passes through no decoder that could stumble, so only the checksum can reveal
    // this single changed bit. 100 bytes from the end is still inside the data.
    flippedStored[stored.size() - 100] = static_cast<char>(flippedStored[stored.size() - 100] ^ 0x01);
    QByteArray badHeader = good;
    badHeader[3] = 'x'; // the method name

    struct Case {
        const char* what;
        QString path;
    } cases[] = {
        {"missing file", dir.filePath("missing.lzh")},
        {"a folder", dir.path()},
        {"not an archive", WriteFile(dir, "text.lzh", "No.1 not an archive at all\r\n")},
        {"empty file", WriteFile(dir, "empty.lzh", {})},
        {"truncated data", WriteFile(dir, "cut.lzh", good.left(good.size() / 2))},
        {"truncated stored data", WriteFile(dir, "cut0.lzh", stored.left(stored.size() - 40))},
        {"truncated header", WriteFile(dir, "cuthead.lzh", good.left(12))},
        {"one flipped byte", WriteFile(dir, "flip.lzh", flipped)},
        {"one flipped byte, stored", WriteFile(dir, "flip0.lzh", flippedStored)},
        {"damaged header", WriteFile(dir, "head.lzh", badHeader)},
        {"empty path", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(mdlArchive::ExtractArchiveFile(c.path, "*").isEmpty());
    }
}

TEST(mdlArchive, PathWithBlanksAndJapanese)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Blanks, quotes and Japanese characters would break a path that was handed on through a
    // command line without quoting.
    QString target = dir.filePath(QStringLiteral("過去 ログ \"1\".lzh"));
    ASSERT_TRUE(QFile::copy(Fixture("lv0-lh6.lzh"), target));
    EXPECT_EQ(mdlArchive::ExtractArchiveFile(target, "*"), ReadAll(Fixture("sample.txt")));
}
