/*
 * Runs a modal dialog that builds eight pages, cuts them down to one of two faces and carries the
 * edits of a board or of the program settings. Show holds the flow: it removes the other face's
 * tabs, loads the rest, selects a tab and blocks in exec until the dialog closes. Clicks, keys and
 * changes made by the strip itself have the page being left checked first; shownTab_ remembers
 * that page and changingTab_ marks changes made in code. OK checks the page in front, saves the
 * face's pages and makes Show return true.
 */
#include "dialogs/frmProperty.h"

#include "common/mdlApp.h"
#include "dialogs/KeyPreview.h"
#include "dialogs/frmProperty_common.h"
#include "engine/CBBSProperty.h"
#include "engine/mdlMain.h"
#include "platform/Interaction.h"
#include "platform/VbError.h"
#include "platform/dao/Database.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Interaction;
using namespace frmPropertyPages;

namespace {

// Tab order of the strip: page numbers and captions.
struct TabDef {
    // The page's index in frames_ and the number the dispatch functions switch on, not its
    // position: page 8 stands fourth here, and second on the options face.
    int pageNo;
    const char* caption;
};
const TabDef kTabs[] = {{1, "全般"},   {2, "クッキーの情報"}, {3, "全般"},     {8, "送受信"},
                        {4, "検索"},   {5, "WebSearch"},     {6, "巡回受信"}, {7, "表示順"}};

} // namespace

frmProperty::frmProperty(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmProperty"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    TabStrip = new QTabWidget(this);
    TabStrip->setObjectName(QStringLiteral("TabStrip"));
    TabStrip->setUsesScrollButtons(false);

    frames_[1] = MakeBoardPage();
    frames_[2] = MakeCookiePage();
    frames_[3] = MakeGeneralPage();
    frames_[8] = MakeReceivePage();
    frames_[4] = MakeFindPage();
    frames_[5] = MakeWebSearchPage();
    frames_[6] = MakeVisitLoadPage();
    frames_[7] = MakeOrderPage();
    for (const TabDef& t : kTabs) {
        frames_[t.pageNo]->setObjectName(QStringLiteral("fraTabStrip%1").arg(t.pageNo));
        // The number travels with the widget, so PageNoOfTab stays right after Show has removed
        // tabs and the positions have shifted.
        frames_[t.pageNo]->setProperty("pageNo", t.pageNo);
        TabStrip->addTab(frames_[t.pageNo], QString::fromUtf8(t.caption));
    }

    cmdOK = MakeButton(this, "cmdOK", QStringLiteral("OK"));
    cmdCancel = MakeButton(this, "cmdCancel", QStringLiteral("キャンセル"));
    cmdOK->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TabStrip, 1);
    layout->addLayout(buttons);

    connect(cmdOK, &QPushButton::clicked, this, &frmProperty::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmProperty::cmdCancel_Click);
    // Connected once the tabs are in, so the selection addTab makes for the first page does not
    // reach TabStrip_Click.
    connect(TabStrip, &QTabWidget::currentChanged, this, &frmProperty::TabStrip_Click);
    TabStrip->tabBar()->installEventFilter(this);

    // The form sees the tab keys before its controls (the tab widget would switch by itself).
    qApp->installEventFilter(new KeyPreview(this, [this](QKeyEvent* e) { return Form_KeyDown(e); }));

    Form_Load();
}

frmProperty::~frmProperty() = default;

void frmProperty::Form_Load()
{
    // The timer group is never usable.
    fraTimer->setEnabled(false);
    chkTimer->setEnabled(false);
    lblInterval->setEnabled(false);
    uspnInterval->setEnabled(false);
}

int frmProperty::PageNoOfTab(int tabIndex) const
{
    QWidget* w = TabStrip->widget(tabIndex);
    return w ? w->property("pageNo").toInt() : 0;
}

bool frmProperty::ShowProperty(CBBSProperty& bbsprop, QWidget* OwnerForm, int32_t& DefaultTabIndex)
{
    return Show(0, bbsprop, OwnerForm, DefaultTabIndex);
}

bool frmProperty::ShowOption(CBBSProperty& bbsprop, QWidget* OwnerForm, int32_t& DefaultTabIndex)
{
    return Show(1, bbsprop, OwnerForm, DefaultTabIndex);
}

