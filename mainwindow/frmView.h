#pragma once

#include "engine/CMessage.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class CBBS;
class MessageListModel;
class QPoint;
class CMRUCombo;
class CTray;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QTextEdit;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;
class uClickableLabel;
class uSeparator;
class uSpinButton;

// The main window: board menus and toolbar, the two message lists, the message view, the
// find box, the status bar, the tray icon and the board engine. Its handlers are split over
// files by concern; each section below names its file.
class frmView : public QMainWindow {
    Q_OBJECT
public:
    explicit frmView(QWidget* parent = nullptr);
    ~frmView() override;

    // The main window while it exists; nullptr before it is made and after it is gone.
    static frmView* Instance();
    // Start-up's hook: makes the window, loads it and shows it. False when it did not come up
    // (it has then ended the program itself).
    static bool ShowMainWindow();

    // ---- frame (frmView.cpp) ----
    // Window caption and layout, keys, closing.
    void Form_Load();
    void Form_Resize();
    // Key handling of the whole window; true when the key is swallowed.
    bool Form_KeyDown(int KeyCode, int Shift);
    void Form_QueryUnload();
    void Form_Unload();
    void ChangeStatusBarStyle(int32_t Style);
    void ChangeViewMode(int32_t Mode);
    void ShowForeground();
    // True after Form_Unload ran (the window is going away).
    bool IsUnloaded() const { return unloaded_; }
    // Work that pumps events and must finish before a requested close is carried out holds
    // one of these for its duration.
    class NestedWork {
    public:
        NestedWork();
        ~NestedWork();
        NestedWork(const NestedWork&) = delete;
        NestedWork& operator=(const NestedWork&) = delete;
    };
    // True while a nested loop or pumping work runs below the current handler.
    bool InNestedLoop() const;
    // A close asked for during a nested loop waits here until the loop has returned.
    bool IsClosePending() const { return closePending_; }
    // Runs a handler so that no exception leaves it: it is shown as a "実行時エラー" box.
    static void RunGuarded(const std::function<void()>& Handler);
    // Commands whose dialogs are not part of this build stay disabled whatever the menus say.
    bool CommandAvailable(const QAction* Item) const;
    void setCommandEnabled(QAction* Item, bool Enabled);

