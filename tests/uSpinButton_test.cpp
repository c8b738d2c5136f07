/*
 * Drives uSpinButton, a whole-number box built from a line edit and a scroll bar, with synthetic
 * keys, clicks and direct calls. Typed or set text is checked against Min and Max at once: usable
 * text becomes Value, and other text is replaced from Value. Arrow keys and arrow clicks step the
 * same Value, but only the clicks raise Change. SpinForm supplies a shown, focused control to the
 * tests that need keyboard or mouse input; the rest use a bare control or a dialog of their own.
 */
#include "controls/uSpinButton.h"

#include "common/PropertyBag.h"
#include "support/InputMethod.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A shown spin box with the focus in its text box.
struct SpinForm {
    std::unique_ptr<QWidget> form = std::make_unique<QWidget>();
    uSpinButton* uspn = new uSpinButton(form.get());
    // The inner widgets are found by object name. findChild gives nullptr when a name does not
    // match, and the tests use both pointers without a check.
    QLineEdit* text = uspn->findChild<QLineEdit*>("Text");
    QScrollBar* spin = uspn->findChild<QScrollBar*>("Spin");

    // The range has to be set before the value, because setValue ignores a number outside the
    // range in force. With the default Max of 50, a start value of 120 would be dropped and Value
    // would stay 0.
    SpinForm(int32_t min, int32_t max, int32_t value)
    {
        uspn->setMin(min);
        uspn->setMax(max);
        uspn->setValue(value);
        uspn->setGeometry(10, 10, 120, 30);
        form->resize(200, 80);
        form->show();
        form->activateWindow();
        // Focus reaches a widget only in an active window, so activation is awaited before
        // setFocus. It is an EXPECT because the ASSERT macros contain a return that a constructor
        // does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        text->setFocus();
    }
    // Clicks the upper (up = true) or lower arrow.
    void clickArrow(bool up)
    {
        // QScrollBar keeps its own initStyleOption protected, so the option is filled by hand. The
        // style needs range, position and orientation to work out where the arrows are.
        QStyleOptionSlider opt;
        opt.initFrom(spin);
        opt.orientation = Qt::Vertical;
        opt.minimum = spin->minimum();
        opt.maximum = spin->maximum();
        opt.sliderPosition = opt.sliderValue = spin->value();
        opt.singleStep = spin->singleStep();
        opt.pageStep = spin->pageStep();
        opt.subControls = QStyle::SC_All;
        const QRect r = spin->style()->subControlRect(
            QStyle::CC_ScrollBar, &opt,
            up ? QStyle::SC_ScrollBarSubLine : QStyle::SC_ScrollBarAddLine, spin);
        // A style that draws no arrow gives an empty rectangle. ASSERT leaves only clickArrow
        // then, and the calling test carries on.
        ASSERT_FALSE(r.isEmpty());
        QTest::mouseClick(spin, Qt::LeftButton, {}, r.center());
    }
    bool allSelected() const
    {
        // selectionStart is -1 when nothing is selected, so an empty box counts as not selected.
        return text->selectionStart() == 0 && text->selectedText() == text->text();
    }
};

} // namespace

TEST(uSpinButton, ValueOnlyWithinTheRangeItWasSetIn)
{
    uSpinButton uspn;
    auto* text = uspn.findChild<QLineEdit*>("Text");
    EXPECT_EQ(uspn.Min(), 0);
    EXPECT_EQ(uspn.Max(), 50);
    EXPECT_EQ(text->text(), "0");
    // 51 is one past the default Max: the call is ignored, not clamped, so Value stays 0 and does
    // not become 50.
    uspn.setValue(51);
    EXPECT_EQ(uspn.Value(), 0);
    uspn.setValue(50);
    EXPECT_EQ(text->text(), "50");
    uspn.setMax(10); // does not move Value
    EXPECT_EQ(uspn.Value(), 50);
    uspn.setMin(-20);
    uspn.setValue(-20);
    EXPECT_EQ(text->text(), "-20");
    uspn.setValue(-21);
    EXPECT_EQ(uspn.Value(), -20);
}

