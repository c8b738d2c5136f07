// Like over every body of a large log: the find box's form '*x*' run through the board engine's
// SQL runner (as the query window and the related search run it) and every row of the result
// read, as a whole process. Its baseline is the sqlite3 shell's LIKE over the same file, which
// scans the same bodies and prints the rows it finds:
//
//   bench_like make FILE [COUNT]        a log of COUNT messages (1,000,000) on one board
//   bench_like run FILE [PATTERN]       ExecSQL of the Like query, then every field of every row
//   sqlite3 FILE "SELECT * FROM Message WHERE Body LIKE '%x%'" >/dev/null     the baseline
//
// Time both runs side by side, paired, as whole processes (e.g. /usr/bin/time over several runs).
#include "BenchLog.h"

#include "engine/CBBS.h"
#include "engine/mdlMakeDB.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace {

// About one body in a hundred holds an "x"; the rest are Japanese with some English, as logs are.
QVariantList Row(int id)
{
    QString body = QStringLiteral("> %1番目の書き込みを読みました。\r\n").arg(id - 1)
        + QString(QStringLiteral("本文の一行目です。Some words in English, too.\r\n")).repeated(4);
    if (id % 100 == 0)
        body += QStringLiteral("Look in the box.\r\n");
    if (id % 1000 == 0)
        body += QStringLiteral("髙橋さんへ\r\n");
    return {1, id, -1, QStringLiteral("話題その%1").arg(id), QString(), QString(),
            QStringLiteral("投稿者%1").arg(id % 13), 45000.0 + id / 1000.0, 0, body, id, 0};
}

int Run(const QString& file, const QString& pattern)
{
    dao::DatabasePtr db = mdlMakeDB::OpenLogDatabase(file);
    if (!db) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(file));
        return 1;
    }
    CBBS engine;
    engine.Initialize(db);
    engine.ExecSQL(QStringLiteral("SELECT * FROM Message WHERE Body Like '") + pattern + u'\'');
    qint64 chars = 0;
    if (dao::Recordset* rs = engine.Recordset(); rs && engine.Count() > 0) {
        for (rs->MoveFirst(); !rs->isEOF(); rs->MoveNext())
            for (int f = 0; f < rs->FieldCount(); ++f)
                chars += rs->Fields(f).Value().toString().size();
    }
    std::printf("%d rows, %lld characters\n", engine.Count(), chars);
    engine.CloseLogMessages();
    db->Close();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "make") == 0) {
        const int count = argc > 3 ? std::atoi(argv[3]) : 1000000;
        BenchLog::Make(QString::fromLocal8Bit(argv[2]), count, Row);
        std::printf("made %d messages\n", count);
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "run") == 0)
        return Run(QString::fromLocal8Bit(argv[2]), argc > 3 ? QString::fromUtf8(argv[3]) : QStringLiteral("*x*"));
    std::fprintf(stderr, "usage: %s make FILE [COUNT] | run FILE [PATTERN]\n", argv[0]);
    return 2;
}
