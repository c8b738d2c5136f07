#include "common/CIniFile.h"
#include "common/mdlApp.h"
#include "controls/CMRUCombo.h"
#include "controls/uSpinButton.h"
#include "dialogs/frmFind.h"
#include "engine/mdlMain.h"
#include "mainwindow/MessageListModel.h"
#include "mainwindow/frmView.h"
#include "mainwindow/mdlFormVariable.h"
#include "platform/VbDate.h"
#include "platform/dao/Database.h"
#include "support/QtPrint.h"
#include "support/InputMethod.h"
#include "support/ReaderFixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeView>

using namespace mdlFormVariable;

namespace {

// Board 1's two newest messages, the first two rows of the board list (newest first).
const QString kFirstBody = QStringLiteral("first line\r\nAbc and abc\r\nline three");
const QString kSecondBody = QStringLiteral("nothing\r\nsecond abc here");

class FindTest : public ReaderFixture {
protected:
    frmView* start()
    {
        OpenProgram();
        setBody(3000, kFirstBody);
        setBody(2999, kSecondBody);
        mdlMain::gBBS_ID = 1;
        frmView* w = StartWindow();
        EXPECT_NE(w, nullptr);
        return w;
    }
    static void setBody(int32_t id, const QString& body)
    {
        mdlMain::gDB->Execute(QStringLiteral("UPDATE Message SET Body = ? WHERE BBS_ID = 1 AND ID = ?"),
                              dao::dbFailOnError, {body, id});
    }
    static QString selected(frmView* w) { return w->rtbView->textCursor().selectedText(); }
    static int selStart(frmView* w) { return w->rtbView->textCursor().selectionStart(); }
    static QString shownKey(frmView* w)
    {
        const int row = w->SelectedRow(ListMode);
        return row < 0 ? QString() : w->ListModel(ListMode)->key(row);
    }
    // Selects characters [from, from + length) of the view's document.
    static void selectInView(frmView* w, int from, int length)
    {
        QTextCursor c(w->rtbView->document());
        c.setPosition(from);
        c.setPosition(from + length, QTextCursor::KeepAnchor);
        w->rtbView->setTextCursor(c);
    }
    // Into a find box as a click puts the caret there, its window made active first; keys
    // then go where the focus is.
    static void clickInto(QWidget* window, QComboBox* box)
    {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }));
        QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), box);
    }
    static void clickIntoFindBox(frmView* w) { clickInto(w, w->cmbFindText); }
    static void type(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
    static void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), key, mods);
    }
    int notFound() const
    {
        int n = 0;
        for (const QString& p : boxes->prompts())
            n += p == QStringLiteral("検索文字は見つかりませんでした。");
        return n;
    }
};

} // namespace

TEST_F(FindTest, ForwardAndBackwardAcrossTwoMessagesSelectTheMatchInTheView)
{
    frmView* w = start();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(shownKey(w), QStringLiteral("#001003000"));
    mdlMain::UseRegExp = false;

    // Plain text ignores letter case; the view keeps one character per line end.
    struct Step {
        bool forward;
        const char* key;
        int start;
        const char* text;
    };
    const Step steps[] = {
        {true, "#001003000", 11, "Abc"},  // "first line" + line end
        {true, "#001003000", 19, "abc"},
        {true, "#001002999", 15, "abc"},  // "nothing" + line end + "second "
        {false, "#001003000", 19, "abc"},
        {false, "#001003000", 11, "Abc"},
    };
    for (const Step& s : steps) {
        w->FindMessage(QStringLiteral("abc"), s.forward);
        EXPECT_EQ(shownKey(w), QString::fromLatin1(s.key)) << s.start;
        EXPECT_EQ(selStart(w), s.start);
        EXPECT_EQ(selected(w), QString::fromLatin1(s.text));
    }
    EXPECT_EQ(notFound(), 0);
    // No wrapping round: the first item has nothing before, the rest of the list nothing after.
    w->FindMessage(QStringLiteral("abc"), false);
    EXPECT_EQ(notFound(), 1);
    EXPECT_EQ(shownKey(w), QStringLiteral("#001003000"));
    EXPECT_EQ(selStart(w), 11);
    w->FindMessage(QStringLiteral("abc"), true);
    w->FindMessage(QStringLiteral("abc"), true);
    w->FindMessage(QStringLiteral("abc"), true);
    EXPECT_EQ(notFound(), 2);
    EXPECT_EQ(shownKey(w), QStringLiteral("#001002999"));
    EXPECT_EQ(selected(w), QStringLiteral("abc"));
    const auto msg = boxes->msgBoxes().back();
    EXPECT_EQ(msg.icon, 0);
    EXPECT_EQ(msg.title, mdlApp::GetAppTitle());

    // Every search text went to the top of the history and into the box.
    EXPECT_EQ(w->m_MRU->MRUList().value(0), QStringLiteral("abc"));
    EXPECT_EQ(w->cmbFindText->currentText(), QStringLiteral("abc"));
}

