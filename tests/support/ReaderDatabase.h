#pragma once

#include "engine/mdlMakeDB.h"
#include "platform/dao/Database.h"

#include <QString>

#include <cstdint>

// The reader's sample log: three listed boards with 5,000 messages between them (used by the
// tests' fixture, the benchmarks and the screenshot program).
namespace ReaderDatabase {

struct Board {
    int32_t id;
    const char* name;
    int32_t listOrder;
    int32_t messages; // numbered 1..messages
};
// 3,000, 1,500 and 500 messages. In every board the messages up to number (messages - 40) are
// read, every seventh replies to the one before it, every 50th carries mark 1, and every reply
// quotes a line of the message it replies to.
inline constexpr Board kBoards[3] = {
    {1, "雑談掲示板", 0, 3000},
    {2, "技術&質問", 1, 1500},
    {3, "ひとこと広場", 2, 500},
};
inline constexpr int32_t kMessages = 5000;

// False when the file could not be made.
inline bool Make(const QString& FileName)
{
    dao::DatabasePtr db = mdlMakeDB::CreateLogDatabase(FileName);
    if (!db)
        return false;
    db->BeginTrans();
    db->Execute(QStringLiteral("DELETE FROM BBS"));
    for (const Board& b : kBoards) {
        const QString ident = QStringLiteral("board%1").arg(b.id);
        db->Execute(QStringLiteral("INSERT INTO BBS VALUES(?, ?, ?, ?, ?, 100, -1, True, ?, '', ?)"),
                    0, {b.id, QString::fromUtf8(b.name), QStringLiteral("B%1").arg(b.id),
                        QStringLiteral("http://127.0.0.1:9/cgi-bin/%1.cgi").arg(ident),
                        QStringLiteral("http://127.0.0.1:9/howto/%1.html").arg(ident), b.listOrder, ident});
        for (int32_t id = 1; id <= b.messages; ++id) {
            const bool reply = id > 1 && id % 7 == 0;
            const int32_t parent = reply ? id - 1 : 0;
            QString body = QStringLiteral("こんにちは、%1番目の書き込みです。\r\n").arg(id);
            if (reply)
                body = QStringLiteral("> %1番目の書き込みを読みました。\r\n>> 引用の引用\r\n").arg(parent) + body +
                       QStringLiteral("日本語の本文が正しく表示されるかの確認。");
            else
                body += QStringLiteral("今日は良い天気ですね。\r\n掲示板のテスト用の本文です。");
            const double date = 45000.0 + id / 100.0;
            db->Execute(QStringLiteral("INSERT INTO Message VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"), 0,
                        {b.id, id, id <= b.messages - 40 ? -1 : 0,
                         reply ? QStringLiteral("Re: 話題その%1").arg(parent) : QStringLiteral("話題その%1").arg(id),
                         id % 11 == 0 ? QStringLiteral("http://example.com/~user%1/").arg(id % 13) : QString(),
                         id % 5 == 0 ? QStringLiteral("user%1@example.com").arg(id % 13) : QString(),
                         QStringLiteral("投稿者%1").arg(id % 13), date, parent, body,
                         reply ? parent : id, id % 50 == 0 ? 1 : 0});
        }
    }
    db->CommitTrans();
    db->Close();
    return true;
}

} // namespace ReaderDatabase
