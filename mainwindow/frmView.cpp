/*
 * Builds the main window in code, restores its saved layout, turns keys and menu picks into
 * commands and takes the window down again. ShowMainWindow creates the instance: the constructor
 * builds and connects the widgets, then Form_Load attaches the tray, the engine, the search
 * history and the board list. Keys reach Form_KeyDown through an application-wide event filter,
 * while menu items arrive through connected handlers that turn exceptions into messages. Closing
 * passes through closeEvent, which is put off while a nested loop or a receive run still uses the
 * window; Form_Unload then saves and releases everything once. Positions and widths are kept in
 * the settings as twips and converted to pixels on the way in and out.
 */
#include "mainwindow/frmView.h"

#include "common/CIniFile.h"
#include "common/mdlApp.h"
#include "controls/CMRUCombo.h"
#include "controls/CTray.h"
#include "controls/mdlControl.h"
#include "controls/mdlWindow.h"
#include "controls/uClickableLabel.h"
#include "controls/uSeparator.h"
#include "controls/uSpinButton.h"
#include "dialogs/frmSplash.h"
#include "engine/CBBS.h"
#include "engine/CBBSProperty.h"
#include "engine/mdlMain.h"
#include "mainwindow/frmLoadDlg.h"
#include "mainwindow/mdlFormVariable.h"
#include "mainwindow/mdlMark.h"
#include "mainwindow/mdlRead.h"
#include "platform/Interaction.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <exception>

using namespace mdlMain;
using namespace mdlFormVariable;

namespace {

// Set by the constructor and cleared by the destructor, so Instance() gives nullptr before the
// window exists and after it is gone.
frmView* g_instance = nullptr;
// Number of NestedWork objects alive at the moment. While it is above 0, InNestedLoop reports true
// and a close is put off.
int g_nestedWork = 0;

// Design size of the window and its splitter, in pixels at start.
constexpr int kDesignWidth = 800;
constexpr int kDesignHeight = 600;
// Must match the ListItem1 to ListItem11 keys in the settings: the empty models, LoadPosition and
// SavePosition all loop up to this count.
constexpr int kListColumns = 11;
constexpr int32_t kDesignSeparator = 3000; // twips

// A twip is 1/1440 inch, so at 96 dpi one pixel is 15 twips. A dpi of zero or less is replaced by
// 96, which keeps the division valid.
double twipsPerPixelX(const QWidget* w)
{
    return 1440.0 / (w->logicalDpiX() > 0 ? w->logicalDpiX() : 96.0);
}
double twipsPerPixelY(const QWidget* w)
{
    return 1440.0 / (w->logicalDpiY() > 0 ? w->logicalDpiY() : 96.0);
}

// A single-precision number as the settings file keeps it.
QString singleText(double v)
{
    // Rounds to float first and then writes at most seven significant digits, so 12000.0 becomes
    // "12000" with no trailing zeros.
    return QString::number(static_cast<float>(v), 'g', 7);
}

// The key code and the shift value (1 Shift, 2 Ctrl, 4 Alt) the key table speaks of.
int vbKeyCode(const QKeyEvent* k)
{
    // Form_KeyDown switches on these numbers, so a key needed there must be mapped here first.
    switch (k->key()) {
    case Qt::Key_Escape: return 27;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Left: return 37;
    case Qt::Key_Right: return 39;
    case Qt::Key_Space: return 32;
    default: break;
    }
    // F1 to F24 are consecutive in Qt and map to 112 to 135: F4 gives 115 and F8 gives 119, the
    // values Form_KeyDown tests.
    if (k->key() >= Qt::Key_F1 && k->key() <= Qt::Key_F24)
        return 112 + (k->key() - Qt::Key_F1);
    // Qt's letter keys have the value of the capital letter, whatever the shift state, so L is 76
    // and needs no conversion.
    if (k->key() >= Qt::Key_A && k->key() <= Qt::Key_Z)
        return k->key();
    // Unmapped keys become 0, which matches no case in Form_KeyDown; the key then goes on to the
    // focused control.
    return 0;
}
int vbShift(Qt::KeyboardModifiers m)
{
    // The bits add up: Shift+Ctrl is 1 + 2 = 3. Form_KeyDown compares the whole sum, so an extra
    // modifier makes a combination fail to match.
    return ((m & Qt::ShiftModifier) ? 1 : 0) | ((m & Qt::ControlModifier) ? 2 : 0) |
           ((m & Qt::AltModifier) ? 4 : 0);
}

// The base loop level: 1 while the program's event loop runs; a test without one sets 0.
int g_baseLoopLevel = 1;

} // namespace

// InNestedLoop compares the thread's loop level with this base. Where no application loop runs,
// the base has to be 0, or a first nested loop would go unnoticed.
void frmView_SetBaseLoopLevelForTest(int level) { g_baseLoopLevel = level; }

// Put an object of this type on the stack around work that still needs the window after pumping
// events. The destructor lowers the count on an exception too, so a failed operation cannot block
// closing for good.
frmView::NestedWork::NestedWork() { ++g_nestedWork; }
frmView::NestedWork::~NestedWork() { --g_nestedWork; }

frmView* frmView::Instance() { return g_instance; }

// Returns false when loading ended in an unload, in which case there is no window to run the
// program with. True also covers the case where the window exists but stays hidden in the tray.
bool frmView::ShowMainWindow()
{
    // No parent owns the window; it deletes itself with deleteLater() at the end of Form_Unload.
    // Because that deletion is deferred, unloaded_ can still be read after Form_Load has returned.
    auto* w = new frmView;
    w->Form_Load();
    if (w->unloaded_)
        return false;
    // Minimised with the tray holding it: the window waits hidden in the tray.
    if (w->isMinimized() && AddTaskTray && HideAtMinimazed && w->mTray && w->mTray->HeldByHost())
        return true;
    // LoadPosition has set the state on a window not yet shown. Plain show functions differ in the
    // state they leave, so the one that fits is picked; minimised is tested first and wins if both
    // flags are set.
    if (w->windowState() & Qt::WindowMinimized)
        w->showMinimized();
    else if (w->windowState() & Qt::WindowMaximized)
        w->showMaximized();
    else
        w->show();
    return true;
}

// The order matters: menus, toolbar, splitter and status bar create the objects that the Init and
// Connect steps then use. The settings and the database are left to Form_Load.
frmView::frmView(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmView"));
    g_instance = this;
    resize(kDesignWidth, kDesignHeight);

    // The member has the same name as its class, so the leading :: is needed to name the type. The
    // window is its parent and deletes it.
    CBBS = new ::CBBS(this);
    tmrBlinkIcon = new QTimer(this);
    tmrBlinkIcon->setInterval(1000);
    tmrRead = new QTimer(this);
    tmrRead->setSingleShot(true);
    tmrTimer = new QTimer(this);
    tmrTimer->setInterval(60000);
    tmrDeferredClose = new QTimer(this);
    // Interval at which a postponed close is tried again, in milliseconds. The timer is started by
    // closeEvent and not here.
    tmrDeferredClose->setInterval(50);

    BuildMenus();
    BuildToolbar();
    BuildCentral();
    BuildStatusBar();
    InitLists();
    ConnectMenus();
    InitFind();
    ConnectCommands();
    InitDialogCommands();

    // An exception must not leave a slot and enter Qt's event loop. Errors are dropped here
    // because the timer fires once a second and a message box would keep coming back.
    connect(tmrBlinkIcon, &QTimer::timeout, this, [this] {
        try {
            tmrBlinkIcon_Timer();
        } catch (const std::exception&) {
        }
    });
    // Unlike the blinking icon this is a single-shot timer, so a failure can be told to the user
    // without repeating itself.
    connect(tmrRead, &QTimer::timeout, this, [this] {
        try {
            tmrRead_Timer();
        } catch (const std::exception& e) {
            Interaction::MsgBox(QStringLiteral("実行時エラー\r\n") + QString::fromUtf8(e.what()),
                                Interaction::vbCritical, mdlApp::GetAppTitle());
        }
    });
    connect(tmrDeferredClose, &QTimer::timeout, this, &frmView::TryDeferredClose);

    // Installed on the application, the filter sees events of all objects in this thread, other
    // windows included; eventFilter has to sort out those that concern this window. It comes last,
    // when the widgets it uses exist.
    qApp->installEventFilter(this);
}

