#include "mainwindow/mdlLoad.h"

#include "common/mdlApp.h"
#include "common/mdlArchive.h"
#include "controls/mdlComDlg.h"
#include "engine/CBBS.h"
#include "engine/CBBSProperty.h"
#include "engine/CMessage.h"
#include "engine/mdlMain.h"
#include "mainwindow/MessageListModel.h"
#include "mainwindow/frmLoadDlg.h"
#include "mainwindow/frmView.h"
#include "mainwindow/mdlFormVariable.h"
#include "mainwindow/mdlRead.h"
#include "platform/Interaction.h"
#include "platform/dao/Recordset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QTimer>

using namespace mdlMain;
using namespace mdlFormVariable;

namespace mdlLoad {

namespace {

const QString kLoadingPrefix = QStringLiteral("受信中 - ");
const QString kCrLf = QStringLiteral("\r\n");
const QString kCancelled = QStringLiteral("処理は中断されました。");

OpenDialogFunction g_openDialog;

void setStatus(frmView* w, const QString& text)
{
    if (QLabel* p = w->Panel(QStringLiteral("Status")))
        p->setText(text);
}

bool dialogOpen() { return gLoadDlg && gLoadDlg->IsLoad(); }

// The board numbers a snapshot of BBS_ID rows gives, in its order.
std::vector<int32_t> boardsOf(const QString& sql)
{
    std::vector<int32_t> boards;
    std::unique_ptr<dao::Recordset> rs = gDB->OpenRecordset(sql, dao::dbOpenSnapshot);
    if (!rs->isEOF()) {
        rs->MoveLast();
        boards.reserve(static_cast<size_t>(rs->RecordCount()));
        rs->MoveFirst();
        for (; !rs->isEOF(); rs->MoveNext())
            boards.push_back(rs->Fields(QStringLiteral("BBS_ID")).Value().toInt());
    }
    rs->Close();
    return boards;
}

void loadBoards(const QString& where)
{
    const std::vector<int32_t> boards = boardsOf(QStringLiteral("SELECT BBS_ID") + QStringLiteral("  FROM BBS") +
                                                 where + QStringLiteral(" ORDER BY ListOrder"));
    if (boards.empty()) {
        Interaction::MsgBox(QStringLiteral("巡回受信対象の掲示板はありませんでした。"),
                            Interaction::vbOKOnly | Interaction::vbInformation, mdlApp::GetAppTitle());
        return;
    }
    LoadBBSList(boards, true);
}


// How often the window shows a run's progress: often enough for the eye, seldom enough that
// showing costs the run little.
constexpr int kRunPaceMs = 100;

// While a run goes, the main window and the progress dialog are each painted at most every
// kRunPaceMs: the engine pumps events for every page and between records, and a repaint of the
// lists each time (a row more each) cost the run more than storing the messages. What a window
// shows is at most that much behind; its own layout and events are left alone.
class PaintPace : public QObject {
public:
    explicit PaintPace(QWidget* window) : window_(window)
    {
        if (window_)
            window_->installEventFilter(this);
        since_.start();
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (window_)
                QCoreApplication::postEvent(window_, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
        });
    }
    ~PaintPace() override
    {
        if (!window_)
            return;
        window_->removeEventFilter(this);
        // A held back paint is due now.
        if (held_)
            QCoreApplication::postEvent(window_, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != window_ || event->type() != QEvent::UpdateRequest)
            return false;
        if (since_.elapsed() >= kRunPaceMs) {
            since_.restart();
            held_ = false;
            return false;
        }
        // The window asks for one paint until it has painted: it is posted again when due.
        held_ = true;
        if (!timer_.isActive())
            timer_.start(static_cast<int>(kRunPaceMs - since_.elapsed()));
        return true;
    }

private:
    QPointer<QWidget> window_;
    QElapsedTimer since_;
    QTimer timer_;
    bool held_ = false;
};

// While a run goes, the message lists show the rows they took at the same pace: a view lays out
// all its rows whenever rows reach it.
class ListPace {
public:
    explicit ListPace(frmView* window)
    {
        for (int32_t i = 0; i < 2; ++i) {
            lists_[i] = window ? window->ListModel(i) : nullptr;
            if (lists_[i])
                lists_[i]->setFlushPace(kRunPaceMs);
        }
    }
    ~ListPace()
    {
        for (const QPointer<MessageListModel>& m : lists_)
            if (m)
                m->setFlushPace(0);
    }
    ListPace(const ListPace&) = delete;
    ListPace& operator=(const ListPace&) = delete;

private:
    QPointer<MessageListModel> lists_[2];
};

// Everything a run paces in the window, for the length of the run.
struct RunPace {
    explicit RunPace(frmView* window) : paint(window), dialogPaint(gLoadDlg), lists(window) {}
    PaintPace paint;
    PaintPace dialogPaint; // the progress dialog's rows change with every record
    ListPace lists;
    mdlRead::BBSCaptionPace captions;
};

// The main window when it is there and its engine neither receives nor imports; a run starts
// only then.
frmView* idleWindow()
{
    frmView* w = frmView::Instance();
    if (!w || w->IsUnloaded() || w->CBBS->IsLoad() || w->CBBS->IsImport())
        return nullptr;
    return w;
}

// The window's face while a run works: run commands off, the progress panel, no old text.
void enterRunState(frmView* w)
{
    w->ChangeMenuEnabled(true);
    w->ChangeStatusBarStyle(1);
    setStatus(w, QString());
}

// The one progress dialog, opened afresh for this run.
void openDialog(const QString& HeadCaption, frmView* w)
{
    if (dialogOpen())
        gLoadDlg->close();
    if (gLoadDlg)
        gLoadDlg->ShowDialog(HeadCaption, w);
}

} // namespace