TEST_F(FindTest, RegularExpressionsFollowTheCaseSettingAndSpanLineEnds)
{
    frmView* w = start();
    ASSERT_NE(w, nullptr);
    struct Case {
        bool regExp, ignoreCase;
        const char* pattern;
        int start;          // -1: not found
        const char* text;
    };
    const Case cases[] = {
        {true, false, "a.c", 19, "abc"},
        {true, true, "a.c", 11, "Abc"},
        {false, false, "a.c", -1, ""},           // plain: the full stop is itself
        {true, false, "line\\r\\nA", 6, "line\u2029A"}, // across a line end: 7 characters, 6 in the view
        {true, false, "[", -1, ""},              // an invalid pattern finds nothing
    };
    for (const Case& c : cases) {
        selectInView(w, 0, 0);
        mdlMain::UseRegExp = c.regExp;
        mdlMain::IgnoreCase = c.ignoreCase;
        const int before = notFound();
        w->FindMessage(QString::fromUtf8(c.pattern), true);
        if (c.start < 0) {
            EXPECT_EQ(notFound(), before + 1) << c.pattern;
            continue;
        }
        EXPECT_EQ(shownKey(w), QStringLiteral("#001003000")) << c.pattern;
        EXPECT_EQ(selStart(w), c.start) << c.pattern;
        EXPECT_EQ(selected(w), QString::fromUtf8(c.text)) << c.pattern;
    }

    // In the following message the match found in the body is the one selected.
    mdlMain::UseRegExp = true;
    mdlMain::IgnoreCase = false;
    selectInView(w, 0, 0);
    w->FindMessage(QStringLiteral("second a.c"), true);
    EXPECT_EQ(shownKey(w), QStringLiteral("#001002999"));
    EXPECT_EQ(selStart(w), 8);
    EXPECT_EQ(selected(w), QStringLiteral("second abc"));
    // Backwards the last match of the earlier body.
    w->FindMessage(QStringLiteral("[a-z]+ t"), false);
    EXPECT_EQ(shownKey(w), QStringLiteral("#001003000"));
    EXPECT_EQ(selected(w), QStringLiteral("line t"));
    EXPECT_EQ(selStart(w), 23);
}

TEST_F(FindTest, EnterTypedIntoTheFindBoxSearchesForwardAndKeepsTheText)
{
    frmView* w = start();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(shownKey(w), QStringLiteral("#001003000"));
    mdlMain::UseRegExp = false;
    int returnsReachingTheBox = 0;
    QObject::connect(w->cmbFindText->lineEdit(), &QLineEdit::returnPressed, [&] { ++returnsReachingTheBox; });
    struct Case {
        const char* typed;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* shown;  // the message shown afterwards
        const char* match;  // selected in the view, or nullptr for the not-found box
    };
    const Case cases[] = {
        {"second", Qt::Key_Return, Qt::NoModifier, "#001002999", "second"}, // only the later message has it
        {"nowhere", Qt::Key_Enter, Qt::KeypadModifier, "#001002999", nullptr},
        {"first", Qt::Key_Return, Qt::NoModifier, "#001002999", nullptr}, // only before the shown one
    };
    int boxesSoFar = 0;
    for (const Case& c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        w->cmbFindText->setEditText(QString());
        clickIntoFindBox(w);
        type(typed);
        press(c.key, c.mods);
        EXPECT_EQ(shownKey(w), QString::fromLatin1(c.shown)) << c.typed;
        if (c.match)
            EXPECT_EQ(selected(w), QString::fromUtf8(c.match)) << c.typed;
        else
            ++boxesSoFar;
        EXPECT_EQ(notFound(), boxesSoFar) << c.typed;
        EXPECT_EQ(w->m_MRU->MRUList().value(0), typed);
        EXPECT_EQ(w->cmbFindText->currentText(), typed);
    }
    EXPECT_EQ(returnsReachingTheBox, 0) << "Enter is the search's, not the box's";
    EXPECT_EQ(w->cmbFindText->count(), 3);
}

