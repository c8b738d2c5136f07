// frmProperty: the program options (general, receiving, find, the web-search list).
#include "dialogs/frmProperty.h"

#include "common/CIniFile.h"
#include "common/CRegExp.h"
#include "dialogs/frmProperty_common.h"
#include "engine/mdlMain.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace Interaction;
using namespace frmPropertyPages;

namespace {

// Section of the settings file that holds the list. Loading and saving must use the same name.
const QString kWebSearch = QStringLiteral("WebSearch");

// The object name equals the member's name, as it does for widgets made by the shared helpers.
QCheckBox* MakeCheck(QWidget* parent, const char* name, const QString& caption)
{
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

// Shows the exclamation icon for input that is refused on the web-search page, where Inform shows
// the information icon.
void Warn(const QString& text)
{
    MsgBox(text, vbOKOnly | vbExclamation, mdlApp::GetAppTitle());
}

} // namespace

// ---- page #3, general ----

QWidget* frmProperty::MakeGeneralPage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    // Counts the grid rows. It is advanced by the last widget placed in a row, so lines can be
    // added or removed without renumbering the others.
    int row = 0;
    uspnAddMax = MakeSpin(page, "uspnAddMax", 1, 1000, 0);
    grid->addWidget(MakeLabel(page, QStringLiteral("一度に表示する件数(&M):"), uspnAddMax), row, 0);
    grid->addWidget(uspnAddMax, row++, 1);
    uspnReadTiming = MakeSpin(page, "uspnReadTiming", 0, 10000, 0);
    // This row has three parts, so row moves on only with the unit label in the third column.
    grid->addWidget(MakeLabel(page, QStringLiteral("既読にするタイミング(&R):"), uspnReadTiming), row, 0);
    grid->addWidget(uspnReadTiming, row, 1);
    grid->addWidget(MakeLabel(page, QStringLiteral("(単位：ミリ秒)")), row++, 2);
    chkNoReadBold = MakeCheck(page, "chkNoReadBold", QStringLiteral("未読記事を太字表示する(&B)"));
    chkSaveSQLDialogPosition = MakeCheck(page, "chkSaveSQLDialogPosition",
                                         QStringLiteral("クエリー検索ダイアログの位置・サイズを保存する(&Q)"));
    chkAddTaskTray = MakeCheck(page, "chkAddTaskTray", QStringLiteral("タスクトレイに格納する(&T)"));
    chkHideAtMinimazed = MakeCheck(page, "chkHideAtMinimazed", QStringLiteral("最小化時はタスクバーに表示しない(&V)"));
    for (QCheckBox* c : {chkNoReadBold, chkSaveSQLDialogPosition, chkAddTaskTray, chkHideAtMinimazed})
        grid->addWidget(c, row++, 0, 1, 3);
    // Fills the member through the reference. The box spans two columns to line up with the rows
    // that carry a unit label.
    auto addEdit = [&](QLineEdit*& edit, const char* name, const QString& caption) {
        edit = MakeEdit(page, name);
        grid->addWidget(MakeLabel(page, caption, edit), row, 0);
        grid->addWidget(edit, row++, 1, 1, 2);
    };
    addEdit(txtReplyHeader, "txtReplyHeader", QStringLiteral("ヘッダ付コピーの書式(&H):"));
    addEdit(txtDateFormat, "txtDateFormat", QStringLiteral("日付の書式(&D):"));
    addEdit(txtIconFilePath, "txtIconFilePath", QStringLiteral("アイコンファイルフォルダ(&I):"));
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(2, 1);
    connect(chkAddTaskTray, &QCheckBox::toggled, this, &frmProperty::chkAddTaskTray_Click);
    return page;
}

