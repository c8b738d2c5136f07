#include "controls/CMRUCombo.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct ComboForm {
    std::unique_ptr<QWidget> form = std::make_unique<QWidget>();
    QComboBox* cmb = new QComboBox(form.get());
    QLineEdit* edit = nullptr;
    CMRUCombo mru;

    explicit ComboForm(const QStringList& items = {})
    {
        mru.setComboBox(cmb);
        edit = cmb->lineEdit();
        cmb->addItems(items);
        cmb->setEditText(QString());
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        edit->setFocus();
    }
    QStringList items() const
    {
        QStringList out;
        for (int i = 0; i < cmb->count(); ++i)
            out << cmb->itemText(i);
        return out;
    }
    // Keys come the way the desktop delivers them: to the window, which hands them to its
    // focus widget (the combo box, not its line edit).
    void type(const QString& keys)
    {
        for (QChar c : keys)
            QTest::keyClick(form->windowHandle(), c.toLatin1());
    }
    void press(Qt::Key key) { QTest::keyClick(form->windowHandle(), key); }
};

} // namespace

TEST(CMRUCombo, CompletesToTheCommonPrefixOfTheMatches)
{
    const QStringList pies{"apple pie", "apple tart", "apricot"};
    struct Case {
        QStringList items;
        const char* typed;
        const char* text;     // text afterwards
        const char* selected; // the part added and selected
    } cases[] = {
        {pies, "ap", "ap", ""},             // "a" completes to "ap", the "p" then replaces it
        {pies, "app", "apple ", "le "},
        {pies, "apple t", "apple tart", "art"},
        {pies, "apr", "apricot", "icot"},
        {pies, "Ap", "Ap", ""},             // letter case counts
        {pies, "b", "b", ""},
        {{"a[1]", "a1"}, "a[1", "a[1]", "]"},
        {{"a1", "a11"}, "a[", "a[", ""},
        {{"#1 x", "11 y"}, "#", "#1 x", "1 x"},
        {{"*star", "astar"}, "*", "*star", "star"},
        {{"?mark", "xmark"}, "?", "?mark", "mark"},
        // Equally long matches: the first in item order gives the characters.
        {{"abcX", "abcY"}, "a", "abc", "bc"},
        {{"ab", "abcd", "abce"}, "a", "ab", "b"}, // the short match ends the common part
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ComboForm f(c.items);
        f.type(c.typed);
        EXPECT_EQ(f.edit->text(), c.text);
        EXPECT_EQ(f.edit->selectedText(), c.selected);
        if (*c.selected) {
            EXPECT_EQ(f.edit->selectionStart(), f.edit->text().size() - QString(c.selected).size());
        }
    }
}

TEST(CMRUCombo, BackspaceRemovesTheCompletionWithoutCompletingAgain)
{
    ComboForm f({"apple pie", "apple tart", "apricot"});
    f.type("app");
    ASSERT_EQ(f.edit->text(), "apple ");
    f.press(Qt::Key_Backspace);
    EXPECT_EQ(f.edit->text(), "app");
    EXPECT_FALSE(f.edit->hasSelectedText());
    f.press(Qt::Key_Backspace);
    EXPECT_EQ(f.edit->text(), "ap");
    // Typing on completes again.
    f.type("p");
    EXPECT_EQ(f.edit->text(), "apple ");

    // Deleting after moving the caret: the caret of that key press counts, not the one of
    // the last completion.
    f.press(Qt::Key_End);
    f.press(Qt::Key_Backspace);
    EXPECT_EQ(f.edit->text(), "apple");
    EXPECT_FALSE(f.edit->hasSelectedText());
    f.press(Qt::Key_Backspace);
    EXPECT_EQ(f.edit->text(), "appl");
}

TEST(CMRUCombo, TabAcceptsTheCompletion)
{
    ComboForm f({"apple pie", "apricot"});
    QLineEdit other(f.form.get());
    other.move(0, 60);
    other.show();
    f.type("apr");
    ASSERT_EQ(f.edit->selectedText(), "icot");
    f.press(Qt::Key_Tab);
    EXPECT_EQ(f.edit->text(), "apricot");
    EXPECT_FALSE(f.edit->hasSelectedText());
    EXPECT_EQ(f.edit->cursorPosition(), 7);
    EXPECT_TRUE(other.hasFocus()) << "the key itself still moves the focus";

    // Where the focus has nowhere to go, and Shift+Tab (which the desktop sends as Backtab).
    const std::pair<Qt::Key, Qt::KeyboardModifiers> tabs[] = {
        {Qt::Key_Tab, Qt::NoModifier}, {Qt::Key_Backtab, Qt::ShiftModifier}};
    for (const auto& [key, mods] : tabs) {
        ComboForm g({"apple pie", "apricot"});
        g.type("app");
        ASSERT_EQ(g.edit->selectedText(), "le pie");
        QTest::keyClick(g.form->windowHandle(), key, mods);
        EXPECT_FALSE(g.edit->hasSelectedText());
        EXPECT_EQ(g.edit->cursorPosition(), 9);
    }
}

TEST(CMRUCombo, TypingInTheMiddleCompletesFromTheWholeText)
{
    ComboForm f({"abcdef"});
    f.cmb->setEditText("acd");
    f.edit->setCursorPosition(1);
    f.type("b");
    EXPECT_EQ(f.edit->text(), "abcdef");
    EXPECT_EQ(f.edit->selectionStart(), 4);
    EXPECT_EQ(f.edit->selectedText(), "ef");
}