frmView::~frmView()
{
    // qApp is null if the window outlives the application object, and there is then no filter to
    // remove.
    if (qApp)
        qApp->removeEventFilter(this);
    if (g_instance == this)
        g_instance = nullptr;
}

// ---------------------------------------------------------------------------------------
// Construction

void frmView::BuildMenus()
{
    // Creates the menu bar and the pop-up menus and stores each item in a member. Nothing is
    // connected here; ConnectMenus and the later Connect and Init steps do that, so this has to
    // run before them.
    QMenuBar* bar = menuBar();
    auto add = [](QMenu* m, const QString& caption) { return m->addAction(caption); };
    // Text after a tab is shown in the shortcut column but registers no shortcut. Keys named this
    // way need handling elsewhere: Alt+F8, for example, is case 119 in Form_KeyDown, whereas
    // setShortcut makes Qt trigger the item itself.
    auto hint = [](const QString& caption, const QString& keys) {
        return caption + QLatin1Char('\t') + keys;
    };

    mnuFile = bar->addMenu(QStringLiteral("ファイル(&F)"));
    mnuFileImport = mnuFile->addMenu(QStringLiteral("インポート(&I)"));
    mnuFileImportFile = add(mnuFileImport, QStringLiteral("ファイルから(&F)..."));
    mnuFileImportInternet = add(mnuFileImport, QStringLiteral("掲示板過去ログ保存庫から(&I)..."));
    mnuFileImportInternet->setEnabled(false);
    mnuFileImport->addSeparator();
    mnuFileImportKakolog = add(mnuFileImport, QStringLiteral("掲示板過去ログ保存庫へ(&K)..."));
    mnuFileExport = add(mnuFile, QStringLiteral("エクスポート(&E)..."));
    mnuFileExport->setEnabled(false);
    mnuFile->addSeparator();
    mnuFileExit = add(mnuFile, hint(QStringLiteral("終了(&X)"), QStringLiteral("Alt+F4")));

    mnuBBS = bar->addMenu(QStringLiteral("掲示板(&B)"));
    mnuBBSMove = mnuBBS->addMenu(hint(QStringLiteral("掲示板移動(&B)"), QStringLiteral("F4 , Ctrl+L")));
    mnuBBSMoveSub.push_back(add(mnuBBSMove, QStringLiteral("だみー")));
    mnuBBS->addSeparator();
    mnuBBSLoad = add(mnuBBS, QStringLiteral("受信(&L)"));
    mnuBBSLoad->setShortcut(QKeySequence(Qt::Key_F5));
    mnuBBSAllLoad = add(mnuBBS, QStringLiteral("全件受信(&O)"));
    mnuBBSVisitLoad = add(mnuBBS, QStringLiteral("巡回受信(&I)"));
    mnuBBSVisitLoad->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F5));
    mnuBBSAllVisitLoad = add(mnuBBS, QStringLiteral("全掲示板から巡回受信(&A)"));
    mnuBBS->addSeparator();
    mnuBBSNew = add(mnuBBS, QStringLiteral("新規投稿(&N)..."));
    mnuBBSNew->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    mnuBBSReply = add(mnuBBS, QStringLiteral("返信(&R)..."));
    mnuBBSReply->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    mnuBBS->addSeparator();
    mnuBBSView = mnuBBS->addMenu(QStringLiteral("表示(&V)"));
    const QString viewCaptions[5] = {QStringLiteral("最新の100件(&T)"), QStringLiteral("前の100件(&P)"),
                                     QStringLiteral("次の100件(&N)"), QStringLiteral("未読のみ(&R)"),
                                     QStringLiteral("全て表示(&A)")};
    // The position in viewCaptions is also the number handed to mnuBBSViewSub_Click by
    // ConnectMenus, so reordering the captions changes what the items do.
    for (int i = 0; i < 5; ++i)
        mnuBBSViewSub[i] = add(mnuBBSView, viewCaptions[i]);
    mnuBBSViewSub[0]->setShortcut(QKeySequence(Qt::Key_F6));
    mnuBBSViewSub[1]->setShortcut(QKeySequence(Qt::Key_F7));
    mnuBBSViewSub[2]->setShortcut(QKeySequence(Qt::Key_F8));
    mnuBBS->addSeparator();
    mnuBBSThread = add(mnuBBS, QStringLiteral("スレッド表示(&T)"));
    mnuBBSThread->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    mnuBBS->addSeparator();
    mnuBBSSetNoRead = add(mnuBBS, QStringLiteral("未読位置変更(&C)"));
    mnuBBSProperty = add(mnuBBS, hint(QStringLiteral("プロパティ(&P)..."), QStringLiteral("Alt+F8")));
    mnuBBS->addSeparator();
    mnuBBSBrowse = add(mnuBBS, QStringLiteral("この掲示板へ移動(&M)..."));
    mnuBBSShowCookiePage = add(mnuBBS, QStringLiteral("表示カスタマイズをする(&S)..."));
    mnuBBSKiyaku = add(mnuBBS, QStringLiteral("この掲示板のつかいかたを見る(&K)..."));

    mnuMsg = bar->addMenu(QStringLiteral("メッセージ(&M)"));
    mnuMove = mnuMsg->addMenu(QStringLiteral("移動(&M)"));
    mnuMovePrevMsg = add(mnuMove, hint(QStringLiteral("前へ(&P)"), QStringLiteral("↑, k")));
    mnuMoveNextMsg = add(mnuMove, hint(QStringLiteral("次へ(&N)"), QStringLiteral("↓, j")));
    mnuMove->addSeparator();
    mnuMovePrevNoRead = add(mnuMove, hint(QStringLiteral("前の未読へ(&B)"), QStringLiteral("Shift+Space")));
    mnuMoveNextNoRead = add(mnuMove, hint(QStringLiteral("次の未読へ(&F)"), QStringLiteral("Space")));
    mnuMove->addSeparator();
    mnuMovePrevArchive = add(mnuMove, hint(QStringLiteral("履歴：前へ(&<)"), QStringLiteral("Alt+←")));
    mnuMoveNextArchive = add(mnuMove, hint(QStringLiteral("履歴：次へ(&>)"), QStringLiteral("Alt+→")));
    mnuMove->addSeparator();
    mnuMoveInReplyTo = add(mnuMove, hint(QStringLiteral("レス元へ(&R)"), QStringLiteral("BS")));
    mnuMsg->addSeparator();
    mnuMsgFind = add(mnuMsg, QStringLiteral("検索(&F)"));
    mnuMsgFind->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    mnuMsgFindPrev = add(mnuMsg, QStringLiteral("前を検索(&P)"));
    mnuMsgFindPrev->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    mnuMsgFindNext = add(mnuMsg, QStringLiteral("次を検索(&N)"));
    mnuMsgFindNext->setShortcut(QKeySequence(Qt::Key_F3));
    mnuMsg->addSeparator();
    mnuMsgQuery = add(mnuMsg, QStringLiteral("クエリー検索(&Q)..."));
    mnuMsgQuery->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    mnuMsgRelate = add(mnuMsg, QStringLiteral("関連検索(&K)"));
    mnuMsgRelate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    mnuMsg->addSeparator();
    mnuMsgMail = add(mnuMsg, QStringLiteral("メールを送る(&S)..."));
    mnuMsgHomePage = add(mnuMsg, QStringLiteral("ホームページへ行く(&H)..."));
    mnuMsg->addSeparator();
    mnuMsgMark = mnuMsg->addMenu(hint(QStringLiteral("マーク(&L)"), QStringLiteral("Ctrl+M , M")));
    // Gives the vector an element 0 from the start. It is hidden at once, so the dummy caption
    // does not show up in the menu.
    mnuMsgMarkSub.push_back(add(mnuMsgMark, QStringLiteral("だみー")));
    mnuMsgMarkSub[0]->setVisible(false);
    mnuMsgMarkBar1 = mnuMsgMark->addSeparator();
    mnuMsgMarkRelease = add(mnuMsgMark, QStringLiteral("マーク解除(&R)"));
    mnuMsg->addSeparator();
    mnuMsgNoRead = add(mnuMsg, hint(QStringLiteral("未読にする(&E)"), QStringLiteral("Shift+Ctrl+B")));
    mnuMsgRead = add(mnuMsg, hint(QStringLiteral("既読にする(&U)"), QStringLiteral("Ctrl+B")));
    mnuMsg->addSeparator();
    mnuMsgDelete = add(mnuMsg, hint(QStringLiteral("削除(&D)"), QStringLiteral("Del")));
    mnuMsg->addSeparator();
    mnuMsgAllSelect = add(mnuMsg, hint(QStringLiteral("全て選択(&A)"), QStringLiteral("Ctrl+A")));
    mnuMsgReverseSelect = add(mnuMsg, QStringLiteral("選択範囲反転(&V)"));

    mnuTool = bar->addMenu(QStringLiteral("ツール(&T)"));
    mnuToolCompDB = add(mnuTool, QStringLiteral("最適化(&C)"));
    mnuTool->addSeparator();
    mnuToolTimer = add(mnuTool, QStringLiteral("タイマー(&T)"));
    mnuToolTimer->setEnabled(false);
    mnuTool->addSeparator();
    mnuToolOption = add(mnuTool, QStringLiteral("オプション(&O)..."));

    mnuHelp = bar->addMenu(QStringLiteral("ヘルプ(&H)"));
    mnuHelpHelp = add(mnuHelp, QStringLiteral("ヘルプ(&H)..."));
    mnuHelpHelp->setShortcut(QKeySequence(Qt::Key_F1));
    mnuHelpSorvane = add(mnuHelp, QStringLiteral("Sorvaneへ(&V)..."));
    mnuHelp->addSeparator();
    mnuHelpVerinfo = add(mnuHelp, QStringLiteral("バージョン情報(&A)..."));

    // The pop-ups: owned by the window, never in the menu bar.
    mnuPopup = new QMenu(QStringLiteral("ポップアップ"), this);
    // Several of these items repeat commands of the Message menu; ConnectMenus links both to the
    // same handler, for instance mnuPopupDelete and mnuMsgDelete to mnuMsgDelete_Click.
    mnuPopupReply = add(mnuPopup, QStringLiteral("返信(&R)..."));
    mnuPopupReplyHitokoto[0] = add(mnuPopup, QStringLiteral("左ひとことで返信(&1)..."));
    mnuPopupReplyHitokoto[1] = add(mnuPopup, QStringLiteral("右ひとことで返信(&2)..."));
    mnuPopup->addSeparator();
    mnuPopupMail = add(mnuPopup, QStringLiteral("メールを送る(&M)..."));
    mnuPopupHomepage = add(mnuPopup, QStringLiteral("ホームページへ行く(&H)..."));
    mnuPopup->addSeparator();
    mnuPopupMark = mnuPopup->addMenu(QStringLiteral("マーク(&L)"));
    mnuPopupMarkSub.push_back(add(mnuPopupMark, QStringLiteral("だみー")));
    mnuPopupMarkSub[0]->setVisible(false);
    mnuPopupMarkBar1 = mnuPopupMark->addSeparator();
    mnuPopupMarkRelease = add(mnuPopupMark, QStringLiteral("マーク解除(&R)"));
    mnuPopupNoRead = add(mnuPopup, QStringLiteral("未読にする(&E)"));
    mnuPopupRead = add(mnuPopup, QStringLiteral("既読にする(&U)"));
    mnuPopup->addSeparator();
    mnuPopupDelete = add(mnuPopup, QStringLiteral("削除(&D)"));
    mnuPopup->addSeparator();
    mnuPopupAllSelect = add(mnuPopup, QStringLiteral("全て選択(&A)"));
    mnuPopupReverseSelect = add(mnuPopup, QStringLiteral("選択範囲反転(&V)"));
    mnuPopup->addSeparator();
    mnuPopupInReplyTo = add(mnuPopup, QStringLiteral("レス元へ移動(&I)"));
    mnuPopupRelate = add(mnuPopup, QStringLiteral("関連検索(&K)"));

    mnuText = new QMenu(QStringLiteral("テキスト"), this);
    mnuTextFind = add(mnuText, QStringLiteral("検索(&F)..."));
    mnuTextRelate = add(mnuText, QStringLiteral("関連検索(&K)"));
    mnuText->addSeparator();
    mnuTextURL = add(mnuText, QStringLiteral("このURLへ(&U)..."));
    mnuTextBar2 = mnuText->addSeparator();
    mnuTextWebSearch.push_back(add(mnuText, QStringLiteral("だみー")));
    mnuTextWebSearch[0]->setVisible(false);
    mnuText->addSeparator();
    mnuTextMSDN = add(mnuText, QStringLiteral("MSDNで検索(&M)..."));
    mnuTextMSDN->setEnabled(false);
    mnuText->addSeparator();
    mnuTextCopy = add(mnuText, QStringLiteral("コピー(&C)"));
    mnuTextCopyHeader = add(mnuText, QStringLiteral("ヘッダ付コピー(&H)"));

    mnuTray = new QMenu(QStringLiteral("タスクトレイ"), this);
    mnuTrayShow = add(mnuTray, QStringLiteral("表示(&V)"));
    QFont bold = mnuTrayShow->font();
    bold.setBold(true);
    mnuTrayShow->setFont(bold);
    mnuTrayBBS = mnuTray->addMenu(QStringLiteral("指定した掲示板を表示(&B)"));
    mnuTrayBBSSub.push_back(add(mnuTrayBBS, QStringLiteral("だみー")));
    mnuTray->addSeparator();
    mnuTrayLoad = add(mnuTray, QStringLiteral("受信(&L)"));
    mnuTrayVisitLoad = add(mnuTray, QStringLiteral("巡回受信(&I)"));
    mnuTray->addSeparator();
    mnuTrayNew = mnuTray->addMenu(QStringLiteral("新規投稿(&N)"));
    mnuTrayNewSub.push_back(add(mnuTrayNew, QStringLiteral("だみー")));
    mnuTray->addSeparator();
    mnuTrayExit = add(mnuTray, QStringLiteral("終了(&X)"));
}