void frmProperty::LoadGeneralPage()
{
    // A value outside the range is shown clamped but remembered: a stored AddMax of 5000 appears
    // as 1000 and is saved as 5000 if the user leaves it alone.
    ShowSpin(uspnAddMax, mdlMain::AddMax);
    ShowSpin(uspnReadTiming, mdlMain::ReadTiming);
    chkNoReadBold->setChecked(mdlMain::NoReadBold);
    chkSaveSQLDialogPosition->setChecked(mdlMain::SaveSQLDialogPosition);
    chkAddTaskTray->setChecked(mdlMain::AddTaskTray);
    chkHideAtMinimazed->setChecked(mdlMain::HideAtMinimazed);
    // Set explicitly because toggled fires only on a change. A new check box is off, so loading an
    // AddTaskTray of False would send no signal and leave the dependent box enabled.
    chkHideAtMinimazed->setEnabled(chkAddTaskTray->isChecked());
    txtReplyHeader->setText(mdlMain::ReplyHeader);
    txtDateFormat->setText(mdlMain::DateFormat);
    txtIconFilePath->setText(mdlMain::IconFilePath);
}

// Checks the two texts that must not be blank, where spaces alone count as blank. The icon folder
// may stay empty.
bool frmProperty::CheckGeneralPage()
{
    if (IsBlank(txtReplyHeader->text())) {
        Inform(QStringLiteral("返信ヘッダが入っていません。"));
        txtReplyHeader->setFocus();
        return false;
    }
    if (IsBlank(txtDateFormat->text())) {
        Inform(QStringLiteral("日付の書式が入っていません。"));
        txtDateFormat->setFocus();
        return false;
    }
    return true;
}

// Copies the page into the variables of mdlMain and does nothing beyond that.
void frmProperty::SaveGeneralPage()
{
    mdlMain::AddMax = SpinValue(uspnAddMax);
    mdlMain::ReadTiming = SpinValue(uspnReadTiming);
    mdlMain::NoReadBold = chkNoReadBold->isChecked();
    mdlMain::SaveSQLDialogPosition = chkSaveSQLDialogPosition->isChecked();
    mdlMain::AddTaskTray = chkAddTaskTray->isChecked();
    // A disabled check box keeps its tick, so this choice is retained even while the tray option
    // is off.
    mdlMain::HideAtMinimazed = chkHideAtMinimazed->isChecked();
    mdlMain::ReplyHeader = txtReplyHeader->text();
    mdlMain::DateFormat = txtDateFormat->text();
    mdlMain::IconFilePath = txtIconFilePath->text();
}

// Minimising out of the task bar is only offered together with the tray icon. The box is disabled,
// not unticked, so the old choice returns with it.
void frmProperty::chkAddTaskTray_Click()
{
    chkHideAtMinimazed->setEnabled(chkAddTaskTray->isChecked());
}

// ---- page #8, receiving and importing ----

