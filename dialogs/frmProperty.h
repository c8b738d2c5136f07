#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>

class CBBSProperty;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class uSpinButton;

// The board properties and program options: one modal dialog with two faces.
//
// Board face (ShowProperty) tabs: "全般" (the board's BBS row, edited in the board object only),
// "クッキーの情報" (the reader's settings in the board's cookie), "巡回受信", "表示順".
// Options face (ShowOption) tabs: "全般", "送受信", "検索", "WebSearch" (the settings variables of
// mdlMain and section WebSearch), "巡回受信", "表示順".
// "巡回受信" and "表示順" write table BBS for every board when the dialog is confirmed, in one
// transaction. Nothing else is written before OK, except the apply-to-all button of the cookie
// page, which writes every board's cookie at the click.
//
// Every opening uses a new instance, released by the caller afterwards:
//
//     // board command (one remembered tab per face, starting at 1, kept for the run):
//     if (m_PropertyTab == 0) m_PropertyTab = 1;
//     frmProperty dlg;
//     if (dlg.ShowProperty(*gCurBBS, this, m_PropertyTab)) {
//         frmProperty::WriteBoardRow(*gCurBBS);   // SetProperty, a database error shown
//         MakeBBSMenu(); RefreshIcons(); /* tray icon after mdlMain::AddTaskTray */
//     }
//     // options command:
//     if (dlg.ShowOption(*gCurBBS, this, m_OptionTab)) {
//         gCurBBS->GetProperty(gCurBBS->ID(), mdlMain::gDB);  // the pages may have changed its row
//         MakeBBSMenu(); RefreshIcons(); /* tray icon after mdlMain::AddTaskTray */
//     }
class frmProperty : public QDialog {
    Q_OBJECT
public:
    explicit frmProperty(QWidget* parent = nullptr);
    ~frmProperty() override;

    // Shows the board face for bbsprop, modal over OwnerForm (centred on it, with its icon), on the
    // tab at the 1-based position DefaultTabIndex (a position the face lacks opens the first tab).
    // Returns when the dialog has closed; DefaultTabIndex then holds the position of the tab it
    // was closed on, after OK and Cancel alike. True only when closed by OK: bbsprop then holds
    // the edited row, its ListOrder the position the order page stored for it, and its cookie
    // the edited settings; the caller writes the row (WriteBoardRow). False also when the pages
    // could not be read from the database (the user has been told; nothing is shown then).
    bool ShowProperty(CBBSProperty& bbsprop, QWidget* OwnerForm, int32_t& DefaultTabIndex);
    // The options face, with the same arguments and result. bbsprop is the current board: the
    // patrol and order pages recognise it by its ID and Name, and it takes the position the order
    // page stored for it. True: the settings variables have changed (memory only), section
    // WebSearch is in the file, the three folders exist, and table BBS may have changed, so the
    // caller re-reads bbsprop's row.
    bool ShowOption(CBBSProperty& bbsprop, QWidget* OwnerForm, int32_t& DefaultTabIndex);

    // Writes bbsprop's row (SetProperty). A database error is shown as a "実行時エラー" box
    // instead of passing up; the result is then False, as it is without a row.
    static bool WriteBoardRow(CBBSProperty& bbsprop);

    // The tab strip: a tab's page number (the n of its key "#n") and the page of a number.
    QTabWidget* TabStrip = nullptr;
    int PageNoOfTab(int tabIndex) const;
    QWidget* fraTabStrip(int pageNo) const { return pageNo >= 1 && pageNo <= 8 ? frames_[pageNo] : nullptr; }
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    // Page #1, the board row.
    QLineEdit* txtName = nullptr;
    QLineEdit* txtShortName = nullptr;
    QLineEdit* txtURL = nullptr;
    QLineEdit* txtHowtouseURL = nullptr;
    QLineEdit* txtIdentifier = nullptr;
    QLineEdit* txtDefaultLogFile = nullptr;
    uSpinButton* uspnMaxCount = nullptr;
    QCheckBox* chkVisitLoad = nullptr;
    QGroupBox* fraHitokoto = nullptr;
    QRadioButton* optHitokoto[3] = {};

    // Page #2, the board cookie.
    QGroupBox* fraParsonal = nullptr;
    QLineEdit* txtPostName = nullptr;
    QLineEdit* txtMail = nullptr;
    QLineEdit* txtPassword = nullptr;
    QLineEdit* txtHomePage = nullptr;
    QPushButton* cmdAllBBS = nullptr;
    uSpinButton* uspnViewCount = nullptr;
    uSpinButton* uspnDownloadCount = nullptr;
    QGroupBox* fraViewOrder = nullptr;
    QRadioButton* optViewOrder[2] = {};
    QGroupBox* fraNoReadView = nullptr;
    QRadioButton* optNoReadView[2] = {};

    // Page #3, general options.
    uSpinButton* uspnAddMax = nullptr;
    uSpinButton* uspnReadTiming = nullptr;
    QCheckBox* chkNoReadBold = nullptr;
    QCheckBox* chkSaveSQLDialogPosition = nullptr;
    QCheckBox* chkAddTaskTray = nullptr;
    QCheckBox* chkHideAtMinimazed = nullptr;
    QLineEdit* txtReplyHeader = nullptr;
    QLineEdit* txtDateFormat = nullptr;
    QLineEdit* txtIconFilePath = nullptr;

