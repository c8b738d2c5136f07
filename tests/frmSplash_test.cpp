/*
 * Checks the splash window's texts, fonts, window flags and life cycle. Three tests build their
 * own frmSplash on the stack, one calls the static RevisionText with no window, and the last
 * drives the shared instance from ShowSplash to UnloadSplash. That last test expects nothing
 * loaded at its start, so a shared splash left over from an earlier test would fail it.
 */
#include "common/mdlApp.h"
#include "dialogs/VersionInfo.h"
#include "dialogs/frmSplash.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <gtest/gtest.h>

TEST(frmSplash, ShowsNameVersionAndRevision)
{
    frmSplash f;
    EXPECT_EQ(f.lblTitle->text(), "Quillet");
    EXPECT_EQ(f.lblVersion->text(), "Ver.0.50.");
    EXPECT_EQ(f.lblVerRevision->text(), "0112");
    // Spelling the prefix out here catches a wrong description constant, which the comparison with
    // the same constant below would let through.
    EXPECT_TRUE(f.lblFullName->text().startsWith(QString::fromUtf8("「Sorvane」掲示板ビューア")))
        << f.lblFullName->text().toStdString();
    EXPECT_EQ(f.lblFullName->text(), QString::fromUtf8(VersionInfo::kFileDescription));
    EXPECT_EQ(f.lblCopyright->text(), QString::fromUtf8(VersionInfo::kLegalCopyright));
    ASSERT_NE(f.imgIcon->pixmap().isNull(), true);
}

TEST(frmSplash, RevisionHasFourDigits)
{
    EXPECT_EQ(frmSplash::RevisionText(7), "0007");
    EXPECT_EQ(frmSplash::RevisionText(112), "0112");
    // Four digits is a minimum width: 7 gains three zeros, while 12345 keeps all five digits.
    EXPECT_EQ(frmSplash::RevisionText(12345), "12345");
}

TEST(frmSplash, TypeFaces)
{
    frmSplash f;
    EXPECT_DOUBLE_EQ(f.lblTitle->font().pointSizeF(), 26.25);
    EXPECT_TRUE(f.lblTitle->font().bold());
    EXPECT_DOUBLE_EQ(f.lblVersion->font().pointSizeF(), 18);
    EXPECT_DOUBLE_EQ(f.lblVerRevision->font().pointSizeF(), 12);
    EXPECT_TRUE(f.lblVerRevision->font().bold());
    EXPECT_DOUBLE_EQ(f.lblFullName->font().pointSizeF(), 8.25);
}

// A start-up message box must never end up behind the splash.
TEST(frmSplash, NoCaptionAndNotKeptOnTop)
{
    frmSplash f;
    const Qt::WindowFlags flags = f.windowFlags();
    EXPECT_TRUE(f.isWindow());
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_FALSE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(flags & Qt::X11BypassWindowManagerHint);
    EXPECT_TRUE(flags & Qt::WindowDoesNotAcceptFocus);
    // The window type and the hints share one flags word, so the mask drops the hint bits before
    // the comparison.
    EXPECT_NE(flags & Qt::WindowType_Mask, Qt::SplashScreen);
}

TEST(frmSplash, SharedInstanceShowsCentredAndUnloads)
{
    EXPECT_FALSE(frmSplash::IsLoaded());
    frmSplash::ShowSplash();
    ASSERT_TRUE(frmSplash::IsLoaded());
    frmSplash* f = frmSplash::Instance();
    EXPECT_TRUE(f->isVisible());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // One pixel of slack covers integer rounding when a size or its centre is halved.
    EXPECT_LE(std::abs(f->frameGeometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(f->frameGeometry().center().y() - screen.center().y()), 1);
    frmSplash::UnloadSplash();
    EXPECT_FALSE(frmSplash::IsLoaded());
    frmSplash::UnloadSplash(); // unloading twice is harmless
}
