// Stores rows into a log database in one transaction and reports how far it got on stdout,
// so that a test can kill it at a known point: "half" halfway, "committing" just before the
// commit, "committed" after it. Arguments: database file, number of rows.
#include "engine/mdlMakeDB.h"
#include "platform/VbDate.h"
#include "platform/dao/DbEngine.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const QString file = QString::fromLocal8Bit(argv[1]);
    const int count = atoi(argv[2]);
    dao::DatabasePtr db = QFile::exists(file) ? dao::DbEngine::OpenDatabase(file) : mdlMakeDB::CreateLogDatabase(file);
    if (!db)
        return 1;
    const QString insert = QStringLiteral(
        "INSERT INTO Message(BBS_ID, ID, Read, Subject, HomePage, Mail, PostName, PostDate, InReplyTo, Body, RootThread, Mark)"
        " VALUES(?,?,?,?,?,?,?,?,?,?,?,?)");
    const QVariant date = QVariant::fromValue(VbDate::now());
    const QString body = QString(200, u'本');
    db->BeginTrans();
    for (int i = 1; i <= count; ++i) {
        db->Execute(insert, dao::dbFailOnError,
                    {3, i, false, QStringLiteral("件名"), QString(), QString(), QStringLiteral("名前"), date, 0, body, 0, 0});
        if (i == count / 2) {
            std::fputs("half\n", stdout);
            std::fflush(stdout);
        }
    }
    std::fputs("committing\n", stdout);
    std::fflush(stdout);
    db->CommitTrans();
    std::fputs("committed\n", stdout);
    std::fflush(stdout);
    pause(); // until killed
    return 0;
}