// Each row starts from a fresh form with the range -50 to 45, so no row depends on the one before.
// The last row ends exactly on Max: the "." leaves nothing behind, and the 5 then makes 45.
TEST(uSpinButton, TypedTextIsCheckedAtOnce)
{
    struct Case {
        const char* start;   // the text box's text and Value before
        const char* typed;   // keys typed at the end
        const char* text;    // text afterwards
        int32_t value;
    } cases[] = {
        {"4", "2", "42", 42},
        {"4", "7", "4", 4},       // 47 > Max 45: put back
        {"4", "a", "4", 4},       // dropped by the key filter
        {"4", "-", "4", 4},       // "4-" does not convert
        {"0", "0", "0", 0},       // "00" is rewritten as "0"
        {"4", "+", "4", 4},
        {"4", ".5", "45", 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        SpinForm f(-50, 45, QString(c.start).toInt());
        // Taking the focus selects the whole text. Without moving the caret to the end, the first
        // key would replace the start text: "2" would give 2, not 42.
        f.text->end(false);
        QTest::keyClicks(f.text, c.typed);
        EXPECT_EQ(f.text->text(), c.text);
        EXPECT_EQ(f.uspn->Value(), c.value);
    }
}

TEST(uSpinButton, UnusableTextIsPutBackWithTheCaretKept)
{
    SpinForm f(-50, 50, 12);
    // Pasting (as from the context menu) goes through the same check.
    f.text->setText("12a");
    EXPECT_EQ(f.text->text(), "12");
    EXPECT_EQ(f.uspn->Value(), 12);

    f.text->setText("123"); // beyond Max
    EXPECT_EQ(f.text->text(), "12");
    f.text->setText("99999999999"); // beyond 32 bits
    EXPECT_EQ(f.text->text(), "12");

    f.text->setCursorPosition(1);
    // The insert makes "1x2" with the caret at 2. The text goes back to "12", but the caret stays
    // where the edit left it.
    f.text->insert("x");
    EXPECT_EQ(f.text->text(), "12");
    EXPECT_EQ(f.text->cursorPosition(), 2);

    // A lone "-" is refused; "-" in front of digits stays when in range.
    f.text->setText("");
    EXPECT_EQ(f.text->text(), "-50") << "empty text shows Min";
    EXPECT_TRUE(f.allSelected());
    EXPECT_EQ(f.uspn->Value(), 12) << "Value keeps its number";
    f.text->setText("-");
    // The text is restored from Value (12), not from the "-50" that was showing just before.
    EXPECT_EQ(f.text->text(), "12");
    f.text->home(false);
    QTest::keyClick(f.text, Qt::Key_Minus);
    EXPECT_EQ(f.text->text(), "-12");
    EXPECT_EQ(f.uspn->Value(), -12);
}

TEST(uSpinButton, EditingInsideTheNumberKeepsTheCaret)
{
    SpinForm f(0, 99999, 45);
    f.text->setCursorPosition(1);
    QTest::keyClicks(f.text, "23");
    EXPECT_EQ(f.text->text(), "4235");
    EXPECT_EQ(f.text->cursorPosition(), 3);
    // From caret 3 in "4235", Left moves to 2 and Delete removes the "3", which leaves "425" with
    // the caret still at 2.
    QTest::keyClick(f.text, Qt::Key_Left);
    QTest::keyClick(f.text, Qt::Key_Delete);
    EXPECT_EQ(f.text->text(), "425");
    EXPECT_EQ(f.uspn->Value(), 425);
    EXPECT_EQ(f.text->cursorPosition(), 2);
    // Leading zeros are still rewritten away.
    f.text->home(false);
    // The first 0 makes "0425", which is rewritten as "425" with the caret back at 0. The second 0
    // therefore lands in front again; from position 1 it would have made 4025, which is in range.
    QTest::keyClicks(f.text, "00");
    EXPECT_EQ(f.text->text(), "425");
    EXPECT_EQ(f.text->cursorPosition(), 0);
}

TEST(uSpinButton, DeletingAllTextShowsMinSelected)
{
    SpinForm f(3, 50, 17);
    f.text->selectAll();
    QTest::keyClick(f.text, Qt::Key_Backspace);
    EXPECT_EQ(f.text->text(), "3");
    EXPECT_TRUE(f.allSelected());
    EXPECT_EQ(f.uspn->Value(), 17);
    // Had Min not been selected, the 9 would have been added to the 3, giving 39 or 93 instead of
    // 9.
    QTest::keyClicks(f.text, "9"); // replaces the selection
    EXPECT_EQ(f.uspn->Value(), 9);
}

TEST(uSpinButton, UpDownKeysAndArrowsStepWithinTheRange)
{
    SpinForm f(0, 3, 2);
    QSignalSpy change(f.uspn, &uSpinButton::Change);
    QTest::keyClick(f.text, Qt::Key_Up);
    EXPECT_EQ(f.uspn->Value(), 3);
    EXPECT_TRUE(f.allSelected());
    QTest::keyClick(f.text, Qt::Key_Up); // at Max: ignored
    EXPECT_EQ(f.uspn->Value(), 3);
    QTest::keyClick(f.text, Qt::Key_Up, Qt::ShiftModifier); // with Shift: not a step
    EXPECT_EQ(f.uspn->Value(), 3);
    // Three presses go from 3 to 0, and the other two must change nothing.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(f.text, Qt::Key_Down);
    EXPECT_EQ(f.uspn->Value(), 0);
    EXPECT_EQ(f.text->text(), "0");
    EXPECT_EQ(change.count(), 0) << "keys raise no Change";

    f.clickArrow(true);
    EXPECT_EQ(f.uspn->Value(), 1);
    // This 1 is the resting position of the scroll bar, not the number, which only happens to be
    // equal here.
    EXPECT_EQ(f.spin->value(), 1) << "the bar rests in the middle";
    EXPECT_TRUE(f.allSelected());
    EXPECT_EQ(change.count(), 2) << "one click raises Change twice";
    f.clickArrow(false);
    f.clickArrow(false); // at Min: only selects and raises Change
    EXPECT_EQ(f.uspn->Value(), 0);
    EXPECT_TRUE(f.allSelected());
    // Two from the first click and two from each of the next two, including the one at Min that
    // moves nothing.
    EXPECT_EQ(change.count(), 6);
    f.uspn->setValue(3);
    f.clickArrow(true);
    EXPECT_EQ(f.uspn->Value(), 3);
}

// One step past either end would overflow int32_t, which is undefined for signed numbers, so the
// bound has to be tested before the step is added.
TEST(uSpinButton, StepsStopAtThe32BitEnds)
{
    SpinForm f(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
               std::numeric_limits<int32_t>::max());
    QTest::keyClick(f.text, Qt::Key_Up);
    f.clickArrow(true);
    EXPECT_EQ(f.uspn->Value(), std::numeric_limits<int32_t>::max());
    f.uspn->setValue(std::numeric_limits<int32_t>::min());
    QTest::keyClick(f.text, Qt::Key_Down);
    f.clickArrow(false);
    EXPECT_EQ(f.uspn->Value(), std::numeric_limits<int32_t>::min());
}

TEST(uSpinButton, LockedIgnoresEverything)
{
    SpinForm f(0, 50, 5);
    int keyPresses = 0;
    QObject::connect(f.uspn, &uSpinButton::KeyPress, [&](int16_t&) { ++keyPresses; });
    f.uspn->setLocked(true);
    EXPECT_TRUE(f.uspn->Locked());
    EXPECT_FALSE(f.spin->isEnabled());
    f.text->end(false);
    QTest::keyClicks(f.text, "1");
    QTest::keyClick(f.text, Qt::Key_Up);
    f.clickArrow(true);
    EXPECT_EQ(f.uspn->Value(), 5);
    EXPECT_EQ(f.text->text(), "5");
    EXPECT_EQ(keyPresses, 0);

    // Unlocking enables the arrows again even in a disabled control.
    f.uspn->setEnabled(false);
    f.uspn->setLocked(false);
    // isEnabled would be false here in any case, since the parent control is disabled. The
    // attribute tells whether the bar itself was disabled.
    EXPECT_FALSE(f.spin->testAttribute(Qt::WA_ForceDisabled));
    EXPECT_FALSE(f.uspn->Enabled());
    f.uspn->setEnabled(true);
    EXPECT_TRUE(f.text->isEnabled());

    // Enabled is the control's own state, whatever its parent's.
    f.form->setEnabled(false);
    EXPECT_TRUE(f.uspn->Enabled());
    f.form->setEnabled(true);
}

// Digits held back by an input method would never reach the key filter: the box takes none,
// also after being locked or disabled and back.
TEST(uSpinButton, TheTextBoxTakesNoInputMethod)
{
    SpinForm f(0, 50, 5);
    ASSERT_EQ(QGuiApplication::focusObject(), f.text);
    // The empty first step checks the state at the start. Disabling a widget takes its focus away,
    // so the last two steps set it again; the locking step does not, so the focus must survive it.
    const std::function<void()> steps[] = {
        [] {},
        [&] { f.uspn->setLocked(true); f.uspn->setLocked(false); },
        [&] { f.uspn->setEnabled(false); f.uspn->setEnabled(true); f.text->setFocus(); },
        [&] { f.form->setEnabled(false); f.form->setEnabled(true); f.text->setFocus(); },
    };
    int i = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(i++);
        step();
        ASSERT_EQ(QGuiApplication::focusObject(), f.text);
        const InputMethod::State state = InputMethod::Ask(QGuiApplication::focusObject());
        EXPECT_FALSE(state.enabled);
        EXPECT_TRUE(state.hints & Qt::ImhDigitsOnly);
        EXPECT_FALSE(f.text->testAttribute(Qt::WA_InputMethodEnabled));
    }
    // Typed digits arrive as keys.
    f.text->selectAll();
    // With the old 5 still there, the 4 would make 54 or 45 instead of starting a new number.
    QTest::keyClicks(QApplication::focusWidget(), "42");
    EXPECT_EQ(f.uspn->Value(), 42);
}