bool frmView::CommandAvailable(const QAction* Item) const
{
    // The timer item is disabled by design (its toolbar button only says it is not built).
    return Item != mnuToolTimer;
}

// Enable items through this function and not with setEnabled directly: a request to enable an item
// that CommandAvailable refuses leaves it disabled. A null item is ignored.
void frmView::setCommandEnabled(QAction* Item, bool Enabled)
{
    if (Item)
        Item->setEnabled(Enabled && CommandAvailable(Item));
}

// The enabled state of Message menu items is brought up to date on demand. It is called when the
// menu opens, before one of its shortcuts is matched and from Form_KeyDown; code that tests
// isEnabled() on these items must call it first.
void frmView::RefreshMessageMenu()
{
    mnuMsg_Click();
    for (QAction* a : {mnuMsgFind, mnuMsgQuery})
        setCommandEnabled(a, a->isEnabled());
}

// Runs a handler and turns whatever it throws into a message, since an exception must not travel
// through Qt's signal delivery. The catch takes all types, not just std::exception, and reports
// from inside the handler, where the current exception is still available.
void frmView::RunGuarded(const std::function<void()>& Handler)
{
    try {
        Handler();
    } catch (...) {
        mdlMain::ShowUnexpectedError();
    }
}

// Connects commands that need no dialog. The pop-up items share handlers with the menu bar items,
// so a change to one of these handlers takes effect in both places.
void frmView::ConnectMenus()
{
    // The function is moved into the connected lambda and lives as long as the connection. Passing
    // the window as context ends the connection when the window is destroyed.
    auto on = [this](QAction* a, std::function<void()> f) {
        connect(a, &QAction::triggered, this, [f = std::move(f)] { RunGuarded(f); });
    };
    connect(mnuMsg, &QMenu::aboutToShow, this, [this] { RunGuarded([this] { RefreshMessageMenu(); }); });
    // The index is captured by value; a reference to i would dangle once the loop has ended.
    for (int i = 0; i < 5; ++i)
        on(mnuBBSViewSub[i], [this, i] { mnuBBSViewSub_Click(i); });
    on(mnuBBSThread, [this] { mnuBBSThread_Click(); });
    on(mnuMsgDelete, [this] { mnuMsgDelete_Click(); });
    on(mnuMsgAllSelect, [this] { mnuMsgAllSelect_Click(); });
    on(mnuMsgReverseSelect, [this] { mnuMsgReverseSelect_Click(); });
    on(mnuMsgRead, [this] { mnuMsgRead_Click(); });
    on(mnuMsgNoRead, [this] { mnuMsgNoRead_Click(); });
    on(mnuMsgMarkRelease, [this] { mnuMsgMarkRelease_Click(); });
    on(mnuMovePrevMsg, [this] { mnuMovePrevMsg_Click(); });
    on(mnuMoveNextMsg, [this] { mnuMoveNextMsg_Click(); });
    on(mnuMovePrevNoRead, [this] { mnuMovePrevNoRead_Click(); });
    on(mnuMoveNextNoRead, [this] { mnuMoveNextNoRead_Click(); });
    on(mnuMovePrevArchive, [this] { mnuMovePrevArchive_Click(); });
    on(mnuMoveNextArchive, [this] { mnuMoveNextArchive_Click(); });
    on(mnuMoveInReplyTo, [this] { mnuMoveInReplyTo_Click(); });
    on(mnuPopupNoRead, [this] { mnuMsgNoRead_Click(); });
    on(mnuPopupRead, [this] { mnuMsgRead_Click(); });
    on(mnuPopupDelete, [this] { mnuMsgDelete_Click(); });
    on(mnuPopupAllSelect, [this] { mnuMsgAllSelect_Click(); });
    on(mnuPopupReverseSelect, [this] { mnuMsgReverseSelect_Click(); });
    on(mnuPopupInReplyTo, [this] { mnuMoveInReplyTo_Click(); });
    on(mnuPopupMarkRelease, [this] { mnuMsgMarkRelease_Click(); });
    // Closing is the window's own: the file menu's exit and the tray's.
    on(mnuFileExit, [this] { close(); });
    // Calling close() and not quit() sends the exit through closeEvent, so a running receive is
    // cancelled and the settings are saved first.
    on(mnuTrayExit, [this] { close(); });
    on(mnuTrayShow, [this] { ShowForeground(); });
}

