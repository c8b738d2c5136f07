#pragma once
// The plainest import of log text, shared by the benchmarks as their yardstick: decode CP932 with
// one iconv call, split and parse the records, give each its thread root in memory (rising ID
// order: a reply takes its parent's root, anything else its own ID) and insert every row with
// its root through one prepared statement. No events, no checks beyond SQLite's own.
#include "engine/LogParser.h"

#include <QByteArray>
#include <QString>

#include <iconv.h>
#include <sqlite3.h>

#include <algorithm>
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

// Stores log text (already decoded) for one board into an open database; the caller owns the
// transaction. Roots given so far are kept across calls, as they would be in the table.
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
        std::vector<CMessagePtr> rows;
        for (QStringView r : LogParser::SplitLog(text))
            if (CMessagePtr m = LogParser::AnalyseMessage(BBS_ID, r, false))
                rows.push_back(std::move(m));
        std::vector<size_t> order(rows.size());
        for (size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rows[a]->ID < rows[b]->ID; });
        for (size_t k : order) {
            const CMessage& m = *rows[k];
            auto p = m.InReplyTo ? roots_.find(m.InReplyTo) : roots_.end();
            roots_[m.ID] = p != roots_.end() ? p->second : m.ID;
        }
        int stored = 0;
        for (const CMessagePtr& m : rows) {
            sqlite3_bind_int(st_, 1, m->BBS_ID);
            sqlite3_bind_int(st_, 2, m->ID);
            sqlite3_bind_int(st_, 3, m->Read ? -1 : 0);
            text16(4, m->Subject);
            text16(5, m->HomePage);
            text16(6, m->Mail);
            text16(7, m->PostName);
            sqlite3_bind_double(st_, 8, m->PostDate.value);
            sqlite3_bind_int(st_, 9, m->InReplyTo);
            text16(10, m->Body);
            sqlite3_bind_int(st_, 11, roots_[m->ID]);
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
    void text16(int slot, const QString& s)
    {
        sqlite3_bind_text16(st_, slot, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
    }
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
    std::unordered_map<int32_t, int32_t> roots_;
};

} // namespace BareImport