    // Menus (captions as the user sees them; the QMenu of a sub-menu stands for its item).
    QMenu* mnuFile = nullptr;
    QMenu* mnuFileImport = nullptr;
    QAction* mnuFileImportFile = nullptr;
    QAction* mnuFileImportInternet = nullptr;
    QAction* mnuFileImportKakolog = nullptr;
    QAction* mnuFileExport = nullptr;
    QAction* mnuFileExit = nullptr;
    QMenu* mnuBBS = nullptr;
    QMenu* mnuBBSMove = nullptr;
    std::vector<QAction*> mnuBBSMoveSub;   // element 0 the hidden "だみー"
    QAction* mnuBBSLoad = nullptr;
    QAction* mnuBBSAllLoad = nullptr;
    QAction* mnuBBSVisitLoad = nullptr;
    QAction* mnuBBSAllVisitLoad = nullptr;
    QAction* mnuBBSNew = nullptr;
    QAction* mnuBBSReply = nullptr;
    QMenu* mnuBBSView = nullptr;
    QAction* mnuBBSViewSub[5] = {};
    QAction* mnuBBSThread = nullptr;
    QAction* mnuBBSSetNoRead = nullptr;
    QAction* mnuBBSProperty = nullptr;
    QAction* mnuBBSBrowse = nullptr;
    QAction* mnuBBSShowCookiePage = nullptr;
    QAction* mnuBBSKiyaku = nullptr;
    QMenu* mnuMsg = nullptr;
    QMenu* mnuMove = nullptr;
    QAction* mnuMovePrevMsg = nullptr;
    QAction* mnuMoveNextMsg = nullptr;
    QAction* mnuMovePrevNoRead = nullptr;
    QAction* mnuMoveNextNoRead = nullptr;
    QAction* mnuMovePrevArchive = nullptr;
    QAction* mnuMoveNextArchive = nullptr;
    QAction* mnuMoveInReplyTo = nullptr;
    QAction* mnuMsgFind = nullptr;
    QAction* mnuMsgFindPrev = nullptr;
    QAction* mnuMsgFindNext = nullptr;
    QAction* mnuMsgQuery = nullptr;
    QAction* mnuMsgRelate = nullptr;
    QAction* mnuMsgMail = nullptr;
    QAction* mnuMsgHomePage = nullptr;
    QMenu* mnuMsgMark = nullptr;
    std::vector<QAction*> mnuMsgMarkSub;   // index = mark ID; element 0 the hidden "だみー"
    QAction* mnuMsgMarkBar1 = nullptr;
    QAction* mnuMsgMarkRelease = nullptr;
    QAction* mnuMsgNoRead = nullptr;
    QAction* mnuMsgRead = nullptr;
    QAction* mnuMsgDelete = nullptr;
    QAction* mnuMsgAllSelect = nullptr;
    QAction* mnuMsgReverseSelect = nullptr;
    QMenu* mnuTool = nullptr;
    QAction* mnuToolCompDB = nullptr;
    QAction* mnuToolTimer = nullptr;
    QAction* mnuToolOption = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* mnuHelpHelp = nullptr;
    QAction* mnuHelpSorvane = nullptr;
    QAction* mnuHelpVerinfo = nullptr;
    // The pop-up menus, not in the menu bar.
    QMenu* mnuPopup = nullptr;
    QAction* mnuPopupReply = nullptr;
    QAction* mnuPopupReplyHitokoto[2] = {};
    QAction* mnuPopupMail = nullptr;
    QAction* mnuPopupHomepage = nullptr;
    QMenu* mnuPopupMark = nullptr;
    std::vector<QAction*> mnuPopupMarkSub; // index = mark ID; element 0 the hidden "だみー"
    QAction* mnuPopupMarkBar1 = nullptr;
    QAction* mnuPopupMarkRelease = nullptr;
    QAction* mnuPopupNoRead = nullptr;
    QAction* mnuPopupRead = nullptr;
    QAction* mnuPopupDelete = nullptr;
    QAction* mnuPopupAllSelect = nullptr;
    QAction* mnuPopupReverseSelect = nullptr;
    QAction* mnuPopupInReplyTo = nullptr;
    QAction* mnuPopupRelate = nullptr;
    QMenu* mnuText = nullptr;
    QAction* mnuTextFind = nullptr;
    QAction* mnuTextRelate = nullptr;
    QAction* mnuTextURL = nullptr;
    QAction* mnuTextBar2 = nullptr;
    std::vector<QAction*> mnuTextWebSearch; // element 0 the hidden "だみー"
    QAction* mnuTextMSDN = nullptr;
    QAction* mnuTextCopy = nullptr;
    QAction* mnuTextCopyHeader = nullptr;
    QMenu* mnuTray = nullptr;
    QAction* mnuTrayShow = nullptr;
    QMenu* mnuTrayBBS = nullptr;
    std::vector<QAction*> mnuTrayBBSSub;   // element 0 the hidden "だみー"
    QAction* mnuTrayLoad = nullptr;
    QAction* mnuTrayVisitLoad = nullptr;
    QMenu* mnuTrayNew = nullptr;
    std::vector<QAction*> mnuTrayNewSub;   // element 0 the hidden "だみー"
    QAction* mnuTrayExit = nullptr;

    // Toolbar: one action per button key ("BBSList", "Back", ... "Option", "FindText");
    // BBSList carries the board drop-down.
    QToolBar* Toolbar = nullptr;
    QHash<QString, QAction*> ToolbarButtons;
    QAction* Button(const QString& Key) const { return ToolbarButtons.value(Key); }
    QToolButton* BBSListButton = nullptr;
    QMenu* BBSListMenu = nullptr;
    // One drop-down entry of BBSList: a board ("#" and three digits) or a separator.
    struct ButtonMenu {
        QString Key;   // empty for a separator
        QString Text;
        QString Tag;   // the base caption, or "[区切り線]"
        QAction* Action = nullptr;
    };
    std::vector<ButtonMenu> BBSListButtonMenus; // numbered from 1 as entries 0, 1, ...
    // Images by key: the toolbar's keys, "Close", "BBSList" and "#<board>".
    QHash<QString, QIcon> ImageList;

    QComboBox* cmbFindText = nullptr;
    uSeparator* sep = nullptr;
    QTreeView* lsvMsgList[2] = {};
    QTextEdit* rtbView = nullptr;
    // Status bar panels by key: Mail, HomePage, Status, NoReadPoint, Count, Timer.
    QHash<QString, QLabel*> StatusBarPanels;
    QLabel* Panel(const QString& Key) const { return StatusBarPanels.value(Key); }
    uClickableLabel* uclMailto = nullptr;
    uClickableLabel* uclHomepage = nullptr;
    uSpinButton* uspnNoReadPoint = nullptr;
    QTimer* tmrRead = nullptr;
    QTimer* tmrBlinkIcon = nullptr;
    QTimer* tmrTimer = nullptr;
    ::CBBS* CBBS = nullptr;
    CTray* mTray = nullptr;
    CMRUCombo* m_MRU = nullptr;

