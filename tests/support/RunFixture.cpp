/*
 * Connects the reader fixture to a local sample board, so that a test can receive messages over
 * HTTP. A test usually writes settings and opens the window with startOn3, then directs a board at
 * the server with pointBoard, which needs the open database. Afterwards countOf shows what was
 * stored and requested shows what was asked of the server.
 */
#include "support/RunFixture.h"

#include "engine/CBBSProperty.h"
#include "engine/mdlMain.h"
#include "mainwindow/frmView.h"
#include "mainwindow/mdlFormVariable.h"
#include "platform/AnsiCodePage.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "support/LogRecords.h"

#include <QFile>

void RunFixture::SetUp()
{
    ReaderFixture::SetUp();
    ASSERT_TRUE(server.isRunning());
}

frmView* RunFixture::startOn3(const QByteArray& optionLines)
{
    // The extra lines come last so that they still belong to section Option.
    writeIni(QByteArray("[Option]\r\nBBS_ID=3\r\nTimeout=10\r\n") + optionLines);
    return StartWindow();
}

void RunFixture::pointBoard(int32_t id, const QStringList& switches, int32_t unread)
{
    mdlMain::gDB->Execute(QStringLiteral("UPDATE BBS SET URL = ? WHERE BBS_ID = ?"), dao::dbFailOnError,
                          {server.boardUrl(switches), id});
    CBBSProperty p;
    p.GetProperty(id, mdlMain::gDB);
    p.setNoReadPoint(unread);
    // The current board holds its own loaded record, which would keep the old address and unread
    // position.
    if (mdlFormVariable::gCurBBS && mdlMain::gBBS_ID == id)
        mdlFormVariable::gCurBBS->GetProperty(id, mdlMain::gDB);
}

int32_t RunFixture::countOf(int32_t id) const
{
    auto rs = mdlMain::gDB->OpenRecordset(QStringLiteral("SELECT Count(*) FROM Message WHERE BBS_ID = ?"),
                                          dao::dbOpenSnapshot, {id});
    return rs->Fields(0).Value().toInt();
}

bool RunFixture::requested(const QString& prefix)
{
    for (const SampleBoard::Request& r : server.requests())
        if (r.path.startsWith(QLatin1Char('/') + prefix))
            return true;
    return false;
}

QString RunFixture::writeLog(const QString& name, int32_t first, int32_t last, const QString& brokenDateAt)
{
    QList<LogRecords::Record> records;
    // Records run from the highest id down: first 3 and last 5 give 5, 4, 3. With last below first
    // the file is empty.
    for (int32_t id = last; id >= first; --id) {
        LogRecords::Record r;
        r.id = id;
        r.subject = QStringLiteral("過去ログ%1").arg(id);
        // Compared as text, so the empty default matches no id.
        if (QString::number(id) == brokenDateAt)
            r.date = QStringLiteral("壊れた日付");
        records << r;
    }
    const QString path = tmp.file(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(AnsiCodePage::fromUnicode(records.isEmpty() ? QString() : LogRecords::LogText(records)));
    return path;
}
