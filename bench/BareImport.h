#pragma once
// The plainest import of log text, the benchmarks' yardstick, sharing no code with the program:
// its own CP932 decoding (one iconv call), record split and field parse, the log's table as the
// program lays it out (its columns, collations and size checks; its key, RootThread, (BBS_ID, ID)
// and unread indexes; WAL journal, synchronous=NORMAL, as the program stores), thread roots
// given in memory (rising ID order: a reply takes its parent's root, anything else its own ID)
// and one prepared INSERT for every row, its texts bound as UTF-8.
#include <QByteArray>
#include <QString>
#include <QStringEncoder>
#include <QStringView>

#include <iconv.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace BareImport {

inline bool Check(int rc, sqlite3* db, const char* what)
{
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW)
        return true;
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    return false;
}

// A new database file holding the log's table and nothing else.
inline sqlite3* CreateFile(const QByteArray& path)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.constData(), &db);
    Check(sqlite3_exec(db,
                       "PRAGMA journal_mode = WAL;"
                       "PRAGMA synchronous = NORMAL;"
                       "CREATE TABLE Message(BBS_ID INTEGER, ID INTEGER, Read BOOLEAN,"
                       " Subject TEXT COLLATE NOCASE CHECK(length(Subject) <= 255),"
                       " Homepage TEXT COLLATE NOCASE CHECK(length(Homepage) <= 255),"
                       " Mail TEXT COLLATE NOCASE CHECK(length(Mail) <= 255),"
                       " PostName TEXT COLLATE NOCASE CHECK(length(PostName) <= 255),"
                       " PostDate DATETIME, InReplyTo INTEGER, Body TEXT COLLATE NOCASE, RootThread INTEGER,"
                       " Mark INTEGER);"
                       "CREATE UNIQUE INDEX Message_Key ON Message(ID, BBS_ID);"
                       "CREATE INDEX Message_Root ON Message(RootThread);"
                       "CREATE INDEX Message_Board ON Message(BBS_ID, ID);"
                       "CREATE INDEX Message_Unread ON Message(BBS_ID, Read) WHERE Read = 0;",
                       nullptr, nullptr, nullptr),
          db, "create");
    return db;
}

inline QString DecodeCp932(const QByteArray& bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    iconv_t cd = iconv_open("UTF-16LE", "CP932");
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char* o = reinterpret_cast<char*>(out.data());
    size_t oLeft = size_t(out.size()) * 2;
    while (inLeft > 0 && iconv(cd, &in, &inLeft, &o, &oLeft) == size_t(-1)) {
        const char16_t bad = 0xFFFD;
        std::memcpy(o, &bad, 2);
        o += 2;
        oLeft -= 2;
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    out.truncate((o - reinterpret_cast<char*>(out.data())) / 2);
    return out;
}

// Every CR LF, lone CR and lone LF as CR LF.
inline QString CrLf(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            out += QStringLiteral("\r\n");
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}

struct Row {
    int32_t id = 0, inReplyTo = 0;
    QStringView subject, homePage, mail, name, body;
    double date = 0;
};

// "yyyy/mm/dd（…） hh:mm[:ss]" as days since 1899-12-30, to the minute; false when it is not.
inline bool ParseDate(QStringView v, double* out)
{
    const qsizetype open = v.indexOf(u'（');
    const qsizetype close = v.indexOf(u'）');
    if (open < 0 || close < open)
        return false;
    int n[5] = {0, 0, 0, 0, 0};
    int k = 0;
    bool inNumber = false;
    for (QStringView part : {v.left(open), v.mid(close + 1)}) {
        for (QChar c : part) {
            if (c >= u'0' && c <= u'9') {
                if (!inNumber && k == 5)
                    break;
                if (!inNumber)
                    ++k;
                inNumber = true;
                n[k - 1] = n[k - 1] * 10 + (c.unicode() - u'0');
            } else {
                inNumber = false;
            }
        }
        inNumber = false;
    }
    if (k < 5 || n[1] < 1 || n[1] > 12 || n[2] < 1 || n[2] > 31 || n[3] > 23 || n[4] > 59)
        return false;
    // days from the civil date (proleptic Gregorian), then from 1899-12-30
    const int y = n[1] <= 2 ? n[0] - 1 : n[0];
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (n[1] + (n[1] > 2 ? -3 : 9)) + 2) / 5 + n[2] - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long days = long(era) * 146097 + doe - 719468; // since 1970-01-01
    *out = double(days + 25569) + (n[3] * 60 + n[4]) / 1440.0;
    return true;
}