// Builds the bar from the table below. Each key serves as icon name, object name, index into
// ToolbarButtons and argument of Toolbar_ButtonClick, so all of these must be changed together.
void frmView::BuildToolbar()
{
    Toolbar = addToolBar(QStringLiteral("Toolbar"));
    Toolbar->setObjectName(QStringLiteral("Toolbar"));
    Toolbar->setMovable(false);
    Toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    Toolbar->setIconSize(QSize(16, 16));

    QStyle* st = style();
    ImageList.insert(QStringLiteral("BBSList"), st->standardIcon(QStyle::SP_DirIcon));
    ImageList.insert(QStringLiteral("Close"), st->standardIcon(QStyle::SP_DialogCloseButton));
    ImageList.insert(QStringLiteral("Back"), st->standardIcon(QStyle::SP_ArrowBack));
    // The spelling of this key has to agree with the button table below; a lookup with another
    // spelling would give an empty icon.
    ImageList.insert(QStringLiteral("Forword"), st->standardIcon(QStyle::SP_ArrowForward));
    ImageList.insert(QStringLiteral("Load"), st->standardIcon(QStyle::SP_BrowserReload));
    ImageList.insert(QStringLiteral("VisitLoad"), st->standardIcon(QStyle::SP_DriveNetIcon));
    ImageList.insert(QStringLiteral("New"), st->standardIcon(QStyle::SP_FileIcon));
    ImageList.insert(QStringLiteral("Reply"), st->standardIcon(QStyle::SP_FileDialogContentsView));
    ImageList.insert(QStringLiteral("FindNext"), st->standardIcon(QStyle::SP_ArrowDown));
    ImageList.insert(QStringLiteral("FindPrev"), st->standardIcon(QStyle::SP_ArrowUp));
    ImageList.insert(QStringLiteral("Thread"), st->standardIcon(QStyle::SP_FileDialogDetailedView));
    ImageList.insert(QStringLiteral("SQL"), st->standardIcon(QStyle::SP_FileDialogInfoView));
    ImageList.insert(QStringLiteral("Timer"), st->standardIcon(QStyle::SP_MediaPlay));
    ImageList.insert(QStringLiteral("Option"), st->standardIcon(QStyle::SP_FileDialogListView));

    struct Def {
        const char* key;
        const char* description;
        const char* tooltip;
    };
    static const Def defs[] = {
        {"BBSList", "掲示板一覧", "掲示板一覧"},
        {"Back", "前のn件", "前のn件(F7)"},
        {"Forword", "次のn件", "次のn件(F8)"},
        {nullptr, nullptr, nullptr},
        {"Load", "受信", "受信(F5)"},
        {"VisitLoad", "巡回受信", "巡回受信(Shift+F5)"},
        {nullptr, nullptr, nullptr},
        {"New", "新規投稿", "新規投稿(Ctrl+N)"},
        {"Reply", "返信", "返信(Ctrl+R)"},
        {nullptr, nullptr, nullptr},
        {"FindText", "検索文字", "検索文字"},
        {"FindNext", "次を検索", "次を検索(F3)"},
        {"FindPrev", "前を検索", "前を検索(Shift+F3)"},
        {nullptr, nullptr, nullptr},
        {"Thread", "スレッド表示", "スレッド表示(Ctrl+T)"},
        {nullptr, nullptr, nullptr},
        {"SQL", "クエリー検索", "クエリー検索(Ctrl+Q)"},
        {nullptr, nullptr, nullptr},
        {"Timer", "タイマー", "タイマー"},
        {"Option", "オプション", "オプション..."},
    };
    // An entry without a key stands for a separator. The other entries become actions in the order
    // of the table.
    for (const Def& d : defs) {
        if (!d.key) {
            Toolbar->addSeparator();
            continue;
        }
        // Keys are plain ASCII, while descriptions and tooltips hold Japanese text and therefore
        // go through fromUtf8.
        const QString key = QString::fromLatin1(d.key);
        QAction* a = nullptr;
        if (key == QLatin1String("FindText")) {
            // The find box stands over this placeholder.
            cmbFindText = new QComboBox(Toolbar);
            cmbFindText->setObjectName(QStringLiteral("cmbFindText"));
            cmbFindText->setEditable(true);
            // 1500 twips are 100 pixels at 96 dpi, so the box keeps about the same physical width
            // on other resolutions.
            cmbFindText->setMinimumWidth(qRound(1500 / twipsPerPixelX(this)));
            cmbFindText->setToolTip(QString::fromUtf8(d.tooltip));
            a = Toolbar->addWidget(cmbFindText);
        } else if (key == QLatin1String("BBSList")) {
            // The button has two parts: a click on its face triggers the default action and so
            // Toolbar_ButtonClick, and the arrow opens BBSListMenu.
            BBSListButton = new QToolButton(Toolbar);
            BBSListMenu = new QMenu(BBSListButton);
            BBSListButton->setMenu(BBSListMenu);
            BBSListButton->setPopupMode(QToolButton::MenuButtonPopup);
            a = new QAction(ImageList.value(key), QString::fromUtf8(d.description), Toolbar);
            // The button takes text, icon and tooltip from its default action and follows later
            // changes, so the texts set on the action further down reach it as well.
            BBSListButton->setDefaultAction(a);
            Toolbar->addWidget(BBSListButton);
        } else {
            a = Toolbar->addAction(ImageList.value(key), QString::fromUtf8(d.description));
        }
        a->setObjectName(key);
        a->setText(QString::fromUtf8(d.description));
        a->setToolTip(QString::fromUtf8(d.tooltip));
        if (key == QLatin1String("FindText"))
            a->setToolTip(QString::fromUtf8(d.tooltip));
        ToolbarButtons.insert(key, a);
        // The find box is used by typing, so its placeholder action gets no click handler. The key
        // is captured by value because the loop variable is gone when a button is pressed.
        if (key != QLatin1String("FindText"))
            connect(a, &QAction::triggered, this, [this, key] {
                try {
                    Toolbar_ButtonClick(key);
                } catch (const std::exception& e) {
                    Interaction::MsgBox(QStringLiteral("実行時エラー\r\n") + QString::fromUtf8(e.what()),
                                        Interaction::vbCritical, mdlApp::GetAppTitle());
                }
            });
    }
}

