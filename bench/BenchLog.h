#pragma once
// What the window benchmarks share: a log of one board made row by row, and a stopwatch.
#include "engine/mdlMakeDB.h"
#include "platform/dao/Database.h"

#include <QElapsedTimer>
#include <QString>
#include <QVariantList>

#include <functional>

namespace BenchLog {

// A new log at file holding board 1 ('bench') and messages 1..count, each the twelve values
// Row gives for its number, stored in one transaction.
inline void Make(const QString& file, int count, const std::function<QVariantList(int id)>& Row)
{
    auto db = mdlMakeDB::CreateLogDatabase(file);
    db->BeginTrans();
    db->Execute(QStringLiteral("DELETE FROM BBS"));
    db->Execute(QStringLiteral("INSERT INTO BBS VALUES(1, 'bench', 'B1', 'http://127.0.0.1:9/b.cgi', "
                               "'http://127.0.0.1:9/b.html', 100, -1, True, 0, '', 'b1')"));
    for (int id = 1; id <= count; ++id)
        db->Execute(QStringLiteral("INSERT INTO Message VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"), 0, Row(id));
    db->CommitTrans();
    db->Close();
}

// Milliseconds f took.
inline double Ms(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

} // namespace BenchLog
