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