void frmView::BuildCentral()
{
    // Places two message lists and one text view in the splitter. Both lists exist all the time;
    // list 0 is shown first, and ChangeViewMode exchanges it for list 1 when search results are
    // displayed.
    sep = new uSeparator(this);
    sep->setObjectName(QStringLiteral("sep"));
    sep->setAspect(uSeparator::AspectHorizontal);
    setCentralWidget(sep);
    for (int i = 0; i < 2; ++i) {
        lsvMsgList[i] = new QTreeView(sep);
        lsvMsgList[i]->setObjectName(QStringLiteral("lsvMsgList%1").arg(i));
        lsvMsgList[i]->setRootIsDecorated(false);
        lsvMsgList[i]->setUniformRowHeights(true);
        lsvMsgList[i]->setSelectionMode(QAbstractItemView::ExtendedSelection);
        lsvMsgList[i]->setAllColumnsShowFocus(true);
        lsvMsgList[i]->setSortingEnabled(false);
        // Eleven empty columns until the lists get their own models.
        lsvMsgList[i]->setModel(new QStandardItemModel(0, kListColumns, lsvMsgList[i]));
    }
    rtbView = new QTextEdit(sep);
    rtbView->setObjectName(QStringLiteral("rtbView"));
    rtbView->setReadOnly(true);
    rtbView->setAcceptRichText(false);
    QFont mono(QStringLiteral("ＭＳ ゴシック"));
    mono.setStyleHint(QFont::TypeWriter);
    // Sets the whole fallback list, which replaces the single family given above. The fixed-width
    // families are tried in this order, so columns in messages line up even where the first font
    // is not installed.
    mono.setFamilies({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("VL Gothic"),
                      QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("monospace")});
    rtbView->setFont(mono);
    lsvMsgList[1]->hide();
    // Hands the visible list and the text view to the splitter. With the height of 500 set next,
    // the starting offset of 3000 twips is 200 pixels at 96 dpi.
    sep->Initialize(lsvMsgList[0], rtbView);
    sep->resize(kDesignWidth, kDesignHeight - 100);
    // The design place of the bar: about two fifths down.
    sep->setOffset(kDesignSeparator);
}

void frmView::BuildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(true);
    // These keys are the names under which Panel() finds the labels, here and in
    // ChangeStatusBarStyle. Their order is the order on the bar.
    static const char* const keys[] = {"Mail", "HomePage", "Status", "NoReadPoint", "Count", "Timer"};
    for (const char* k : keys) {
        const QString key = QString::fromLatin1(k);
        auto* panel = new QLabel(bar);
        panel->setObjectName(key);
        // Without this QLabel guesses the format, and text that looks like markup would be
        // rendered instead of being shown as it is.
        panel->setTextFormat(Qt::PlainText);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        StatusBarPanels.insert(key, panel);
        // The first three panels share the spare width equally. The other three get none and rely
        // on the minimum widths set after the loop.
        const int stretch = (key == QLatin1String("Mail") || key == QLatin1String("HomePage") ||
                             key == QLatin1String("Status"))
                                ? 1
                                : 0;
        bar->addPermanentWidget(panel, stretch);
    }
    Panel(QStringLiteral("NoReadPoint"))->setMinimumWidth(90);
    Panel(QStringLiteral("Count"))->setMinimumWidth(90);
    Panel(QStringLiteral("Timer"))->setMinimumWidth(40);

    // A layout inside the label makes the child control fill the panel and follow its size, so
    // Form_Resize has no positions to calculate.
    auto overlay = [](QLabel* host, QWidget* child) {
        auto* lay = new QHBoxLayout(host);
        lay->setContentsMargins(1, 0, 1, 0);
        lay->addWidget(child);
    };
    uclMailto = new uClickableLabel(Panel(QStringLiteral("Mail")));
    uclMailto->setObjectName(QStringLiteral("uclMailto"));
    uclMailto->setClickableMode(uClickableLabel::ModeMail);
    overlay(Panel(QStringLiteral("Mail")), uclMailto);
    uclHomepage = new uClickableLabel(Panel(QStringLiteral("HomePage")));
    uclHomepage->setObjectName(QStringLiteral("uclHomepage"));
    uclHomepage->setClickableMode(uClickableLabel::ModeOpen);
    overlay(Panel(QStringLiteral("HomePage")), uclHomepage);
    uspnNoReadPoint = new uSpinButton(Panel(QStringLiteral("NoReadPoint")));
    uspnNoReadPoint->setObjectName(QStringLiteral("uspnNoReadPoint"));
    uspnNoReadPoint->setMax(999999);
    overlay(Panel(QStringLiteral("NoReadPoint")), uspnNoReadPoint);
    // Starts hidden; Escape in Form_KeyDown hides it again when it is open.
    uspnNoReadPoint->hide();
}

// ---------------------------------------------------------------------------------------
// Loading

void frmView::Form_Load()
{
    // Runs once, after the constructor and before the window is shown. It either ends with a board
    // list and the saved layout in place, or leaves the window unloaded, which ShowMainWindow
    // detects.
    setWindowTitle(mdlApp::GetAppTitle());

    // The tray object is created even when AddTaskTray is off; just the icon is optional. A
    // non-null mTray therefore does not mean that an icon is visible, and code that hides the
    // window asks HeldByHost() too.
    mTray = new CTray(this);
    mTray->setIcon(windowIcon());
    mTray->setTooltipText(mdlApp::GetAppTitle());
    if (AddTaskTray)
        mTray->AddIcon(this);

    UpdateBlinkIcon(true);

    // gDB has to be open by now: the engine gets it here, before any board is looked up or
    // displayed.
    CBBS->Initialize(gDB);
    CBBS->setTimeout(Timeout);

    // An empty board takes the place of the current one until a real board is chosen, so code
    // below can use gCurBBS.
    gCurBBS = std::make_unique<CBBSProperty>();

    // The history must be tied to its combo box and given its limit of ten before LoadFindText
    // adds the saved entries.
    m_MRU = new CMRUCombo(this);
    m_MRU->setComboBox(cmbFindText);
    m_MRU->setMax(10);
    LoadFindText();
    mdlControl::AdjustComboDropDown(cmbFindText, 0, 0);

    gFindForward = true;

    // Guarded on its own: a failure in the mark menu is reported, and loading continues with the
    // boards.
    RunGuarded([] { mdlMark::InitMarkMenu(); });

    // Stays false when MakeBBSMenu throws, so an error there takes the same way out as an empty
    // board list.
    bool listed = false;
    RunGuarded([&] { listed = MakeBBSMenu(); });
    if (listed) {
        // The number is padded to at least three digits to match the menu keys: board 7 gives
        // "#007", and 1234 gives "#1234". If no entry has this key, no board is opened here and
        // loading simply goes on.
        const QString key = QStringLiteral("#") + QStringLiteral("%1").arg(gBBS_ID, 3, 10, QLatin1Char('0'));
        for (size_t i = 0; i < BBSListButtonMenus.size(); ++i) {
            if (BBSListButtonMenus[i].Key == key) {
                // A board that cannot be shown is told; the window still comes up.
                RunGuarded([&] { Toolbar_ButtonMenuClick(static_cast<int>(i)); });
                break;
            }
        }
    } else {
        Interaction::MsgBox(QStringLiteral("表示すべき掲示板が見当たりませんので終わっちゃいます。") +
                                QStringLiteral("\r\n") +
                                QStringLiteral("log.mdbのBBS.ListOrderあたりをチェックしてね♪") +
                                QStringLiteral("\r\n") + QStringLiteral("全部-1だと表示されないぞ。"),
                            Interaction::vbCritical, mdlApp::GetAppTitle());
        // Nothing has been shown or read yet: the user's layout and history stay as they are.
        loadFailed_ = true;
        // Normally ends in Form_Unload through closeEvent. With loadFailed_ set, that skips
        // saving, so empty lists and an unread history do not overwrite the user's settings.
        close();
        // closeEvent may have postponed the close because a nested loop was found. The caller
        // needs a definite result, so the unload is done directly; Form_Unload also stops the
        // retry timer.
        if (!unloaded_) {
            Form_QueryUnload();
            Form_Unload();
        }
        return;
    }

    ChangeStatusBarStyle(0);

    LoadCommands();

    // Done after the widgets have their content and before ShowMainWindow picks a show function,
    // which depends on the window state restored here.
    LoadPosition();

    frmSplash::UnloadSplash();
}