bool frmProperty::Show(int32_t Mode, CBBSProperty& bbsprop, QWidget* OwnerForm, int32_t& DefaultTabIndex)
{
    m_Prop = &bbsprop;
    m_Mode = Mode;
    // Starts false, so that Escape and the title bar, which bypass cmdCancel_Click, count as
    // Cancel.
    m_Result = false;

    // Removed tabs are not added again, so an instance can show one face in its life. The loop
    // runs from the end to keep the positions still to be visited valid, with signals blocked
    // because removing the current tab selects another.
    const QList<int> removed = Mode == 0 ? QList<int>{3, 8, 4, 5} : QList<int>{1, 2};
    {
        const QSignalBlocker block(TabStrip);
        for (int i = TabStrip->count() - 1; i >= 0; --i)
            if (removed.contains(PageNoOfTab(i)))
                TabStrip->removeTab(i);
    }
    setWindowTitle((Mode == 0 ? m_Prop->Name + QStringLiteral("のプロパティ - ") : QStringLiteral("設定 - ")) +
                   mdlApp::GetAppTitle());
    setWindowIcon(OwnerForm ? OwnerForm->windowIcon() : QIcon());

    const QList<int> pages = Mode == 0 ? QList<int>{1, 2, 6, 7} : QList<int>{3, 8, 4, 5, 6, 7};
    const bool loaded = Guarded(
        [&] {
            for (int n : pages)
                LoadTabSetting(n);
        },
        QStringLiteral("設定を読み込めませんでした。"));
    if (!loaded) {
        m_Prop = nullptr;
        return false;
    }

    // The tab asked for is simply selected: no page has been left yet.
    const int index = DefaultTabIndex >= 1 && DefaultTabIndex <= TabStrip->count() ? DefaultTabIndex - 1 : 0;
    changingTab_ = true;
    TabStrip->setCurrentIndex(index);
    changingTab_ = false;
    shownTab_ = TabStrip->currentIndex();

    if (OwnerForm && parentWidget() != OwnerForm)
        setParent(OwnerForm, windowFlags());
    setWindowModality(Qt::ApplicationModal);
    adjustSize();
    if (OwnerForm) {
        QRect area = OwnerForm->frameGeometry();
        QRect me = frameGeometry();
        me.moveCenter(area.center());
        if (QScreen* screen = OwnerForm->screen()) {
            const QRect avail = screen->availableGeometry();
            // The left or top limit is applied last and wins when the dialog is too big. On a
            // screen from 0 to 1919, a 600 wide dialog that would start at 1500 moves to 1319; one
            // 1100 high on 0 to 1079 gets -21, then 0.
            me.moveLeft(std::max(avail.left(), std::min(me.left(), avail.right() - me.width())));
            me.moveTop(std::max(avail.top(), std::min(me.top(), avail.bottom() - me.height())));
        }
        move(me.topLeft());
    }
    exec();

    m_Prop = nullptr;
    DefaultTabIndex = m_TabIndex;
    return m_Result;
}

bool frmProperty::WriteBoardRow(CBBSProperty& bbsprop)
{
    bool written = false;
    Guarded([&] { written = bbsprop.SetProperty(); }, QStringLiteral("掲示板の設定を保存できませんでした。"));
    return written;
}

// Turns an exception into a message and false, so callers test the result instead of catching. An
// error without a number of its own is shown under 0.
bool frmProperty::Guarded(const std::function<void()>& work, const QString& what)
{
    try {
        work();
        return true;
    } catch (const VbError& e) {
        Inform(RuntimeErrorText(e.Number(), e.Description(), what));
    } catch (const std::exception& e) {
        Inform(RuntimeErrorText(0, QString::fromUtf8(e.what()), what));
    }
    return false;
}

// ---- tab changes and keys ----

bool frmProperty::RequestTab(int index)
{
    if (index < 0 || index >= TabStrip->count() || index == TabStrip->currentIndex())
        return false;
    if (!CheckTabSetting(PageNoOfTab(TabStrip->currentIndex())))
        return false;
    // The flag makes TabStrip_Click ignore the signal that setCurrentIndex raises, which would
    // check the page a second time.
    changingTab_ = true;
    TabStrip->setCurrentIndex(index);
    changingTab_ = false;
    shownTab_ = index;
    return true;
}

void frmProperty::TabStrip_Click(int index)
{
    if (changingTab_ || index == shownTab_)
        return;
    // A change the strip made by itself (arrow keys on the focused strip, the wheel): the page
    // being left still has its say, and a refusal puts the strip back.
    bool ok = false;
    changingTab_ = true;
    if (shownTab_ >= 0 && shownTab_ < TabStrip->count()) {
        // The strip has already moved, so the old page is put back before its check. Going from
        // tab 0 to 1, it returns to 0; a pass then selects 1 and sets shownTab_ to 1, a refusal
        // stays at 0.
        TabStrip->setCurrentIndex(shownTab_);
        ok = CheckTabSetting(PageNoOfTab(shownTab_));
        if (ok)
            TabStrip->setCurrentIndex(index);
    } else {
        ok = true;
    }
    changingTab_ = false;
    if (ok)
        shownTab_ = index;
}