TEST(uSpinButton, LostFocusWhenAnotherControlTakesIt)
{
    SpinForm f(0, 50, 5);
    // Declared after f, so it is destroyed first and takes itself out of the form. In the other
    // order the form would delete an object on the stack.
    QLineEdit other(f.form.get());
    other.move(0, 50);
    other.show();
    int lost = 0;
    QObject::connect(f.uspn, &uSpinButton::LostFocus, [&] { ++lost; });
    f.text->setFocus();
    ASSERT_TRUE(f.text->hasFocus());
    other.setFocus();
    EXPECT_EQ(lost, 1);

    // Coming back selects the whole text.
    f.text->deselect();
    f.uspn->setFocus();
    ASSERT_TRUE(f.text->hasFocus());
    EXPECT_TRUE(f.allSelected());
}

TEST(uSpinButton, HostSeesEveryTypedKeyAndMayChangeIt)
{
    SpinForm f(0, 500, 1);
    QList<int> seen;
    // KeyAscii is passed by reference, and what the handler leaves in it is the key the box goes
    // on with. The handler runs before the digit filter, or the x would never be seen; setting 0
    // drops the key.
    QObject::connect(f.uspn, &uSpinButton::KeyPress, [&](int16_t& KeyAscii) {
        seen << KeyAscii;
        if (KeyAscii == 'x')
            KeyAscii = '9'; // the host turns x into 9
        if (KeyAscii == 13)
            KeyAscii = 0;
    });
    f.text->end(false);
    QTest::keyClicks(f.text, "2x");
    QTest::keyClick(f.text, Qt::Key_Return);
    QTest::keyClick(f.text, Qt::Key_V, Qt::ControlModifier);
    // Control keys arrive as their control codes: Ctrl+V is 22, the code of "V" (86) less 64.
    EXPECT_EQ(seen, (QList<int>{'2', 'x', 13, 22}));
    EXPECT_EQ(f.text->text(), "129");
}

