#pragma once

#include "engine/CMessage.h"
#include "engine/DatabaseHolder.h"
#include "platform/dao/Database.h"
#include "platform/dao/Field.h"
#include "platform/dao/Recordset.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class Inet;
class VbError;

// The board engine: receives a board's log over HTTP page by page, parses and stores its
// records, imports log files, opens the posting pages and runs SQL for the main window.
// Everything runs on the GUI thread; long work pumps events, so the signals' handlers, a
// progress dialog's Cancel and the main window's closing all run inside LoadBBS/ImportLog.
class CBBS : public QObject {
    Q_OBJECT
public:
    explicit CBBS(QObject* parent = nullptr);
    ~CBBS() override;

    // Request time-out in seconds.
    int32_t Timeout() const;
    void setTimeout(int32_t NewTimeout);

    bool IsLoad() const { return m_IsLoad; }
    bool IsImport() const { return m_IsImport; }
    bool IsError() const { return m_IsError; }
    bool IsCancel() const { return m_IsCancel; }
    // -1 when the last page or file held a broken or unstorable record, else 0.
    int32_t AnalyseError() const { return m_AnalyseError ? -1 : 0; }
    int32_t AnalyseCount() const { return m_AnalyseCount; }
    int32_t SaveCount() const { return m_SaveCount; }

    // The SQL runner's state: SQLType 0 when the last select-type result has exactly the
    // columns of table Message, else 1; Count its rows, or the records the last action query
    // touched; Recordset the open result (nullptr when none).
    int32_t SQLType() const { return m_SQLType; }
    dao::Recordset* Recordset() const { return m_Recordset.get(); }
    // Row Index (0-based) of the open result as a message; nullptr when there is no result or
    // no such row. Throws the database's error on an empty result.
    CMessagePtr Messages(int32_t Index);
    // The result's current row as a message; nullptr when there is none.
    CMessagePtr GetMessage();
    // The same into a message of the caller's (no allocation per row); false, Msg unchanged,
    // when there is none. Without Body, the message's body is left empty (the lists read it
    // only when they show it).
    bool GetMessage(CMessage& Msg, bool Body = true);
    // The rows of a select are counted when first asked for (a caller that reads them all, or
    // only a page of them, need not count them first); the rows read once through
    // Recordset::ReadOnce count as its rows.
    int32_t Count() const;
    // True once a row handed out since the result was opened held a Null in a number, date or
    // Boolean column (read as 0, no date or False): that row is not what the table holds.
    bool NullsRead() const { return m_NullsRead; }

    // The log database to work on. After a compaction the engine already holds the reopened one
    // (mdlMain::ReplaceDatabase); giving it again does no harm.
    void Initialize(dao::DatabasePtr db);
    void CloseLogMessages();
    // Runs any SQL (asking for its parameters through input boxes); the result is the query's
    // type. Database errors reach the caller unchanged (dao::DaoError).
    int32_t ExecSQL(QString SQLString);

    // LoadBBS and ImportLog pump events, so a handler may call them again: while either runs
    // they refuse at once (False, the running work left alone).
    bool ImportLog(int32_t BBS_ID, const QString& FileName, bool ReadMode = false);
    // Does nothing.
    int32_t ExportLog(int32_t BBS_ID, QString FileName);
    // Receives the board's unread (NoReadLoad) or whole log. True when neither cancelled nor
    // failed; then the board's unread position has moved up to the highest number received.
    bool LoadBBS(int32_t BBS_ID, bool NoReadLoad, bool ExitIfMessageFound = false);
    // Stops a running receive or import (and its transfer).
    void Cancel();
    void InitCancel();
    // Opens the board's new-post page, or with Reply the reply page for Msg, in the browser.
    bool Send(const CMessage& Msg, bool Reply);

signals:
    // A parsed record was newly stored.
    void Loaded(const CMessagePtr& Msg);
    // Progress or an error; IsError asks the host to show it as an error, AddLog to log it.
    void StateChanged(const QString& StateMessage, bool IsError, bool AddLog);
    // A record could not be parsed or stored; Msg is its raw text.
    void LoadError(int32_t BBS_ID, const QString& Msg, const QString& ErrorMessage);

private:
    void Inet_StateChanged(int State);
    void ReadResponse();

    bool AnalyseLog(int32_t BBS_ID, const QString& strLog, bool ReadMode);
    CMessagePtr AnalyseMessage(int32_t BBS_ID, QStringView strMessage, bool ReadMode);
    CMessagePtr AnalyseHitokotoMessage(int32_t BBS_ID, QStringView strMessage, bool ReadMode);
    // Msg stored with the given thread root.
    int32_t SaveMessage(const CMessage& Msg, int32_t RootThread);
    void UpdateThreadInfo(int32_t BBS_ID);

    CMessagePtr MessageFromRow() const;
    void ReadRow(CMessage& Msg, bool Body = true) const;
    void RequireDatabase() const;
    void ReportError(const VbError& e);

    int32_t m_AnalyseCount = 0;
    int32_t m_SaveCount = 0;
    bool m_IsLoad = false;
    bool m_IsImport = false;
    bool m_AnalyseError = false;
    bool m_IsCancel = false;
    int32_t m_MaxID = 0;      // highest message number parsed in this receive or import
    int32_t m_PageNumber = 0; // 0-based page being requested
    QString m_Response;       // the last completed body, converted
    bool m_IsError = false;
    std::optional<int32_t> m_RunHitokoto;   // the receiving board's kind, read once per receive
    std::unordered_map<int32_t, int32_t> m_Rooted; // stored by this page or file with their roots
    // A message stored with no thread root yet.
    struct RootWait {
        int32_t id, inReplyTo;
    };
    std::vector<RootWait> m_PageWaiting; // stored so by this page or file
    // During a receive: the board's messages still waiting as the last page left them; none
    // known before the first page, which reads them from the table.
    std::optional<std::vector<RootWait>> m_RunWaiting;

    mutable int32_t m_Count = 0;
    mutable bool m_CountDue = false; // of m_Recordset
    DatabaseHolder m_DB;
    std::unique_ptr<dao::Recordset> m_Recordset;
    int32_t m_SQLType = 0;
    std::vector<dao::Field*> m_Fields;
    mutable bool m_NullsRead = false;

    Inet* m_Inet;
};
