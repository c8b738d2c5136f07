// The options face's own pages: general, receiving, find and the web-search list editor.
#include "frmProperty_fixture.h"

#include "common/CRegExp.h"
#include "controls/uSpinButton.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

using namespace Interaction;

namespace {

// Tests settings by putting values into the mdlMain globals, opening the options face and
// comparing the globals after it closes. The three list helpers give the same name=url strings
// from different places: entries from the open editor, defaults from the settings in memory and
// fileEntries from the disk, so their results can be compared directly.
class frmPropertyOptionsTest : public frmPropertyFixture {
protected:
    void TearDown() override
    {
        // The switch is static and would outlast the test, also when an assertion ended it early.
        CRegExp::SetRegExpUnavailableForTest(false);
        frmPropertyFixture::TearDown();
    }
    static QStringList entries(const frmProperty& f)
    {
        QStringList out;
        for (int i = 0; i < f.lsvWebSearch->topLevelItemCount(); ++i)
            out << f.lsvWebSearch->topLevelItem(i)->text(0) + '=' + f.lsvWebSearch->topLevelItem(i)->text(1);
        return out;
    }
    static void addEntry(frmProperty& f, const QString& name, const QString& url)
    {
        // Goes through the button, so the editor's checks and questions run; any answer has to be
        // queued before the call.
        f.txtWebSearchName->setText(name);
        f.txtWebSearchURL->setText(url);
        f.cmdAddSearch->click();
    }
    // Section WebSearch as the file holds it now.
    QStringList fileEntries() const
    {
        // A fresh object reads the disk, so changes that exist only in gIni do not show up here.
        CIniFile ini;
        ini.Load(tmp.file("quillet.ini"));
        ini.setNowSection("WebSearch");
        QStringList out;
        for (const QString& k : ini.Keys())
            out << k + '=' + ini.Data(k);
        return out;
    }
    QStringList defaults() const
    {
        QStringList out;
        // Selecting the section changes gIni's own state, not a copy.
        mdlMain::gIni->setNowSection("WebSearch");
        for (const QString& k : mdlMain::gIni->Keys())
            out << k + '=' + mdlMain::gIni->Data(k);
        return out;
    }
};

TEST_F(frmPropertyOptionsTest, GeneralPageNeedsBothFormatsAndSavesWhatItShows)
{
    // With the tray option off, the dependent box starts disabled though its own setting is on.
    // The last checks prove that being disabled does not clear it.
    mdlMain::AddTaskTray = false;
    mdlMain::HideAtMinimazed = true;
    QStringList prompts;
    QWidget* focusAfterDate = nullptr;
    bool hideEnabledAtStart = true, hideEnabledAfterCheck = false;
    ASSERT_TRUE(open(OptionFace, [&](frmProperty& f) {
        hideEnabledAtStart = f.chkHideAtMinimazed->isEnabled();
        f.chkAddTaskTray->setChecked(true);
        hideEnabledAfterCheck = f.chkHideAtMinimazed->isEnabled();
        // Both boxes are bad at once: a lone space counts as blank. The header is reported first,
        // and the date format only after the header is filled.
        f.txtReplyHeader->setText(" ");
        f.txtDateFormat->clear();
        clickTab(f, 1);
        EXPECT_EQ(f.focusWidget(), f.txtReplyHeader);
        f.txtReplyHeader->setText("%S:");
        // Each refused attempt gives one prompt: the click for the header, then Ctrl+Tab and OK
        // for the date format, three in all.
        key(f, Qt::Key_Tab, Qt::ControlModifier);
        focusAfterDate = f.focusWidget();
        EXPECT_EQ(f.TabStrip->currentIndex(), 0);
        f.cmdOK->click();
        EXPECT_TRUE(f.isVisible());
        prompts = boxes->prompts();
        f.txtDateFormat->setText("yyyy");
        f.uspnAddMax->setValue(250);
        // Given without a trailing separator, to be compared with the saved path below.
        f.txtIconFilePath->setText(tmp.file("image"));
        f.cmdOK->click();
    }));
    EXPECT_EQ(prompts, (QStringList{"返信ヘッダが入っていません。", "日付の書式が入っていません。",
                                    "日付の書式が入っていません。"}));
    EXPECT_FALSE(hideEnabledAtStart);
    EXPECT_TRUE(hideEnabledAfterCheck);
    EXPECT_EQ(mdlMain::ReplyHeader, "%S:");
    EXPECT_EQ(mdlMain::DateFormat, "yyyy");
    EXPECT_EQ(mdlMain::AddMax, 250);
    EXPECT_TRUE(mdlMain::AddTaskTray);
    EXPECT_TRUE(mdlMain::HideAtMinimazed) << "kept its check while disabled";
    EXPECT_EQ(mdlMain::IconFilePath, tmp.file("image") + '/') << "the folder check adds the separator";
}

TEST_F(frmPropertyOptionsTest, NumbersOutsideTheirBoxesAreShownClampedAndKeptWhenUntouched)
{
    // The first two lie above what their boxes can show, 1000 and 10000, while 45 fits within 10
    // to 120.
    mdlMain::Timeout = 5000;
    mdlMain::ReadTiming = 20000;
    mdlMain::Interval = 45;
    mdlMain::Timer = false;
    int32_t shownTimeout = 0, shownReadTiming = 0;
    bool timerGroupEnabled = true;
    ASSERT_TRUE(open(OptionFace, [&](frmProperty& f) {
        shownTimeout = f.uspnTimeout->Value();
        shownReadTiming = f.uspnReadTiming->Value();
        // One enabled control is enough to make this true, so the later EXPECT_FALSE demands that
        // all three are disabled, the check box included.
        timerGroupEnabled = f.chkTimer->isEnabled() || f.uspnInterval->isEnabled() || f.lblInterval->isEnabled();
        EXPECT_EQ(f.uspnAddMax->Min(), 1);
        EXPECT_EQ(f.uspnAddMax->Max(), 1000);
        EXPECT_EQ(f.uspnInterval->Min(), 10);
        EXPECT_EQ(f.uspnInterval->Max(), 120);
        f.cmdOK->click();
    }));
    EXPECT_EQ(shownTimeout, 1000);
    EXPECT_EQ(shownReadTiming, 10000);
    EXPECT_FALSE(timerGroupEnabled);
    // Saving the displayed number would turn 5000 into 1000. OK must write a number only when the
    // user changed it.
    EXPECT_EQ(mdlMain::Timeout, 5000);
    EXPECT_EQ(mdlMain::ReadTiming, 20000);
    EXPECT_FALSE(mdlMain::Timer);
    EXPECT_EQ(mdlMain::Interval, 45);

    // Timeout is still 5000 and shows as 1000; a real change to 30 does replace it.
    ASSERT_TRUE(open(OptionFace, [](frmProperty& f) {
        f.uspnTimeout->setValue(30);
        f.cmdOK->click();
    }));
    EXPECT_EQ(mdlMain::Timeout, 30);
}

TEST_F(frmPropertyOptionsTest, FindPageInvertsIgnoreCaseAndFollowsTheRegExpBox)
{
    mdlMain::UseRegExp = true;
    // The box means the opposite of the setting: IgnoreCase true shows as unchecked, and checking
    // it saves false.
    mdlMain::IgnoreCase = true;
    bool matchCase = true, enabledAfterUncheck = true;
    ASSERT_TRUE(open(OptionFace, [&](frmProperty& f) {
        matchCase = f.chkIgnoreCase->isChecked();
        EXPECT_TRUE(f.chkIgnoreCase->isEnabled());
        f.chkIgnoreCase->setChecked(true);
        // Turning regular expressions off disables the case box but keeps its check, so IgnoreCase
        // still goes from true to false at OK.
        f.chkUseRegExp->setChecked(false);
        enabledAfterUncheck = f.chkIgnoreCase->isEnabled();
        f.cmdOK->click();
    }));
    EXPECT_FALSE(matchCase);
    EXPECT_FALSE(enabledAfterUncheck);
    EXPECT_FALSE(mdlMain::UseRegExp);
    EXPECT_FALSE(mdlMain::IgnoreCase) << "the check stays and is saved as shown";

    // Without regular expressions both boxes are disabled and their settings stay.
    CRegExp::SetRegExpUnavailableForTest(true);
    // The first half saved false, so it is set again. IgnoreCase is still false from there, which
    // is why its box is expected checked.
    mdlMain::UseRegExp = true;
    ASSERT_TRUE(open(OptionFace, [&](frmProperty& f) {
        EXPECT_FALSE(f.chkUseRegExp->isEnabled());
        EXPECT_FALSE(f.chkIgnoreCase->isEnabled());
        EXPECT_TRUE(f.chkUseRegExp->isChecked());
        EXPECT_TRUE(f.chkIgnoreCase->isChecked());
        f.cmdOK->click();
    }));
    EXPECT_TRUE(mdlMain::UseRegExp);
    EXPECT_FALSE(mdlMain::IgnoreCase);
}

TEST_F(frmPropertyOptionsTest, WebSearchEditorAddsReplacesAndRefusesCaptionsTheFileCannotHold)
{
    const QStringList before = defaults();
    // Later steps rely on this count: the next added entry gets index 3.
    ASSERT_EQ(before.size(), 3);
    QStringList shown, afterEdits;
    QStringList prompts;
    ASSERT_TRUE(open(OptionFace, [&](frmProperty& f) {
        f.TabStrip->setCurrentIndex(3);
        shown = entries(f);
        EXPECT_TRUE(f.txtWebSearchName->text().isEmpty());
        // The name column shows every caption whole: its text and the cell's margins fit.
        const auto namesFit = [&f] {
            // Qt's item views leave the focus frame margin plus one pixel on either side of a
            // cell's text.
            const int margins = 2 * (f.lsvWebSearch->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
            for (int i = 0; i < f.lsvWebSearch->topLevelItemCount(); ++i) {
                const QString caption = f.lsvWebSearch->topLevelItem(i)->text(0);
                EXPECT_GE(f.lsvWebSearch->columnWidth(0),
                          f.lsvWebSearch->fontMetrics().horizontalAdvance(caption) + margins)
                    << caption.toStdString();
            }
        };
        namesFit();
        // A caption wider than the earlier ones forces the column to grow after an add, not only
        // when the page loads.
        addEntry(f, "とても長い名前のサイトで検索するための項目(&L)...", "https://long.example/?q=%s");
        namesFit();
        // Deleting the item takes it out of the tree without the dialog's question, so the prompt
        // count below is not disturbed.
        delete f.lsvWebSearch->topLevelItem(3);
        // The blanks around the name must not count, since the case twin below is typed without
        // them and still has to meet this entry.
        addEntry(f, "  Wiki(&W)  ", " https://ja.example.org/?q=%s ");
        // The settings file holds name=value lines under [section] headers, so a caption with an
        // equals sign or an opening bracket could not be read back. Both get the same prompt; a
        // blank name and a blank URL each have their own.
        addEntry(f, "a=b", "https://x.example/?q=%s");
        addEntry(f, "[Section]", "https://x.example/?q=%s");
        addEntry(f, "", "https://x.example/?q=%s");
        addEntry(f, "X", "   ");
        // A case twin asks to replace: No keeps, Yes replaces in place.
        boxes->answerMsgBox(vbNo);
        addEntry(f, "wiki(&w)", "https://other.example/?q=%s");
        boxes->answerMsgBox(vbYes);
        addEntry(f, "WIKI(&W)", "https://other.example/?q=%s");
        EXPECT_EQ(f.lsvWebSearch->currentItem()->text(0), "WIKI(&W)");
        afterEdits = entries(f);
        prompts = boxes->prompts();
        f.cmdOK->click();
    }));
    EXPECT_EQ(shown, before);
    // One extra row is left from three accepted clicks: the long entry was deleted, and Yes
    // replaced the Wiki row instead of adding another.
    EXPECT_EQ(afterEdits, before + QStringList{"WIKI(&W)=https://other.example/?q=%s"});
    // Four refusals and two questions.
    ASSERT_EQ(prompts.size(), 6);
    EXPECT_TRUE(prompts[0].contains("「=」")) << prompts[0].toStdString();
    EXPECT_EQ(prompts[1], prompts[0]);
    EXPECT_EQ(prompts[2], "メニュー文字列が入力されていません。");
    EXPECT_EQ(prompts[3], "URLが入力されていません。");
    EXPECT_EQ(prompts[4], "メニュー文字列wiki(&w)は既に登録されています。\r\n置き換えますか？");
    const BoxRecorder::Box replace = boxes->msgBoxes()[4];
    EXPECT_EQ(replace.buttons, vbYesNo);
    EXPECT_EQ(replace.icon, vbExclamation);
    // The second button is No, so a hasty Enter does not overwrite an entry.
    EXPECT_EQ(replace.defaultButton, 2);
    EXPECT_EQ(fileEntries(), afterEdits) << "written at OK";
}

TEST_F(frmPropertyOptionsTest, DeleteAsksAndAnEmptiedListStaysEmpty)
{
    ASSERT_TRUE(open(OptionFace, [&](frmProperty& f) {
        f.TabStrip->setCurrentIndex(3);
        const QString first = f.lsvWebSearch->topLevelItem(0)->text(0);
        f.lsvWebSearch->setCurrentItem(f.lsvWebSearch->topLevelItem(0));
        // The answer is queued first because the box comes up inside the key click. The Delete key
        // has to ask just as the button does.
        boxes->answerMsgBox(vbCancel);
        QTest::keyClick(f.lsvWebSearch, Qt::Key_Delete);
        EXPECT_EQ(f.lsvWebSearch->topLevelItemCount(), 3);
        ASSERT_EQ(boxes->msgBoxes().size(), 1u);
        EXPECT_EQ(boxes->prompts()[0], first + "を削除します。\r\nよろしいですか？");
        EXPECT_EQ(boxes->msgBoxes()[0].buttons, vbOKCancel);
        EXPECT_EQ(boxes->msgBoxes()[0].defaultButton, 2);
        while (f.lsvWebSearch->topLevelItemCount() > 0) {
            f.lsvWebSearch->setCurrentItem(f.lsvWebSearch->topLevelItem(0));
            // Each deletion asks anew and uses up one queued answer.
            boxes->answerMsgBox(vbOK);
            f.cmdDelSearch->click();
        }
        f.cmdOK->click();
    }));
    EXPECT_TRUE(fileEntries().isEmpty());
    // The header is written even with no entries, which keeps an emptied list distinct from a file
    // that never had the section.
    EXPECT_TRUE(TempFolder::read(tmp.file("quillet.ini")).contains("[WebSearch]"));
}

TEST_F(frmPropertyOptionsTest, CancelLeavesTheSettingsAndTheFileAsTheyWere)
{
    // Read from the file rather than from gIni, since the two can differ before a save.
    const QStringList before = fileEntries();
    const int32_t addMax = mdlMain::AddMax;
    EXPECT_FALSE(open(OptionFace, [&](frmProperty& f) {
        // The add changes only the list in the dialog; nothing may reach the file before OK.
        addEntry(f, "New(&N)", "https://new.example/?q=%s");
        f.uspnAddMax->setValue(addMax + 1);
        f.cmdCancel->click();
    }));
    EXPECT_EQ(fileEntries(), before);
    EXPECT_EQ(mdlMain::AddMax, addMax);
}

TEST_F(frmPropertyOptionsTest, EnterAddsWhileAnEntryBoxHasTheFocus)
{
    int entriesAfterEnter = 0;
    bool addDefaultAfterLeaving = true;
    const bool ok = open(OptionFace, [&](frmProperty& f) {
        f.activateWindow();
        // Focus changes and the default button depend on the window being active, which a test run
        // does not give by itself.
        QApplication::setActiveWindow(&f);
        f.TabStrip->setCurrentIndex(3);
        EXPECT_FALSE(f.cmdAddSearch->autoDefault());
        f.txtWebSearchURL->setText("https://e.example/?q=%s");
        f.txtWebSearchName->setFocus();
        // Lets the focus change be handled before Enter is pressed, because Enter's meaning
        // depends on which control has the focus.
        QApplication::processEvents();
        f.txtWebSearchName->setText("Enter(&E)");
        QTest::keyClick(f.txtWebSearchName, Qt::Key_Return);
        // Three entries from the start and the new one make four; the dialog must still be open,
        // so Enter did not reach OK.
        entriesAfterEnter = f.lsvWebSearch->topLevelItemCount();
        EXPECT_TRUE(f.isVisible());
        // The list took the focus: Enter means OK again.
        QApplication::processEvents();
        addDefaultAfterLeaving = f.cmdAddSearch->isDefault();
        // With the focus in the list, Enter closes the dialog through OK, and open() returns true.
        QTest::keyClick(f.lsvWebSearch, Qt::Key_Return);
    });
    EXPECT_EQ(entriesAfterEnter, 4);
    EXPECT_FALSE(addDefaultAfterLeaving);
    EXPECT_TRUE(ok);
}

} // namespace
