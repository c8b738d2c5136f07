// The query window: saved queries, the field list's inserts, keys and remembered geometry.
#include "dialogs/frmSQL.h"

#include "common/CIniFile.h"
#include "common/mdlApp.h"
#include "controls/uSeparator.h"
#include "engine/mdlMain.h"
#include "engine/mdlMakeDB.h"
#include "platform/dao/Database.h"
#include "platform/dao/QueryDef.h"
#include "platform/dao/TableDef.h"
#include "support/BoxRecorder.h"
#include "support/InputMethod.h"
#include "support/QtPrint.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace Interaction;

namespace {

// Ini section that the geometry tests fill before an opening and read back after it; it holds
// Left, Top, Width, Height and Separator.
const QString kDialog = QStringLiteral("SQLDialogPosition");

// Gives each test its own database, ini file and owner widget in a temporary folder, since the
// window works on the globals in mdlMain. Questions the window asks are answered from a queue in
// boxes, so a test queues its answers before the action that asks.
class frmSQLTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body but still run TearDown, which therefore
    // has to cope with a database that was never opened.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        mdlApp::SetAppPathForTest(tmp.path());
        mdlMain::gDB = mdlMakeDB::CreateLogDatabase(tmp.file("log.mdb"));
        ASSERT_TRUE(mdlMain::gDB);
        mdlMain::gIni = std::make_unique<CIniFile>();
        mdlMain::gIni->Load(tmp.file("quillet.ini"));
        // Set again for each test because the last one switches it off, and the flag is global.
        mdlMain::SaveSQLDialogPosition = true;
        owner = std::make_unique<QWidget>();
    }
    // The owner is released first, so that the window is destroyed while gDB and gIni still exist.
    void TearDown() override
    {
        owner.reset(); // takes the window with it
        // Null when SetUp stopped before or at the creation of the database.
        if (mdlMain::gDB)
            mdlMain::gDB->Close();
        mdlMain::gDB.reset();
        mdlMain::gIni.reset();
        mdlApp::SetAppPathForTest(QString());
    }

    // Opens the window with sql and runs steps inside it; closes it with the close box unless
    // the steps closed it. Gives what ShowSQL returned.
    QString open(const QString& sql, const std::function<void(frmSQL&)>& steps = {})
    {
        frmSQL* f = frmSQL::Instance();
        // Queued before ShowSQL because that call comes back only when the window has closed; the
        // timer fires once events are processed inside it. With f as context object, the timer is
        // dropped if f is destroyed first. A failed ASSERT in steps leaves only that lambda, so
        // the window is still closed below and the test does not hang.
        QTimer::singleShot(0, f, [f, steps] {
            if (steps)
                steps(*f);
            // Steps that pressed F5, Esc or a closing button have already ended the opening, and
            // its result must not be disturbed by a second close.
            if (f->isVisible())
                f->close();
        });
        return f->ShowSQL(sql, owner.get());
    }

    // Goes through the real button, so the name check, the input box and the overwrite question
    // all run. Answers they need must be queued before this is called.
    static void save(frmSQL& f, const QString& name, const QString& sql)
    {
        f.txtSQL->setPlainText(sql);
        f.cmbQuery->setEditText(name);
        f.cmdSave->click();
    }
    // Gives the names from top to bottom; the order matters, because a saved query moves to the
    // top of the open window's list.
    static QStringList items(const QComboBox* c)
    {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    }
    static QString stored(const QString& name)
    {
        auto q = mdlMain::gDB->QueryDef(name);
        return q ? q->SQL() : QStringLiteral("<none>");
    }
    // Plays a user's choice from the list. QComboBox emits activated only for user action, not for
    // setCurrentIndex, so the signal is emitted by hand after the index is set. The ASSERT returns
    // only from this helper; the calling test runs on.
    static void pick(frmSQL& f, const QString& name)
    {
        // MatchFixedString alone ignores letter case; the second flag makes the match exact.
        const int i = f.cmbQuery->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive);
        ASSERT_GE(i, 0) << name.toStdString();
        f.cmbQuery->setCurrentIndex(i);
        emit f.cmbQuery->activated(i);
    }

    // Declared first and so destroyed last: the folder outlives the other members.
    TempFolder tmp;
    BoxRecorder boxes;
    std::unique_ptr<QWidget> owner;
};

