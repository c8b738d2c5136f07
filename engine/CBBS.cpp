#include "engine/CBBS.h"

#include "common/mdlApp.h"
#include "common/mdlArchive.h"
#include "common/mdlExecuteLite.h"
#include "engine/CBBSProperty.h"
#include "engine/LogParser.h"
#include "platform/AnsiCodePage.h"
#include "platform/Inet.h"
#include "platform/Interaction.h"
#include "platform/VbError.h"
#include "platform/VbFileError.h"
#include "platform/dao/QueryDef.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <unordered_map>
#include <utility>

namespace {

const QString kTempQuery = QStringLiteral("__TEMP__");
const QString kErrorPageHead = QStringLiteral("<html><head><title>Error!!");

// Longest stretch of parsing without pumping events.
constexpr qint64 kPumpIntervalMs = 15;

// The board kind a whole receive parses its pages for, read once at its start.
class RunBoard {
public:
    RunBoard(std::optional<int32_t>& slot, int32_t hitokoto) : slot_(slot) { slot_ = hitokoto; }
    ~RunBoard() { slot_.reset(); }
    RunBoard(const RunBoard&) = delete;
    RunBoard& operator=(const RunBoard&) = delete;

private:
    std::optional<int32_t>& slot_;
};

class Flag {
public:
    explicit Flag(bool& f) : f_(f) { f_ = true; }
    ~Flag() { f_ = false; }
    Flag(const Flag&) = delete;
    Flag& operator=(const Flag&) = delete;

private:
    bool& f_;
};

// Commits a transaction that an exception from an event handler would leave open, so that what
// was stored stays stored.
class TransactionGuard {
public:
    explicit TransactionGuard(const dao::DatabasePtr& db) : db_(db) {}
    ~TransactionGuard()
    {
        if (!db_)
            return;
        try {
            db_->CommitTrans();
        } catch (...) {
        }
    }
    void release() { db_.reset(); }
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;

private:
    dao::DatabasePtr db_;
};

QString ErrorText(const VbError& e)
{
    return QStringLiteral("Error(%1):%2").arg(e.Number()).arg(e.Description());
}

// No column of a message is required: the query window, a converted older file or another
// program may leave a Null in any of them. A Null number is 0, a Null date no date (0) and a
// Null Boolean False, so such a row is read and shown like any other.
bool IsNull(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

QString TextOf(const QVariant& v)
{
    return IsNull(v) ? QStringLiteral("") : v.toString();
}

int32_t LongOf(const QVariant& v)
{
    return IsNull(v) ? 0 : v.toInt();
}

bool BooleanOf(const QVariant& v)
{
    return !IsNull(v) && v.toBool();
}

VbDate DateOf(const QVariant& v)
{
    if (IsNull(v))
        return VbDate();
    if (v.metaType() == QMetaType::fromType<VbDate>())
        return v.value<VbDate>();
    return VbDate(v.toDouble());
}

} // namespace

CBBS::CBBS(QObject* parent) : QObject(parent), m_Inet(new Inet(this))
{
    qRegisterMetaType<CMessagePtr>();
    connect(m_Inet, &Inet::StateChanged, this, &CBBS::Inet_StateChanged);
    // The SQL runner's result belongs to the database that was closed.
    m_DB.setOnReplaced([this] { CloseLogMessages(); });
}

CBBS::~CBBS()
{
    CloseLogMessages();
    m_DB = nullptr;
}

int32_t CBBS::Timeout() const
{
    return m_Inet->RequestTimeout();
}

void CBBS::setTimeout(int32_t NewTimeout)
{
    m_Inet->setRequestTimeout(NewTimeout);
}

void CBBS::Initialize(dao::DatabasePtr db)
{
    CloseLogMessages();
    m_DB = std::move(db);
}

void CBBS::Cancel()
{
    m_IsCancel = true;
    m_Inet->Cancel();
}

void CBBS::InitCancel()
{
    m_IsCancel = false;
}

int32_t CBBS::ExportLog(int32_t, QString)
{
    return 0;
}

void CBBS::RequireDatabase() const
{
    if (!m_DB || !m_DB->IsOpen())
        throw dao::DaoError(dao::errObjectClosed, QStringLiteral("データベースが開かれていません。"));
}

void CBBS::ReportError(const VbError& e)
{
    emit StateChanged(ErrorText(e), true, true);
}

// ---------------------------------------------------------------------------------------------
// Receiving

bool CBBS::LoadBBS(int32_t BBS_ID, bool NoReadLoad, bool ExitIfMessageFound)
{
    // A handler running inside a receive or an import must not start another one over it.
    if (m_IsLoad || m_IsImport)
        return false;
    m_PageNumber = 0;
    m_IsError = false;
    m_IsCancel = false;
    m_AnalyseCount = 0;
    m_SaveCount = 0;
    m_MaxID = 0;
    m_RunWaiting.reset();
    Flag loading(m_IsLoad);

    CBBSProperty bbs;
    try {
        RequireDatabase();
        bbs.GetProperty(BBS_ID, m_DB.get());
    } catch (const VbError& e) {
        ReportError(e);
        m_IsError = true;
        return false;
    }

    QString address = bbs.URL
        + (NoReadLoad ? QStringLiteral("?dousa=log&logmidoku=1&logno=")
                      : QStringLiteral("?dousa=log&logmidoku=0&logno="));
    if (bbs.Hitokoto >= 0) {
        const qsizetype q = address.indexOf(QLatin1Char('?'));
        address.insert(q + 1, QStringLiteral("&l_or_r=%1&").arg(bbs.Hitokoto));
    }

    // A count of 0 would divide by zero; the board record keeps it at 1 or more.
    const int32_t downloadCount = std::max<int32_t>(1, bbs.DownloadCount());
    const int64_t maxCount = bbs.MaxCount;
    const int64_t pages = std::max<int64_t>(1, (maxCount + downloadCount - 1) / downloadCount);

    // The board's cookie goes out with every request, from the program's cookie store.
    m_Inet->SetCookieFile(CBBSProperty::CookieFileName());
    // Every page of this receive is parsed for the board read above.
    RunBoard runBoard(m_RunHitokoto, bbs.Hitokoto);

    do {
        m_Response.clear();
        try {
            m_Inet->Execute(address + QString::number(m_PageNumber));
        } catch (const VbError& e) {
            m_Inet->Cancel();
            ReportError(e);
            m_IsError = true;
        }
        // The wait returns as soon as the transfer ends; the event loop sleeps in between.
        while (m_Inet->StillExecuting() && !m_IsError)
            m_Inet->WaitForDone(300);

        if (m_IsError)
            break;
        if (m_Response.startsWith(kErrorPageHead)) {
            const QStringList lines = m_Response.split(QLatin1Char('\n'));
            QString text = lines.size() >= 4 ? lines[3] : lines.last();
            text.remove(QStringLiteral("<FONT SIZE=5>"));
            text.replace(QStringLiteral("</FONT><BR>"), QStringLiteral(":"));
            emit StateChanged(text, true, true);
            m_IsError = true;
            break;
        }
        if (m_IsCancel || m_Response.isEmpty())
            break;
        if (!AnalyseLog(BBS_ID, m_Response, false) && (m_AnalyseError || ExitIfMessageFound))
            break;
        // A cancel while the page was parsed asks for no further page.
        if (m_IsCancel)
            break;
        if (int64_t(m_AnalyseCount) < int64_t(downloadCount) * (m_PageNumber + 1))
            break;
        ++m_PageNumber;
    } while (m_PageNumber < pages);

    const bool result = !m_IsCancel && !m_IsError;
    if (result) {
        try {
            if (m_MaxID > bbs.NoReadPoint()) {
                const QString n = QString::number(m_MaxID);
                emit StateChanged(QStringLiteral("未読位置を") + n + QStringLiteral("に変更しています。"), false, false);
                bbs.setNoReadPoint(m_MaxID);
                emit StateChanged(QStringLiteral("未読位置を") + n + QStringLiteral("に設定しました。"), false, false);
            }
        } catch (const VbError& e) {
            ReportError(e);
        }
    }
    return result;
}

void CBBS::Inet_StateChanged(int State)
{
    switch (State) {
    case Inet::icResolvingHost:
        emit StateChanged(m_Inet->RemoteHost() + QStringLiteral(" を探しています。"), false, false);
        break;
    case Inet::icConnecting:
        emit StateChanged(m_Inet->RemoteHost() + QStringLiteral(" に接続中です。"), false, false);
        break;
    case Inet::icRequesting:
        emit StateChanged(QString::number(m_PageNumber + 1) + QStringLiteral("番目のログを要求しています。"),
                          false, false);
        break;
    case Inet::icResponseCompleted:
        ReadResponse();
        break;
    case Inet::icError:
        if (m_Inet->ResponseCode() != Inet::errCancelled) {
            emit StateChanged(QStringLiteral("受信エラー(%1):").arg(m_Inet->ResponseCode()) + m_Inet->ResponseInfo(),
                              true, true);
            m_IsError = true;
        }
        break;
    default:
        break;
    }
}

void CBBS::ReadResponse()
{
    static const QRegularExpression ok(QStringLiteral("^HTTP/.\\.. 200"));
    const QString header = m_Inet->GetHeader();
    qsizetype eol = header.indexOf(QLatin1Char('\n'));
    QString status = eol < 0 ? header : header.left(eol);
    if (status.endsWith(QLatin1Char('\r')))
        status.chop(1);
    if (!ok.match(status).hasMatch()) {
        emit StateChanged(QStringLiteral("Error:") + status, true, true);
        m_IsError = true;
        return;
    }

    static const QLocale locale(QLocale::Japanese, QLocale::Japan);
    QByteArray body;
    try {
        for (;;) {
            const QByteArray chunk = m_Inet->GetChunk(2048);
            if (chunk.isEmpty())
                break;
            body += chunk;
            emit StateChanged(locale.toString(qint64(body.size())) + QStringLiteral("バイト受信しました。"), false, false);
        }
    } catch (const VbError& e) {
        m_Inet->Cancel();
        emit StateChanged(QStringLiteral("受信エラー(%1):").arg(e.Number()) + e.Description(), true, true);
        m_IsError = true;
        return;
    }
    // One conversion of the whole body: a character split between two chunks needs no care.
    m_Response = LogParser::NormaliseLineEnds(AnsiCodePage::toUnicode(body));
}

// ---------------------------------------------------------------------------------------------
// Records and storing

CMessagePtr CBBS::AnalyseMessage(int32_t BBS_ID, QStringView strMessage, bool ReadMode)
{
    return LogParser::AnalyseMessage(BBS_ID, strMessage, ReadMode);
}

CMessagePtr CBBS::AnalyseHitokotoMessage(int32_t BBS_ID, QStringView strMessage, bool ReadMode)
{
    return LogParser::AnalyseHitokotoMessage(BBS_ID, strMessage, ReadMode);
}

bool CBBS::AnalyseLog(int32_t BBS_ID, const QString& strLog, bool ReadMode)
{
    m_AnalyseError = false;
    bool result = true;

    bool oneLine = false;
    try {
        RequireDatabase();
        if (m_RunHitokoto) {
            oneLine = *m_RunHitokoto >= 0;
        } else {
            CBBSProperty bbs;
            bbs.GetProperty(BBS_ID, m_DB.get());
            oneLine = bbs.Hitokoto >= 0;
        }
        m_DB->BeginTrans();
    } catch (const VbError& e) {
        ReportError(e);
        m_AnalyseError = true;
        return false;
    }

    TransactionGuard open(m_DB.get());
    const int32_t savedBefore = m_SaveCount;
    m_Rooted.clear();
    m_PageWaiting.clear();
    const std::vector<QStringView> pieces = LogParser::SplitLog(strLog);
    m_Rooted.reserve(pieces.size());
    // Events are pumped often enough for the progress dialog and its Cancel to stay live, not
    // after every record: a large file would spend its time in the event loop.
    QElapsedTimer sincePump;
    sincePump.start();
    for (size_t n = 0; n < pieces.size(); ++n) {
        const QString i = QString::number(n);
        CMessagePtr msg = oneLine ? AnalyseHitokotoMessage(BBS_ID, pieces[n], ReadMode)
                                  : AnalyseMessage(BBS_ID, pieces[n], ReadMode);
        if (!msg) {
            emit LoadError(BBS_ID, pieces[n].toString(), i + QStringLiteral("件目のログが壊れていました。"));
            m_AnalyseError = true;
        } else {
            m_MaxID = std::max(m_MaxID, msg->ID);
            // A message that answers none is its own thread's root whatever else is stored, and a
            // reply to a lower number stored with its root by this page or file takes that root:
            // both are stored with it, and UpdateThreadInfo handles them as if it had given it.
            int32_t root = msg->RootThread;
            if (root == 0 && (msg->InReplyTo == 0 || msg->InReplyTo == msg->ID)) {
                root = msg->ID;
            } else if (root == 0 && msg->InReplyTo < msg->ID) {
                if (const auto parent = m_Rooted.find(msg->InReplyTo); parent != m_Rooted.end())
                    root = parent->second;
            }
            switch (SaveMessage(*msg, root)) {
            case 0:
                if (root != 0)
                    m_Rooted.emplace(msg->ID, root);
                if (root == 0)
                    m_PageWaiting.push_back({msg->ID, msg->InReplyTo});
                ++m_SaveCount;
                emit Loaded(msg);
                break;
            case 1:
                result = false;
                break;
            default:
                emit LoadError(BBS_ID, pieces[n].toString(),
                               i + QStringLiteral("件目のログをデータベースに登録できませんでした。"));
                m_AnalyseError = true;
                break;
            }
            ++m_AnalyseCount;
            emit StateChanged(i + QStringLiteral("件目を解析中..."), false, false);
        }
        if (sincePump.elapsed() >= kPumpIntervalMs) {
            Interaction::DoEvents();
            sincePump.restart();
        }
        if (m_IsCancel) {
            result = false;
            break;
        }
    }

    emit StateChanged(QStringLiteral("スレッド情報を更新中..."), false, false);
    try {
        UpdateThreadInfo(BBS_ID);
    } catch (const VbError& e) {
        // The messages stay stored; their roots are given by the next page or file.
        ReportError(e);
    }
    emit StateChanged(QStringLiteral("スレッド情報の更新を終了しました。"), false, false);

    open.release();
    try {
        m_DB->CommitTrans();
    } catch (const VbError& e) {
        // Nothing of this page or file was kept: it must not count as received.
        ReportError(e);
        m_RunWaiting.reset();
        m_SaveCount = savedBefore;
        m_AnalyseError = true;
        if (m_IsLoad)
            m_IsError = true;
        try {
            if (m_DB->InTransaction())
                m_DB->Rollback();
        } catch (const VbError&) {
        }
        result = false;
    }
    return result;
}

int32_t CBBS::SaveMessage(const CMessage& Msg, int32_t RootThread)
{
    static const QString sql = QStringLiteral(
        "INSERT INTO Message(BBS_ID, ID, Read, Subject, HomePage, Mail, PostName, PostDate, InReplyTo, Body, RootThread, Mark)"
        " VALUES(?,?,?,?,?,?,?,?,?,?,?,?)");
    // The date is kept to the minute, as the boards write it.
    const QTime time = Msg.PostDate.time();
    const VbDate date = VbDate::fromDate(Msg.PostDate.date(), QTime(time.hour(), time.minute()));
    try {
        m_DB->Execute(sql, dao::dbFailOnError,
                      {Msg.BBS_ID, Msg.ID, Msg.Read, Msg.Subject, Msg.HomePage, Msg.Mail, Msg.PostName,
                       QVariant::fromValue(date), Msg.InReplyTo, Msg.Body, RootThread, Msg.Mark});
    } catch (const VbError& e) {
        return e.Number() == dao::errDuplicateKey ? 1 : 2;
    } catch (const std::exception&) {
        return 2;
    }
    return 0;
}

void CBBS::UpdateThreadInfo(int32_t BBS_ID)
{
    // Rows are handled in rising ID order, each seeing the roots given before it: a reply takes
    // its parent's root as it stands at that moment, its own ID when no parent is stored.
    struct Row {
        int32_t id, inReplyTo, root;
    };
    std::vector<Row> rows;
    if (m_IsLoad && m_RunWaiting) {
        // Later pages of a receive: the rows at 0 are the ones the last page left and this
        // page's own, without asking the table again.
        rows.reserve(m_RunWaiting->size() + m_PageWaiting.size());
        for (const RootWait& w : *m_RunWaiting)
            rows.push_back({w.id, w.inReplyTo, 0});
        for (const RootWait& w : m_PageWaiting)
            rows.push_back({w.id, w.inReplyTo, 0});
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.id < b.id; });
    } else {
        // "BBS_ID + 0" keeps the board's (BBS_ID, ID) index out of it: walking that would read
        // every message of the board on every page, where the RootThread index finds the few
        // rows still at 0.
        auto rs = m_DB->OpenRecordset(
            QStringLiteral("SELECT ID, InReplyTo FROM Message WHERE BBS_ID + 0 = ? AND RootThread = 0 ORDER BY ID"),
            dao::dbOpenSnapshot, {BBS_ID});
        dao::Field& id = rs->Fields(0);
        dao::Field& reply = rs->Fields(1);
        for (; !rs->isEOF(); rs->MoveNext())
            rows.push_back({id.Value().toInt(), reply.Value().toInt(), 0});
        rs->Close();
    }
    // Known again only once every row has its root: an error on the way leaves it unknown.
    m_RunWaiting.reset();
    if (rows.empty()) {
        if (m_IsLoad)
            m_RunWaiting.emplace();
        return;
    }

    // Every row of the board still at 0 is in rows; any other parent is looked up.
    std::unordered_map<int32_t, size_t> pending;
    pending.reserve(rows.size());
    for (size_t k = 0; k < rows.size(); ++k)
        pending.emplace(rows[k].id, k);

    static const QString lookup =
        QStringLiteral("SELECT RootThread FROM Message WHERE BBS_ID = ? AND   ID = ?");
    static const QString update =
        QStringLiteral("UPDATE Message SET RootThread = ? WHERE BBS_ID = ? AND ID = ?");
    // Rows outside the set do not change meanwhile, so each parent is looked up once.
    std::unordered_map<int32_t, std::optional<int32_t>> stored;
    for (Row& r : rows) {
        // 0 means no parent, even on a board that has a message 0; a record naming itself
        // would otherwise wait for its own root for ever.
        if (r.inReplyTo == 0 || r.inReplyTo == r.id) {
            r.root = r.id;
        } else if (auto p = pending.find(r.inReplyTo); p != pending.end()) {
            r.root = rows[p->second].root;
        } else if (auto p = m_Rooted.find(r.inReplyTo); p != m_Rooted.end()) {
            // Stored with its root just now: here it would have been given it only on its turn
            // in ID order, so a reply numbered below it waits as it would have.
            r.root = r.inReplyTo < r.id ? p->second : 0;
        } else {
            auto s = stored.find(r.inReplyTo);
            if (s == stored.end()) {
                std::optional<int32_t> root;
                if (const auto v = m_DB->LookupValue(lookup, {BBS_ID, r.inReplyTo}))
                    root = v->toInt();
                s = stored.emplace(r.inReplyTo, root).first;
            }
            r.root = s->second ? *s->second : r.id;
        }
        if (r.root != 0)
            m_DB->Execute(update, dao::dbFailOnError, {r.root, BBS_ID, r.id});
    }
    if (m_IsLoad) {
        m_RunWaiting.emplace();
        for (const Row& r : rows)
            if (r.root == 0)
                m_RunWaiting->push_back({r.id, r.inReplyTo});
    }
}