// An input method's Enter commits the conversion; the next Enter searches.
TEST_F(FindTest, EnterThatEndsAConversionInTheFindBoxSearchesNothing)
{
    frmView* w = start();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(shownKey(w), QStringLiteral("#001003000"));
    mdlMain::UseRegExp = false;
    clickIntoFindBox(w);
    EXPECT_TRUE(InputMethod::Ask(QGuiApplication::focusObject()).enabled);
    InputMethod::Commit(QStringLiteral("sec"));
    InputMethod::Compose(QStringLiteral("おんd"));
    press(Qt::Key_Return);
    EXPECT_EQ(shownKey(w), QStringLiteral("#001003000"));
    EXPECT_EQ(notFound(), 0);
    EXPECT_TRUE(w->m_MRU->MRUList().isEmpty());
    InputMethod::Commit(QStringLiteral("ond"));
    EXPECT_EQ(w->cmbFindText->currentText(), QStringLiteral("second"));
    press(Qt::Key_Return);
    EXPECT_EQ(shownKey(w), QStringLiteral("#001002999"));
    EXPECT_EQ(selected(w), QStringLiteral("second"));
}

// The unread position over the status bar is a number: typed as it is.
TEST_F(FindTest, TheStatusBarsNumberBoxTakesNoInputMethod)
{
    frmView* w = start();
    ASSERT_NE(w, nullptr);
    w->uspnNoReadPoint->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }));
    w->uspnNoReadPoint->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(w->uspnNoReadPoint->isAncestorOf(QApplication::focusWidget()));
    const InputMethod::State state = InputMethod::Ask(QGuiApplication::focusObject());
    EXPECT_FALSE(state.enabled);
    EXPECT_TRUE(state.hints & Qt::ImhDigitsOnly);
}

TEST_F(FindTest, FindBoxEnterFollowsTheDirectionAndTheCommandsTheBox)
{
    frmView* w = start();
    ASSERT_NE(w, nullptr);
    mdlMain::UseRegExp = false;
    // An empty box: the previous command turns Enter backwards and puts the focus there.
    w->cmbFindText->setEditText(QString());
    clickIntoFindBox(w);
    w->mnuMsgFindPrev_Click();
    EXPECT_FALSE(gFindForward);
    EXPECT_TRUE(boxes->boxes().empty());
    // Typing sets forwards again; Enter then finds forwards.
    type(QStringLiteral("abc"));
    EXPECT_TRUE(gFindForward);
    press(Qt::Key_Return);
    EXPECT_EQ(selStart(w), 11);
    EXPECT_EQ(w->cmbFindText->count(), 1);
    // A text put there without typing searches backwards after the previous command.
    w->cmbFindText->setEditText(QString());
    w->mnuMsgFindPrev_Click();
    w->cmbFindText->setEditText(QStringLiteral("abc"));
    selectInView(w, 25, 0);
    ASSERT_FALSE(gFindForward);
    clickIntoFindBox(w);
    press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(selStart(w), 19);
    EXPECT_TRUE(gFindForward);
    // Any key typed there sets forwards, Backspace too.
    w->cmbFindText->setEditText(QString());
    w->mnuMsgFindPrev_Click();
    w->cmbFindText->setEditText(QStringLiteral("abc"));
    clickIntoFindBox(w);
    press(Qt::Key_Backspace);
    EXPECT_TRUE(gFindForward);
    // Text an input method commits is typed as well.
    w->cmbFindText->setEditText(QString());
    w->mnuMsgFindPrev_Click();
    ASSERT_FALSE(gFindForward);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("検索"));
    QApplication::sendEvent(QApplication::focusWidget(), &commit);
    EXPECT_EQ(w->cmbFindText->currentText(), QStringLiteral("検索"));
    EXPECT_TRUE(gFindForward);

    // F3 and Shift+F3 from the box, the toolbar buttons too.
    w->cmbFindText->setEditText(QStringLiteral("abc"));
    selectInView(w, 19, 3);
    clickIntoFindBox(w);
    press(Qt::Key_F3);
    EXPECT_EQ(shownKey(w), QStringLiteral("#001002999"));
    clickIntoFindBox(w);
    press(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(shownKey(w), QStringLiteral("#001003000"));
    EXPECT_EQ(selStart(w), 19);
    w->Button(QStringLiteral("FindPrev"))->trigger();
    EXPECT_EQ(selStart(w), 11);
    w->Button(QStringLiteral("FindNext"))->trigger();
    EXPECT_EQ(selStart(w), 19);
}