TEST(uSpinButton, EnterTheHostLeavesAloneReachesTheDialogNotTheBox)
{
    QDialog dlg;
    auto* ok = new QPushButton("OK", &dlg);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    auto* uspn = new uSpinButton(&dlg);
    uspn->move(0, 40);
    int accepted = 0;
    QObject::connect(&dlg, &QDialog::accepted, [&] { ++accepted; });
    dlg.show();
    auto* text = uspn->findChild<QLineEdit*>("Text");
    int returnPressed = 0;
    QObject::connect(text, &QLineEdit::returnPressed, [&] { ++returnPressed; });
    text->setFocus();
    QTest::keyClick(text, Qt::Key_Return);
    // The line edit must not handle Enter itself; the dialog gets the key and clicks its default
    // button, which accepts once.
    EXPECT_EQ(returnPressed, 0);
    EXPECT_EQ(accepted, 1);
}

TEST(uSpinButton, LayoutIsOneTextLineTall)
{
    SpinForm f(0, 50, 0);
    f.uspn->resize(150, 80);
    EXPECT_EQ(f.uspn->height(), f.text->height());
    // The text box gets the width the arrows leave over. At a width of 5 that would be negative,
    // so it is held at 0.
    EXPECT_EQ(f.text->geometry(), QRect(0, 0, 150 - f.spin->width(), f.text->height()));
    EXPECT_EQ(f.spin->x(), f.text->width());
    f.uspn->resize(5, 20); // narrower than the arrows: no harm
    EXPECT_EQ(f.text->width(), 0);
}

TEST(uSpinButton, PropertyBagRoundTrip)
{
    uSpinButton uspn;
    PropertyBag bag;
    uspn.WriteProperties(bag);
    // Properties that still have their default are not written, so an untouched control leaves the
    // bag empty.
    EXPECT_TRUE(bag.Values().isEmpty());

    uspn.setMin(-5);
    uspn.setMax(500);
    uspn.setValue(120);
    uspn.setLocked(true);
    uspn.WriteProperties(bag);
    EXPECT_EQ(bag.Values(), (QVariantMap{{"Min", -5}, {"Max", 500}, {"Value", 120}, {"Locked", true}}));

    uSpinButton restored;
    // The stored Value of 120 is above the default Max of 50, so the range has to be restored
    // before Value or the number would be lost.
    restored.ReadProperties(bag);
    EXPECT_EQ(restored.Min(), -5);
    EXPECT_EQ(restored.Max(), 500);
    EXPECT_EQ(restored.Value(), 120);
    EXPECT_TRUE(restored.Locked());
    EXPECT_TRUE(restored.Enabled());

    // A stored Value outside the stored range is ignored.
    uSpinButton odd;
    odd.ReadProperties(PropertyBag(QVariantMap{{"Max", 10}, {"Value", 11}}));
    EXPECT_EQ(odd.Value(), 0);
}