void LoadCurrentBBS() { LoadBBSList({gBBS_ID}, true); }

void AllLoadCurrentBBS() { LoadBBSList({gBBS_ID}, false); }

void VisitLoadBBS()
{
    // A board that is not listed cannot be chosen for patrol in the properties either.
    loadBoards(QStringLiteral(" WHERE VisitLoad = True") + QStringLiteral(" AND ListOrder >= 0"));
}

void AllVisitLoadBBS() { loadBoards(QStringLiteral(" WHERE ListOrder >= 0")); }

void LoadBBSList(const std::vector<int32_t>& Boards, bool NoReadLoad)
{
    frmView* w = idleWindow();
    if (!w || Boards.empty())
        return;
    ::CBBS* engine = w->CBBS;
    // A close asked for during the run waits until it has returned.
    frmView::NestedWork running;
    RunPace pace(w);

    enterRunState(w);
    w->setWindowTitle(kLoadingPrefix + w->windowTitle());
    if (BlinkIcon)
        w->StartBlinkIcon();

    engine->InitCancel();
    openDialog(QStringLiteral("受信"), w);

    for (size_t i = 0; i < Boards.size(); ++i) {
        const int32_t id = Boards[i];
        const bool more = i + 1 < Boards.size();
        CBBSProperty bbs;
        bbs.GetProperty(id, gDB);
        if (dialogOpen())
            gLoadDlg->InitNewBBS(bbs, more);
        else if (gLoadDlg)
            gLoadDlg->setIsNextBBS(more);

        const bool ok = engine->LoadBBS(id, NoReadLoad, ExitIfMessageFound && NoReadLoad);
        if (gQuitRequested)
            return;

        QString result;
        if (ok) {
            const int32_t count = engine->SaveCount();
            if (count >= 1)
                result = bbs.Name + QStringLiteral("で") + QString::number(count) + QStringLiteral("件受信しました。");
            else
                result = bbs.Name + QStringLiteral("に新規投稿はありませんでした。");
        } else if (!engine->IsError()) {
            result = kCancelled;
        }
        setStatus(w, result);
        if (dialogOpen())
            gLoadDlg->UpdateInfo(result, 3, true);

        if (!gLoadDlg || !gLoadDlg->IsNextBBS())
            break;
    }

    if (dialogOpen()) {
        gLoadDlg->setCaption(QStringLiteral("完了 - ") + mdlApp::GetAppTitle());
        gLoadDlg->setButtonMode(0);
    }
    gCurBBS->GetProperty(gBBS_ID, gDB);
    w->ChangeBBSViewMenu();
    w->ChangeMenuEnabled(false);
    ShowNoReadPoint();
    mdlRead::ShowNoReadCount(ListMode);
    QString caption = w->windowTitle();
    if (caption.startsWith(kLoadingPrefix))
        caption = caption.mid(kLoadingPrefix.size());
    w->setWindowTitle(caption);
    w->EndBlinkIcon();
}

void ShowNoReadPoint()
{
    frmView* w = frmView::Instance();
    if (!w || !gCurBBS)
        return;
    if (QLabel* p = w->Panel(QStringLiteral("NoReadPoint")))
        p->setText(QStringLiteral("未読位置:") + QString::number(gCurBBS->NoReadPoint()));
}

void SendNewMessage(int32_t BBS_ID)
{
    frmView* w = frmView::Instance();
    if (!w)
        return;
    CMessage msg;
    msg.BBS_ID = BBS_ID;
    w->CBBS->Send(msg, false);
}

void SendReplyMessage()
{
    frmView* w = frmView::Instance();
    if (!w)
        return;
    MessageListModel* model = w->ListModel(ListMode);
    const int row = w->SelectedRow(ListMode);
    if (!model || row < 0)
        return;
    // Plain query rows carry no message key.
    CMessage msg;
    if (!CMessage::ParseKey(model->key(row), &msg.BBS_ID, &msg.ID))
        return;
    w->CBBS->Send(msg, true);
}

// ---------------------------------------------------------------------------------------
// Import

void SetOpenDialogForTest(OpenDialogFunction Dialog) { g_openDialog = std::move(Dialog); }