QWidget* frmProperty::MakeReceivePage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    int row = 0;
    uspnTimeout = MakeSpin(page, "uspnTimeout", 0, 1000, 0);
    grid->addWidget(MakeLabel(page, QStringLiteral("タイムアウトまでの時間(&O):"), uspnTimeout), row, 0);
    grid->addWidget(uspnTimeout, row, 1);
    grid->addWidget(MakeLabel(page, QStringLiteral("(単位：秒)")), row++, 2);

    fraTimer = new QGroupBox(QStringLiteral("タイマー"), page);
    fraTimer->setObjectName(QStringLiteral("fraTimer"));
    auto* tl = new QHBoxLayout(fraTimer);
    chkTimer = MakeCheck(fraTimer, "chkTimer", QStringLiteral("タイマー受信をする(&T)"));
    // The interval accepts 10 to 120. A stored 5 is shown as 10 and is still saved as 5 unless the
    // user changes it.
    uspnInterval = MakeSpin(fraTimer, "uspnInterval", 10, 120, 30);
    // Kept in a member, unlike the other labels here, because chkTimer_Click enables and disables
    // it along with the spin box.
    lblInterval = MakeLabel(fraTimer, QStringLiteral("受信間隔(&I):"), uspnInterval);
    lblInterval->setObjectName(QStringLiteral("lblInterval"));
    tl->addWidget(chkTimer);
    tl->addWidget(lblInterval);
    tl->addWidget(uspnInterval);
    tl->addStretch(1);
    grid->addWidget(fraTimer, row++, 0, 1, 3);

    chkExitIfMessageFound = MakeCheck(page, "chkExitIfMessageFound",
                                      QStringLiteral("未読受信時、受信済みメッセージを見つけたら受信終了(&I)"));
    chkBlinkIcon = MakeCheck(page, "chkBlinkIcon", QStringLiteral("受信時にアイコンをアニメーションさせる(&B)"));
    chkImportReadMode = MakeCheck(page, "chkImportReadMode", QStringLiteral("既読状態でインポートする(&R)"));
    chkSaveLoadDialogPosition = MakeCheck(page, "chkSaveLoadDialogPosition",
                                          QStringLiteral("受信ダイアログの位置・サイズを保存する(&L)"));
    chkAutoCloseImportDialog = MakeCheck(page, "chkAutoCloseImportDialog",
                                         QStringLiteral("インポートダイアログを自動的に閉じる(&A)"));
    for (QCheckBox* c : {chkExitIfMessageFound, chkBlinkIcon, chkImportReadMode, chkSaveLoadDialogPosition,
                         chkAutoCloseImportDialog})
        grid->addWidget(c, row++, 0, 1, 3);
    auto addEdit = [&](QLineEdit*& edit, const char* name, const QString& caption) {
        edit = MakeEdit(page, name);
        grid->addWidget(MakeLabel(page, caption, edit), row, 0);
        grid->addWidget(edit, row++, 1, 1, 2);
    };
    addEdit(txtCacheFileName, "txtCacheFileName", QStringLiteral("キャッシュフォルダ(&C):"));
    addEdit(txtErrorLogFilePath, "txtErrorLogFilePath", QStringLiteral("エラーログフォルダ(&E):"));
    // The row after the last field takes the spare height, so the fields stay at the top.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(2, 1);
    connect(chkTimer, &QCheckBox::toggled, this, &frmProperty::chkTimer_Click);
    return page;
}

void frmProperty::LoadReceivePage()
{
    ShowSpin(uspnTimeout, mdlMain::Timeout);
    chkTimer->setChecked(mdlMain::Timer);
    ShowSpin(uspnInterval, mdlMain::Interval);
    // Called by hand, since setting the box to the state it already has emits no toggled. Without
    // it a timer that is off would leave the interval enabled on first loading.
    chkTimer_Click();
    chkExitIfMessageFound->setChecked(mdlMain::ExitIfMessageFound);
    chkBlinkIcon->setChecked(mdlMain::BlinkIcon);
    chkImportReadMode->setChecked(mdlMain::ImportReadMode);
    chkSaveLoadDialogPosition->setChecked(mdlMain::SaveLoadDialogPosition);
    chkAutoCloseImportDialog->setChecked(mdlMain::AutoCloseImportDialog);
    // The box is named for a file but holds a folder path, which SaveReceivePage writes back to
    // the same variable.
    txtCacheFileName->setText(mdlMain::CacheFilePath);
    txtErrorLogFilePath->setText(mdlMain::ErrorLogFilePath);
}

void frmProperty::SaveReceivePage()
{
    mdlMain::Timeout = SpinValue(uspnTimeout);
    mdlMain::Timer = chkTimer->isChecked();
    // The interval is saved even when the timer is off, so it is still there when the timer is
    // switched on again.
    mdlMain::Interval = SpinValue(uspnInterval);
    mdlMain::ExitIfMessageFound = chkExitIfMessageFound->isChecked();
    mdlMain::BlinkIcon = chkBlinkIcon->isChecked();
    mdlMain::ImportReadMode = chkImportReadMode->isChecked();
    mdlMain::SaveLoadDialogPosition = chkSaveLoadDialogPosition->isChecked();
    mdlMain::AutoCloseImportDialog = chkAutoCloseImportDialog->isChecked();
    mdlMain::CacheFilePath = txtCacheFileName->text();
    mdlMain::ErrorLogFilePath = txtErrorLogFilePath->text();
}