bool frmProperty::Form_KeyDown(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int count = TabStrip->count();
    if (count == 0)
        return false;
    const int current = TabStrip->currentIndex();
    int step = 0;
    if (event->key() == Qt::Key_Tab && mods == Qt::ControlModifier)
        step = 1;
    else if (event->key() == Qt::Key_Backtab && mods == (Qt::ControlModifier | Qt::ShiftModifier))
        step = -1;
    else if (event->key() == Qt::Key_Tab && mods == (Qt::ControlModifier | Qt::ShiftModifier))
        step = -1;
    // The strip's own page keys: let them go through the check as well.
    else if (event->key() == Qt::Key_PageDown && mods == Qt::ControlModifier)
        step = 1;
    else if (event->key() == Qt::Key_PageUp && mods == Qt::ControlModifier)
        step = -1;
    else if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
             (mods & Qt::ControlModifier))
        return true; // Ctrl with other modifiers changes no tab (the strip would)
    if (step == 0)
        return false;
    // Adding count keeps the sum from going negative: with four tabs, -1 from 0 gives 3 and +1
    // from 3 gives 0. The key counts as handled even after a refusal, or the strip would switch on
    // its own.
    RequestTab((current + step + count) % count);
    return true;
}

bool frmProperty::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == TabStrip->tabBar()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() != Qt::LeftButton)
                break;
            const int index = TabStrip->tabBar()->tabAt(me->position().toPoint());
            // Caught before the bar can switch, and swallowed even when the check refuses. A press
            // on the current tab goes on to the bar.
            if (index >= 0 && index != TabStrip->currentIndex()) {
                RequestTab(index);
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    // Enter adds a web search while one of its two boxes has the focus and confirms the dialog
    // otherwise. Moving between the boxes hands the default to OK and straight back, as the focus
    // leaves one before it enters the other.
    if (event->type() == QEvent::FocusIn && (watched == txtWebSearchName || watched == txtWebSearchURL)) {
        cmdOK->setDefault(false);
        cmdAddSearch->setDefault(true);
    } else if (event->type() == QEvent::FocusOut && (watched == txtWebSearchName || watched == txtWebSearchURL)) {
        cmdAddSearch->setDefault(false);
        cmdOK->setDefault(true);
    } else if (event->type() == QEvent::KeyPress && watched == lsvWebSearch) {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (ke->key() == Qt::Key_Delete) {
            cmdDelSearch_Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- OK, Cancel, unloading ----

void frmProperty::cmdOK_Click()
{
    // The front page alone needs a check here: a page left earlier passed on leaving, and one
    // never opened holds what was loaded.
    if (!CheckTabSetting(PageNoOfTab(TabStrip->currentIndex())))
        return;
    const int32_t oldListOrder = m_Prop->ListOrder;
    const bool saved = Guarded(
        [&] {
            const QList<int> pages = m_Mode == 0 ? QList<int>{1, 2} : QList<int>{3, 4, 8, 5};
            for (int n : pages)
                SaveTabSetting(n);
            // Patrol set and display order: both or neither.
            dao::Database* db = mdlMain::gDB.get();
            db->BeginTrans();
            try {
                SaveTabSetting(6);
                SaveTabSetting(7);
                db->CommitTrans();
            } catch (...) {
                // Asked first, because the error may come from CommitTrans and leave no
                // transaction open.
                if (db->InTransaction())
                    db->Rollback();
                // Rollback restores the table, not the object in memory; the rethrow then lets
                // Guarded report the error, and the dialog stays open.
                m_Prop->ListOrder = oldListOrder;
                throw;
            }
        },
        QStringLiteral("設定を保存できませんでした。"));
    if (!saved)
        return;
    // A true result promises that the folders exist, so without them the dialog stays open.
    if (!mdlMain::CheckFolders())
        return;
    m_Result = true;
    accept();
}

void frmProperty::cmdCancel_Click()
{
    m_Result = false;
    reject();
}

void frmProperty::done(int r)
{
    // Noted however the dialog closes, because Show reads m_TabIndex as soon as exec returns.
    Form_Unload();
    QDialog::done(r);
}

void frmProperty::Form_Unload()
{
    m_TabIndex = TabStrip->currentIndex() + 1;
}

// ---- page dispatch ----

void frmProperty::LoadTabSetting(int32_t tabNo)
{
    switch (tabNo) {
    case 1: LoadBoardPage(); break;
    case 2: LoadCookiePage(); break;
    case 3: LoadGeneralPage(); break;
    case 4: LoadFindPage(); break;
    case 5: LoadWebSearchPage(); break;
    case 6: LoadVisitLoadPage(); break;
    case 7: LoadOrderPage(); break;
    case 8: LoadReceivePage(); break;
    default: break;
    }
}

// Takes a page number, not a tab position. Pages without a check of their own pass, as does the 0
// that PageNoOfTab gives for a position without a page.
bool frmProperty::CheckTabSetting(int32_t tabNo)
{
    switch (tabNo) {
    case 1: return CheckBoardPage();
    case 3: return CheckGeneralPage();
    case 7: return CheckOrderPage();
    default: return true;
    }
}

void frmProperty::SaveTabSetting(int32_t tabNo)
{
    switch (tabNo) {
    case 1: SaveBoardPage(); break;
    case 2: SaveCookiePage(); break;
    case 3: SaveGeneralPage(); break;
    case 4: SaveFindPage(); break;
    case 5: SaveWebSearchPage(); break;
    case 6: SaveVisitLoadPage(); break;
    case 7: SaveOrderPage(); break;
    case 8: SaveReceivePage(); break;
    default: break;
    }
}
