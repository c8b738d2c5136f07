#include "platform/dao/Database.h"
#include "platform/dao/DbEngine.h"
#include "platform/dao/Recordset.h"

#include "support/TempFolder.h"

#include <QProcess>

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

namespace {

constexpr int kRows = 100000;

// Runs the writer until it prints the given line, then kills it with SIGKILL.
void killAt(const QString& file, const QByteArray& line)
{
    QProcess p;
    p.start(QStringLiteral(QUILLET_TEST_PROGRAM_DIR "/dao_writer"), {file, QString::number(kRows)});
    ASSERT_TRUE(p.waitForStarted());
    QByteArray seen;
    while (!seen.contains(line)) {
        ASSERT_TRUE(p.waitForReadyRead(60000)) << seen.toStdString();
        seen += p.readAllStandardOutput();
    }
    ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
}

QString integrity(const QString& file)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr);
    QString result = sqlite3_step(s) == SQLITE_ROW ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)))
                                                   : QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return result;
}

int messages(const QString& file)
{
    auto db = dao::DbEngine::OpenDatabase(file);
    auto rs = db->OpenRecordset(QStringLiteral("SELECT Count(*) AS N FROM Message"), dao::dbOpenSnapshot);
    return rs->Fields(QStringLiteral("N")).Value().toInt();
}

// A kill in the middle of a page's transaction loses that page and nothing else; a kill
// at the commit keeps all of it or none; after the commit all of it.
TEST(DaoCrash, AKilledTransactionLeavesAllOrNone)
{
    TempFolder tmp;
    const QString file = tmp.file("log.mdb");
    killAt(file, "half\n");
    EXPECT_EQ(integrity(file), "ok");
    EXPECT_EQ(messages(file), 0);

    killAt(file, "committing\n");
    EXPECT_EQ(integrity(file), "ok");
    const int n = messages(file);
    EXPECT_TRUE(n == 0 || n == kRows) << n;

    QFile::remove(file);
    killAt(file, "committed\n");
    EXPECT_EQ(integrity(file), "ok");
    EXPECT_EQ(messages(file), kRows);
}

} // namespace
