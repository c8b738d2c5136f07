// The find dialog: option boxes from the settings, its history, both search directions.
#include "dialogs/frmFind.h"

#include "common/CRegExp.h"
#include "common/mdlApp.h"
#include "engine/mdlMain.h"
#include "support/InputMethod.h"
#include "support/QtPrint.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// One call of the find handler as the tests compare it. The owner is compared by address, so the
// same text sent to another window counts as a different search.
struct Search {
    QWidget* owner;
    QString pattern;
    bool next;
    bool operator==(const Search& o) const { return owner == o.owner && pattern == o.pattern && next == o.next; }
};

// Used by gtest to print a mismatch. The owner is left out, so two searches that differ only in
// their owner print alike.
void PrintTo(const Search& s, std::ostream* os)
{
    *os << (s.next ? "next " : "prev ") << '"' << s.pattern.toStdString() << '"';
}

// Gives a test a visible owner window with three history entries and records the searches the
// dialog sends instead of running them. The handler and the options live outside the fixture, so
// TearDown has to put them back.
class frmFindTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner = std::make_unique<QWidget>();
        // The dialog is handed just the owner widget, so the history it is expected to repeat has
        // to be reachable as a child of that widget and filled before the dialog opens.
        ownerBox = new QComboBox(owner.get());
        ownerBox->setObjectName("cmbFindText");
        ownerBox->addItems({"alpha", "beta", "gamma"});
        owner->show();
        // The lambda holds a pointer to this fixture, so it must not stay installed after the
        // test.
        frmFind::SetFindHandler([this](QWidget* o, const QString& p, bool next) { searches.push_back({o, p, next}); });
        // A search writes these shared settings; without the saved values one test's choice would
        // leak into the next.
        savedUseRegExp = mdlMain::UseRegExp;
        savedIgnoreCase = mdlMain::IgnoreCase;
    }
    void TearDown() override
    {
        // Removed before the owner and the dialog go, so nothing can call into a fixture that is
        // being torn down.
        frmFind::SetFindHandler({});
        owner.reset(); // takes the dialog with it
        mdlMain::UseRegExp = savedUseRegExp;
        mdlMain::IgnoreCase = savedIgnoreCase;
        // This switch also outlives the test; left on, later tests would run as if regular
        // expressions were missing.
        CRegExp::SetRegExpUnavailableForTest(false);
    }
    // Asks for the instance at each opening instead of keeping it, because the dialog dies with
    // the owner of the previous test.
    frmFind* show(const QString& text)
    {
        frmFind* f = frmFind::Instance();
        f->ShowDialog(owner.get(), text);
        return f;
    }
    static QStringList items(const QComboBox* c)
    {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    }

    std::unique_ptr<QWidget> owner;
    // Not owned here: the owner window deletes it as its Qt parent.
    QComboBox* ownerBox = nullptr;
    std::vector<Search> searches;
    bool savedUseRegExp = false, savedIgnoreCase = false;
};

TEST_F(frmFindTest, OptionBoxesFollowTheSettingsAtEveryOpening)
{
    // The first line is what is set before the dialog opens, the second the state expected of the
    // two boxes.
    struct Case {
        bool useRegExp, ignoreCase, available;
        bool regExpChecked, regExpEnabled, caseChecked, caseEnabled;
    };
    // The case box shows the opposite of IgnoreCase, so ignoreCase false gives a checked box. The
    // regular expression box is enabled when the engine is available, the case box when in
    // addition UseRegExp is on: row three has the engine but UseRegExp off, so the case box is
    // checked and disabled.
    const Case cases[] = {
        {true, false, true, true, true, true, true},
        {true, true, true, true, true, false, true},
        {false, false, true, false, true, true, false},
        {false, true, true, false, true, false, false},
        // no regular expressions: both boxes disabled, still showing the settings
        {true, false, false, true, false, true, false},
        {false, true, false, false, false, false, false},
    };
    // one dialog, opened again and again without closing, and once more after a close
    for (bool closeBetween : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.useRegExp << c.ignoreCase << c.available << closeBetween);
            mdlMain::UseRegExp = c.useRegExp;
            mdlMain::IgnoreCase = c.ignoreCase;
            CRegExp::SetRegExpUnavailableForTest(!c.available);
            // The text is the same in each round, so the boxes have to follow the settings even
            // when nothing else about the opening has changed.
            frmFind* f = show("x");
            EXPECT_TRUE(f->isVisible());
            EXPECT_EQ(f->chkUseRegExp->isChecked(), c.regExpChecked);
            EXPECT_EQ(f->chkUseRegExp->isEnabled(), c.regExpEnabled);
            EXPECT_EQ(f->chkIgnoreCase->isChecked(), c.caseChecked);
            EXPECT_EQ(f->chkIgnoreCase->isEnabled(), c.caseEnabled);
            if (closeBetween)
                f->cmdCancel->click();
        }
    }
    // Neither opening, opening again nor cancelling may send a search.
    EXPECT_TRUE(searches.empty());
}

