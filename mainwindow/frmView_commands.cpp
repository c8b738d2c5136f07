// The main window's commands: the menu items that start runs, posting and quitting through the
// dispatcher, the board's web pages, compaction, help, the tray icon and its menu, the status
// bar's unread-position editor, and the board engine's events with the error log.
#include "mainwindow/frmView.h"

#include "common/mdlApp.h"
#include "common/mdlExecuteLite.h"
#include "controls/CTray.h"
#include "controls/uSpinButton.h"
#include "dialogs/frmAbout.h"
#include "engine/CBBS.h"
#include "engine/CBBSProperty.h"
#include "engine/LogParser.h"
#include "engine/mdlMain.h"
#include "engine/mdlMakeDB.h"
#include "mainwindow/MessageListModel.h"
#include "mainwindow/frmLoadDlg.h"
#include "mainwindow/mdlFormVariable.h"
#include "mainwindow/mdlFunc.h"
#include "mainwindow/mdlLoad.h"
#include "mainwindow/mdlRead.h"
#include "platform/AnsiCodePage.h"
#include "platform/Interaction.h"
#include "platform/VbFileError.h"
#include "platform/VbError.h"

#include <QAction>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace mdlMain;
using namespace mdlFormVariable;

namespace {

// The community's introduction page.
const char* const kSorvaneURL = "http://www.sorvane.example/";

// A click on a status-bar panel.
class PanelClickFilter : public QObject {
public:
    // The watched panel is passed as parent, so Qt deletes the filter together with the label it
    // watches and nothing has to keep a pointer to it.
    PanelClickFilter(frmView* form, QString key, QObject* parent) : QObject(parent), form_(form), key_(std::move(key)) {}

protected:
    // Reacts to the release of the left button, then passes the event to the base class, which
    // does not consume it. The label therefore still gets its normal mouse handling.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // The handler gets its own copies of the window pointer and the key, so it does not
            // read the filter's fields while it runs.
            frmView* form = form_;
            const QString key = key_;
            frmView::RunGuarded([form, key] { form->StatusBar_PanelClick(key); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    frmView* form_;
    QString key_;
};

// The run-time error number of a failed write.
// Appends Bytes to FileName (made when missing); 0, or the run-time error number.
int appendToFile(const QString& FileName, const QByteArray& Bytes)
{
    const QByteArray path = QFile::encodeName(FileName);
    // A name that is empty after encoding never reaches open. The non-zero result makes the caller
    // take its failure branch.
    if (path.isEmpty())
        return 75;
    // O_APPEND places each write at the current end of the file, so earlier entries stay. Mode
    // 0666 applies only when the file is created and is reduced by the umask. O_CLOEXEC keeps
    // programs started later from inheriting the descriptor.
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return VbFileError::Number(errno, false);
    // write may accept fewer bytes than asked, so the loop continues from the count reached: of
    // 100 bytes with 60 accepted, the next call starts at offset 60 and asks for 40. With empty
    // Bytes the loop is skipped, but the file has still been created.
    qsizetype written = 0;
    while (written < Bytes.size()) {
        const ssize_t n = ::write(fd, Bytes.constData() + written, static_cast<size_t>(Bytes.size() - written));
        // A signal interrupted the call before anything was written; the same range is tried
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 sets no errno, so it is reported as a full disk. Treating it as progress
        // would repeat the loop forever.
        if (n <= 0) {
            // errno is saved before close, which may overwrite it.
            const int e = n < 0 ? errno : ENOSPC;
            ::close(fd);
            return VbFileError::Number(e, false);
        }
        written += n;
    }
    // Some file systems report a delayed write error only at close, so success is returned only
    // after close has succeeded too.
    if (::close(fd) != 0)
        return VbFileError::Number(errno, false);
    return 0;
}

} // namespace

void frmView::ConnectCommands()
{
    // Binds one action to one handler, run through RunGuarded so that no exception escapes into
    // Qt's event loop. A null action is skipped, which lets the calls below pass items that were
    // not made. With this as the context object, the connection ends when the window is destroyed.
    auto on = [this](QAction* a, std::function<void()> f) {
        if (a)
            connect(a, &QAction::triggered, this, [f = std::move(f)] { RunGuarded(f); });
    };
    // Inside the class the plain name CBBS is the member pointer, so the type has to be written
    // ::CBBS. The engine must exist before this runs, since the pointer is used without a test.
    connect(CBBS, &::CBBS::Loaded, this, [this](const CMessagePtr& Msg) { RunGuarded([&] { CBBS_Loaded(Msg); }); });
    connect(CBBS, &::CBBS::StateChanged, this, [this](const QString& Text, bool IsError, bool AddLog) {
        RunGuarded([&] { CBBS_StateChanged(Text, IsError, AddLog); });
    });
    connect(CBBS, &::CBBS::LoadError, this, [this](int32_t BBS_ID, const QString& Msg, const QString& ErrorMessage) {
        RunGuarded([&] { CBBS_LoadError(BBS_ID, Msg, ErrorMessage); });
    });

    on(mnuFileImportFile, [] { mdlFunc::ExecuteFunction(mdlFunc::funcImportFile); });
    on(mnuFileImportInternet, [] { mdlFunc::ExecuteFunction(mdlFunc::funcImportInternet); });
    on(mnuFileImportKakolog, [] { mdlFunc::ExecuteFunction(mdlFunc::funcImportKakolog); });
    on(mnuFileExport, [] { mdlFunc::ExecuteFunction(mdlFunc::funcExport); });
    on(mnuBBSLoad, [] { mdlFunc::ExecuteFunction(mdlFunc::funcLoad); });
    on(mnuBBSAllLoad, [] { mdlFunc::ExecuteFunction(mdlFunc::funcAllLoad); });
    on(mnuBBSVisitLoad, [] { mdlFunc::ExecuteFunction(mdlFunc::funcVisitLoad); });
    on(mnuBBSAllVisitLoad, [] { mdlFunc::ExecuteFunction(mdlFunc::funcAllVisitLoad); });
    on(mnuBBSNew, [] { mdlFunc::ExecuteFunction(mdlFunc::funcNew); });
    on(mnuBBSReply, [] { mdlFunc::ExecuteFunction(mdlFunc::funcReply); });
    // The pop-up item, the menu item and the toolbar button for a reply all lead to the same
    // dispatcher call, so a change to replying belongs there and not in one of the three bindings.
    on(mnuPopupReply, [] { mdlFunc::ExecuteFunction(mdlFunc::funcReply); });
    on(mnuBBSSetNoRead, [this] { mnuBBSSetNoRead_Click(); });
    on(mnuBBSBrowse, [this] { mnuBBSBrowse_Click(); });
    on(mnuBBSShowCookiePage, [this] { mnuBBSShowCookiePage_Click(); });
    on(mnuBBSKiyaku, [this] { mnuBBSKiyaku_Click(); });
    on(mnuMsgMail, [this] { mnuMsgMail_Click(); });
    on(mnuPopupMail, [this] { mnuMsgMail_Click(); });
    on(mnuMsgHomePage, [this] { mnuMsgHomePage_Click(); });
    on(mnuPopupHomepage, [this] { mnuMsgHomePage_Click(); });
    on(mnuToolCompDB, [this] { mnuToolCompDB_Click(); });
    on(mnuToolTimer, [this] { mnuToolTimer_Click(); });
    on(mnuHelpHelp, [this] { mnuHelpHelp_Click(); });
    on(mnuHelpSorvane, [this] { mnuHelpSorvane_Click(); });
    on(mnuHelpVerinfo, [this] { mnuHelpVerinfo_Click(); });
    on(mnuTrayLoad, [this] { mnuTrayLoad_Click(); });
    on(mnuTrayVisitLoad, [this] { mnuTrayVisitLoad_Click(); });
    // The toolbar's receive and posting buttons; the frame's button handler leaves them here.
    on(Button(QStringLiteral("Load")), [] { mdlFunc::ExecuteFunction(mdlFunc::funcLoad); });
    // Button returns a null pointer for a key that ToolbarButtons does not hold, and the helper
    // then makes no connection.
    on(Button(QStringLiteral("VisitLoad")), [] { mdlFunc::ExecuteFunction(mdlFunc::funcVisitLoad); });
    on(Button(QStringLiteral("New")), [] { mdlFunc::ExecuteFunction(mdlFunc::funcNew); });
    on(Button(QStringLiteral("Reply")), [] { mdlFunc::ExecuteFunction(mdlFunc::funcReply); });
    on(Button(QStringLiteral("Timer")), [this] { mnuToolTimer_Click(); });

    if (QLabel* p = Panel(QStringLiteral("NoReadPoint"))) {
        p->setToolTip(QStringLiteral("クリックすると未読位置を変更できます。"));
        // This is the one panel given a click filter here, matching StatusBar_PanelClick, which
        // acts on this key alone. The other panels get just a tooltip in this method.
        p->installEventFilter(new PanelClickFilter(this, QStringLiteral("NoReadPoint"), p));
    }
    if (QLabel* p = Panel(QStringLiteral("Mail")))
        p->setToolTip(QStringLiteral("クリックするとメールを送ります。"));
    if (QLabel* p = Panel(QStringLiteral("HomePage")))
        p->setToolTip(QStringLiteral("クリックするとこのホームページへジャンプします。"));
    if (QLabel* p = Panel(QStringLiteral("Count")))
        p->setToolTip(QStringLiteral("未読 / 表示数"));
    if (QLabel* p = Panel(QStringLiteral("Timer")))
        p->setToolTip(QStringLiteral("タイマーの残り時間"));
    connect(uspnNoReadPoint, &uSpinButton::KeyPress, this,
            [this](int16_t& KeyAscii) { RunGuarded([&] { uspnNoReadPoint_KeyPress(KeyAscii); }); });
    connect(uspnNoReadPoint, &uSpinButton::LostFocus, this,
            [this] { RunGuarded([this] { uspnNoReadPoint_LostFocus(); }); });
}

void frmView::LoadCommands()
{
    gQuitRequested = false;
    // Owned by this window without being its child (see frmLoadDlg::ShowDialog).
    gLoadDlg = new frmLoadDlg;
    // The window also works without a tray icon; in that case there are no tray events to connect.
    if (mTray) {
        connect(mTray, &CTray::DblClick, this, [this] { RunGuarded([this] { mTray_DblClick(); }); });
        connect(mTray, &CTray::Click, this, [this] { RunGuarded([this] { mTray_Click(); }); });
        connect(mTray, &CTray::MouseUp, this,
                [this](int16_t Button) { RunGuarded([this, Button] { mTray_MouseUp(Button); }); });
    }
}

// ---------------------------------------------------------------------------------------
// Engine events

void frmView::CBBS_Loaded(const CMessagePtr& Msg)
{
    if (!Msg)
        return;
    // The list takes a row only for the board being shown and only while the engine is loading.
    // The last argument tells AddMessageItem that the message is already the stored row.
    if (Msg->BBS_ID == gBBS_ID && CBBS->IsLoad())
        AddMessageItem(0, *Msg, true);
    // Counting does not depend on the list: with board 3 shown, an unread message for board 5 adds
    // no row but still raises the count of board 5 by 1.
    if (!Msg->Read)
        mdlRead::ChangeBBSNoReadCount(Msg->BBS_ID, 1);
}

void frmView::CBBS_StateChanged(const QString& StateMessage, bool IsError, bool AddLog)
{
    // Only errors reach the status bar. Ordinary progress text goes to the progress dialog alone,
    // and is dropped when that is not loaded.
    if (IsError) {
        ChangeStatusBarStyle(1);
        Panel(QStringLiteral("Status"))->setText(StateMessage);
    }
    if (gLoadDlg && gLoadDlg->IsLoad())
        gLoadDlg->UpdateInfo(StateMessage, 2, AddLog);
}

void frmView::CBBS_LoadError(int32_t BBS_ID, const QString& Msg, const QString& ErrorMessage)
{
    // Stays 0 only when the entry was written. A failed write and both catch branches set it along
    // with the description, so one message box below serves all three.
    int number = 0;
    QString description;
    try {
        QString fileName;
        {
            // The record is read afresh for BBS_ID because the failing board need not be the one
            // in gCurBBS. The inner block ends its life before the log is written; only the file
            // name is kept.
            CBBSProperty bbs;
            bbs.GetProperty(BBS_ID, gDB);
            fileName = bbs.GetErrorLogFileName();
        }
        // A character without a form in the code page is written as "?": the entry is for the
        // reader's eyes only and is never read back.
        number = appendToFile(fileName, AnsiCodePage::fromUnicode(Msg + LogParser::LogSeparator));
        if (number != 0)
            description = VbFileError::Description(number);
    } catch (const VbError& e) {
        number = e.Number();
        description = e.Description();
    } catch (const std::exception& e) {
        // A standard exception carries no run-time error number, so this fixed one is shown with
        // the exception's own text.
        number = 51;
        description = QString::fromUtf8(e.what());
    }
    if (number != 0) {
        Interaction::MsgBox(QStringLiteral("Error(") + QString::number(number) + QStringLiteral("):") + description +
                                QStringLiteral("\r\n") + QStringLiteral("エラーログに書き込めませんでした。"),
                            Interaction::vbOKOnly | Interaction::vbInformation, mdlApp::GetAppTitle());
        // When the log cannot be written, the box above replaces the dialog update, and
        // ErrorMessage is not passed on.
        return;
    }
    if (gLoadDlg && gLoadDlg->IsLoad())
        gLoadDlg->UpdateInfo(ErrorMessage, 2, true);
}

// ---------------------------------------------------------------------------------------
// Status bar and the unread-position editor

void frmView::StatusBar_PanelClick(const QString& Key)
{
    // A click does nothing while the engine imports or loads, so this route cannot open the editor
    // during a run.
    if (Key == QLatin1String("NoReadPoint") && !(CBBS->IsImport() || CBBS->IsLoad()))
        mnuBBSSetNoRead_Click();
}

void frmView::mnuBBSSetNoRead_Click()
{
    if (!gCurBBS)
        return;
    // The value is set before the editor appears, so it opens showing the board's current
    // position.
    uspnNoReadPoint->setValue(gCurBBS->NoReadPoint());
    // Laid over the panel by the panel's layout: it takes the panel's place and width.
    uspnNoReadPoint->show();
    // Focus sends the keys to the editor, and losing it again is what hides an editor the user has
    // left.
    uspnNoReadPoint->setFocus();
}

void frmView::uspnNoReadPoint_KeyPress(int16_t& KeyAscii)
{
    // Enter (13) is the one way to store the number. The editor is hidden first, its value is
    // still readable afterwards, and the panel is refreshed last so that it shows the new
    // position. Escape (27) hides the editor and leaves the board as it was.
    if (KeyAscii == 13) {
        uspnNoReadPoint->hide();
        if (gCurBBS)
            gCurBBS->setNoReadPoint(uspnNoReadPoint->Value());
        mdlLoad::ShowNoReadPoint();
    } else if (KeyAscii == 27) {
        uspnNoReadPoint->hide();
    }
}

// Leaving the editor discards the typed number, just as Escape does. It may run again after Enter
// or Escape has already hidden the editor, which changes nothing.
void frmView::uspnNoReadPoint_LostFocus() { uspnNoReadPoint->hide(); }

// ---------------------------------------------------------------------------------------
// Tray icon and menu

void frmView::mTray_DblClick() { ShowForeground(); }

void frmView::mTray_Click()
{
    // Most Linux tray hosts report a plain click only, never a double click: the click shows
    // the window there, as the double click does elsewhere.
    ShowForeground();
}

void frmView::mTray_MouseUp(int16_t Button)
{
    // Button 2 is the right button; the others are left to the click handlers above.
    if (Button == 2 && mTray)
        mTray->PopupMenu(this, mnuTray, mnuTrayShow);
}

void frmView::mnuTrayLoad_Click()
{
    // The window is brought up before the run is dispatched, so the run starts with its window
    // already in front.
    ShowForeground();
    mdlFunc::ExecuteFunction(mdlFunc::funcLoad);
}

void frmView::mnuTrayVisitLoad_Click()
{
    ShowForeground();
    mdlFunc::ExecuteFunction(mdlFunc::funcVisitLoad);
}

// ---------------------------------------------------------------------------------------
// Web pages and mail

void frmView::mnuBBSBrowse_Click()
{
    if (gCurBBS)
        mdlExecuteLite::ExecuteWebAddress(gCurBBS->GetShowURL());
}

void frmView::mnuBBSShowCookiePage_Click()
{
    if (gCurBBS)
        mdlExecuteLite::ExecuteWebAddress(gCurBBS->GetShowCookiePageURL());
}

void frmView::mnuBBSKiyaku_Click()
{
    if (gCurBBS)
        mdlExecuteLite::ExecuteWebAddress(gCurBBS->HowtouseURL);
}

void frmView::mnuMsgMail_Click()
{
    // ListMode picks the list in use, and the row is that list's current item. SelectedRow gives
    // -1 when there is none, and the command then does nothing.
    MessageListModel* model = ListModel(ListMode);
    const int row = SelectedRow(ListMode);
    if (!model || row < 0)
        return;
    mdlExecuteLite::ExecuteLite(QStringLiteral("mailto:") + model->subItem(row, MessageListModel::colMail), QString(),
                                QStringLiteral("open"));
}

void frmView::mnuMsgHomePage_Click()
{
    MessageListModel* model = ListModel(ListMode);
    const int row = SelectedRow(ListMode);
    if (!model || row < 0)
        return;
    // The board's text: opened as a web page only, never as a local file.
    mdlExecuteLite::ExecuteWebAddress(model->subItem(row, MessageListModel::colHomePage));
}

// ---------------------------------------------------------------------------------------
// Tools and help

void frmView::mnuToolCompDB_Click()
{
    // Any answer other than OK leaves before the engine or the database has been touched.
    if (Interaction::MsgBox(QStringLiteral("データベースファイルを最適化します。") + QStringLiteral("\r\n") +
                                QStringLiteral("データベースが壊れる可能性がありますので、十分注意した上で実行してください。"),
                            Interaction::vbOKCancel, mdlApp::GetAppTitle()) != Interaction::vbOK)
        return;
    // Must come before the compaction, which works on the database the engine is using.
    CBBS->CloseLogMessages();
    // Every holder of the database (the engine, the board records) is handed the reopened one.
    if (mdlMakeDB::CompactLogDatabase(gDB) && gDB) {
        // Reached only when compaction succeeded and left gDB non-null. The engine is set up again
        // first, then the current board's record is read anew from the same handle.
        CBBS->Initialize(gDB);
        gCurBBS->GetProperty(gBBS_ID, gDB);
        Interaction::MsgBox(QStringLiteral("最適化が完了しました。"), Interaction::vbOKOnly, mdlApp::GetAppTitle());
        return;
    }
    // The closing below writes nothing of this board back: the database it was read from is
    // gone or in an unknown state.
    gCurBBS = std::make_unique<CBBSProperty>();
    Interaction::MsgBox(QStringLiteral("最適化に失敗しました。") + QStringLiteral("\r\n") +
                            QStringLiteral("Quilletを終了します。"),
                        Interaction::vbOKOnly | Interaction::vbCritical, mdlApp::GetAppTitle());
    // Runs after the message has been dismissed. gCurBBS now points to a blank record rather than
    // being null, so code run by the close can still dereference it.
    close();
}

void frmView::mnuToolTimer_Click()
{
    Interaction::MsgBox(QStringLiteral("未実装m(_ _)m"), Interaction::vbOKOnly, QString::fromLatin1(mdlApp::kProductName));
}

void frmView::mnuHelpHelp_Click()
{
    // A result of 0 counts as failure to open the file, and the user is told; any other result is
    // taken as success.
    if (mdlExecuteLite::ExecuteLite(mdlApp::GetReadOnlyFile(QStringLiteral("ReadMe.txt")), QString(),
                                    QStringLiteral("open")) == 0)
        Interaction::MsgBox(QStringLiteral("ヘルプファイル(ReadMe.txt)が開けませんでした。"),
                            Interaction::vbOKOnly | Interaction::vbInformation, mdlApp::GetAppTitle());
}

void frmView::mnuHelpSorvane_Click()
{
    mdlExecuteLite::ExecuteLite(QString::fromLatin1(kSorvaneURL), QString(), QStringLiteral("open"));
}

void frmView::mnuHelpVerinfo_Click() { frmAbout::ShowVersionInfo(this); }