    // ---- board menus, toolbar, icons (frmView_menus.cpp) ----
    bool MakeBBSMenu();
    void ClearMenuArray(std::vector<QAction*>& Menus);
    void RefreshIcons();
    void ChangeBBSViewMenu();
    void ChangeMenuEnabled(bool Load);
    void StartBlinkIcon();
    void EndBlinkIcon();
    void UpdateBlinkIcon(bool Reset);
    void Toolbar_ButtonClick(const QString& Key);
    // Index: 0-based position in BBSListButtonMenus.
    void Toolbar_ButtonMenuClick(int Index);
    void Toolbar_Change();
    void tmrBlinkIcon_Timer();
    void mnuBBSMoveSub_Click(int Index);
    void mnuTrayBBSSub_Click(int Index);
    void mnuTrayNewSub_Click(int Index);
    // The blink frame number kept between calls.
    int32_t BlinkFrame() const { return blinkFrame_; }

    // ---- lists (frmView_lists.cpp) ----
    // Gives both lists their models and columns; called once by the constructor.
    void InitLists();
    bool AddMessageItem(int32_t ListIndex, const CMessage& Msg);
    // Stored: Msg is the row the engine has just stored, as the table holds it.
    bool AddMessageItem(int32_t ListIndex, const CMessage& Msg, bool Stored);
    void ClearList(int32_t ListIndex);
    void SortByThread(int32_t ListIndex);
    void ResetColumnSort(int32_t ListIndex, int32_t IsRecords);
    bool ShowSQLResult(const QString& SQL, int32_t ListIndex);
    void mnuBBSViewSub_Click(int Index);
    void mnuBBSThread_Click();
    // Refreshes the Message menu's enabled state (the menu opening, a right click, a key).
    void mnuMsg_Click();
    void mnuMsgDelete_Click();
    void mnuMsgAllSelect_Click();
    void mnuMsgReverseSelect_Click();
    // The row shown as selected (current) in a list; -1 when none.
    int SelectedRow(int32_t ListIndex) const;
    MessageListModel* ListModel(int32_t ListIndex) const;
    // Selected rows in list order.
    QList<int> SelectedRows(int32_t ListIndex) const;
    int SelectedCount(int32_t ListIndex) const;
    // Selecting also makes the row the current (selected) item; others stay selected.
    void SelectItem(int32_t ListIndex, int row, bool Selected);
    // No row selected and none current.
    void UnselectAll(int32_t ListIndex);
    void EnsureVisible(int32_t ListIndex, int row);
    // The current item changed by mouse or keyboard (not by the program).
    void lsvMsgList_ItemClick(int32_t Index, int row);
    void lsvMsgList_ColumnClick(int32_t Index, int Column);
    // True when the key was handled.
    bool lsvMsgList_KeyDown(int32_t Index, int KeyCode, int Shift);
    void lsvMsgList_MouseDown(int32_t Index, int Button, int Shift, const QPoint& Pos);
    void mnuPopupReplyHitokoto_Click(int Index);

    // ---- view and navigation (frmView_view.cpp) ----
    void ShowMessage(int32_t ListIndex, int row, bool NoSelect);
    // What a click or key did to a list's current item and selection, in Qt's order.
    void ListCurrentChanged(int32_t Index, const QModelIndex& Current);
    void ListSelectionChanged(int32_t Index);
    void ClearMessageView();
    void tmrRead_Timer();
    void mnuMsgRead_Click();
    void mnuMsgNoRead_Click();
    void mnuMsgMarkSub_Click(int Index);
    void mnuMsgMarkRelease_Click();
    void mnuMovePrevMsg_Click();
    void mnuMoveNextMsg_Click();
    void mnuMovePrevNoRead_Click();
    void mnuMoveNextNoRead_Click();
    void mnuMovePrevArchive_Click();
    void mnuMoveNextArchive_Click();
    void mnuMoveInReplyTo_Click();