// ---------------------------------------------------------------------------------------------
// Import and posting pages

bool CBBS::ImportLog(int32_t BBS_ID, const QString& FileName, bool ReadMode)
{
    if (m_IsLoad || m_IsImport)
        return false;
    m_IsCancel = false;
    m_SaveCount = 0;
    m_IsLoad = false;
    Flag importing(m_IsImport);
    m_AnalyseCount = 0;
    m_MaxID = 0;

    emit StateChanged(FileName + QStringLiteral("の取込中..."), false, false);

    const qsizetype dot = FileName.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? FileName : FileName.mid(dot + 1);
    const bool archive = ext.toUpper() == QLatin1String("LZH");

    // A file removed or locked after it was chosen is told apart from an empty one.
    // The reason is told with the run-time error number of the failed call.
    QFile file(FileName);
    auto unreadable = [&](int error) {
        emit StateChanged(FileName + QStringLiteral("を読み込めませんでした。(")
                              + VbFileError::Message(VbFileError::Number(error, true)) + QLatin1Char(')'),
                          true, true);
        return false;
    };

    QByteArray bytes;
    if (!archive) {
        errno = 0;
        if (!file.open(QIODevice::ReadOnly))
            return unreadable(errno);
        if (file.size() == 0)
            return false;
        errno = 0;
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return unreadable(errno ? errno : EIO);
        file.close();
    } else {
        if (!mdlArchive::IsUnlhaAvailable()) {
            emit StateChanged(QStringLiteral("UNLHA32.DLLが見つからないかもしくはバージョンが古い為、インポートできませんでした｡ "),
                              true, true);
            return false;
        }
        errno = 0;
        if (!file.open(QIODevice::ReadOnly))
            return unreadable(errno);
        file.close();
        bytes = mdlArchive::ExtractArchiveFile(FileName, QStringLiteral("*"));
    }

    // Decoded as a received page is: a byte that does not convert becomes U+FFFD and the rest of
    // the file is kept, so one stray byte never refuses a whole past log.
    const QString text = AnsiCodePage::toUnicode(bytes);
    bytes.clear(); // the file's bytes are not needed while its records are stored

    emit StateChanged(FileName + QStringLiteral("の解析中..."), false, false);
    AnalyseLog(BBS_ID, text, ReadMode);
    if (m_AnalyseError)
        return false;
    emit StateChanged(FileName + QStringLiteral("から") + QString::number(m_SaveCount)
                          + QStringLiteral("件インポートしました。"),
                      false, true);
    return true;
}