// Tail of the overwrite question. The full prompt is 既に, the name as it was typed, then this text.
const QString kOverwrite = QStringLiteral("は存在します。\r\n上書きしてもよろしいですか？");

// The blocks build on each other: "Mine" and "Second" saved at the start are the two queries that
// the later counts and lists expect to find unchanged.
TEST_F(frmSQLTest, SavingStoresUnderTheNameAndRefusesTheProgramsPrefix)
{
    open("SELECT * FROM Message", [&](frmSQL& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("クエリー検索 - ") + mdlApp::GetAppTitle());
        EXPECT_FALSE(f.cmdDelete->isEnabled());
        save(f, "  Mine  ", "SELECT ID FROM Message");
        EXPECT_EQ(f.cmbQuery->currentText(), "Mine"); // trimmed in place
        EXPECT_EQ(stored("Mine"), "SELECT ID FROM Message");
        EXPECT_EQ(items(f.cmbQuery), QStringList{"Mine"});
        EXPECT_TRUE(f.cmdDelete->isEnabled());
        // A new name is stored without any question or confirmation.
        EXPECT_TRUE(boxes.boxes().empty());

        // no name: asked for one; a cancelled or blank answer saves nothing and says nothing
        boxes.answerInput(" Second ");
        // With an empty name box the input box supplies the name, and its answer is trimmed like a
        // typed one: " Second " is stored as "Second".
        save(f, "", "SELECT Subject FROM Message");
        ASSERT_EQ(boxes.inputBoxes().size(), 1u);
        EXPECT_EQ(boxes.inputBoxes()[0].prompt, "クエリー名を入力してください。");
        EXPECT_EQ(boxes.inputBoxes()[0].title, mdlApp::GetAppTitle());
        EXPECT_EQ(f.cmbQuery->currentText(), "Second");
        EXPECT_EQ(stored("Second"), "SELECT Subject FROM Message");
        // The newest save stands first, although "Mine" was there before it.
        EXPECT_EQ(items(f.cmbQuery), (QStringList{"Second", "Mine"}));
        boxes.clear();
        // The null string plays the cancelled input box; the two spaces further down play the
        // blank answer. The name of three spaces counts as no name, so it leads to the input box
        // too.
        boxes.answerInput(QString());
        save(f, "   ", "SELECT 1");
        boxes.answerInput("  ");
        save(f, "", "SELECT 2");
        EXPECT_TRUE(boxes.msgBoxes().empty());
        // Still just "Mine" and "Second".
        EXPECT_EQ(mdlMain::gDB->QueryDefs().size(), 2u);

        // "_" names belong to the program
        for (const char* name : {"__TEMP__", "_x"}) {
            boxes.clear();
            save(f, name, "SELECT 3");
            ASSERT_EQ(boxes.msgBoxes().size(), 1u) << name;
            EXPECT_EQ(boxes.msgBoxes()[0].prompt, "\"_\"で始まるクエリー名は登録できません。");
            EXPECT_EQ(boxes.msgBoxes()[0].icon, vbInformation);
            EXPECT_EQ(boxes.msgBoxes()[0].buttons, vbOKOnly);
            EXPECT_EQ(mdlMain::gDB->QueryDef(name), nullptr) << name;
        }
        EXPECT_EQ(items(f.cmbQuery), (QStringList{"Second", "Mine"}));

        // SQL the database refuses under a new name: the error, nothing stored
        boxes.clear();
        save(f, "Broken", "SELECT FROM WHERE");
        ASSERT_EQ(boxes.msgBoxes().size(), 1u);
        // Only the start and the end of the prompt are compared; what stands between them is left
        // open.
        EXPECT_TRUE(boxes.msgBoxes()[0].prompt.startsWith("実行時エラー '3075':\r\n\r\n"));
        EXPECT_TRUE(boxes.msgBoxes()[0].prompt.endsWith("\r\n\r\nクエリーを保存できませんでした。"));
        EXPECT_EQ(boxes.msgBoxes()[0].icon, vbInformation);
        EXPECT_EQ(mdlMain::gDB->QueryDef("Broken"), nullptr);
        // A refused query must not leave its name in the list either.
        EXPECT_EQ(items(f.cmbQuery), (QStringList{"Second", "Mine"}));
    });
}