    // Page #8, receiving and importing.
    uSpinButton* uspnTimeout = nullptr;
    QGroupBox* fraTimer = nullptr;
    QCheckBox* chkTimer = nullptr;
    QLabel* lblInterval = nullptr;
    uSpinButton* uspnInterval = nullptr;
    QCheckBox* chkExitIfMessageFound = nullptr;
    QCheckBox* chkBlinkIcon = nullptr;
    QCheckBox* chkImportReadMode = nullptr;
    QCheckBox* chkSaveLoadDialogPosition = nullptr;
    QCheckBox* chkAutoCloseImportDialog = nullptr;
    QLineEdit* txtCacheFileName = nullptr;
    QLineEdit* txtErrorLogFilePath = nullptr;

    // Page #4, find.
    QCheckBox* chkUseRegExp = nullptr;
    QCheckBox* chkIgnoreCase = nullptr;

    // Page #5, the web-search list: items keyed by caption (any letter case), URL in column 1.
    QTreeWidget* lsvWebSearch = nullptr;
    QLineEdit* txtWebSearchName = nullptr;
    QLineEdit* txtWebSearchURL = nullptr;
    QPushButton* cmdAddSearch = nullptr;
    QPushButton* cmdDelSearch = nullptr;

    // Page #6, the patrol list: checkable rows, Qt::UserRole the BBS_ID.
    QListWidget* lstVisitLoad = nullptr;
    // Page #7, the display order: rows carry the BBS_ID in Qt::UserRole, -1 for "[区切り線]".
    QListWidget* lstOrder = nullptr;
    QListWidget* lstAll = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdDelete = nullptr;
    QPushButton* cmdUp = nullptr;
    QPushButton* cmdDown = nullptr;

public slots:
    void cmdOK_Click();
    void cmdCancel_Click();

    void chkVisitLoad_Click();
    void txtPersonal_Change();
    void cmdAllBBS_Click();

    void chkAddTaskTray_Click();
    void chkTimer_Click();
    void chkUseRegExp_Click();
    void lsvWebSearch_ItemClick(QTreeWidgetItem* Item);
    void cmdAddSearch_Click();
    void cmdDelSearch_Click();

    void lstVisitLoad_Click();
    void lstOrder_Click();
    void lstAll_Click();
    void cmdAdd_Click();
    void cmdDelete_Click();
    void cmdUp_Click();
    void cmdDown_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int r) override;

private:
    bool Show(int32_t Mode, CBBSProperty& bbsprop, QWidget* OwnerForm, int32_t& DefaultTabIndex);
    void Form_Load();
    void Form_Unload();
    // Selects the tab at index after the page being left passed its check; false when refused.
    bool RequestTab(int index);
    void TabStrip_Click(int index);
    bool Form_KeyDown(QKeyEvent* event);

    void LoadTabSetting(int32_t tabNo);
    bool CheckTabSetting(int32_t tabNo);
    void SaveTabSetting(int32_t tabNo);
    void ChangeOrderButtonEnabled();

    // Pages, built and handled in frmProperty_board.cpp and frmProperty_options.cpp.
    QWidget* MakeBoardPage();
    QWidget* MakeCookiePage();
    QWidget* MakeGeneralPage();
    QWidget* MakeReceivePage();
    QWidget* MakeFindPage();
    QWidget* MakeWebSearchPage();
    QWidget* MakeVisitLoadPage();
    QWidget* MakeOrderPage();
    void LoadBoardPage();
    void LoadCookiePage();
    void LoadVisitLoadPage();
    void LoadOrderPage();
    void LoadGeneralPage();
    void LoadReceivePage();
    void LoadFindPage();
    void LoadWebSearchPage();
    // The name column as wide as its longest caption.
    void FitWebSearchNames();
    bool CheckBoardPage();
    bool CheckGeneralPage();
    bool CheckOrderPage();
    void SaveBoardPage();
    void SaveCookiePage();
    void SaveVisitLoadPage();
    void SaveOrderPage();
    void SaveGeneralPage();
    void SaveReceivePage();
    void SaveFindPage();
    void SaveWebSearchPage();

    // The patrol-list row of a board, or nullptr.
    int VisitLoadRowOf(int32_t id) const;
    QTreeWidgetItem* WebSearchItem(const QString& Key) const;
    // The password as it is to be stored: the stored one while the box shows it unchanged
    // (the box holds at most 8 characters of it).
    QString PasswordText() const;

    // Runs work; a run-time error is shown with what, and the result is then false.
    static bool Guarded(const std::function<void()>& work, const QString& what);

    CBBSProperty* m_Prop = nullptr;
    int32_t m_Mode = 0;
    bool m_Result = false;
    int32_t m_TabIndex = 0;

    QWidget* frames_[9] = {};
    int shownTab_ = -1;     // the tab whose page is shown
    bool changingTab_ = false;
    bool syncingVisitLoad_ = false;
    QString storedPassword_;
};