bool CBBS::Send(const CMessage& Msg, bool Reply)
{
    CBBSProperty bbs;
    try {
        RequireDatabase();
        bbs.GetProperty(Msg.BBS_ID, m_DB.get());
    } catch (const VbError& e) {
        ReportError(e);
        return false;
    }
    QString address = Reply ? bbs.URL + QStringLiteral("?dousa=res&resno=") + QString::number(Msg.ID)
                            : bbs.URL + QStringLiteral("?dousa=sinki");
    if (bbs.Hitokoto == 0)
        address += QStringLiteral("&l_or_r=0");
    else if (bbs.Hitokoto == 1)
        address += QStringLiteral("&l_or_r=1");
    // The row's address opens as a web page only, never as a local file.
    return mdlExecuteLite::ExecuteWebAddress(address) != 0;
}

// ---------------------------------------------------------------------------------------------
// SQL runner

int32_t CBBS::ExecSQL(QString SQLString)
{
    RequireDatabase();
    try {
        if (m_DB->QueryDef(kTempQuery))
            m_DB->DeleteQueryDef(kTempQuery);
    } catch (const VbError&) {
    }

    std::shared_ptr<dao::QueryDef> query;
    bool removed = false;
    auto removeTemp = [&] {
        if (std::exchange(removed, true))
            return;
        try {
            m_DB->DeleteQueryDef(kTempQuery);
        } catch (const VbError&) {
        }
    };
    try {
        query = m_DB->CreateQueryDef(kTempQuery, SQLString);

        for (dao::Parameter& p : query->Parameters()) {
            bool cancelled = false;
            const QString answer = Interaction::InputBox(p.Name(), mdlApp::GetAppTitle(), QString(), &cancelled);
            p.setValue(cancelled ? QStringLiteral("") : answer);
        }

        const int32_t type = query->Type();
        switch (type) {
        case dao::dbQDelete:
        case dao::dbQUpdate:
        case dao::dbQAppend:
        case dao::dbQMakeTable:
        case dao::dbQDDL:
            query->Execute();
            m_Count = query->RecordsAffected();
            m_CountDue = false;
            break;
        case dao::dbQSelect:
        case dao::dbQCrosstab:
        case dao::dbQSetOperation: {
            CloseLogMessages();
            // Removed first: a write to the database reads every open result to its end.
            removeTemp();
            m_Recordset = query->OpenRecordset();
            for (int k = 0; k < m_Recordset->FieldCount(); ++k)
                m_Fields.push_back(&m_Recordset->Fields(k));

            auto table = m_DB->OpenRecordset(QStringLiteral("SELECT TOP 1 *") + QStringLiteral("  FROM Message"),
                                             dao::dbOpenSnapshot);
            bool same = table->FieldCount() == static_cast<int>(m_Fields.size());
            for (int k = 0; same && k < table->FieldCount(); ++k)
                same = table->Fields(k).Name() == m_Fields[k]->Name();
            m_SQLType = same ? 0 : 1;
            table->Close();

            m_Count = 0;
            m_CountDue = !(m_Recordset->isBOF() && m_Recordset->isEOF());
            break;
        }
        default:
            break;
        }
        removeTemp();
        return type;
    } catch (...) {
        if (query)
            removeTemp();
        throw;
    }
}