TEST_F(frmSQLTest, OverwritingReplacesOnceAndKeepsTheOldTextWhenTheNewOneFails)
{
    // Created in the opposite order to the one the list is expected to show, so a list in order of
    // creation would fail.
    mdlMain::gDB->CreateQueryDef("Other", "SELECT BBS_ID FROM BBS");
    mdlMain::gDB->CreateQueryDef("Mine", "SELECT ID FROM Message");
    open("", [&](frmSQL& f) {
        EXPECT_EQ(items(f.cmbQuery), (QStringList{"Mine", "Other"})); // the database's order
        EXPECT_EQ(f.cmbQuery->currentText(), "");

        // not confirmed: nothing changes
        boxes.answerMsgBox(vbCancel);
        save(f, "Mine", "SELECT Subject FROM Message");
        ASSERT_EQ(boxes.msgBoxes().size(), 1u);
        EXPECT_EQ(boxes.msgBoxes()[0].prompt, "既にMine" + kOverwrite);
        // The second button, Cancel, is the default, so a hasty Enter overwrites nothing.
        EXPECT_EQ(boxes.msgBoxes()[0].style, vbOKCancel | vbInformation | vbDefaultButton2);
        EXPECT_EQ(stored("Mine"), "SELECT ID FROM Message");

        // text the database refuses: the error, and the old query is still there
        for (const char* bad : {"SELECT FROM WHERE", "SELECT * FROM NoSuchTable", "PRAGMA table_info(Message)"}) {
            // Three kinds of refusal: malformed SQL, a table that doesn't exist, and a statement
            // that is no SELECT. Each one passes the overwrite question first, so box 0 is the
            // question and box 1 the error.
            boxes.clear();
            boxes.answerMsgBox(vbOK);
            save(f, "Mine", bad);
            ASSERT_EQ(boxes.msgBoxes().size(), 2u) << bad;
            EXPECT_TRUE(boxes.msgBoxes()[1].prompt.startsWith("実行時エラー '")) << bad;
            EXPECT_TRUE(boxes.msgBoxes()[1].prompt.endsWith("クエリーを保存できませんでした。")) << bad;
            EXPECT_EQ(stored("Mine"), "SELECT ID FROM Message") << bad;
            EXPECT_EQ(items(f.cmbQuery), (QStringList{"Mine", "Other"})) << bad;
        }

        // another letter case: one question, the one query replaced, one item at the top
        boxes.clear();
        boxes.answerMsgBox(vbOK);
        // Names are matched without letter case, so OTHER hits the stored "Other". The question
        // shows the name as typed, while the stored spelling survives in the database, the list
        // and the name box.
        save(f, "OTHER", "SELECT Name FROM BBS");
        ASSERT_EQ(boxes.msgBoxes().size(), 1u);
        EXPECT_EQ(boxes.msgBoxes()[0].prompt, "既にOTHER" + kOverwrite);
        EXPECT_EQ(stored("Other"), "SELECT Name FROM BBS");
        EXPECT_EQ(mdlMain::gDB->QueryDefs().size(), 2u);
        EXPECT_EQ(items(f.cmbQuery), (QStringList{"Other", "Mine"}));
        EXPECT_EQ(f.cmbQuery->currentText(), "Other");
    });
    // what the next opening lists is what the database holds
    open("", [&](frmSQL& f) { EXPECT_EQ(items(f.cmbQuery), (QStringList{"Mine", "Other"})); });
}