TEST_F(frmFindTest, SearchesReachTheOwnerInBothDirectionsWithTheOptions)
{
    // Both settings start opposite to what the clicks below choose, so their change shows that the
    // search wrote them.
    mdlMain::UseRegExp = false;
    mdlMain::IgnoreCase = true;
    frmFind* f = show("needle");
    EXPECT_EQ(f->windowTitle(), QStringLiteral("検索 - ") + mdlApp::GetAppTitle());
    // The default button is what lets Enter start a forward search further down.
    EXPECT_TRUE(f->cmdFindNext->isDefault());
    EXPECT_TRUE(f->cmdFindNext->isEnabled());
    EXPECT_EQ(items(f->cmbFindText), (QStringList{"alpha", "beta", "gamma"}));

    f->chkUseRegExp->click();
    EXPECT_TRUE(f->chkIgnoreCase->isEnabled());
    // IgnoreCase was true, so the box starts unchecked; this click checks it and the search then
    // stores IgnoreCase as false.
    f->chkIgnoreCase->click();
    f->cmdFindNext->click();
    EXPECT_TRUE(mdlMain::UseRegExp);
    EXPECT_FALSE(mdlMain::IgnoreCase);

    // unchecking regular expressions keeps the case box's mark, and the search still writes it
    f->chkUseRegExp->click();
    EXPECT_FALSE(f->chkIgnoreCase->isEnabled());
    EXPECT_TRUE(f->chkIgnoreCase->isChecked());
    f->cmdFindPrev->click();
    EXPECT_FALSE(mdlMain::UseRegExp);
    EXPECT_FALSE(mdlMain::IgnoreCase);

    // F3 and Shift+F3 from any control; other shift keys do nothing
    QTest::keyClick(f->cmbFindText, Qt::Key_F3);
    QTest::keyClick(f->chkUseRegExp, Qt::Key_F3, Qt::ShiftModifier);
    QTest::keyClick(f->cmbFindText, Qt::Key_F3, Qt::ControlModifier);
    QTest::keyClick(f->cmbFindText, Qt::Key_F3, Qt::ShiftModifier | Qt::AltModifier);
    // Enter presses 次を検索
    QTest::keyClick(f->cmbFindText, Qt::Key_Return);

    // Five searches in order: the two button clicks, F3, Shift+F3 and Enter. Ctrl+F3 and
    // Shift+Alt+F3 must leave no entry between them.
    const std::vector<Search> expected = {{owner.get(), "needle", true},  {owner.get(), "needle", false},
                                          {owner.get(), "needle", true},  {owner.get(), "needle", false},
                                          {owner.get(), "needle", true}};
    EXPECT_EQ(searches, expected);
    // one entry for the text, at the top
    EXPECT_EQ(items(f->cmbFindText), (QStringList{"needle", "alpha", "beta", "gamma"}));
    EXPECT_EQ(f->cmbFindText->currentText(), "needle");

    // after closing, a key reaches nobody
    QTest::keyClick(f->cmbFindText, Qt::Key_Escape);
    EXPECT_FALSE(f->isVisible());
    searches.clear();
    // Calls the slot directly, past the hidden button. The handler is still installed, so an empty
    // record means the closed dialog itself sent nothing.
    f->cmdFindNext_Click();
    EXPECT_TRUE(searches.empty());
}

// Enter while an input method converts is the conversion's; once committed, Enter searches.
TEST_F(frmFindTest, EnterThatEndsAConversionSearchesNothing)
{
    frmFind* f = show(QString());
    f->activateWindow();
    // Activation is granted by the window system some time later; clicking at once would make the
    // focus check a race.
    ASSERT_TRUE(QTest::qWaitFor([f] { return QApplication::activeWindow() == f; }));
    QTest::mouseClick(f->cmbFindText->lineEdit(), Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), f->cmbFindText);
    EXPECT_TRUE(InputMethod::Ask(QGuiApplication::focusObject()).enabled);
    // The first text is fixed in the box, the second is still being converted when both Enter keys
    // arrive.
    InputMethod::Commit(QStringLiteral("検索"));
    InputMethod::Compose(QStringLiteral("もじ"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(searches.empty());
    EXPECT_TRUE(f->isVisible());
    InputMethod::Commit(QStringLiteral("文字"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // One search for three Enter keys, with the two committed texts joined and nothing of the
    // reading もじ left in it.
    EXPECT_EQ(searches, (std::vector<Search>{{owner.get(), QStringLiteral("検索文字"), true}}));
}

TEST_F(frmFindTest, TheTextEnablesTheButtonsAndTheHistoryFollowsTheOwner)
{
    frmFind* f = show("");
    EXPECT_FALSE(f->cmdFindNext->isEnabled());
    EXPECT_FALSE(f->cmdFindPrev->isEnabled());
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([f] { return QApplication::activeWindow() == f; }));
    QTest::mouseClick(f->cmbFindText->lineEdit(), Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), f->cmbFindText);
    // the keys search all the same, with the empty text, which enters no history
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
    // Must stop the test on failure, since the next line reads the first element.
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].pattern, "");
    EXPECT_FALSE(items(f->cmbFindText).contains(QString()));
    QTest::keyClicks(QApplication::focusWidget(), "z");
    EXPECT_TRUE(f->cmdFindNext->isEnabled());
    EXPECT_TRUE(f->cmdFindPrev->isEnabled());

    // opened again while open with the same text: buttons enabled; the owner's history, in
    // its order, after what this dialog added
    f->cmbFindText->setEditText("gamma");
    // The owner's list changes while the dialog is open, so the old entries would show if opening
    // again did not read it anew.
    ownerBox->clear();
    ownerBox->addItems({"gamma", "delta", "alpha"});
    f->ShowDialog(owner.get(), "gamma");
    EXPECT_TRUE(f->cmdFindNext->isEnabled());
    QStringList list = items(f->cmbFindText);
    // Compares the last three entries, because entries of the dialog's own may stand before them.
    EXPECT_EQ(list.mid(list.size() - 3), (QStringList{"gamma", "delta", "alpha"}));
    // "gamma" is both the text asked for and an entry of the owner, yet may be listed once.
    EXPECT_EQ(list.count("gamma"), 1);
    EXPECT_EQ(f->cmbFindText->currentText(), "gamma");
}

} // namespace