TEST_F(FindTest, FindDialogOpensWithTheSelectionAndSearchesHere)
{
    frmView* w = start();
    ASSERT_NE(w, nullptr);
    mdlMain::UseRegExp = false;
    w->mnuMsg_Click();
    EXPECT_TRUE(w->mnuMsgFind->isEnabled());
    selectInView(w, 11, 3); // "Abc"
    w->mnuMsgFind->trigger();
    frmFind* f = frmFind::Instance();
    ASSERT_TRUE(f->isVisible());
    EXPECT_EQ(f->cmbFindText->currentText(), QStringLiteral("Abc"));
    selectInView(w, 0, 0);
    f->cmdFindNext->click();
    EXPECT_EQ(selStart(w), 11);
    f->cmdFindNext->click();
    EXPECT_EQ(selStart(w), 19);
    EXPECT_EQ(w->m_MRU->MRUList().value(0), QStringLiteral("Abc"));
    f->close();
    // Without a selection the box's text.
    w->cmbFindText->setEditText(QStringLiteral("box text"));
    selectInView(w, 0, 0);
    w->mnuMsgFind_Click();
    EXPECT_EQ(frmFind::Instance()->cmbFindText->currentText(), QStringLiteral("box text"));
    frmFind::Instance()->close();
}

TEST_F(FindTest, AnEmptyTextFromTheFindDialogEntersNoHistory)
{
    frmView* w = start();
    ASSERT_NE(w, nullptr);
    mdlMain::UseRegExp = false;
    w->cmbFindText->setEditText(QString());
    selectInView(w, 0, 0);
    w->mnuMsgFind_Click();
    frmFind* f = frmFind::Instance();
    clickInto(f, f->cmbFindText);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3, Qt::ShiftModifier);
    auto items = [](const QComboBox* c) {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    };
    EXPECT_EQ(items(f->cmbFindText), QStringList{});
    EXPECT_EQ(items(w->cmbFindText), QStringList{});
    EXPECT_EQ(w->m_MRU->MRUList(), QStringList{});
    // A text does enter both.
    clickInto(f, f->cmbFindText);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
    EXPECT_EQ(items(f->cmbFindText), QStringList{QStringLiteral("abc")});
    EXPECT_EQ(w->m_MRU->MRUList(), QStringList{QStringLiteral("abc")});
    f->close();
    CloseWindow(w);
    const QString ini = iniText();
    const qsizetype at = ini.indexOf(QStringLiteral("[FindText]\r\n"));
    ASSERT_GE(at, 0);
    const QString section = ini.mid(at, ini.indexOf(QLatin1Char('['), at + 1) - at);
    EXPECT_EQ(section.trimmed(), QStringLiteral("[FindText]\r\n1=abc"));
}