    // ---- commands (frmView_commands.cpp) ----
    // Connects the command handlers to their items and the engine's events; called once by
    // the constructor.
    void ConnectCommands();
    // The commands' part of loading: the progress dialog instance and the tray icon's events.
    void LoadCommands();
    void CBBS_Loaded(const CMessagePtr& Msg);
    void CBBS_StateChanged(const QString& StateMessage, bool IsError, bool AddLog);
    // Appends the broken record to the board's error log.
    void CBBS_LoadError(int32_t BBS_ID, const QString& Msg, const QString& ErrorMessage);
    // Key: the panel's key.
    void StatusBar_PanelClick(const QString& Key);
    void uspnNoReadPoint_KeyPress(int16_t& KeyAscii);
    void uspnNoReadPoint_LostFocus();
    void mTray_DblClick();
    void mTray_Click();
    void mTray_MouseUp(int16_t Button);
    void mnuTrayLoad_Click();
    void mnuTrayVisitLoad_Click();
    void mnuBBSSetNoRead_Click();
    void mnuBBSBrowse_Click();
    void mnuBBSShowCookiePage_Click();
    void mnuBBSKiyaku_Click();
    void mnuMsgMail_Click();
    void mnuMsgHomePage_Click();
    void mnuToolCompDB_Click();
    void mnuToolTimer_Click();
    void mnuHelpHelp_Click();
    void mnuHelpSorvane_Click();
    void mnuHelpVerinfo_Click();

    // ---- dialogs (frmView_dialogs.cpp) ----
    // Enables and connects the properties and options commands; called once by the constructor.
    void InitDialogCommands();
    void mnuBBSProperty_Click();
    void mnuToolOption_Click();
    // The tray icon after the dialogs: shown while AddTaskTray is on, removed otherwise.
    void ApplyTrayIconSetting();

    // ---- find and query (frmView_find.cpp, frmView_query.cpp) ----
    // Connects the find box, the message view's pop-up and the find and query commands;
    // called once by the constructor.
    void InitFind();
    // Finds Pattern in the shown message, then on through the visible list: forwards when
    // flgNext, else backwards. Puts Pattern at the top of the find history first.
    void FindMessage(const QString& Pattern, bool flgNext);
    // A key typed in the find box (KeyAscii 13 = Enter); true when it was swallowed.
    bool cmbFindText_KeyPress(int KeyAscii);
    void mnuMsgFind_Click();
    void mnuMsgFindPrev_Click();
    void mnuMsgFindNext_Click();
    // Button 2 (right) with a selection in the message view: the text pop-up at Pos (view
    // coordinates).
    void rtbView_MouseDown(int Button, int Shift, const QPoint& Pos);
    void mnuTextFind_Click();
    void mnuTextURL_Click();
    void mnuTextWebSearch_Click(int Index);
    void mnuTextCopy_Click();
    void mnuTextCopyHeader_Click();
    // The message view's selection, its line ends CR LF.
    QString SelectedViewText() const;
    // The copy template ReplyHeader filled for the visible list's selected item and Selection.
    QString ReplyHeaderText(const QString& Selection) const;
    void mnuMsgQuery_Click();
    // Shows the thread of the message Text refers to ("SN#123", "SN 123", "SN123", "#123",
    // "123"; no board part: DefaultBBS_ID) in the result list.
    void RelateSearch(int32_t DefaultBBS_ID, const QString& Text);
    void mnuMsgRelate_Click();
    void mnuPopupRelate_Click();
    void mnuTextRelate_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // ---- frame (frmView.cpp) ----
    void BuildMenus();
    void BuildToolbar();
    void BuildStatusBar();
    void BuildCentral();
    void ConnectMenus();
    void LoadPosition();
    void SavePosition();
    void LoadFindText();
    void SaveFindText();
    // Refreshes the enabled state of the menu whose accelerator Key is.
    void RefreshBeforeAccelerator(int Key, Qt::KeyboardModifiers Modifiers);
    // mnuMsg_Click, with the commands not built yet kept disabled.
    void RefreshMessageMenu();
    void TryDeferredClose();
    bool unloaded_ = false;
    bool closePending_ = false;
    bool closing_ = false;
    bool loadFailed_ = false;
    bool positionLoaded_ = false;
    QTimer* tmrDeferredClose = nullptr;

    // ---- lists (frmView_lists.cpp) ----
    void ConnectList(int32_t Index);
    MessageListModel* listModel_[2] = {};
    // While the program itself moves a list's current item, that is no ItemClick.
    int listSelecting_ = 0;
    friend struct ListSelecting;
    // An item made current by the user, waiting for the selection the same click or key makes.
    void TakePendingClick(int32_t Index);
    QPersistentModelIndex pendingClick_[2];

    // ---- find and query (frmView_find.cpp, frmView_query.cpp) ----
    // The query window until a statement ran (true, SQL the text that ran) or it was
    // cancelled; a failed statement brings the window back with its text.
    bool RunQueryWindow(QString& SQL);

    // ---- board menus, toolbar, icons (frmView_menus.cpp) ----
    QAction* NewMenuElement(QMenu* Menu, std::vector<QAction*>& Array, const QString& Caption,
                            const QString& Tag);
    int32_t blinkFrame_ = 0;
};