QString ImportFileFilter(const CBBSProperty& Board)
{
    QString filter = mdlArchive::IsUnlhaAvailable()
                         ? QStringLiteral("テキストファイル(*.txt;*.log)|*.txt;*.log|LHA書庫ファイル(*.lzh)|*.lzh|"
                                          "全てのファイル(*.*)|*.*")
                         : QStringLiteral("テキストファイル(*.txt;*.log)|*.txt;*.log|全てのファイル(*.*)|*.*");
    if (!Board.DefaultLogFile.isEmpty())
        filter = Board.Name + QStringLiteral("用ログファイル(") + Board.DefaultLogFile + QStringLiteral(")|") +
                 Board.DefaultLogFile + QStringLiteral("|") + filter;
    return filter;
}

void ImportLogFile()
{
    frmView* w = frmView::Instance();
    if (!w || !gCurBBS)
        return;
    const QString filter = ImportFileFilter(*gCurBBS);
    const QStringList files = g_openDialog ? g_openDialog(w, QString(), QString(), QString(), filter)
                                           : mdlComDlg::ShowOpenDialog(w, QString(), QString(), QString(), filter);
    if (files.isEmpty() || !frmView::Instance() || w->IsUnloaded())
        return;
    if (ConfirmImportFiles(*gCurBBS, files))
        ImportLogFiles(gCurBBS->ID(), files);
}

bool ConfirmImportFiles(const CBBSProperty& Board, const QStringList& Files)
{
    if (Files.isEmpty())
        return false;

    QString otherBoard;
    for (const QString& path : Files) {
        const QString name = QFileInfo(path).fileName();
        // The name is a value of the query, never part of its text.
        std::unique_ptr<dao::Recordset> rs = gDB->OpenRecordset(
            QStringLiteral("SELECT BBS_ID, BBS_Name FROM BBS WHERE BBS_ID <> ") + QString::number(Board.ID()) +
                QStringLiteral(" AND ? Like DefaultLogFile"),
            dao::dbOpenSnapshot, {name});
        const bool found = !rs->isEOF();
        if (found)
            otherBoard = rs->Fields(QStringLiteral("BBS_Name")).Value().toString();
        rs->Close();
        if (found)
            break;
    }

    QString prompt;
    int style = Interaction::vbYesNo | Interaction::vbInformation;
    if (!otherBoard.isNull()) {
        prompt = otherBoard + QStringLiteral("用のログファイルと思われるファイルが指定されています。") + kCrLf +
                 QStringLiteral("このまま") + Board.Name +
                 QStringLiteral("に下記のファイルをインポートしてもよろしいですか？");
        style |= Interaction::vbDefaultButton2;
    } else {
        prompt = Board.Name + QStringLiteral("に下記のファイルをインポートします。") + kCrLf +
                 QStringLiteral("よろしいですか？");
        style |= Interaction::vbDefaultButton1;
    }
    prompt += kCrLf + kCrLf + Files.join(kCrLf);
    return Interaction::MsgBox(prompt, style, mdlApp::GetAppTitle()) == Interaction::vbYes;
}

void ImportLogFiles(int32_t BBS_ID, const QStringList& Files)
{
    frmView* w = idleWindow();
    if (!w)
        return;
    ::CBBS* engine = w->CBBS;
    frmView::NestedWork running;
    RunPace pace(w);

    enterRunState(w);
    openDialog(QStringLiteral("インポート"), w);

    engine->InitCancel();

    QString result;
    int32_t total = 0;
    const qsizetype n = Files.size();
    for (qsizetype k = 1; k <= n; ++k) {
        const QString& path = Files.at(k - 1);
        if (dialogOpen())
            gLoadDlg->UpdateInfo(path + QStringLiteral("のインポート中...(") + QString::number(k) + QStringLiteral("/") +
                                     QString::number(n) + QStringLiteral(")"),
                                 1, true);
        engine->ImportLog(BBS_ID, path, ImportReadMode);
        total += engine->SaveCount();
        // The window closing cancels the engine too; the window waits for this return.
        if (engine->IsCancel() || gQuitRequested) {
            result = kCancelled;
            break;
        }
    }
    if (gQuitRequested)
        return;

    if (result.isEmpty())
        result = total < 1 ? QStringLiteral("インポートできるログはありませんでした。")
                           : QString::number(total) + QStringLiteral("件インポートしました。");
    setStatus(w, result);
    if (dialogOpen())
        gLoadDlg->UpdateInfo(result, 3, true);

    w->ChangeMenuEnabled(false);
    ShowNoReadPoint();
    mdlRead::ShowNoReadCount(ListMode);

    if (dialogOpen()) {
        if (AutoCloseImportDialog) {
            gLoadDlg->close();
        } else {
            gLoadDlg->setCaption(QStringLiteral("完了 - ") + mdlApp::GetAppTitle());
            gLoadDlg->setButtonMode(0);
        }
    }
}

} // namespace mdlLoad