TEST_F(FindTest, CopyWithHeaderFillsTheTemplateOnce)
{
    OpenProgram();
    mdlMain::gDB->Execute(QStringLiteral("UPDATE Message SET Subject = '件名%B' WHERE BBS_ID = 1 AND ID = 2999"));
    frmView* w = start();
    ASSERT_NE(w, nullptr);
    const QString twoLines = QStringLiteral("Abc and abc\r\nline");
    const VbDate date3000(45000.0 + 3000 / 100.0);
    mdlMain::DateFormat = QStringLiteral("yyyy年m月d日"); // does not read back as a date
    struct Case {
        const char* templ;
        const char* selection;
        QString expected;
    };
    const Case cases[] = {
        {"%s#%I %S より引用\\n%B", "Abc and abc\r\nline",
         QStringLiteral("B1#3000 話題その3000 より引用\r\n> Abc and abc\r\n> line")},
        {"%B", "Abc and abc\r\n", QStringLiteral("> Abc and abc\r\n> ")},
        {"%n/%N/%D/%b", "abc", QStringLiteral("雑談掲示板/投稿者10/") + date3000.format(mdlMain::DateFormat) + "/abc"},
        {"100%% %x \\t", "abc", QStringLiteral("100%% %x \\t")},
    };
    for (const Case& c : cases) {
        mdlMain::ReplyHeader = QString::fromUtf8(c.templ);
        EXPECT_EQ(w->ReplyHeaderText(QString::fromUtf8(c.selection)), c.expected) << c.templ;
    }
    // From the view's selection to the clipboard.
    mdlMain::ReplyHeader = QStringLiteral("%s#%I %S より引用\\n%B");
    selectInView(w, 11, 16); // "Abc and abc", the line end, "line"
    EXPECT_EQ(w->SelectedViewText(), twoLines);
    w->mnuTextCopyHeader->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), cases[0].expected);
    w->mnuTextCopy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), twoLines);

    // A subject holding a placeholder stays as it is.
    w->mnuMoveNextMsg_Click();
    ASSERT_EQ(shownKey(w), QStringLiteral("#001002999"));
    EXPECT_EQ(w->ReplyHeaderText(QStringLiteral("x")), QStringLiteral("B1#2999 件名%B より引用\r\n> x"));

    // An item of another board in the result list is headed by that board.
    ASSERT_TRUE(w->ShowSQLResult(QStringLiteral("SELECT * FROM Message WHERE BBS_ID = 2 AND ID = 5"), 1));
    EXPECT_EQ(w->ReplyHeaderText(QStringLiteral("x")), QStringLiteral("B2#5 話題その5 より引用\r\n> x"));
    mdlMain::ReplyHeader = QStringLiteral("%n");
    EXPECT_EQ(w->ReplyHeaderText(QString()), QStringLiteral("技術&質問"));
}