// Deleting is stricter than saving: a save finds an existing query in any letter case, a delete
// only by its exact spelling.
TEST_F(frmSQLTest, DeletingAsksAndLooksForTheExactName)
{
    mdlMain::gDB->CreateQueryDef("Mine", "SELECT ID FROM Message");
    mdlMain::gDB->CreateQueryDef("Other", "SELECT BBS_ID FROM BBS");
    open("", [&](frmSQL& f) {
        f.cmbQuery->setEditText("Mine");
        boxes.answerMsgBox(vbCancel);
        f.cmdDelete->click();
        ASSERT_EQ(boxes.msgBoxes().size(), 1u);
        EXPECT_EQ(boxes.msgBoxes()[0].prompt, "Mineを削除してもよろしいですか？\r\n");
        EXPECT_EQ(boxes.msgBoxes()[0].style, vbOKCancel | vbInformation | vbDefaultButton2);
        EXPECT_EQ(boxes.msgBoxes()[0].title, mdlApp::GetAppTitle());
        EXPECT_NE(mdlMain::gDB->QueryDef("Mine"), nullptr);

        // the list is searched with letter case
        boxes.clear();
        f.cmbQuery->setEditText("MINE");
        boxes.answerMsgBox(vbOK);
        f.cmdDelete->click();
        // The confirmation comes before the search, so a name that isn't found gives two boxes:
        // the question, then the notice.
        ASSERT_EQ(boxes.msgBoxes().size(), 2u);
        EXPECT_EQ(boxes.msgBoxes()[1].prompt, "クエリーMINEは存在しませんでした。");
        EXPECT_NE(mdlMain::gDB->QueryDef("Mine"), nullptr);

        boxes.clear();
        f.cmbQuery->setEditText("Mine");
        boxes.answerMsgBox(vbOK);
        f.cmdDelete->click();
        EXPECT_EQ(boxes.msgBoxes().size(), 1u);
        EXPECT_EQ(mdlMain::gDB->QueryDef("Mine"), nullptr);
        EXPECT_EQ(items(f.cmbQuery), QStringList{"Other"});
        // Only the list loses the name; the edit box keeps it, so the text can be saved again
        // under it.
        EXPECT_EQ(f.cmbQuery->currentText(), "Mine");

        // a blank name asks nothing
        boxes.clear();
        f.cmbQuery->setEditText("   ");
        // Nothing but spaces is treated as no name: neither the question nor the "not found"
        // notice appears.
        f.cmdDelete->click();
        EXPECT_TRUE(boxes.boxes().empty());
        f.cmbQuery->setEditText("");
        EXPECT_FALSE(f.cmdDelete->isEnabled());
    });
}

// Follows the edited state of the text. Text given at opening, loaded from a query or just saved
// is unedited; setPlainText in the steps plays the user's edit, and the next pick then asks
// whether to save it.
TEST_F(frmSQLTest, PickingAQueryOffersToSaveTheEditedText)
{
    mdlMain::gDB->CreateQueryDef("Mine", "SELECT ID FROM Message");
    mdlMain::gDB->CreateQueryDef("Other", "SELECT BBS_ID FROM BBS");
    open("SELECT * FROM Mark", [&](frmSQL& f) {
        // the opening's own text is no edit
        pick(f, "Mine");
        EXPECT_TRUE(boxes.boxes().empty());
        EXPECT_EQ(f.SQLText(), "SELECT ID FROM Message");
        EXPECT_TRUE(f.cmdDelete->isEnabled());

        f.txtSQL->setPlainText("SELECT 1");
        // Cancel gives up the pick: the edited text stays in place and "Other" is not loaded.
        boxes.answerMsgBox(vbCancel);
        pick(f, "Other");
        ASSERT_EQ(boxes.msgBoxes().size(), 1u);
        EXPECT_EQ(boxes.msgBoxes()[0].prompt, "現在編集中のSQLを保存しますか？");
        EXPECT_EQ(boxes.msgBoxes()[0].style, vbYesNoCancel | vbInformation | vbDefaultButton1);
        EXPECT_EQ(f.SQLText(), "SELECT 1");

        boxes.clear();
        boxes.answerMsgBox(vbNo);
        pick(f, "Other");
        EXPECT_EQ(f.SQLText(), "SELECT BBS_ID FROM BBS");
        // No discards the edit, so there are still just the two queries created above.
        EXPECT_EQ(mdlMain::gDB->QueryDefs().size(), 2u);

        // Yes with a new name: saved, then the picked query comes in
        boxes.clear();
        f.txtSQL->setPlainText("SELECT 2");
        // The answers are used in the order the boxes appear: Yes to the question, then the name.
        // The name box already holds "Other" here, yet the new name is asked for.
        boxes.answerMsgBox(vbYes);
        boxes.answerInput(" Third ");
        pick(f, "Mine");
        EXPECT_EQ(stored("Third"), "SELECT 2");
        EXPECT_EQ(f.SQLText(), "SELECT ID FROM Message");
        EXPECT_EQ(f.cmbQuery->currentText(), "Mine");
        // "Third" goes to the top as the latest save; "Mine" is picked but not moved, because
        // loading does not reorder the list.
        EXPECT_EQ(items(f.cmbQuery), (QStringList{"Third", "Mine", "Other"}));

        // Yes with an existing name, overwrite confirmed: that query is loaded, the text stays
        boxes.clear();
        f.txtSQL->setPlainText("SELECT 3");
        boxes.answerMsgBox(vbYes);
        // Matches "Other" without letter case, which brings up the overwrite question as a third
        // box, answered with OK.
        boxes.answerInput("other");
        boxes.answerMsgBox(vbOK);
        pick(f, "Mine");
        EXPECT_EQ(stored("Other"), "SELECT 3");
        EXPECT_EQ(f.cmbQuery->currentText(), "Other");
        // The pick of "Mine" gives way to the query just overwritten: both the name box and the
        // text show "Other".
        EXPECT_EQ(f.SQLText(), "SELECT 3");
        EXPECT_EQ(items(f.cmbQuery), (QStringList{"Other", "Third", "Mine"}));
    });
}