void frmView::LoadFindText()
{
    // Reads back what SaveFindText stored. The section has to be selected first, because Keys()
    // and Data() work on the current one. Without a settings object the history starts empty.
    if (!gIni)
        return;
    gIni->setNowSection(QStringLiteral("FindText"));
    for (const QString& key : gIni->Keys())
        m_MRU->AddMRU(gIni->Data(key), false);
}

void frmView::LoadPosition()
{
    // Counterpart of SavePosition. Each value is checked by itself, so a missing or unreadable
    // entry falls back to a default without losing the others.
    if (!gIni)
        return;
    gIni->setNowSection(QStringLiteral("Position"));
    const double tx = twipsPerPixelX(this), ty = twipsPerPixelY(this);

    Qt::WindowStates state = Qt::WindowNoState;
    const QString ws = gIni->Data(QStringLiteral("WindowState"));
    // Accepts exactly one digit from 0 to 2. An empty value, "3" or "12" fails the match, and the
    // window then starts in the normal state.
    static const QRegularExpression oneDigit(QStringLiteral("^[012]$"));
    bool stateGiven = oneDigit.match(ws).hasMatch();
    if (stateGiven)
        state = ws == QLatin1String("1")   ? Qt::WindowMinimized
                : ws == QLatin1String("2") ? Qt::WindowMaximized
                                           : Qt::WindowNoState;

    // Gives the default size. The normal geometry is preferred because the current one could be
    // that of a maximised window.
    QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
    double width = g.width() * tx, height = g.height() * ty;
    // The text must convert to a whole number before it is used at all. The single-precision
    // reading then supplies the value, with the whole number as the fallback.
    if (auto w = CIniFile::ToLng(gIni->Data(QStringLiteral("Width"))))
        width = static_cast<float>(CIniFile::ToSng(gIni->Data(QStringLiteral("Width"))).value_or(*w));
    if (auto h = CIniFile::ToLng(gIni->Data(QStringLiteral("Height"))))
        height = static_cast<float>(CIniFile::ToSng(gIni->Data(QStringLiteral("Height"))).value_or(*h));
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // A fixed size of 1024 by 768 is assumed if no screen is known, so the centring below still
    // has something to work with.
    const QRect sg = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    double left, top;
    // Without a saved position the window is centred. On a screen 1920 pixels wide at 15 twips per
    // pixel, a width of 12000 twips gives (28800 - 12000) / 2 = 8400 twips, which is 560 pixels.
    if (CIniFile::IsLng(gIni->Data(QStringLiteral("Left"))))
        left = *CIniFile::ToSng(gIni->Data(QStringLiteral("Left")));
    else
        left = (sg.width() * tx - width) / 2;
    if (CIniFile::IsLng(gIni->Data(QStringLiteral("Top"))))
        top = *CIniFile::ToSng(gIni->Data(QStringLiteral("Top")));
    else
        top = (sg.height() * ty - height) / 2;
    // From here on the numbers are pixels. Width and height are kept at 1 or more so that a zero
    // or negative saved size still makes a valid rectangle. The rectangle is passed through
    // OntoNearestScreen because the saved place may belong to a screen no longer connected.
    const QRect rect = mdlWindow::OntoNearestScreen(
        this, QRect(qRound(left / tx), qRound(top / ty), std::max(1, static_cast<int>(std::lround(width / tx))),
                    std::max(1, static_cast<int>(std::lround(height / ty)))));
    // The geometry has to be set in the normal state, so that it becomes the size the window
    // returns to. The saved state is applied afterwards; the other way round, the rectangle would
    // be given to a maximised or minimised window.
    setWindowState(Qt::WindowNoState);
    setGeometry(rect);
    if (stateGiven)
        setWindowState(state);

    // The current offset is passed as the default, so a missing entry leaves the bar at its design
    // place.
    const QVariant offset =
        gIni->InitData(QStringLiteral("Separator"), 1, QVariant::fromValue<int32_t>(sep->Offset()));
    sep->setOffset(offset.toInt());

    // Just the columns of list 0 are saved and restored; the widths of the search result list are
    // not touched.
    QHeaderView* header = lsvMsgList[0]->header();
    for (int i = 0; i < kListColumns; ++i) {
        const QString v = gIni->Data(QStringLiteral("ListItem%1").arg(i + 1));
        // A missing width leaves the column as it is. It must not be read as 0, since 0 means
        // hidden.
        if (!CIniFile::IsLng(v))
            continue;
        // Converts twips to the nearest pixel: 1500 becomes 100 at 96 dpi. A value of 5 rounds to
        // 0 and hides the column just as a saved 0 does.
        const int px = static_cast<int>(std::lround(*CIniFile::ToSng(v) / tx));
        if (px <= 0) {
            header->setSectionHidden(i, true);
        } else {
            header->setSectionHidden(i, false);
            header->resizeSection(i, px);
        }
    }
    positionLoaded_ = true;
}

// ---------------------------------------------------------------------------------------
// Layout

void frmView::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    Form_Resize();
}

void frmView::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // A change of state need not come with a resize event, so minimising is checked here as well.
    if (event->type() == QEvent::WindowStateChange)
        Form_Resize();
}

void frmView::Form_Resize()
{
    // The splitter fills the central area and the labels fill their panels by layout; what is
    // left is hiding into the tray, which only a tray icon that a tray host shows may do:
    // otherwise the window could not be brought back.
    if ((windowState() & Qt::WindowMinimized) && AddTaskTray && HideAtMinimazed && mTray &&
        mTray->HeldByHost() && isVisible())
        QTimer::singleShot(0, this, [this] {
            // Runs on the next pass of the event loop, after the state change has been dealt with.
            // The state is tested again because the window may have been restored in the meantime,
            // and hiding it then would make it vanish under the user's hands.
            if (windowState() & Qt::WindowMinimized)
                hide();
        });
}

void frmView::ChangeStatusBarStyle(int32_t Style)
{
    // Style 1 shows the single status text and style 0 the mail and home page panels. Any other
    // value hides all three.
    Panel(QStringLiteral("Status"))->setVisible(Style == 1);
    Panel(QStringLiteral("Mail"))->setVisible(Style == 0);
    Panel(QStringLiteral("HomePage"))->setVisible(Style == 0);
    // The two link labels are hidden separately from their panels. Going back to style 0 shows the
    // panels but does not undo this; the labels need a show() of their own.
    if (Style == 1) {
        uclMailto->hide();
        uclHomepage->hide();
    }
}