void CBBS::ReadRow(CMessage& Msg, bool Body) const
{
    auto field = [this](size_t k) -> QVariant {
        if (k >= m_Fields.size())
            throw dao::DaoError(dao::errItemNotFound, QStringLiteral("コレクションにアイテムが見つかりません。"));
        return m_Fields[k]->Value();
    };
    auto value = [&](size_t k) {
        QVariant v = field(k);
        m_NullsRead = m_NullsRead || IsNull(v);
        return v;
    };
    Msg.BBS_ID = LongOf(value(0));
    Msg.ID = LongOf(value(1));
    Msg.Read = BooleanOf(value(2));
    Msg.Subject = TextOf(field(3));
    Msg.HomePage = TextOf(field(4));
    Msg.Mail = TextOf(field(5));
    Msg.PostName = TextOf(field(6));
    Msg.PostDate = DateOf(value(7));
    Msg.InReplyTo = LongOf(value(8));
    if (Body)
        Msg.Body = TextOf(field(9));
    Msg.RootThread = LongOf(value(10));
    Msg.Mark = LongOf(value(11));
}

CMessagePtr CBBS::MessageFromRow() const
{
    auto msg = std::make_shared<CMessage>();
    ReadRow(*msg);
    return msg;
}

CMessagePtr CBBS::Messages(int32_t Index)
{
    if (!m_Recordset)
        return nullptr;
    m_Recordset->MoveFirst();
    if (Index != 0)
        m_Recordset->Move(Index);
    if (m_Recordset->isBOF() || m_Recordset->isEOF())
        return nullptr;
    return MessageFromRow();
}

CMessagePtr CBBS::GetMessage()
{
    if (!m_Recordset || m_Recordset->isBOF() || m_Recordset->isEOF())
        return nullptr;
    return MessageFromRow();
}

bool CBBS::GetMessage(CMessage& Msg, bool Body)
{
    if (!m_Recordset || m_Recordset->isBOF() || m_Recordset->isEOF())
        return false;
    CMessage row;
    ReadRow(row, Body); // a row that cannot be read leaves Msg as it was
    Msg = std::move(row);
    return true;
}

int32_t CBBS::Count() const
{
    if (m_CountDue && m_Recordset) {
        m_Count = m_Recordset->TotalCount();
        m_CountDue = false;
    }
    return m_Count;
}

void CBBS::CloseLogMessages()
{
    m_NullsRead = false;
    if (!m_Recordset)
        return;
    try {
        Count(); // the count outlives the result
    } catch (const VbError&) {
    }
    m_CountDue = false;
    m_Fields.clear();
    m_Recordset->Close();
    m_Recordset.reset();
}
