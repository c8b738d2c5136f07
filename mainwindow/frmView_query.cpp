// The query window command, the query for the selected text, and the related search: the
// thread of a referenced message in the result list.
#include "mainwindow/frmView.h"

#include "common/mdlApp.h"
#include "dialogs/frmSQL.h"
#include "engine/CMessage.h"
#include "engine/mdlMain.h"
#include "mainwindow/MessageListModel.h"
#include "mainwindow/mdlFormVariable.h"
#include "platform/Interaction.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"

#include <QComboBox>

#include <limits>
#include <optional>

using namespace mdlFormVariable;
using mdlMain::gBBS_ID;
using mdlMain::gDB;

namespace {

// Serves both as the line break in the query texts and as the line end that is cut from a
// selection.
const QString kCrLf = QStringLiteral("\r\n");

// A text as it stands inside an SQL text literal.
QString SqlText(QString text)
{
    // Doubling the quote keeps it from ending the literal: O'Neil becomes O''Neil.
    return text.replace(QLatin1Char('\''), QStringLiteral("''"));
}

// Text matched literally between the wildcards of a Like pattern.
QString LikeLiteral(QString text)
{
    // The bracket must be replaced first, because the other steps add brackets of their own.
    // "a[b*" becomes "a[[]b*" and then "a[[]b[*]". In the reverse order the brackets around the
    // star would be escaped too.
    text.replace(QStringLiteral("["), QStringLiteral("[[]"));
    text.replace(QStringLiteral("#"), QStringLiteral("[#]"));
    text.replace(QStringLiteral("*"), QStringLiteral("[*]"));
    text.replace(QStringLiteral("?"), QStringLiteral("[?]"));
    return text;
}

// Accepts ASCII digits only, unlike QChar::isDigit, because ReferenceNumber subtracts '0' to get
// each value.
bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// A message number: digits only, within the 32-bit range.
std::optional<int32_t> ReferenceNumber(const QString& text)
{
    // Ten digits are enough for 2147483647 and can't overflow the 64-bit sum. Leading zeros count
    // towards the limit.
    if (text.isEmpty() || text.size() > 10)
        return std::nullopt;
    qint64 n = 0;
    for (QChar c : text) {
        if (!IsDigit(c))
            return std::nullopt;
        n = n * 10 + (c.unicode() - '0');
    }
    // Ten digits can still be too large: 2147483648 is refused here.
    if (n > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(n);
}

} // namespace

// Opens the query window again with the user's last text until a query succeeds or the window
// returns an empty text. SQL changes only on success, so callers can store it as the last query
// when the result is true.
bool frmView::RunQueryWindow(QString& SQL)
{
    NestedWork busy;
    QString text = SQL;
    for (;;) {
        text = frmSQL::Instance()->ShowSQL(text, this);
        // A close asked for meanwhile runs nothing more.
        if (text.isEmpty() || unloaded_ || closePending_)
            return false;
        if (ShowSQLResult(text, 1)) {
            SQL = text;
            return true;
        }
    }
}

void frmView::mnuMsgQuery_Click()
{
    // The last successful query is offered again. Without one, the window starts with all messages
    // of the current board.
    QString sql = gLastQuery;
    if (sql.isEmpty())
        sql = QStringLiteral("SELECT *") + kCrLf + QStringLiteral("  FROM Message") + kCrLf +
              QStringLiteral(" WHERE BBS_ID = ") + QString::number(gBBS_ID) + kCrLf + QStringLiteral(";");
    if (RunQueryWindow(sql))
        gLastQuery = sql;
}

void frmView::mnuTextFind_Click()
{
    QString selection = SelectedViewText();
    // The view ends every line, the last one too, with a line end the body need not have.
    if (selection.endsWith(kCrLf))
        selection.chop(kCrLf.size());
    // The selection is escaped twice, once for the Like wildcards and once for the quotes, so that
    // it is searched for as plain text.
    QString sql = QStringLiteral("SELECT *") + kCrLf + QStringLiteral("  FROM Message") + kCrLf +
                  QStringLiteral(" WHERE BBS_ID = ") + QString::number(gBBS_ID) + kCrLf +
                  QStringLiteral("   AND Body Like '*") + SqlText(LikeLiteral(selection)) + QStringLiteral("*'") +
                  kCrLf + QStringLiteral(";");
    if (!RunQueryWindow(sql))
        return;
    // The find box and the stored query change only after a search that ran, so a cancelled window
    // leaves both as they were.
    cmbFindText->setEditText(selection);
    gLastQuery = sql;
}

// Splits the text into a board name and a message number, then lists that message's thread in list
// 1 and shows the message. A '#' is preferred as the divider, then a space, then the first digit:
// "Foo#12", "Foo 12" and "Foo12" all give "Foo" and 12. With "#12" or "12" the name is empty and
// DefaultBBS_ID is used.
void frmView::RelateSearch(int32_t DefaultBBS_ID, const QString& Text)
{
    const QString s = Text.trimmed();
    QString board, number;
    qsizetype at = s.indexOf(QLatin1Char('#'));
    if (at < 0)
        at = s.indexOf(QLatin1Char(' '));
    if (at >= 0) {
        board = s.left(at).trimmed();
        number = s.mid(at + 1).trimmed();
    } else {
        at = 0;
        while (at < s.size() && !IsDigit(s[at]))
            ++at;
        if (at < s.size()) {
            board = s.left(at).trimmed();
            number = s.mid(at).trimmed();
        } else {
            // Without a digit the whole text is passed on as the number, which ReferenceNumber
            // then refuses.
            number = s;
        }
    }
    const std::optional<int32_t> id = ReferenceNumber(number);
    if (!id) {
        Interaction::MsgBox(QStringLiteral("関連検索のできる文字列ではありませんでした。"), Interaction::vbInformation,
                            mdlApp::GetAppTitle());
        return;
    }

    // The default also stays when no board matches the name. If several match, the first row
    // returned is taken.
    int32_t bbs = DefaultBBS_ID;
    if (!board.isEmpty()) {
        const QString pattern = SqlText(LikeLiteral(board));
        auto rs = gDB->OpenRecordset(QStringLiteral("SELECT *") + QStringLiteral("  FROM BBS") +
                                         QStringLiteral(" WHERE BBS_Name Like '*") + pattern + QStringLiteral("*'") +
                                         QStringLiteral("    OR ShortName Like '*") + pattern + QStringLiteral("*'"),
                                     dao::dbOpenSnapshot);
        if (!rs->isEOF())
            bbs = rs->Fields(QStringLiteral("BBS_ID")).Value().toInt();
        rs->Close();
    }

    // Only the messages of that board: another board may have a thread under the same root.
    const QString b = QString::number(bbs);
    // The inner query finds the root of the given message, the outer one everything under that
    // root. If message 57 has root 50, all messages with root 50 are listed. An unknown number
    // gives no root, so nothing matches.
    ShowSQLResult(QStringLiteral("SELECT *") + QStringLiteral("  FROM Message") + QStringLiteral(" WHERE RootThread = ") +
                      QStringLiteral("  (SELECT RootThread") + QStringLiteral("     FROM Message") +
                      QStringLiteral("    WHERE BBS_ID = ") + b + QStringLiteral("     AND ID     = ") +
                      QString::number(*id) + QStringLiteral("  )") + QStringLiteral("   AND BBS_ID = ") + b,
                  1);
    ResetColumnSort(1, 0);
    SortByThread(1);

    UnselectAll(1);
    const QString key = CMessage::MakeKey(bbs, *id);
    if (MessageListModel* m = ListModel(1)) {
        // The row is looked up by key after the sorting, since a row number from before it could
        // point to another message.
        const int row = m->rowOfKey(key);
        if (row >= 0)
            ShowMessage(1, row, false);
    }
}

void frmView::mnuMsgRelate_Click()
{
    MessageListModel* m = ListModel(ListMode);
    const int row = SelectedRow(ListMode);
    if (!m || row < 0)
        return;
    int32_t bbs = 0, id = 0;
    if (!CMessage::ParseKey(m->key(row), &bbs, &id))
        return; // a plain query row refers to nothing
    // The leading '#' leaves the board name empty, so RelateSearch stays with the board taken from
    // the row's key.
    RelateSearch(bbs, QStringLiteral("#") + m->subItem(row, MessageListModel::colID));
}

void frmView::mnuPopupRelate_Click() { mnuMsgRelate_Click(); }

// No line end has to be cut here as in mnuTextFind_Click, because RelateSearch trims the text
// itself.
void frmView::mnuTextRelate_Click() { RelateSearch(gBBS_ID, SelectedViewText()); }
