#pragma once
// What the benchmarks share: a log of one board made row by row, a record of the log layout
// for generated log files, and a stopwatch.
#include "engine/mdlMakeDB.h"
#include "platform/dao/Database.h"

#include <QElapsedTimer>
#include <QString>
#include <QVariantList>

#include <functional>

namespace BenchLog {

// Record n of a generated log file: varied bodies, replies to earlier numbers, dates a few
// minutes apart.
inline QString Record(int n)
{
    const QString reply = n % 3 == 0 && n > 1 ? QString::number(n - 1 - n % 7) : QString();
    QString body;
    for (int line = 0; line < 1 + n % 6; ++line)
        body += QStringLiteral("%1番目の投稿の%2行目です。引用や返事の文章がここに続きます。\r\n").arg(n).arg(line + 1);
    body += QStringLiteral("> 引用された行 ①②③");
    const int minutes = n * 7;
    return QStringLiteral("記事番号　　：%1\r\n題名　　　：題名%1 It's a | test\r\n"
                          "ホームページ　　　：http://example.jp/~user%2/\r\nメール　　　：user%2@example.jp\r\n"
                          "投稿者　　　：投稿者%2\r\n投稿日　　　：%3/%4/%5（月） %6:%7:00\r\n返信元　　　　：%8\r\n本文\r\n%9")
        .arg(n)
        .arg(n % 500)
        .arg(2000 + minutes / 525600)
        .arg(1 + minutes / 43200 % 12, 2, 10, QLatin1Char('0'))
        .arg(1 + minutes / 1440 % 28, 2, 10, QLatin1Char('0'))
        .arg(minutes / 60 % 24, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'))
        .arg(reply)
        .arg(body);
}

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
