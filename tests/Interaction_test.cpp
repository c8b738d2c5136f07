/*
 * Checks how message box styles are split and answered, first with a recorder in place of the
 * boxes, then with real Qt message boxes. A real box blocks its caller in an event loop of its
 * own, so those tests queue a zero timer beforehand, and its lambda finds the box and closes it
 * from inside that loop. The window registered as fallback owner is shared state and is cleared by
 * the test that sets it.
 */
#include "platform/Interaction.h"
#include "support/BoxRecorder.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Interaction;

namespace {

TEST(Interaction, StyleValuesSplitIntoButtonsIconAndDefault)
{
    // With Visual Basic's values this is 3 + 32 + 256 = 291. Each group has its own bits, so the
    // sum can be taken apart again.
    int style = vbYesNoCancel + vbQuestion + vbDefaultButton2;
    EXPECT_EQ(ButtonsOf(style), vbYesNoCancel);
    EXPECT_EQ(IconOf(style), vbQuestion);
    // The default button comes out as a position counted from 1, not as the style value 256.
    EXPECT_EQ(DefaultButtonOf(style), 2);
    // Positions run through the buttons in order: of Yes, No and Cancel the second is No.
    EXPECT_EQ(ResultOfButton(vbYesNoCancel, 2), vbNo);
    EXPECT_EQ(ResultOfButton(vbOKCancel, 1), vbOK);
    EXPECT_EQ(ResultOfButton(vbRetryCancel, 2), vbCancel);
}

TEST(Interaction, RecorderSeesEveryBoxAndAnswersIt)
{
    BoxRecorder rec;
    // With no answer prepared, the recorder picks the style's default button, here the second of
    // Yes and No.
    EXPECT_EQ(MsgBox("q?", vbYesNo + vbInformation + vbDefaultButton2, "T"), vbNo);
    rec.answerMsgBox(vbYes);
    EXPECT_EQ(MsgBox("again?", vbYesNo, "T"), vbYes);
    // A null string stands for Cancel. It serves one box: the next InputBox is answered with its
    // default text.
    rec.answerInput(QString());
    bool cancelled = false;
    EXPECT_EQ(InputBox("name?", "T", "def", &cancelled), "");
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(InputBox("name?", "T", "def", &cancelled), "def");
    EXPECT_FALSE(cancelled);
    EXPECT_TRUE(ShellOpen("open", "http://x.example/", ""));

    // Two message boxes, two input boxes and one shell request make five.
    ASSERT_EQ(rec.boxes().size(), 5u);
    EXPECT_EQ(rec.msgBoxes()[0].icon, vbInformation);
    EXPECT_EQ(rec.msgBoxes()[0].defaultButton, 2);
    EXPECT_EQ(rec.msgBoxes()[0].title, "T");
    EXPECT_EQ(rec.shellRequests()[0].file, "http://x.example/");
}

// The real message box: its buttons give the answers the callers test.
TEST(Interaction, DesktopMessageBoxAnswersWithTheClickedButton)
{
    ASSERT_EQ(CurrentHandler() != nullptr, true);
    struct Case {
        int style;
        const char* click; // the button's caption; nullptr for Escape
        int expected;
    } cases[] = {
        {vbYesNo, "いいえ(&N)", vbNo},
        {vbYesNoCancel + vbDefaultButton3, "はい(&Y)", vbYes},
        {vbOKCancel, nullptr, vbCancel},
        {vbOKOnly + vbCritical, nullptr, vbOK},
    };
    for (const Case& c : cases) {
        QString shownText;
        // Queued before MsgBox, which returns only when the box is closed. The captured locals are
        // still alive when the lambda runs.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shownText = box->text();
            if (!c.click) {
                // Escape ends in reject(). A box with only OK has no Cancel button, yet its caller
                // must still get vbOK.
                box->reject();
                return;
            }
            // The caption is compared with its & mnemonic included. In the row whose default is
            // the third button, Yes is clicked, so the answer must follow the click.
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QString::fromUtf8(c.click))
                    b->click();
        });
        EXPECT_EQ(MsgBox("本文", c.style, "題"), c.expected) << c.style;
        EXPECT_EQ(shownText, QString::fromUtf8("本文"));
    }
}

// With no active window (the splash never takes the focus), the registered window owns the
// box, so that the box stands above it; an active window owns it otherwise.
TEST(Interaction, BoxWithoutActiveWindowIsOwnedByTheFallbackWindow)
{
    QWidget splash(nullptr, Qt::Window | Qt::WindowDoesNotAcceptFocus);
    // Keeps the splash from becoming the active window when shown, which would make it the owner
    // without the fallback.
    splash.setAttribute(Qt::WA_ShowWithoutActivating);
    splash.show();
    SetFallbackOwner(&splash);
    QWidget* owner = nullptr;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        // The parent is read while the box is open, since the box may be gone once MsgBox has
        // returned.
        owner = box->parentWidget();
        box->close();
    });
    MsgBox("本文", vbOKOnly, "題");
    EXPECT_EQ(owner, &splash);
    // splash is destroyed at the end of this test, so it must not stay registered.
    SetFallbackOwner(nullptr);
}

} // namespace
