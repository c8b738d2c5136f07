/*
 * Loads icons by resource name and checks the sizes they hold, with a null icon as the answer to
 * an unknown name.
 */
#include "dialogs/mdlResource.h"

#include <gtest/gtest.h>

TEST(mdlResource, ProgramIconInSeveralSizes)
{
    QIcon icon = mdlResource::LoadResIcon("MAINICON");
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixmap(16, 16).size(), QSize(16, 16));
    // QIcon scales images down but not up, so this size needs an image at least that large.
    EXPECT_EQ(icon.pixmap(64, 64).size(), QSize(64, 64));
    EXPECT_GE(icon.availableSizes().size(), 4);
}

TEST(mdlResource, FourAnimationFramesThenNone)
{
    for (int f = 1; f <= 4; ++f) {
        QIcon icon = mdlResource::LoadResIcon(QStringLiteral("SMALLICON") + QString::number(f));
        ASSERT_FALSE(icon.isNull()) << f;
        EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(16, 16)}) << f;
    }
    // The animation wraps round when the next frame is missing.
    EXPECT_TRUE(mdlResource::LoadResIcon("SMALLICON5").isNull());
    // Frames count from 1, and neither an empty name nor a relative path may lead to an icon.
    EXPECT_TRUE(mdlResource::LoadResIcon("SMALLICON0").isNull());
    EXPECT_TRUE(mdlResource::LoadResIcon("").isNull());
    EXPECT_TRUE(mdlResource::LoadResIcon("../icons/MAINICON-16").isNull());
}

TEST(mdlResource, NameIgnoresLetterCase)
{
    EXPECT_FALSE(mdlResource::LoadResIcon("smallicon4").isNull());
    // Comparing pixels shows that both spellings give the same frame, not just some icon.
    EXPECT_EQ(mdlResource::LoadResIcon("smallicon4").pixmap(16, 16).toImage(),
              mdlResource::LoadResIcon("SMALLICON4").pixmap(16, 16).toImage());
}
