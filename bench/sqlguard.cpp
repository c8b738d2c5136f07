// What a query-window statement that asks for a huge value costs in memory: each statement is
// run as user SQL on a new log (prepared, then its rows read or the action run) and the process's
// peak resident memory (VmHWM, reset before each) is printed before and after, with the error it
// ended in. The refused ones should stay within a few megabytes of where they started (a text
// joined with & is built up to the bound, 64 MB, before it is refused); the last line is a
// Replace the bound lets through, built in full, for scale.
//
//   bench_sqlguard
#include "engine/mdlMakeDB.h"
#include "platform/dao/Database.h"
#include "platform/dao/QueryDef.h"
#include "platform/dao/Recordset.h"

#include "ProcessMemory.h"
#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The statement's error number, 0 when it ran.
int run(dao::Database& db, const QString& sql)
{
    try {
        auto q = db.PrepareUserQuery(sql);
        if (q->Type() == dao::dbQSelect || q->Type() == dao::dbQSetOperation) {
            auto rs = q->OpenRecordset();
            if (!rs->isEOF())
                rs->MoveLast();
            for (int i = 0; !rs->isEOF() && i < rs->FieldCount(); ++i)
                (void)rs->Fields(i).Value();
        } else {
            q->Execute();
        }
    } catch (const dao::DaoError& e) {
        return e.Number();
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    auto db = mdlMakeDB::CreateLogDatabase(dir.filePath(QStringLiteral("log.mdb")));
    db->Execute(QStringLiteral("INSERT INTO Message (BBS_ID, ID, Read, Subject, Body) VALUES (1, 1, 0, 's', 'b')"));
    const char* const statements[] = {
        "SELECT zeroblob(1000000000) AS z FROM BBS",
        "SELECT Replace(Space(1000000), ' ', String(100, 'x')) AS z FROM BBS",
        "SELECT Replace(Space(1000000), ' ', String(1000000, 'x')) AS z FROM BBS",
        "UPDATE Message SET Body = Space(1000000) & Space(1000000) & Space(1000000) & Space(1000000)",
        "UPDATE Message SET Body = Body & Body & Body & Body & Body & Body & Body & Body & Body & Body"
        " & Body & Body & Body & Body & Body & Body & Body & Body & Body & Body",
        "SELECT Replace(Space(100000), ' ', String(100, 'x')) AS z FROM BBS",
    };
    std::printf("%10s %10s %6s  statement\n", "before MB", "after MB", "error");
    for (const char* sql : statements) {
        ProcessMemory::ResetPeak();
        const long before = ProcessMemory::StatusKb("VmHWM");
        const int error = run(*db, QString::fromUtf8(sql));
        const long after = ProcessMemory::StatusKb("VmHWM");
        std::printf("%10.1f %10.1f %6d  %s\n", before / 1024.0, after / 1024.0, error, sql);
    }
    db->Close();
    return 0;
}