void frmView::ChangeViewMode(int32_t Mode)
{
    // Mode is used directly as an index into the two lists, so it must be 0 (the board) or 1
    // (search results).
    ListMode = Mode;
    lsvMsgList[0]->hide();
    lsvMsgList[1]->hide();
    lsvMsgList[ListMode]->show();
    // The splitter works with a fixed pair of controls and has to be told which list is now the
    // upper one.
    sep->Initialize(lsvMsgList[ListMode], rtbView);
    QString caption;
    // Board mode always resets ResultIsRecords. In search mode the value is left as it was, so
    // whoever fills the result list has to set it before calling this.
    if (ListMode != 1) {
        caption = (gCurBBS ? gCurBBS->Name : QString()) + QStringLiteral(" - ") + mdlApp::GetAppTitle();
        ResultIsRecords = 0;
    } else {
        caption = QStringLiteral("検索結果 - ") + mdlApp::GetAppTitle();
    }
    if (CBBS->IsLoad())
        caption = QStringLiteral("受信中 - ") + caption;
    setWindowTitle(caption);
    try {
        // Shows the selected message of the new list again, because the text view still holds the
        // one from the other list. No selection gives a negative row. A failure here is ignored so
        // that menus and counts below are still brought up to date.
        const int row = SelectedRow(ListMode);
        if (row >= 0)
            ShowMessage(ListMode, row, false);
    } catch (const std::exception&) {
    }
    // The Message menu disappears as a whole while the result list holds something other than
    // plain messages, that is, when ResultIsRecords is not 0.
    mnuMsg->menuAction()->setVisible(ResultIsRecords == 0);
    ChangeBBSViewMenu();
    setCommandEnabled(mnuBBSProperty, ListMode == 0);
    mdlRead::ShowNoReadCount(ListMode);
}

void frmView::ShowForeground()
{
    // The main window is activated first and an open progress window second, so the progress
    // window ends up in front.
    mdlWindow::ActivateWindow(this, 0);
    if (auto* dlg = qobject_cast<QWidget*>(gLoadDlg); dlg && dlg->isVisible())
        mdlWindow::ActivateWindow(dlg, 0);
}

// ---------------------------------------------------------------------------------------
// Keys

bool frmView::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type t = event->type();
    // ShortcutOverride is sent before Qt looks for a matching shortcut, KeyPress after it if none
    // took the key. Both are needed here. Once unloaded_ is set, keys are left alone because the
    // globals behind the commands are released.
    if ((t != QEvent::KeyPress && t != QEvent::ShortcutOverride) || unloaded_)
        return QMainWindow::eventFilter(watched, event);
    auto* w = qobject_cast<QWidget*>(watched);
    // Keys for dialogs, pop-up menus and other top-level windows are not the main window's
    // business and pass through unchanged.
    if (!w || w->window() != this)
        return false;
    // Only the first receiver: a key a control passes on reaches its parents too.
    QWidget* target = focusWidget() ? focusWidget() : this;
    // A widget whose focus proxy is the target counts as the target too. Without this test one key
    // press could run its command again for each parent it is passed up to.
    if (w != target && !(w->focusProxy() && w->focusProxy() == target))
        return false;
    auto* k = static_cast<QKeyEvent*>(event);
    try {
        if (t == QEvent::ShortcutOverride) {
            // Last chance to update the enabled states before Qt decides on a shortcut; a disabled
            // item's shortcut would not fire. Returning false lets the event run its normal
            // course.
            RefreshBeforeAccelerator(k->key(), k->modifiers());
            return false;
        }
        // True swallows the key, so the focused control does not react to it as well.
        return Form_KeyDown(vbKeyCode(k), vbShift(k->modifiers()));
    } catch (const std::exception& e) {
        Interaction::MsgBox(QStringLiteral("実行時エラー\r\n") + QString::fromUtf8(e.what()),
                            Interaction::vbCritical, mdlApp::GetAppTitle());
        // The key counts as handled after an error, otherwise the control would still act on it
        // behind the message.
        return true;
    }
}

void frmView::RefreshBeforeAccelerator(int Key, Qt::KeyboardModifiers Modifiers)
{
    // The keypad flag is removed because the menu shortcuts are defined without it; the same key
    // from the keypad then compares equal.
    const QKeySequence pressed(QKeyCombination(Modifiers & ~Qt::KeypadModifier, Qt::Key(Key)));
    // The Message menu's items are set on demand: before its accelerator decides anything.
    std::function<bool(QMenu*)> holds = [&](QMenu* m) {
        // Searches submenus as well, going down recursively. The lambda is held in a std::function
        // because it has to call itself by name.
        for (QAction* a : m->actions()) {
            if (a->menu() && holds(a->menu()))
                return true;
            if (!a->shortcut().isEmpty() && a->shortcut() == pressed)
                return true;
        }
        return false;
    };
    // Keys that are no shortcut of this menu cost just the search. Ctrl+K, for example, leads to a
    // refresh, while a plain letter does not.
    if (holds(mnuMsg))
        RefreshMessageMenu();
}

