/*
 * Pins down the list key of a message: "#", the board number padded to three digits, then the
 * message number padded to six. One test builds keys from a record's fields; the other takes
 * numbers from MakeKey through ParseKey and back, then tries malformed keys.
 */
#include "engine/CMessage.h"

#include <gtest/gtest.h>

TEST(CMessage, KeysPadBoardAndMessageNumbers)
{
    CMessage m;
    EXPECT_EQ(m.Key(), QStringLiteral("#000000000"));
    m.BBS_ID = 3;
    m.ID = 123;
    EXPECT_EQ(m.Key(), QStringLiteral("#003000123"));
    EXPECT_EQ(m.ReplyKey(), QStringLiteral("#003000000"));
    m.InReplyTo = 99;
    EXPECT_EQ(m.ReplyKey(), QStringLiteral("#003000099"));
    m.BBS_ID = 999;
    m.ID = 999999;
    EXPECT_EQ(m.Key(), QStringLiteral("#999999999"));
    // Defaults of a new record.
    CMessage n;
    EXPECT_FALSE(n.Read);
    EXPECT_TRUE(n.PostDate.isZero());
    EXPECT_EQ(n.RootThread, 0);
}

// The list key read back: the message number is everything after the board, however many
// digits it has.
TEST(CMessage, KeysReadBackTheirBoardAndNumber)
{
    for (int32_t id : {0, 123, 999999, 1000000, 1234567, 2147483647, -5}) {
        SCOPED_TRACE(id);
        const QString key = CMessage::MakeKey(7, id);
        int32_t bbs = -1, number = -1;
        ASSERT_TRUE(CMessage::ParseKey(key, &bbs, &number)) << key.toStdString();
        EXPECT_EQ(bbs, 7);
        EXPECT_EQ(number, id);
    }
    // Six digits are a minimum width, so 1234567 is written whole after "003".
    EXPECT_EQ(CMessage::MakeKey(3, 1234567), QStringLiteral("#0031234567"));
    // 2147483648 is one past the int32_t maximum and must fail. Both outputs keep their -1, so a
    // failed parse writes neither.
    for (const char* bad : {"", "#", "#003", "003000123", "#00a000123", "#003000 12", "#0030001x3",
                            "#003-", "#0032147483648", "#00399999999999"}) {
        SCOPED_TRACE(bad);
        int32_t bbs = -1, number = -1;
        EXPECT_FALSE(CMessage::ParseKey(QString::fromLatin1(bad), &bbs, &number));
        EXPECT_EQ(bbs, -1);
        EXPECT_EQ(number, -1);
    }
}