TEST(CMRUCombo, TextCommittedByAnInputMethodCompletes)
{
    ComboForm f({QStringLiteral("りんごパイ"), QStringLiteral("りんごタルト"), QStringLiteral("みかん")});
    auto commit = [](const QString& text) {
        QInputMethodEvent e;
        e.setCommitString(text);
        QCoreApplication::sendEvent(QGuiApplication::focusObject(), &e);
    };
    commit(QStringLiteral("り"));
    EXPECT_EQ(f.edit->text(), QStringLiteral("りんご"));
    EXPECT_EQ(f.edit->selectedText(), QStringLiteral("んご"));
    commit(QStringLiteral("ん"));
    commit(QStringLiteral("ごタ"));
    EXPECT_EQ(f.edit->text(), QStringLiteral("りんごタルト"));

    // A commit at a caret the mouse put back (no key pressed since): the caret before the
    // commit counts.
    f.cmb->setEditText(QString());
    commit(QStringLiteral("んごタ")); // matches nothing
    f.edit->setCursorPosition(0);
    commit(QStringLiteral("り"));
    EXPECT_EQ(f.edit->text(), QStringLiteral("りんごタルト"));
    EXPECT_EQ(f.edit->selectedText(), QStringLiteral("ルト"));
}

TEST(CMRUCombo, TextsSetByTheProgramDoNotComplete)
{
    ComboForm f({"apple pie"});
    f.cmb->setEditText("app");
    EXPECT_EQ(f.edit->text(), "app");
    f.mru.AddMRUTemp("zzz");
    EXPECT_EQ(f.edit->text(), "app");
}

TEST(CMRUCombo, MaxZeroAfterBindingKeepsTheListEmpty)
{
    ComboForm f;
    EXPECT_EQ(CMRUCombo().Max(), 10);
    EXPECT_EQ(f.mru.Max(), 0);
    f.mru.AddMRU("abc");
    EXPECT_TRUE(f.mru.MRUList().isEmpty());
    EXPECT_EQ(f.items(), QStringList{"abc"});
}

TEST(CMRUCombo, ListIsUniqueWithoutLetterCaseItemsWithIt)
{
    ComboForm f;
    f.mru.setMax(10);
    f.mru.AddMRU("abc");
    f.mru.AddMRU("ABC");
    EXPECT_EQ(f.mru.MRUList(), QStringList{"ABC"});
    EXPECT_EQ(f.items(), (QStringList{"ABC", "abc"}));

    // A text already among the items moves to the top.
    f.mru.AddMRU("abc");
    EXPECT_EQ(f.items(), (QStringList{"abc", "ABC"}));
    EXPECT_EQ(f.mru.MRUList(), QStringList{"abc"});
}

TEST(CMRUCombo, TrimsOnlyTheList)
{
    ComboForm f;
    f.mru.setMax(10);
    // Loading a saved list keeps its order.
    for (const char* t : {"one", "two", "three", "four"})
        f.mru.AddMRU(t, false);
    EXPECT_EQ(f.mru.MRUList(), (QStringList{"one", "two", "three", "four"}));
    f.mru.AddMRU("five");
    EXPECT_EQ(f.mru.MRUList().first(), "five");
    f.mru.setMax(2);
    EXPECT_EQ(f.mru.MRUList(), (QStringList{"five", "one"}));
    EXPECT_EQ(f.items().size(), 5);
    f.mru.setMax(-1);
    for (int i = 0; i < 20; ++i)
        f.mru.AddMRU(QString::number(i));
    EXPECT_EQ(f.mru.MRUList().size(), 22);
    f.mru.setMax(-3); // not a valid limit: empties the list, nothing worse
    EXPECT_TRUE(f.mru.MRUList().isEmpty());
}

TEST(CMRUCombo, DefaultTextIsTheComboText)
{
    ComboForm f({"x"});
    f.mru.setMax(5);
    f.cmb->setEditText("検索語");
    f.mru.AddMRU();
    EXPECT_EQ(f.mru.MRUList(), QStringList{"検索語"});
    EXPECT_EQ(f.items(), (QStringList{"検索語", "x"}));
    EXPECT_EQ(f.cmb->currentText(), "検索語");

    // AddMRUTemp changes the items only, and the text stays.
    f.cmb->setEditText("x");
    f.mru.AddMRUTemp(CMRUCombo::kCurrentText, false);
    EXPECT_EQ(f.items(), (QStringList{"検索語", "x"}));
    f.mru.AddMRUTemp("y");
    EXPECT_EQ(f.items(), (QStringList{"y", "検索語", "x"}));
    EXPECT_EQ(f.cmb->currentText(), "x");
    EXPECT_EQ(f.mru.MRUList(), QStringList{"検索語"});
}

TEST(CMRUCombo, AnEmptyTextIsNeverAdded)
{
    ComboForm f({"x"});
    f.mru.setMax(5);
    f.mru.AddMRU("y");
    f.cmb->setEditText(QString());
    f.mru.AddMRU();
    f.mru.AddMRU(QString(), false);
    f.mru.AddMRUTemp();
    f.mru.AddMRUTemp(QString(), false);
    EXPECT_EQ(f.mru.MRUList(), QStringList{"y"});
    EXPECT_EQ(f.items(), (QStringList{"y", "x"}));
    EXPECT_EQ(f.cmb->currentText(), QString());
}