// Handles the keys that are not registered as menu shortcuts. KeyCode and Shift come from
// vbKeyCode and vbShift. True means the key is used up, false leaves it to the focused control.
bool frmView::Form_KeyDown(int KeyCode, int Shift)
{
    // Escape goes back one step per press: from the search results to the board, then it hides the
    // unread position control, and at last it minimises the window. It is tested before the focus
    // check, so it also works from inside the find box.
    if (KeyCode == 27) {
        if (ListMode == 1)
            ChangeViewMode(0);
        else if (!uspnNoReadPoint->isHidden())
            uspnNoReadPoint->hide();
        else
            // Keeps the maximised flag, so that the window comes back as it was.
            setWindowState(windowState() | Qt::WindowMinimized);
        return true;
    }

    QWidget* focus = focusWidget();
    auto within = [focus](QWidget* ctl) { return focus && (focus == ctl || ctl->isAncestorOf(focus)); };
    // In these two controls letters, Space, Del and Backspace are for editing. Without this exit,
    // typing "k" or "j" in the find box would move through the messages instead.
    if (within(cmbFindText) || within(uspnNoReadPoint))
        return false;

    auto refreshMsgMenu = [this] { RefreshMessageMenu(); };

    switch (KeyCode) {
    // Del: the menu is refreshed first, as its enabled state may be out of date. The key is used
    // up even if deleting is not possible now. Backspace (8) and B (66) below follow the same
    // pattern.
    case 46:
        refreshMsgMenu();
        if (mnuMsgDelete->isEnabled())
            mnuMsgDelete_Click();
        return true;
    // F4 without modifiers opens the board menu at the top left corner of the splitter. With a
    // modifier the key is passed on, so Alt+F4 keeps its system meaning.
    case 115:
        if (Shift != 0)
            return false;
        mnuBBSMove->popup(mapToGlobal(sep->geometry().topLeft()));
        return true;
    // Ctrl+L is the second key for the same menu; a plain L is left to the list.
    case 76:
        if (Shift != 2)
            return false;
        mnuBBSMove->popup(mapToGlobal(sep->geometry().topLeft()));
        return true;
    // Alt+F8 opens the board's properties. Plain F8 is a registered shortcut of the view menu and
    // has to be let through.
    case 119:
        if (Shift != 4)
            return false;
        mnuBBSProperty_Click();
        return true;
    case 8:
        refreshMsgMenu();
        if (mnuMoveInReplyTo->isEnabled())
            mnuMoveInReplyTo_Click();
        return true;
    // Ctrl+B marks as read; Shift+Ctrl+B, with the shift value 1 + 2 = 3, marks as unread. Other
    // combinations with B go on to the control.
    case 66:
        if (Shift == 2) {
            refreshMsgMenu();
            if (mnuMsgRead->isEnabled())
                mnuMsgRead_Click();
            return true;
        }
        if (Shift == 3) {
            refreshMsgMenu();
            if (mnuMsgNoRead->isEnabled())
                mnuMsgNoRead_Click();
            return true;
        }
        return false;
    // M and Ctrl+M open the mark menu at the mouse pointer. The menu is set up anew just before,
    // so it reflects the current marks. popup() returns at once and the choice arrives later
    // through the items' own signals.
    case 77:
        if (Shift != 0 && Shift != 2)
            return false;
        mdlMark::InitMarkMenu();
        mnuMsgMark->popup(QCursor::pos());
        return true;
    case 75:
        if (Shift != 0)
            return false;
        mnuMovePrevMsg_Click();
        return true;
    case 74:
        if (Shift != 0)
            return false;
        mnuMoveNextMsg_Click();
        return true;
    // Alt+Left and, below, Alt+Right step through the history. Without Alt the arrow keys stay
    // with the focused control for scrolling.
    case 37:
        if (Shift != 4)
            return false;
        mnuMovePrevArchive_Click();
        return true;
    case 39:
        if (Shift != 4)
            return false;
        mnuMoveNextArchive_Click();
        return true;
    // Space goes to the next unread message, Shift+Space to the previous one.
    case 32:
        if (Shift == 0) {
            mnuMoveNextNoRead_Click();
            return true;
        }
        if (Shift == 1) {
            mnuMovePrevNoRead_Click();
            // Drops any selection in the text view after moving back while keeping the cursor
            // position. The cursor is a copy, so it has to be set again to take effect.
            QTextCursor c = rtbView->textCursor();
            c.clearSelection();
            rtbView->setTextCursor(c);
            return true;
        }
        return false;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------
// Closing

bool frmView::InNestedLoop() const
{
    // Tells whether some caller further down the stack may still use the window. The four signs
    // are checked one after another because none covers all cases: announced work, a modal dialog
    // or pop-up, a running receive or import, and an event loop inside the main one.
    if (g_nestedWork > 0)
        return true;
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return true;
    if (CBBS && (CBBS->IsLoad() || CBBS->IsImport()))
        return true;
    // With a base of 1, the main loop alone gives level 1 and the answer false; a local event loop
    // raises the level to 2 and gives true.
    return QThread::currentThread()->loopLevel() > g_baseLoopLevel;
}

void frmView::closeEvent(QCloseEvent* event)
{
    // The window is already unloaded, so a further close is simply accepted and nothing is saved
    // or released a second time.
    if (unloaded_) {
        event->accept();
        return;
    }
    try {
        // A postponed close comes through here again. The flag keeps the cancelling of a running
        // receive to the first attempt.
        if (!closing_) {
            closing_ = true;
            Form_QueryUnload();
        }
        if (InNestedLoop()) {
            // Callers below still use the window, the engine or a dialog: finish once they
            // have returned.
            closePending_ = true;
            // Starts the repeated attempts in TryDeferredClose. Ignoring the event keeps the
            // window alive and visible until the callers have returned.
            tmrDeferredClose->start();
            event->ignore();
            return;
        }
        Form_Unload();
    } catch (const std::exception& e) {
        Interaction::MsgBox(QStringLiteral("実行時エラー\r\n") + QString::fromUtf8(e.what()),
                            Interaction::vbCritical, mdlApp::GetAppTitle());
        unloaded_ = true;
    }
    event->accept();
}

void frmView::TryDeferredClose()
{
    // Simply returning is enough to wait: the timer keeps running and tries again 50 ms later.
    if (unloaded_ || InNestedLoop())
        return;
    // Stopped before close() is called, because closeEvent starts the timer again if it finds
    // another nested loop.
    tmrDeferredClose->stop();
    closePending_ = false;
    close();
}

void frmView::Form_QueryUnload()
{
    // Stops a running receive or import before the window goes. It does nothing when the engine is
    // idle, and gQuitRequested is then left unchanged.
    if (CBBS->IsImport() || CBBS->IsLoad()) {
        // gLoadDlg may be null or closed; in both cases the engine is still cancelled below.
        if (auto* dlg = qobject_cast<QWidget*>(gLoadDlg); dlg && dlg->isVisible()) {
            gLoadDlg->setIsNextBBS(false); // no further board, no question
            dlg->close();
        }
        // Called even if closing the progress window has already cancelled the run, since that
        // window need not be open.
        CBBS->Cancel();
        gQuitRequested = true;
    }
}

void frmView::Form_Unload()
{
    if (unloaded_)
        return;
    // Set before anything else, because closing the progress window or showing a message below can
    // lead back into closeEvent, which must then find the work already taken.
    unloaded_ = true;
    // The timers are stopped before the objects their handlers use are released.
    tmrDeferredClose->stop();
    tmrBlinkIcon->stop();
    tmrRead->stop();

    if (!loadFailed_) {
        try {
            // Has to happen before gCurBBS is reset below. The catch keeps a database error from
            // costing the user the search history and the layout.
            if (gCurBBS)
                gCurBBS->SetProperty();
        } catch (const std::exception&) {
            // The board row could not be written; the settings are still saved.
        }
        // Both saves need live objects: the history reads m_MRU, which is released further down,
        // and the layout is read from the window before it is hidden.
        SaveFindText();
        SavePosition();
    }

    if (auto* dlg = qobject_cast<QWidget*>(gLoadDlg); dlg && dlg->isVisible())
        dlg->close();
    // deleteLater() and not delete, as a function of the dialog may still be on the call stack.
    // The global pointer is cleared right away so that nobody picks up the dying dialog.
    if (gLoadDlg)
        gLoadDlg->deleteLater();
    gLoadDlg = nullptr;
    gCurBBS.reset();
    if (mTray) {
        // The icon is taken out of the tray explicitly, because the object itself lives on until
        // its deferred deletion.
        mTray->DeleteIcon();
        mTray->deleteLater();
        mTray = nullptr;
    }
    if (m_MRU) {
        m_MRU->deleteLater();
        m_MRU = nullptr;
    }

    EndApplication();
    hide();
    // The caller, often closeEvent, goes on using this object after the return, so the deletion
    // must wait for the event loop.
    deleteLater();
    // Ends the running event loop. If loading failed before that loop was started, this has no
    // effect, and the false from ShowMainWindow tells the caller to stop.
    QCoreApplication::quit();
}

void frmView::SaveFindText()
{
    // Without the history object there is nothing to write, and the stored section is left as it
    // is instead of being emptied.
    if (!gIni || !m_MRU)
        return;
    gIni->setNowSection(QStringLiteral("FindText"));
    // Old entries are removed first. If the list shrank from five texts to three, keys 4 and 5
    // would otherwise stay and return at the next start.
    gIni->Clear();
    const QStringList& list = m_MRU->MRUList();
    // Keys count from 1, in the order of the list.
    for (int i = 0; i < list.size(); ++i)
        gIni->setData(QString::number(i + 1), list.at(i));
    gIni->Save(QStringLiteral("FindText"));
}

void frmView::SavePosition()
{
    if (!gIni)
        return;
    gIni->setNowSection(QStringLiteral("Position"));
    // Takes the rectangle of the normal state, so a window closed while maximised still remembers
    // the size it returns to. LoadPosition divides these values by twips per pixel, so they have
    // to be in twips.
    const mdlWindow::NormalRect r = mdlWindow::GetWindowNormalRect(this);
    // A minimised window is stored as normal, so the program does not start minimised because of
    // how it was closed. Minimised is tested first: after Escape on a maximised window both flags
    // are set, and the result is "0".
    const QString state = (windowState() & Qt::WindowMinimized)   ? QStringLiteral("0")
                          : (windowState() & Qt::WindowMaximized) ? QStringLiteral("2")
                                                                  : QStringLiteral("0");
    gIni->setData(QStringLiteral("WindowState"), state);
    gIni->setData(QStringLiteral("Left"), singleText(r.Left));
    gIni->setData(QStringLiteral("Top"), singleText(r.Top));
    gIni->setData(QStringLiteral("Width"), singleText(r.Width));
    gIni->setData(QStringLiteral("Height"), singleText(r.Height));
    gIni->setData(QStringLiteral("Separator"), QString::number(sep->Offset()));
    const double tx = twipsPerPixelX(this);
    QHeaderView* header = lsvMsgList[0]->header();
    for (int i = 0; i < kListColumns; ++i) {
        // A hidden column is written as 0, which LoadPosition turns back into a hidden one. A
        // visible column of 100 pixels is stored as 1500 at 96 dpi.
        const int px = header->isSectionHidden(i) ? 0 : header->sectionSize(i);
        gIni->setData(QStringLiteral("ListItem%1").arg(i + 1), singleText(px * tx));
    }
    // The values set above are handed to the settings file here; an exception before this point
    // leaves the saving of the section undone.
    gIni->Save(QStringLiteral("Position"));
}
