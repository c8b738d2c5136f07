/*
 * Drives the about box: first its texts and icon after LoadVersionInfo, then its links, then the
 * ways to close it. The modal tests arm onModal before calling ShowVersionInfo, because that call
 * returns only when the box has closed and the input has to come from a timer inside its loop.
 * Link clicks are checked through BoxRecorder's list of shell requests.
 */
#include "controls/uClickableLabel.h"
#include "dialogs/VersionInfo.h"
#include "dialogs/frmAbout.h"
#include "dialogs/mdlResource.h"
#include "support/BoxRecorder.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs fn on the modal box once it is up (from inside the box's own loop).
void onModal(std::function<void(QWidget*)> fn)
{
    // The timer has no parent and frees itself on the first tick that finds a modal widget. Until
    // then it polls every 10 ms, so it may be started before the box exists.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            timer->stop();
            // Deferred, because this lambda belongs to the timer's connection and still has to
            // call fn.
            timer->deleteLater();
            fn(w);
        }
    });
    timer->start();
}

} // namespace

TEST(frmAbout, FillsTextsFromTheProgramsIdentity)
{
    QWidget owner;
    // Set before LoadVersionInfo, which gets the owner whose icon is compared below.
    owner.setWindowIcon(mdlResource::LoadResIcon("SMALLICON4"));
    frmAbout f(&owner);
    f.LoadVersionInfo(&owner);
    EXPECT_EQ(f.windowTitle(), QString::fromUtf8("Quillet のバージョン情報"));
    EXPECT_EQ(f.lblTitle->text(), "Quillet Ver.0.50.0112");
    EXPECT_TRUE(f.lblDiscription->text().startsWith(QString::fromUtf8("「Sorvane」掲示板ビューア")));
    EXPECT_EQ(f.lblDiscription->text(), QString::fromUtf8(VersionInfo::kFileDescription));
    EXPECT_EQ(f.lblCopyright->text(), QString::fromUtf8(VersionInfo::kLegalCopyright));
    EXPECT_EQ(f.lblSorvaneCopyrightInfo->text(), QString::fromUtf8("Quilletと「Sorvane」の関係"));
    EXPECT_EQ(f.lblSorvaneCopyright->text(), QString::fromUtf8(VersionInfo::kSorvaneNotice));
    EXPECT_EQ(f.lblAdminMailCaption->text(), QString::fromUtf8(VersionInfo::kAdminName) + QString::fromUtf8("氏:"));
    EXPECT_EQ(f.lblMailtoCaption->text(), "mailto:");
    EXPECT_EQ(f.lblURLCaption->text(), "URL:");
    EXPECT_EQ(f.lblBBSCaption->text(), "Support BBS:");
    EXPECT_EQ(f.lblSorvaneURL->text(), "Sorvane:");
    EXPECT_FALSE(f.imgIcon->pixmap().isNull());
    // The box wears its owner's icon.
    EXPECT_EQ(f.windowIcon().pixmap(16, 16).toImage(), owner.windowIcon().pixmap(16, 16).toImage());
    EXPECT_TRUE(f.cmdOK->isDefault());
}

// Two mail links, three address links; each opens its caption.
TEST(frmAbout, LinksOpenMailOrAddress)
{
    frmAbout f;
    f.LoadVersionInfo(nullptr);
    f.show();
    // The mail flag decides the expected request: a mail caption is a bare address and the click
    // puts mailto: in front, while a web caption is passed on unchanged.
    struct Case { uClickableLabel* link; int mode; bool mail; const char* address; };
    const Case cases[] = {
        {f.uclMailto, uClickableLabel::ModeMail, true, VersionInfo::kAuthorMail},
        {f.uclURL, uClickableLabel::ModeOpen, false, VersionInfo::kAuthorURL},
        {f.uclBBS, uClickableLabel::ModeOpen, false, VersionInfo::kSupportBBS},
        {f.uclAdminMail, uClickableLabel::ModeMail, true, VersionInfo::kAdminMail},
        {f.uclSorvaneURL, uClickableLabel::ModeOpen, false, VersionInfo::kSorvaneURL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link->objectName().toStdString());
        EXPECT_EQ(c.link->ClickableMode(), c.mode);
        const QString text = c.link->Label()->text();
        // Stops here, since an empty caption would make the checks below meaningless.
        ASSERT_FALSE(text.isEmpty());
        EXPECT_EQ(text, QString::fromUtf8(c.address)) << "each link in its own place";
        EXPECT_GT(c.link->minimumWidth(), 0);
        if (c.mail)
            EXPECT_FALSE(text.startsWith("mailto:"));
        else
            EXPECT_TRUE(text.startsWith("https://"));

        // A new recorder for each link, so the count of one covers this click alone.
        BoxRecorder rec;
        // The click goes to the inner label, close to its top left corner where the text is.
        QTest::mouseClick(c.link->Label(), Qt::LeftButton, {}, QPoint(2, 2));
        ASSERT_EQ(rec.shellRequests().size(), 1u);
        EXPECT_EQ(rec.shellRequests()[0].file, c.mail ? "mailto:" + text : text);
    }
}

TEST(frmAbout, EnterAndEscapeCloseTheModalBox)
{
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        QWidget owner;
        owner.setWindowTitle("owner");
        owner.setGeometry(100, 80, 900, 700);
        owner.show();
        QString caption;
        QWidget* parent = nullptr;
        QPoint offCentre;
        // Runs inside ShowVersionInfo and fills the locals above by reference, so they are read
        // only after that call returns. Position and parent are taken before the key closes the
        // box.
        onModal([&](QWidget* box) {
            caption = box->windowTitle();
            parent = box->parentWidget();
            offCentre = box->frameGeometry().center() - owner.frameGeometry().center();
            QTest::keyClick(box, key);
        });
        frmAbout::ShowVersionInfo(&owner);
        EXPECT_EQ(caption, QString::fromUtf8("Quillet のバージョン情報")) << key;
        EXPECT_EQ(parent, &owner);
        // Horizontal and vertical offsets are added, so 2 pixels each way still pass.
        EXPECT_LE(offCentre.manhattanLength(), 4) << "centred over its owner";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_TRUE(owner.findChildren<frmAbout*>().isEmpty()) << "unloaded after closing";
    }
}

TEST(frmAbout, OkButtonCloses)
{
    onModal([](QWidget* box) {
        auto* ok = box->findChild<QPushButton*>("cmdOK");
        // On failure this leaves only the lambda, not the test.
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    // Also covers opening the box without an owner.
    frmAbout::ShowVersionInfo(nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
