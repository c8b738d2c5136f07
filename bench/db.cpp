// Storing messages: 100k INSERTs of the message-storing statement, with bound values, inside
// one transaction, through the layer (Database::Execute) on a new log and through a bare sqlite3
// prepared-statement loop, its texts bound as UTF-8, on the program's table as BareImport.h lays
// it out (its four indexes, WAL journal, synchronous=NORMAL). Prints both times and their ratio.
//
// A board's page: the newest 400 messages of a 500-message board (the main window's query),
// read through the layer from a file of 1M messages, against the same query on a file that
// holds only that board's 500.
#include "engine/mdlMakeDB.h"
#include "platform/VbDate.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include "BareImport.h"

#include <cstdio>

namespace {

constexpr int kRows = 100000;

const char* const kInsert =
    "INSERT INTO Message(BBS_ID, ID, Read, Subject, HomePage, Mail, PostName, PostDate, InReplyTo, Body, RootThread, Mark)"
    " VALUES(?,?,?,?,?,?,?,?,?,?,?,?)";

struct Row {
    QString subject = QStringLiteral("Re: 週末の集まりについて");
    QString homepage = QStringLiteral("http://www.example/~user/");
    QString mail = QStringLiteral("user@example");
    QString name = QStringLiteral("投稿者の名前");
    QString body = QString(QStringLiteral("本文の一行目です。\r\n")).repeated(12);
    double date = VbDate::fromDate(QDate(2024, 5, 6), QTime(7, 8)).value;
};

double viaLayer(const QString& file, const Row& r)
{
    auto db = mdlMakeDB::CreateLogDatabase(file);
    const QString sql = QString::fromLatin1(kInsert);
    const QVariant date = QVariant::fromValue(VbDate(r.date));
    QElapsedTimer t;
    t.start();
    db->BeginTrans();
    for (int i = 1; i <= kRows; ++i)
        db->Execute(sql, dao::dbFailOnError,
                    {3, i, false, r.subject, r.homepage, r.mail, r.name, date, i - 1, r.body, 0, 0});
    db->CommitTrans();
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    db->Close();
    return ms;
}

void bindText(sqlite3_stmt* s, int slot, const QString& v)
{
    const QByteArray utf8 = v.toUtf8();
    sqlite3_bind_text(s, slot, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

double bare(const QString& file, const Row& r)
{
    sqlite3* db = BareImport::CreateFile(QFile::encodeName(file));
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, kInsert, -1, &s, nullptr);
    QElapsedTimer t;
    t.start();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (int i = 1; i <= kRows; ++i) {
        sqlite3_bind_int(s, 1, 3);
        sqlite3_bind_int(s, 2, i);
        sqlite3_bind_int(s, 3, 0);
        bindText(s, 4, r.subject);
        bindText(s, 5, r.homepage);
        bindText(s, 6, r.mail);
        bindText(s, 7, r.name);
        sqlite3_bind_double(s, 8, r.date);
        sqlite3_bind_int(s, 9, i - 1);
        bindText(s, 10, r.body);
        sqlite3_bind_int(s, 11, 0);
        sqlite3_bind_int(s, 12, 0);
        if (sqlite3_step(s) != SQLITE_DONE)
            std::fprintf(stderr, "bare insert failed: %s\n", sqlite3_errmsg(db));
        sqlite3_reset(s);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return ms;
}

constexpr int kBoardMessages = 500;
constexpr int kFileMessages = 1000000;
constexpr int kPage = 400;

// The board 3 gets kBoardMessages messages spread over the file's ID range; the other
// boards the rest, so that the board's messages sit among everyone else's.
void fillFile(const QString& file, int total, const Row& r)
{
    mdlMakeDB::CreateLogDatabase(file)->Close();
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, kInsert, -1, &s, nullptr);
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    const QString shortBody = QStringLiteral("本文");
    const int step = std::max(1, total / kBoardMessages);
    for (int i = 0; i < total; ++i) {
        const bool ours = total == kBoardMessages || i % step == 0;
        sqlite3_bind_int(s, 1, ours ? 3 : 4 + i % 12);
        sqlite3_bind_int(s, 2, i + 1);
        sqlite3_bind_int(s, 3, 0);
        bindText(s, 4, r.subject);
        bindText(s, 5, r.homepage);
        bindText(s, 6, r.mail);
        bindText(s, 7, r.name);
        sqlite3_bind_double(s, 8, r.date);
        sqlite3_bind_int(s, 9, 0);
        bindText(s, 10, ours ? r.body : shortBody);
        sqlite3_bind_int(s, 11, 0);
        sqlite3_bind_int(s, 12, 0);
        if (sqlite3_step(s) != SQLITE_DONE)
            std::fprintf(stderr, "fill failed: %s\n", sqlite3_errmsg(db));
        sqlite3_reset(s);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(s);
    sqlite3_close(db);
}

// The best of five runs of the page query, every row and column read.
double pageQuery(const QString& file, int* rows)
{
    auto db = mdlMakeDB::OpenLogDatabase(file);
    const QString sql = QStringLiteral("SELECT TOP %1 *  FROM Message WHERE BBS_ID = 3 ORDER BY ID DESC").arg(kPage);
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        auto rs = db->OpenRecordset(sql, dao::dbOpenSnapshot);
        int n = 0;
        for (; !rs->isEOF(); rs->MoveNext(), ++n)
            for (int c = 0; c < rs->FieldCount(); ++c)
                (void)rs->Fields(c).Value();
        rs->Close();
        best = std::min(best, static_cast<double>(t.nsecsElapsed()) / 1e6);
        *rows = n;
    }
    db->Close();
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const Row row;
    // one warm-up round each, then the measured ones
    double layer = 1e300, raw = 1e300;
    for (int round = 0; round < 3; ++round) {
        layer = std::min(layer, viaLayer(dir.filePath(QStringLiteral("layer%1.mdb").arg(round)), row));
        raw = std::min(raw, bare(dir.filePath(QStringLiteral("bare%1.mdb").arg(round)), row));
    }
    std::printf("rows: %d\n", kRows);
    std::printf("layer (Database::Execute, bound): %.1f ms (%.0f rows/s)\n", layer, kRows / layer * 1000);
    std::printf("bare sqlite3 loop:                %.1f ms (%.0f rows/s)\n", raw, kRows / raw * 1000);
    std::printf("layer speed / bare speed: %.0f%%\n", raw / layer * 100);

    const Row page;
    const QString big = dir.filePath(QStringLiteral("big.mdb"));
    const QString alone = dir.filePath(QStringLiteral("alone.mdb"));
    fillFile(big, kFileMessages, page);
    fillFile(alone, kBoardMessages, page);
    int bigRows = 0, aloneRows = 0;
    const double inBig = pageQuery(big, &bigRows);
    const double inAlone = pageQuery(alone, &aloneRows);
    std::printf("board page (TOP %d of a %d-message board):\n", kPage, kBoardMessages);
    std::printf("  in a file of %d messages: %.1f ms (%d rows)\n", kFileMessages, inBig, bigRows);
    std::printf("  in a file of that board alone: %.1f ms (%d rows)\n", inAlone, aloneRows);
    return 0;
}