// Label and spin box change together, so the caption is greyed whenever its field is.
void frmProperty::chkTimer_Click()
{
    lblInterval->setEnabled(chkTimer->isChecked());
    uspnInterval->setEnabled(chkTimer->isChecked());
}

// ---- page #4, find ----

QWidget* frmProperty::MakeFindPage()
{
    auto* page = new QWidget;
    auto* l = new QVBoxLayout(page);
    chkUseRegExp = MakeCheck(page, "chkUseRegExp", QStringLiteral("正規表現検索(&R)"));
    // The caption asks whether to distinguish upper and lower case, the opposite of
    // mdlMain::IgnoreCase. Both loading and saving therefore negate the value.
    chkIgnoreCase = MakeCheck(page, "chkIgnoreCase", QStringLiteral("大文字と小文字を区別(&I)"));
    l->addWidget(chkUseRegExp);
    l->addWidget(chkIgnoreCase);
    l->addStretch(1);
    connect(chkUseRegExp, &QCheckBox::toggled, this, &frmProperty::chkUseRegExp_Click);
    return page;
}

void frmProperty::LoadFindPage()
{
    {
        // Made only to see whether a regular expression object is available. The inner block
        // destroys it as soon as the answer is known.
        const CRegExp probe;
        chkUseRegExp->setEnabled(probe.RegExp() != nullptr);
    }
    // Holds back toggled because chkUseRegExp_Click looks only at the tick. At loading the case
    // box also depends on whether regular expressions are available, which is worked out below.
    const QSignalBlocker block(chkUseRegExp);
    chkUseRegExp->setChecked(mdlMain::UseRegExp);
    chkIgnoreCase->setChecked(!mdlMain::IgnoreCase);
    // Both conditions must hold. A stored UseRegExp of True with no regular expression object
    // leaves the first box ticked but disabled, and the case box disabled too.
    chkIgnoreCase->setEnabled(chkUseRegExp->isEnabled() && mdlMain::UseRegExp);
}

// Disabling a box does not clear it, so both settings are saved unchanged even when regular
// expressions are unavailable.
void frmProperty::SaveFindPage()
{
    mdlMain::UseRegExp = chkUseRegExp->isChecked();
    mdlMain::IgnoreCase = !chkIgnoreCase->isChecked();
}

void frmProperty::chkUseRegExp_Click()
{
    // The tick alone is enough here, since the user can change the box only while it is enabled.
    chkIgnoreCase->setEnabled(chkUseRegExp->isChecked());
}

// ---- page #5, the web-search list ----