inline bool ToInt(QStringView v, int32_t* out)
{
    bool ok = false;
    *out = v.isEmpty() ? 0 : v.toInt(&ok);
    return v.isEmpty() || ok;
}

// An ordinary board's record: seven labelled lines, one unused, then the body.
inline bool ParseRecord(QStringView r, Row* row)
{
    static const int widths[7] = {7, 6, 10, 7, 7, 7, 8};
    QStringView value[7];
    qsizetype at = 0;
    for (int line = 0; line < 8; ++line) {
        const qsizetype end = r.indexOf(u"\r\n", at);
        if (end < 0)
            return false;
        if (line < 7)
            value[line] = r.mid(at, end - at).mid(std::min<qsizetype>(widths[line], end - at));
        at = end + 2;
    }
    row->body = r.mid(at);
    row->subject = value[1];
    row->homePage = value[2];
    row->mail = value[3];
    row->name = value[4];
    return !value[0].isEmpty() && ToInt(value[0], &row->id) && ToInt(value[6], &row->inReplyTo)
        && ParseDate(value[5], &row->date);
}

// Stores log text (already decoded, CR LF line ends) for one board into an open database; the
// caller owns the transaction. Roots given so far are kept across calls, as in the table.
class Importer {
public:
    explicit Importer(sqlite3* db) : db_(db)
    {
        Check(sqlite3_prepare_v2(db,
                                 "INSERT INTO Message(BBS_ID, ID, Read, Subject, Homepage, Mail, PostName, PostDate,"
                                 " InReplyTo, Body, RootThread, Mark) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)",
                                 -1, &st_, nullptr),
              db, "prepare");
    }
    ~Importer() { sqlite3_finalize(st_); }
    Importer(const Importer&) = delete;
    Importer& operator=(const Importer&) = delete;

    // The rows stored.
    int Store(int BBS_ID, const QString& text)
    {
        static const QString separator =
            QStringLiteral("\r\n===--+--+--+--+--+--+--+--+--+--+--+--+--===\r\n");
        std::vector<Row> rows;
        const QStringView all(text);
        for (qsizetype at = 0, end; (end = all.indexOf(separator, at)) >= 0; at = end + separator.size()) {
            Row row;
            if (ParseRecord(all.mid(at, end - at), &row))
                rows.push_back(row);
        }
        std::vector<size_t> order(rows.size());
        for (size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rows[a].id < rows[b].id; });
        for (size_t k : order) {
            const Row& m = rows[k];
            auto p = m.inReplyTo ? roots_.find(m.inReplyTo) : roots_.end();
            roots_[m.id] = p != roots_.end() ? p->second : m.id;
        }
        int stored = 0;
        for (const Row& m : rows) {
            sqlite3_bind_int(st_, 1, BBS_ID);
            sqlite3_bind_int(st_, 2, m.id);
            sqlite3_bind_int(st_, 3, 0);
            bindText(4, m.subject);
            bindText(5, m.homePage);
            bindText(6, m.mail);
            bindText(7, m.name);
            sqlite3_bind_double(st_, 8, m.date);
            sqlite3_bind_int(st_, 9, m.inReplyTo);
            bindText(10, m.body);
            sqlite3_bind_int(st_, 11, roots_[m.id]);
            sqlite3_bind_int(st_, 12, 0);
            const bool ok = Check(sqlite3_step(st_), db_, "insert");
            sqlite3_reset(st_);
            if (!ok)
                break;
            ++stored;
        }
        return stored;
    }

private:
    // Each slot's UTF-8 stays in its own buffer until the row is stored.
    void bindText(int slot, QStringView s)
    {
        QByteArray& b = utf8_[slot];
        b.resize(utf8Encoder_.requiredSpace(s.size()));
        const char* end = utf8Encoder_.appendToBuffer(b.data(), s);
        sqlite3_bind_text(st_, slot, b.constData(), int(end - b.constData()), SQLITE_STATIC);
    }
    sqlite3* db_;
    QStringEncoder utf8Encoder_{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    QByteArray utf8_[12];
    sqlite3_stmt* st_ = nullptr;
    std::unordered_map<int32_t, int32_t> roots_;
};

} // namespace BareImport