TEST_F(FindTest, TextPopUpNeedsASelectionAndOpensWebSearchesAndAddresses)
{
    OpenProgram();
    setBody(2998, QStringLiteral("x  http://exa\r\nmple.com/  y\r\n/etc/passwd"));
    frmView* w = start();
    ASSERT_NE(w, nullptr);
    QWidget* viewport = w->rtbView->viewport();

    // Without a selection a right click shows nothing.
    selectInView(w, 0, 0);
    QTest::mouseClick(viewport, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_FALSE(w->mnuText->isVisible());

    // With one the pop-up comes with the web searches of the settings; the selection stays.
    selectInView(w, 11, 3);
    QTest::mouseClick(viewport, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_TRUE(w->mnuText->isVisible());
    EXPECT_EQ(selected(w), QStringLiteral("Abc"));
    ASSERT_EQ(w->mnuTextWebSearch.size(), 4u);
    EXPECT_EQ(w->mnuTextWebSearch[1]->text(), QStringLiteral("Googleで検索(&G)..."));
    EXPECT_TRUE(w->mnuTextBar2->isVisible());
    w->mnuText->hide();

    // The encoded selection in place of every %s.
    mdlMain::gIni->setNowSection(QStringLiteral("WebSearch"));
    mdlMain::gIni->Clear();
    mdlMain::gIni->setData(QStringLiteral("Twice"), QStringLiteral("https://s.example/?a=%s&b=%s&c=%S"));
    mdlMain::gIni->setData(QStringLiteral("None"), QStringLiteral("https://s.example/fixed"));
    w->rtbView->setPlainText(QStringLiteral("abc 日本"));
    selectInView(w, 0, 6);
    w->rtbView_MouseDown(2, 0, QPoint(5, 5));
    ASSERT_EQ(w->mnuTextWebSearch.size(), 3u);
    w->mnuText->hide();
    w->mnuTextWebSearch[1]->trigger();
    w->mnuTextWebSearch[2]->trigger();
    auto shell = boxes->shellRequests();
    ASSERT_EQ(shell.size(), 2u);
    EXPECT_EQ(shell[0].file, QStringLiteral("https://s.example/?a=abc%20%93%FA%96%7B&b=abc%20%93%FA%96%7B&c=%S"));
    EXPECT_EQ(shell[0].verb, QStringLiteral("open"));
    EXPECT_EQ(shell[1].file, QStringLiteral("https://s.example/fixed"));

    // An empty section: no web searches and no separator before them.
    mdlMain::gIni->Clear();
    w->rtbView_MouseDown(2, 0, QPoint(5, 5));
    EXPECT_EQ(w->mnuTextWebSearch.size(), 1u);
    EXPECT_FALSE(w->mnuTextBar2->isVisible());
    w->mnuText->hide();

    // Open as address: line ends out, then the blanks; only web and mail addresses.
    boxes->clear();
    w->mnuMoveNextMsg_Click();
    w->mnuMoveNextMsg_Click();
    ASSERT_EQ(shownKey(w), QStringLiteral("#001002998"));
    selectInView(w, 1, 24); // "  http://exa", the line end, "mple.com/  "
    w->mnuTextURL->trigger();
    selectInView(w, 27, 11); // "/etc/passwd"
    ASSERT_EQ(selected(w), QStringLiteral("/etc/passwd"));
    w->mnuTextURL->trigger();
    shell = boxes->shellRequests();
    ASSERT_EQ(shell.size(), 1u);
    EXPECT_EQ(shell[0].file, QStringLiteral("http://example.com/"));
}

TEST_F(FindTest, ResultListOfSeveralBoardsIsSearchedThroughItsOwnBodies)
{
    frmView* w = start();
    ASSERT_NE(w, nullptr);
    mdlMain::UseRegExp = false;
    // Numbers far apart on two boards, newest first; the last item shown.
    ASSERT_TRUE(w->ShowSQLResult(QStringLiteral("SELECT * FROM Message WHERE ID IN (5, 700, 2999) AND BBS_ID < 3"), 1));
    MessageListModel* m = w->ListModel(1);
    ASSERT_EQ(m->count(), 5);
    ASSERT_EQ(m->key(0), QStringLiteral("#001002999"));
    w->UnselectAll(1);
    w->ShowMessage(1, 4, false);
    w->FindMessage(QStringLiteral("abc"), false);
    EXPECT_EQ(shownKey(w), QStringLiteral("#001002999"));
    EXPECT_EQ(selStart(w), 15);
    // Each body is its own message's: "700番目" only in the two messages 700.
    w->UnselectAll(1);
    w->ShowMessage(1, 4, false);
    w->FindMessage(QStringLiteral("700番目"), false);
    const QString first = shownKey(w);
    EXPECT_TRUE(first.endsWith(QStringLiteral("000700"))) << first.toStdString();
    w->FindMessage(QStringLiteral("700番目"), false);
    EXPECT_TRUE(shownKey(w).endsWith(QStringLiteral("000700")));
    EXPECT_NE(shownKey(w), first);
    w->FindMessage(QStringLiteral("700番目"), false);
    EXPECT_EQ(notFound(), 1);
}

TEST_F(FindTest, ALoneLineFeedIsOneCharacterInBodyAndView)
{
    OpenProgram();
    mdlMain::gDB->Execute(QStringLiteral("UPDATE Message SET Body = ? WHERE BBS_ID = 1 AND ID = 2998"),
                          dao::dbFailOnError, {QStringLiteral("lone\nline\r\nxyz")});
    frmView* w = start();
    ASSERT_NE(w, nullptr);
    mdlMain::UseRegExp = false;
    w->FindMessage(QStringLiteral("xyz"), true);
    EXPECT_EQ(shownKey(w), QStringLiteral("#001002998"));
    EXPECT_EQ(selStart(w), 10);
    EXPECT_EQ(selected(w), QStringLiteral("xyz"));
}