QWidget* frmProperty::MakeWebSearchPage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    lsvWebSearch = new QTreeWidget(page);
    lsvWebSearch->setObjectName(QStringLiteral("lsvWebSearch"));
    lsvWebSearch->setColumnCount(2);
    lsvWebSearch->setHeaderLabels({QStringLiteral("名前"), QStringLiteral("URL")});
    lsvWebSearch->setRootIsDecorated(false);
    lsvWebSearch->setUniformRowHeights(true);
    lsvWebSearch->setAllColumnsShowFocus(true);
    lsvWebSearch->header()->setStretchLastSection(true);
    // Gives the still empty list its design width; LoadWebSearchPage and cmdAddSearch_Click fit
    // the column again once there are captions.
    FitWebSearchNames();
    grid->addWidget(MakeLabel(page, QStringLiteral("WebSearchリスト(&L):"), lsvWebSearch), 0, 0, 1, 3);
    grid->addWidget(lsvWebSearch, 1, 0, 1, 3);

    txtWebSearchName = MakeEdit(page, "txtWebSearchName");
    txtWebSearchURL = MakeEdit(page, "txtWebSearchURL");
    InputMethodOff(txtWebSearchURL);
    grid->addWidget(MakeLabel(page, QStringLiteral("メニュー文字列(&N):"), txtWebSearchName), 2, 0);
    grid->addWidget(txtWebSearchName, 2, 1);
    grid->addWidget(MakeLabel(page, QStringLiteral("前に「&」を付けるとアクセスキーとなります。\n"
                                                   "  例: Google検索(&G)...")),
                    3, 1);
    grid->addWidget(MakeLabel(page, QStringLiteral("URL(&U):"), txtWebSearchURL), 4, 0);
    grid->addWidget(txtWebSearchURL, 4, 1);
    grid->addWidget(MakeLabel(page, QStringLiteral("検索文字が入るところに%sを入れてください。\n"
                                                   "  例: https://www.google.com/search?q=%s&num=100")),
                    5, 1);
    cmdAddSearch = MakeButton(page, "cmdAddSearch", QStringLiteral("追加/置換(&R)"));
    cmdDelSearch = MakeButton(page, "cmdDelSearch", QStringLiteral("削除(&D)"));
    grid->addWidget(cmdAddSearch, 2, 2);
    grid->addWidget(cmdDelSearch, 4, 2);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);

    // The dialog's eventFilter sees the events of these three widgets before they do, and can
    // handle or stop them.
    txtWebSearchName->installEventFilter(this);
    txtWebSearchURL->installEventFilter(this);
    lsvWebSearch->installEventFilter(this);
    // itemClicked comes from the mouse only; moving through the list with the arrow keys does not
    // send it.
    connect(lsvWebSearch, &QTreeWidget::itemClicked, this, &frmProperty::lsvWebSearch_ItemClick);
    connect(cmdAddSearch, &QPushButton::clicked, this, &frmProperty::cmdAddSearch_Click);
    connect(cmdDelSearch, &QPushButton::clicked, this, &frmProperty::cmdDelSearch_Click);
    return page;
}

void frmProperty::LoadWebSearchPage()
{
    // Cleared before the test for a settings file, so that without one the list ends up empty
    // instead of keeping old rows.
    lsvWebSearch->clear();
    CIniFile* ini = mdlMain::gIni.get();
    if (!ini)
        return;
    // Keys and Data are called without a section name, so the section has to be selected before
    // them.
    ini->setNowSection(kWebSearch);
    for (const QString& key : ini->Keys())
        lsvWebSearch->addTopLevelItem(new QTreeWidgetItem(QStringList{key, ini->Data(key)}));
    FitWebSearchNames();
}

void frmProperty::FitWebSearchNames()
{
    // Every caption whole; never narrower than the design width.
    const int design = lsvWebSearch->fontMetrics().horizontalAdvance(QStringLiteral("あ")) * 14;
    // Fits the column to its contents first, then widens it if needed. With a 12-pixel character
    // the design width is 168: contents of 120 give 168, contents of 210 give 210.
    lsvWebSearch->resizeColumnToContents(0);
    lsvWebSearch->setColumnWidth(0, std::max(design, lsvWebSearch->columnWidth(0)));
}

// Gives the first row whose caption matches, or nullptr. The tree keeps ownership of the row.
QTreeWidgetItem* frmProperty::WebSearchItem(const QString& Key) const
{
    // The settings file's keys match in any letter case, so the list's keys do too.
    for (int i = 0; i < lsvWebSearch->topLevelItemCount(); ++i)
        if (lsvWebSearch->topLevelItem(i)->text(0).compare(Key, Qt::CaseInsensitive) == 0)
            return lsvWebSearch->topLevelItem(i);
    return nullptr;
}

// Copies the clicked row into the entry boxes, so an entry can be edited and put back with the
// add/replace button.
void frmProperty::lsvWebSearch_ItemClick(QTreeWidgetItem* Item)
{
    if (!Item)
        return;
    txtWebSearchName->setText(Item->text(0));
    txtWebSearchURL->setText(Item->text(1));
}