TEST_F(frmSQLTest, DoubleClickingAFieldInsertsAConditionAtTheCaret)
{
    open("", [&](frmSQL& f) {
        EXPECT_EQ(f.cmbTable->currentText(), "Message");
        // Tables whose names begin with "_" are kept out of the choice, like the query names that
        // are refused on saving.
        for (int i = 0; i < f.cmbTable->count(); ++i)
            EXPECT_FALSE(f.cmbTable->itemText(i).startsWith("_")) << f.cmbTable->itemText(i).toStdString();
        QStringList fields;
        for (int i = 0; i < f.lstField->count(); ++i)
            fields << f.lstField->item(i)->text();
        // The order is the table's own, not alphabetical.
        EXPECT_EQ(fields, (QStringList{"BBS_ID", "ID", "Read", "Subject", "Homepage", "Mail", "PostName", "PostDate",
                                       "InReplyTo", "Body", "RootThread", "Mark"}));

        // The inserted text depends on the field: a pair of # for the date, Like with '**' for
        // Subject and Body, and a bare "= " for ID and Read. caretFromEnd counts the characters
        // between the caret and the end of the insertion, so that typing goes straight between the
        // delimiters.
        struct Case {
            const char* field;
            const char* inserted;
            int caretFromEnd;
        };
        for (const Case& c : {Case{"PostDate", "PostDate = ##", 1}, Case{"Subject", "Subject Like '**'", 2},
                              Case{"Body", "Body Like '**'", 2}, Case{"ID", "ID = ", 0},
                              Case{"Read", "Read = ", 0}}) {
            SCOPED_TRACE(c.field);
            // the selection "XX" is replaced
            f.txtSQL->setPlainText("SELECT * FROM Message WHERE XX ORDER BY ID");
            QTextCursor cur = f.txtSQL->textCursor();
            // "SELECT * FROM Message WHERE " is 28 characters long, so positions 28 to 30 enclose
            // XX. KeepAnchor leaves the anchor at 28 and makes this a selection instead of a caret
            // move.
            cur.setPosition(28);
            cur.setPosition(30, QTextCursor::KeepAnchor);
            f.txtSQL->setTextCursor(cur);
            // The names were collected row by row, so an index in fields is also the row in the
            // list.
            const int row = fields.indexOf(c.field);
            f.lstField->setCurrentRow(row);
            emit f.lstField->itemDoubleClicked(f.lstField->item(row));
            const QString ins = QString::fromUtf8(c.inserted);
            EXPECT_EQ(f.txtSQL->toPlainText(), "SELECT * FROM Message WHERE " + ins + " ORDER BY ID");
            // For PostDate the insertion has 13 characters: 28 + 13 - 1 = 41 - 1 = 40, between the
            // two #. For Subject it has 17: 28 + 17 - 2 = 43, between the two asterisks.
            EXPECT_EQ(f.txtSQL->textCursor().position(), 28 + ins.size() - c.caretFromEnd);
            EXPECT_FALSE(f.txtSQL->textCursor().hasSelection());
            // Focus has to leave the list, or the user's next keys would not reach the statement.
            EXPECT_EQ(f.focusWidget(), f.txtSQL);
        }

        // another table's fields; no description leaves the label empty
        f.lblInfo->setText("old");
        f.cmbTable->setCurrentText("Mark");
        ASSERT_GT(f.lstField->count(), 0);
        EXPECT_EQ(f.lstField->item(1)->text(), "Name");
        f.lstField->setCurrentRow(0);
        EXPECT_EQ(f.lblInfo->text(), "");
    });
}