// Checks the caption and address, then adds a row or replaces the one with the same caption. Only
// the list changes; SaveWebSearchPage writes it to the settings.
void frmProperty::cmdAddSearch_Click()
{
    // Both texts are trimmed before they are tested and stored, so " Google " and "Google" are the
    // same caption. Only spaces at the ends are removed.
    const QString name = TrimSpaces(txtWebSearchName->text());
    const QString address = TrimSpaces(txtWebSearchURL->text());
    if (name.isEmpty()) {
        Warn(QStringLiteral("メニュー文字列が入力されていません。"));
        txtWebSearchName->setFocus();
        return;
    }
    // The settings file would read such a caption back as another key or as a section header.
    if (name.contains(QLatin1Char('=')) || name.startsWith(QLatin1Char('['))) {
        Warn(QStringLiteral("メニュー文字列には「=」を使えません。また「[」で始めることはできません。"));
        txtWebSearchName->setFocus();
        return;
    }
    if (address.isEmpty()) {
        Warn(QStringLiteral("URLが入力されていません。"));
        txtWebSearchURL->setFocus();
        return;
    }
    // Letter case is ignored, so entering "google" finds an existing "Google" and leads to the
    // question below instead of a second row.
    QTreeWidgetItem* item = WebSearchItem(name);
    if (!item) {
        item = new QTreeWidgetItem(QStringList{name, address});
        lsvWebSearch->addTopLevelItem(item);
    } else {
        // The second button, No, is the default, so pressing Enter without reading keeps the
        // existing entry.
        const int answer = MsgBox(QStringLiteral("メニュー文字列") + name + QStringLiteral("は既に登録されています。") +
                                      QStringLiteral("\r\n") + QStringLiteral("置き換えますか？"),
                                  vbYesNo | vbExclamation | vbDefaultButton2, mdlApp::GetAppTitle());
        if (answer != vbYes)
            return;
        // The caption is rewritten too, because it may differ from the old one in letter case.
        item->setText(0, name);
        item->setText(1, address);
    }
    FitWebSearchNames();
    // Makes the new or replaced row the current one, which is the row cmdDelSearch_Click acts on.
    lsvWebSearch->setCurrentItem(item);
    lsvWebSearch->setFocus();
}

void frmProperty::cmdDelSearch_Click()
{
    QTreeWidgetItem* item = lsvWebSearch->currentItem();
    // A tree can have a current row that is not selected. Requiring the selection keeps the button
    // from deleting a row the user does not see marked.
    if (!item || !item->isSelected())
        return;
    const int answer = MsgBox(item->text(0) + QStringLiteral("を削除します。") + QStringLiteral("\r\n") +
                                  QStringLiteral("よろしいですか？"),
                              vbOKCancel | vbExclamation | vbDefaultButton2, mdlApp::GetAppTitle());
    // Deleting a QTreeWidgetItem also removes it from its tree, so no separate call is needed.
    // Cancel is the default answer.
    if (answer == vbOK)
        delete item;
}

// Writes the whole list anew instead of tracking single changes. Without a settings object it does
// nothing.
void frmProperty::SaveWebSearchPage()
{
    CIniFile* ini = mdlMain::gIni.get();
    if (!ini)
        return;
    ini->setNowSection(kWebSearch);
    // Clearing has to come after the section is selected and before the first entry is set, or it
    // would act on the wrong section or discard new entries.
    ini->Clear();
    // Entries are written in the order of the list. Captions differ in more than letter case when
    // added through cmdAddSearch_Click, so one does not overwrite another.
    for (int i = 0; i < lsvWebSearch->topLevelItemCount(); ++i)
        ini->setData(lsvWebSearch->topLevelItem(i)->text(0), lsvWebSearch->topLevelItem(i)->text(1));
    ini->Save(kWebSearch);
}