TEST_F(frmSQLTest, AFieldsDescriptionShowsWhenClicked)
{
    auto def = mdlMain::gDB->CreateTableDef("Notes");
    auto k = def->CreateField("K", dao::dbLong);
    // Only K gets a description. T has no such property at all, which must read as empty and not
    // as an error.
    k->setProperty("Description", "番号");
    def->AppendField(k);
    def->AppendField(def->CreateField("T", dao::dbText, 20));
    mdlMain::gDB->AppendTableDef(def);
    open("", [&](frmSQL& f) {
        f.cmbTable->setCurrentText("Notes");
        ASSERT_EQ(f.lstField->count(), 2);
        f.lstField->setCurrentRow(0);
        EXPECT_EQ(f.lblInfo->text(), "番号");
        // Moving on to T has to clear the text left by K.
        f.lstField->setCurrentRow(1);
        EXPECT_EQ(f.lblInfo->text(), "");
    });
}

TEST_F(frmSQLTest, KeysRunCancelSelectAndSave)
{
    // F5 with any shift keys, from any control, returns the text with CR LF line ends
    for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier),
                                       Qt::ControlModifier | Qt::AltModifier}) {
        // QPlainTextEdit keeps line breaks as a bare LF, so the CR LF in the result has to be put
        // back when the text is returned.
        EXPECT_EQ(open("SELECT *\r\nFROM Message", [mods](frmSQL& f) { QTest::keyClick(f.txtSQL, Qt::Key_F5, mods); }),
                  "SELECT *\r\nFROM Message");
        // Sent to the field list, which shows that F5 belongs to the window and not to the text
        // box alone.
        EXPECT_EQ(open("SELECT 1", [mods](frmSQL& f) { QTest::keyClick(f.lstField, Qt::Key_F5, mods); }),
                  "SELECT 1");
    }
    EXPECT_EQ(open("SELECT 2", [](frmSQL& f) { f.cmdExec->click(); }), "SELECT 2");
    // an opening after one ended with 実行 gives "" for the close box, Esc and キャンセル
    EXPECT_EQ(open("SELECT 3"), "");
    EXPECT_EQ(open("SELECT 4", [](frmSQL& f) { QTest::keyClick(f.txtSQL, Qt::Key_Escape); }), "");
    // The text is changed before cancelling, so neither the given statement nor the edited one may
    // come back.
    EXPECT_EQ(open("SELECT 5", [](frmSQL& f) {
                  f.txtSQL->setPlainText("edited");
                  f.cmdCancel->click();
              }),
              "");

    open("SELECT * FROM Message", [&](frmSQL& f) {
        EXPECT_EQ(f.txtSQL->textCursor().selectedText(), "SELECT * FROM Message"); // all selected at opening
        QTextCursor c = f.txtSQL->textCursor();
        // Drops the selection made at opening; without this the check after Ctrl+Shift+A could not
        // tell whether that key selected anything.
        c.setPosition(3);
        f.txtSQL->setTextCursor(c);
        QTest::keyClick(f.txtSQL, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_FALSE(f.txtSQL->textCursor().hasSelection());
        QTest::keyClick(f.txtSQL, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(f.txtSQL->textCursor().selectedText(), "SELECT * FROM Message");

        f.cmbQuery->setEditText("ByKey");
        // Saves under the name in the name box, although the focus target is the statement.
        QTest::keyClick(f.txtSQL, Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(stored("ByKey"), "SELECT * FROM Message");
        EXPECT_EQ(f.txtSQL->toPlainText(), "SELECT * FROM Message"); // the key typed nothing
        // after a save the text counts as unedited: picking asks nothing
        pick(f, "ByKey");
        EXPECT_TRUE(boxes.msgBoxes().empty());
    });
}

// A saved place that no screen shows comes back onto the nearest screen; one a screen shows,
// if only in part, stays (15 twips a pixel on the test screen).
TEST_F(frmSQLTest, ASavedPlaceOffEveryScreenComesBackOntoTheNearestOne)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // 200 pixels before the right edge, so a window 600 pixels wide reaches 400 pixels past it and
    // is still partly visible.
    const int rightEdgeLess200 = screen.x() + screen.width() - 200;
    // An empty kept means the window has to be moved fully onto the screen; a point means it must
    // stay exactly there. The extreme values also probe the arithmetic: 2147483647 plus the width
    // of 9000 no longer fits in 32 bits.
    struct Case {
        QString left;
        QString top;
        std::optional<QPoint> kept;
    } const cases[] = {
        {"2147483647", "1200", {}},
        {"-2147483647", "-2147483647", {}},
        {"1500", "2147483647", {}},
        {"1500", "1200", QPoint(100, 80)},
        {QString::number(rightEdgeLess200 * 15), "1200", QPoint(rightEdgeLess200, 80)},
    };
    CIniFile& ini = *mdlMain::gIni;
    for (const Case& c : cases) {
        SCOPED_TRACE((c.left + ',' + c.top).toStdString());
        // All values are written anew in each round, because closing the window stores its actual
        // place over them. 1500 and 1200 twips give the point (100, 80), 9000 by 6000 give 600 by
        // 400 pixels.
        ini.setNowSection(kDialog);
        ini.setData("Left", c.left);
        ini.setData("Top", c.top);
        ini.setData("Width", "9000");
        ini.setData("Height", "6000");
        QRect seen;
        open("", [&](frmSQL& f) { seen = f.geometry(); });
        EXPECT_EQ(seen.size(), QSize(600, 400));
        if (c.kept)
            EXPECT_EQ(seen.topLeft(), *c.kept) << QTest::toString(seen);
        else
            EXPECT_TRUE(screen.contains(seen)) << QTest::toString(seen);
    }
}

// Enter while an input method converts is the conversion's, in the statement and in the name.
TEST_F(frmSQLTest, EnterThatEndsAConversionRunsAndInsertsNothing)
{
    // Recorded while the window is open and compared after it has closed.
    QString textWhileComposing, nameWhileComposing;
    bool openWhileComposing = false;
    const QString result = open(QString(), [&](frmSQL& f) {
        f.activateWindow();
        // Activation arrives asynchronously, and without an active window
        // QApplication::focusWidget() would not name the control clicked next.
        ASSERT_TRUE(QTest::qWaitFor([&f] { return QApplication::activeWindow() == &f; }));
        QTest::mouseClick(f.txtSQL->viewport(), Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), f.txtSQL);
        InputMethod::Commit(QStringLiteral("SELECT * FROM Message WHERE Name = '"));
        // Text under composition is shown by the control but is not yet part of its document, so
        // toPlainText() must still end at the opening quote.
        InputMethod::Compose(QStringLiteral("たろう"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        textWhileComposing = f.txtSQL->toPlainText();
        InputMethod::Commit(QStringLiteral("太郎"));

        QTest::mouseClick(f.cmbQuery->lineEdit(), Qt::LeftButton);
        // The line edit of an editable QComboBox hands its focus to the combo box, so that is the
        // widget which receives the keys.
        ASSERT_EQ(QApplication::focusWidget(), f.cmbQuery);
        InputMethod::Compose(QStringLiteral("なまえ"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        nameWhileComposing = f.cmbQuery->currentText();
        openWhileComposing = f.isVisible();
        InputMethod::Commit(QStringLiteral("名前"));

        QTest::mouseClick(f.txtSQL->viewport(), Qt::LeftButton);
        // The click put the caret wherever the mouse was; Ctrl+End takes it behind the committed
        // text.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
        // Nothing is being composed now, so this Enter is an ordinary one and does insert a line
        // break.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    });
    EXPECT_EQ(textWhileComposing, QStringLiteral("SELECT * FROM Message WHERE Name = '"));
    EXPECT_EQ(nameWhileComposing, QString());
    EXPECT_TRUE(openWhileComposing);
    // The single line end comes from the last Enter; one from the Enter during composition would
    // stand before 太郎.
    EXPECT_EQ(result, QStringLiteral("SELECT * FROM Message WHERE Name = '太郎\r\n"));
    // The Enter in the name box saved nothing under the name committed there.
    EXPECT_TRUE(mdlMain::gDB->QueryDef(QStringLiteral("名前")) == nullptr);
}

// Three openings in a row: good values, unreadable values, then remembering switched off. Each
// relies on what the closing before it wrote.
TEST_F(frmSQLTest, PlaceSizeAndSplitterAreRememberedWhenAsked)
{
    CIniFile& ini = *mdlMain::gIni;
    ini.setNowSection(kDialog);
    ini.setData("Left", "1500");
    ini.setData("Top", "750");
    ini.setData("Width", "9000");
    ini.setData("Height", "6000");
    ini.setData("Separator", "3000");
    QRect seen, moved;
    int32_t offset = 0;
    open("", [&](frmSQL& f) {
        seen = f.geometry();
        offset = f.sep->Offset();
        f.setGeometry(f.x() + 10, f.y() + 20, f.width() + 30, f.height() + 40);
        f.sep->setOffset(2400);
        // Read back after the move, so the expected position is the one the window really has.
        moved = f.geometry();
    });
    // 15 twips a pixel on the test screen
    EXPECT_EQ(seen, QRect(100, 50, 600, 400));
    // The separator's offset is handed over in twips as stored, without the conversion to pixels.
    EXPECT_EQ(offset, 3000);
    // A second object loaded from disk shows that closing wrote the file and did not merely change
    // gIni in memory.
    CIniFile file;
    file.Load(tmp.file("quillet.ini"));
    file.setNowSection(kDialog);
    EXPECT_EQ(file.Data("Left"), QString::number(moved.x() * 15));
    EXPECT_EQ(file.Data("Top"), QString::number(moved.y() * 15));
    // The width was 600 + 30 pixels, times 15 gives 9450; the height 400 + 40, times 15 gives
    // 6600.
    EXPECT_EQ(file.Data("Width"), "9450");
    EXPECT_EQ(file.Data("Height"), "6600");
    EXPECT_EQ(file.Data("Separator"), "2400");

    // values that are no whole 32-bit numbers: the designed size, centred, bar at 70 percent
    ini.setNowSection(kDialog);
    for (const char* key : {"Left", "Top", "Width", "Height", "Separator"})
        ini.setData(key, "12.5x");
    // Digits only, but beyond 2147483647, so it fails for its range where "12.5x" fails for its
    // form.
    ini.setData("Width", "99999999999");
    float percent = 0;
    open("", [&](frmSQL& f) {
        seen = f.geometry();
        percent = f.sep->Parsent();
    });
    const QRect screen = owner->screen()->geometry();
    EXPECT_EQ(seen.size(), QSize(381, 251));
    EXPECT_EQ(seen.center().x(), screen.center().x());
    // One pixel of tolerance, as halving an odd difference in height may round either way.
    EXPECT_NEAR(seen.center().y(), screen.center().y(), 1);
    EXPECT_NEAR(percent, 70, 1);

    // switched off: the section is emptied at opening and nothing is written at closing
    mdlMain::SaveSQLDialogPosition = false;
    open("", [&](frmSQL& f) {
        seen = f.geometry();
        // Keys() lists the current section, so this relies on the dialog's section still being
        // selected.
        EXPECT_TRUE(ini.Keys().isEmpty());
    });
    EXPECT_EQ(seen.size(), QSize(381, 251));
    ini.setNowSection(kDialog);
    EXPECT_TRUE(ini.Keys().isEmpty());
    file.Load(tmp.file("quillet.ini"));
    file.setNowSection(kDialog);
    // 381 pixels times 15, written when the second window closed. Emptying the section changed
    // only the ini in memory.
    EXPECT_EQ(file.Data("Width"), "5715"); // the file still holds the section saved before
}

} // namespace
