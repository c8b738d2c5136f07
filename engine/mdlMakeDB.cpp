/*
 * Creates, checks, opens, converts and compacts the log database with its tables BBS, Message,
 * Mark and Version. OpenLogDatabase is the way in: it makes a missing or unreadable file anew
 * through CreateLogDatabase, compares the version stored in the file with the program's, and
 * converts an older file inside one transaction. A conversion renames the old table to "_BACK",
 * creates the new one, copies what the new columns accept and drops the old. The Create functions
 * serve both new files and conversions, and report failure as False with the error kept in
 * lastFailure. CompactLogDatabase closes the file and reopens it through OpenLogDatabase, so its
 * callers go on with a different database object.
 */
#include "engine/mdlMakeDB.h"

#include "common/CFile.h"
#include "common/mdlApp.h"
#include "engine/mdlMain.h"
#include "platform/Interaction.h"
#include "platform/dao/DbEngine.h"
#include "platform/dao/Recordset.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <optional>
#include <span>

namespace mdlMakeDB {

namespace {

using namespace Interaction;

// Stands for a missing or unreadable version. Versions are compared as text, which works because
// they share the fixed form "Ver.d.dd": "Ver.0.00" sorts below "Ver.0.14", so such a file counts
// as the oldest.
const QString kNoVersion = QStringLiteral("Ver.0.00");

void tell(const QString& text, int icon)
{
    MsgBox(text, vbOKOnly | icon, mdlApp::GetAppTitle());
}

// A database error as the user reads it: what happened, then its number.
QString describe(const VbError& e)
{
    return e.Description() + QStringLiteral("\r\n(エラー番号 %1)").arg(e.Number());
}

// Why the last step that reports only False failed, for the message that follows it.
std::optional<VbError> lastFailure;

// Called where a VbError is turned into False, since the bool cannot carry the reason. The error
// stays until the next failure replaces it or CreateLogDatabase clears it.
void noteFailure(const VbError& e)
{
    lastFailure = e;
}

// One row of BBS before its addresses are put together. name and shortName are UTF-8, the other
// texts plain ASCII read as Latin-1. Two boards may share a script: 13 and 14 both use
// hitokoto.cgi and differ in hitokoto, 0 and 1, where the other boards have -1.
struct DefaultBBS {
    int id;
    const char* name;
    const char* shortName;
    const char* script;   // under /cgi-bin/
    const char* howto;    // under /howto/
    int maxCount;
    int hitokoto;
    int listOrder;
    bool pastLogs;        // DefaultLogFile is the identifier and "*"
    const char* identifier;
};

// The boards of the Sorvane community.
const DefaultBBS kDefaultBBS[] = {
    {3, "雑談掲示板", "雑談", "zatsudan.cgi", "zatsudan.html", 400, -1, 0, true, "zatsudan"},
    {4, "質問掲示板", "質問", "question.cgi", "question.html", 400, -1, 2, true, "question"},
    {5, "創作掲示板", "創作", "sousaku.cgi", "sousaku.html", 400, -1, 4, true, "sousaku"},
    {6, "音楽掲示板", "音楽", "music.cgi", "music.html", 400, -1, 5, false, "music"},
    {7, "写真掲示板", "写真", "photo.cgi", "photo.html", 200, -1, 6, false, "photo"},
    {8, "旅行掲示板", "旅行", "travel.cgi", "travel.html", 200, -1, 8, true, "travel"},
    {9, "料理掲示板", "料理", "cooking.cgi", "cooking.html", 200, -1, 12, false, "cooking"},
    {10, "技術掲示板", "技術", "tech.cgi", "tech.html", 100, -1, 13, false, "tech"},
    {11, "読書掲示板", "読書", "books.cgi", "books.html", 200, -1, 14, false, "books"},
    {12, "運営掲示板", "運営", "admin.cgi", "admin.html", 100, -1, 15, false, "admin"},
    {13, "一言掲示板(左)", "一言左", "hitokoto.cgi", "hitokoto.html", 400, 0, 9, false, "hitokoto_l"},
    {14, "一言掲示板(右)", "一言右", "hitokoto.cgi", "hitokoto.html", 400, 1, 10, false, "hitokoto_r"},
    {15, "試験掲示板", "試験", "test.cgi", "test.html", 100, -1, 17, false, "test_bbs"},
    {16, "北部地域掲示板", "北部", "north.cgi", "area.html", 400, -1, 1, false, "area_north"},
    {17, "南部地域掲示板", "南部", "south.cgi", "area.html", 400, -1, 3, false, "area_south"},
    {18, "東部地域掲示板", "東部", "east.cgi", "area.html", 400, -1, 11, false, "area_east"},
};

const char* const kHost = "http://bbs.sorvane.example";

struct DefaultMark {
    int id;
    const char* name;
    int32_t fore;
};

const DefaultMark kDefaultMark[] = {
    {1, "マーク&1", 128},
    {2, "マーク&2", 32768},
    {3, "マーク&3", 8388608},
    {4, "マーク&4", 8421504},
};

constexpr int32_t kWindowBackground = -2147483643; // system colour 0x80000005

// Runs a table conversion's copy step, ignoring what cannot be copied.
template <typename F>
void ignoringErrors(F&& f)
{
    // Catches VbError and nothing else; other exceptions pass through. What f did before the error
    // stays done, so a caller that leaves a row half edited has to deal with that itself.
    try {
        f();
    } catch (const VbError&) {
    }
}

// The layer checks a text against its column only at Update, with the whole row; checked here
// at the copy of the column, a value the new column refuses is lost alone, not its row.
bool fits(const std::shared_ptr<dao::TableDef>& def, const QString& column, const QVariant& value)
{
    // An unknown column, a column that is not text, and a null value count as fitting: there is no
    // length to measure, and the assignment or Update decides about them.
    const auto field = def ? def->Field(column) : nullptr;
    if (!field || field->Type() != dao::dbText || !value.isValid() || value.isNull())
        return true;
    // The length is counted in code points, not UTF-16 units: 200 characters outside the basic
    // plane are 400 units in a QString but count as 200 and fit a column of 255. A column size of
    // 0 is taken as 255. Empty text fits only where the column allows zero length, so an empty
    // ShortName is refused while an empty Subject passes.
    const QString text = value.toString();
    const int32_t size = field->Size() > 0 ? field->Size() : 255;
    return text.toUcs4().size() <= size && (field->AllowZeroLength() || !text.isEmpty());
}

// Moves the old table out of the way so that its name is free for the new one. False covers both a
// table that is not there and a rename that failed; the Convert functions answer either by going
// straight to the matching Create function, with no rows copied.
bool renameToBack(dao::DatabasePtr& DB, const QString& table)
{
    try {
        auto def = DB->TableDef(table);
        if (!def)
            return false;
        def->setName(table + QStringLiteral("_BACK"));
        return true;
    } catch (const VbError&) {
        return false;
    }
}

} // namespace

// Size and AllowZeroLength count for dbText alone, which is why the column lists give 0 and false
// for the other types. The field gets its properties before it is appended to the definition. A
// VbError ends as False with the error noted.
bool AppendField(const std::shared_ptr<dao::TableDef>& Table, const QString& FieldName, int32_t FieldType,
                 int32_t Size, bool AllowZeroLength)
{
    try {
        auto field = Table->CreateField(FieldName, FieldType);
        if (FieldType == dao::dbText) {
            field->setSize(Size);
            field->setAllowZeroLength(AllowZeroLength);
        }
        Table->AppendField(field);
        return true;
    } catch (const VbError& e) {
        noteFailure(e);
        return false;
    }
}

// The INSERT names no columns, so its values must follow the order of kBBSColumns exactly; a
// column added there needs its value here at the same place. The texts go between single quotes as
// they are, so the names in kDefaultBBS must not contain an apostrophe. Board 3 gets
// DefaultLogFile "zatsudan*", while board 6, without pastLogs, gets an empty text, which that
// column therefore has to allow. A VbError goes up to CreateBBSTable.
void InsertDefaultBBS(dao::DatabasePtr& DB)
{
    for (const DefaultBBS& b : kDefaultBBS) {
        const QString url = QString::fromLatin1(kHost) + QStringLiteral("/cgi-bin/") + QString::fromLatin1(b.script);
        const QString howto = QString::fromLatin1(kHost) + QStringLiteral("/howto/") + QString::fromLatin1(b.howto);
        const QString ident = QString::fromLatin1(b.identifier);
        DB->Execute(QStringLiteral("INSERT INTO BBS VALUES(  ") + QString::number(b.id) + QStringLiteral(", '")
                    + QString::fromUtf8(b.name) + QStringLiteral("', '") + QString::fromUtf8(b.shortName) + QStringLiteral("'")
                    + QStringLiteral(", '") + url + QStringLiteral("'") + QStringLiteral(", '") + howto + QStringLiteral("'")
                    + QStringLiteral(", ") + QString::number(b.maxCount) + QStringLiteral(", ") + QString::number(b.hitokoto)
                    + QStringLiteral(", True, ") + QString::number(b.listOrder) + QStringLiteral(", '")
                    + (b.pastLogs ? ident + QStringLiteral("*") : QString()) + QStringLiteral("', '") + ident
                    + QStringLiteral("'") + QStringLiteral(")"));
    }
}

// Again without column names: the values follow kMarkColumns, and each mark gets the same
// background. A VbError goes up to CreateMarkTable.
void InsertDefaultMark(dao::DatabasePtr& DB)
{
    for (const DefaultMark& m : kDefaultMark)
        DB->Execute(QStringLiteral("INSERT INTO Mark VALUES(  ") + QString::number(m.id) + QStringLiteral(", '")
                    + QString::fromUtf8(m.name) + QStringLiteral("'") + QStringLiteral(", ") + QString::number(m.fore)
                    + QStringLiteral(", ") + QString::number(kWindowBackground) + QStringLiteral(")"));
}

namespace {

// One column of a table to be made. The lists of these are used twice, by appendTable to build a
// table and by TableProblems to check an opened one, so both follow a change made here.
struct Column {
    const char* name;
    int32_t type;
    int32_t size;
    bool allowZeroLength;
};

// An index to be made; primary makes it unique as well. The initializer_list does not own its
// names but refers to an array in the calling expression, so an IndexDef is good for the duration
// of the appendTable call and must not be stored.
struct IndexDef {
    const char* name;
    std::initializer_list<const char*> fields;
    bool primary;
};

using dao::dbBoolean;
using dao::dbDate;
using dao::dbLong;
using dao::dbMemo;
using dao::dbText;

// The columns of the three tables, in their order.
constexpr Column kBBSColumns[] = {
    {"BBS_ID", dbLong, 0, false},
    {"BBS_Name", dbText, 255, false},
    {"ShortName", dbText, 255, false},
    {"URL", dbText, 255, false},
    {"HowtouseURL", dbText, 255, false},
    {"MaxCount", dbLong, 0, false},
    {"Hitokoto", dbLong, 0, false},
    {"VisitLoad", dbBoolean, 0, false},
    {"ListOrder", dbLong, 0, false},
    {"DefaultLogFile", dbText, 255, true},
    {"Identifier", dbText, 255, true},
};
// The order is binding: TableProblems refuses a Message table whose columns stand otherwise,
// because its rows are read by position. A column added here must also be named in
// ConvertMessageTable if old files are to bring their values along.
constexpr Column kMessageColumns[] = {
    {"BBS_ID", dbLong, 0, false},
    {"ID", dbLong, 0, false},
    {"Read", dbBoolean, 0, false},
    {"Subject", dbText, 255, true},
    {"Homepage", dbText, 255, true},
    {"Mail", dbText, 255, true},
    {"PostName", dbText, 255, true},
    {"PostDate", dbDate, 0, false},
    {"InReplyTo", dbLong, 0, false},
    {"Body", dbMemo, 0, false},
    {"RootThread", dbLong, 0, false},
    {"Mark", dbLong, 0, false},
};
constexpr Column kMarkColumns[] = {
    {"ID", dbLong, 0, false},
    {"Name", dbText, 255, true},
    {"ForeColor", dbLong, 0, false},
    {"BackColor", dbLong, 0, false},
};

// A table definition with its columns in order and its indexes, appended to the database.
bool appendTable(dao::DatabasePtr& DB, const char* name, std::span<const Column> columns,
                 std::initializer_list<IndexDef> indexes)
{
    // The definition is completed in memory, columns first and then the indexes that name them,
    // and reaches the database only with AppendTableDef. A column that fails ends the work before
    // that, as False with the error already noted; errors from the indexes or from AppendTableDef
    // are thrown, and the Create functions catch them.
    auto def = DB->CreateTableDef(QString::fromLatin1(name));
    for (const Column& c : columns)
        if (!AppendField(def, QString::fromLatin1(c.name), c.type, c.size, c.allowZeroLength))
            return false;
    for (const IndexDef& i : indexes) {
        auto index = def->CreateIndex(QString::fromLatin1(i.name));
        for (const char* f : i.fields)
            index->AppendField(QString::fromLatin1(f));
        index->setPrimary(i.primary);
        index->setUnique(i.primary);
        def->AppendIndex(index);
    }
    DB->AppendTableDef(def);
    return true;
}

// The layer's own indexes of Message, which no list of its indexes shows: a board's page, its
// newest messages, without walking the other boards' messages; and a board's unread count
// from its unread messages alone (the query names "Read = False", which the layer makes
// "Read = 0").
void ensureMessageIndexes(dao::DatabasePtr& DB)
{
    // The primary key of Message begins with ID, so it cannot pick out one board's messages. This
    // index begins with BBS_ID and keeps each board's messages in ID order.
    DB->EnsureHiddenIndex(QStringLiteral("Message"), {QStringLiteral("BBS_ID"), QStringLiteral("ID")});
    DB->EnsureHiddenIndex(QStringLiteral("Message"), {QStringLiteral("BBS_ID"), QStringLiteral("Read")},
                          QStringLiteral("\"Read\" = 0"));
}

} // namespace

// Fills the new table with the default boards at once. ConvertBBSTable depends on that: it carries
// old settings over into these rows and adds none of its own. After a failure part of the work may
// stand; the callers undo it, CreateLogDatabase by deleting the file and OpenLogDatabase by
// rolling back.
bool CreateBBSTable(dao::DatabasePtr& DB)
{
    try {
        if (!appendTable(DB, "BBS", kBBSColumns, {{"PK", {"BBS_ID"}, true}}))
            return false;
        InsertDefaultBBS(DB);
        return true;
    } catch (const VbError& e) {
        noteFailure(e);
        return false;
    }
}

// The key is the pair of ID and BBS_ID, so message 100 may exist on board 3 and on board 4, but
// not twice on one board. IDX1 is not unique, since the messages of a thread share their
// RootThread. The table starts empty.
bool CreateMessageTable(dao::DatabasePtr& DB)
{
    try {
        if (!appendTable(DB, "Message", kMessageColumns,
                         {{"PK", {"ID", "BBS_ID"}, true}, {"IDX1", {"RootThread"}, false}}))
            return false;
        ensureMessageIndexes(DB);
        return true;
    } catch (const VbError& e) {
        noteFailure(e);
        return false;
    }
}

bool CreateMarkTable(dao::DatabasePtr& DB)
{
    try {
        if (!appendTable(DB, "Mark", kMarkColumns, {{"PK", {"ID"}, true}}))
            return false;
        InsertDefaultMark(DB);
        return true;
    } catch (const VbError& e) {
        noteFailure(e);
        return false;
    }
}

// An empty list means that the three tables can be used. Column names are compared without regard
// to case, and additional columns are accepted; types, sizes and indexes are not looked at. Each
// table yields at most one text, since a missing table or column skips the checks after it.
QStringList TableProblems(dao::DatabasePtr& DB)
{
    struct Table {
        const char* name;
        std::span<const Column> columns;
        bool inOrder; // its rows are read by column position
    };
    const Table tables[] = {{"BBS", kBBSColumns, false}, {"Message", kMessageColumns, true}, {"Mark", kMarkColumns, false}};
    QStringList problems;
    for (const Table& t : tables) {
        const QString name = QString::fromLatin1(t.name);
        std::shared_ptr<dao::TableDef> def;
        try {
            // An error while looking the table up is treated like its absence: def stays empty and
            // the table is reported as missing.
            def = DB->TableDef(name);
        } catch (const VbError&) {
        }
        if (!def) {
            problems << name + QStringLiteral("テーブルがありません。");
            continue;
        }
        QStringList have;
        for (const auto& f : def->Fields())
            have << f->Name();
        QStringList wanted, missing;
        for (const Column& c : t.columns) {
            wanted << QString::fromLatin1(c.name);
            if (!have.contains(wanted.back(), Qt::CaseInsensitive))
                missing << wanted.back();
        }
        if (!missing.isEmpty()) {
            problems << name + QStringLiteral("テーブルに列 ") + missing.join(QStringLiteral(", ")) +
                            QStringLiteral(" がありません。");
            continue;
        }
        // No wanted column is missing at this point and the wanted names differ from one another,
        // so have is at least as long as wanted and have[i] stays in range. The comparison stops
        // at the first difference: with Subject standing before Read in Message it ends at i = 2.
        // Columns after the wanted ones do no harm.
        bool ordered = true;
        for (qsizetype i = 0; ordered && t.inOrder && i < wanted.size(); ++i)
            ordered = have[i].compare(wanted[i], Qt::CaseInsensitive) == 0;
        if (!ordered)
            problems << name + QStringLiteral("テーブルの列が ") + wanted.join(QStringLiteral(", ")) +
                            QStringLiteral(" の順に並んでいません。");
    }
    return problems;
}

// Rebuilds the table with one row for BBS, Message and Mark. With an empty Version each row gets
// the program's own version of that table; otherwise all three get the given text, which is how an
// old file's single version is spread over its tables.
bool UpdateVersionTable(dao::DatabasePtr& DB, const QString& Version)
{
    // A new file has no Version table yet, so failing to delete it is no error here. If the table
    // is there and cannot be deleted, the creation below has to report it.
    ignoringErrors([&] { DB->DeleteTableDef(QStringLiteral("Version")); });
    try {
        auto def = DB->CreateTableDef(QStringLiteral("Version"));
        // Eight characters are exactly the length of a version such as "Ver.0.30"; a longer form
        // would need a wider column and another pattern in GetTableVersion.
        if (!AppendField(def, QStringLiteral("Table"), dao::dbText, 255, true)
            || !AppendField(def, QStringLiteral("Version"), dao::dbText, 8, true))
            return false;
        DB->AppendTableDef(def);
        auto rs = DB->OpenRecordset(QStringLiteral("Version"), dao::dbOpenTable);
        const std::pair<const char*, const char*> rows[] = {
            {"BBS", kVersionBBS}, {"Message", kVersionMessage}, {"Mark", kVersionMark}};
        for (const auto& [table, current] : rows) {
            rs->AddNew();
            rs->Fields(QStringLiteral("Table")).setValue(QString::fromLatin1(table));
            rs->Fields(QStringLiteral("Version")).setValue(Version.isEmpty() ? QString::fromLatin1(current) : Version);
            rs->Update();
        }
        rs->Close();
        return true;
    } catch (const VbError& e) {
        noteFailure(e);
        return false;
    }
}

dao::DatabasePtr CreateLogDatabase(const QString& FileName)
{
    // Forgets the failure of an earlier attempt, so that the message in OpenLogDatabase cannot
    // give a reason that belongs to something else.
    lastFailure.reset();
    dao::DatabasePtr db;
    try {
        db = dao::DbEngine::CreateDatabase(FileName, QStringLiteral(";LANGID=0x0411;CP=932;COUNTRY=0"));
    } catch (const VbError& e) {
        noteFailure(e);
        return nullptr;
    }
    // a file without all of its tables would pass for an old one and be "converted" next
    if (!CreateBBSTable(db) || !CreateMessageTable(db) || !CreateMarkTable(db) || !UpdateVersionTable(db, QString())) {
        // The path is taken while the database is still open, and the files are removed only after
        // Close, when this object no longer uses them. The suffixes are those of SQLite's
        // companion files.
        const QString path = db->Name();
        db->Close();
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(path + QLatin1String(suffix));
        return nullptr;
    }
    return db;
}

// With an empty name it gives the highest version in the table, which stands for the whole file;
// otherwise that of the named table. The result is "Ver.0.00" when the query fails, when there is
// no row, when Max finds nothing and yields null, or when the text has another form. Callers can
// therefore compare it as text without checking it first.
QString GetTableVersion(dao::DatabasePtr& DB, const QString& TableName)
{
    QString sql;
    if (TableName.isEmpty()) {
        sql = QStringLiteral("SELECT Max(Version) AS VER FROM Version");
    } else {
        QString name = TableName;
        // Doubles each apostrophe, as SQL requires inside a quoted text; otherwise a name
        // containing one would end the text early.
        name.replace(u'\'', QStringLiteral("''"));
        sql = QStringLiteral("SELECT Version AS VER FROM Version WHERE Table = '") + name + QStringLiteral("'");
    }
    QString version;
    try {
        auto rs = DB->OpenRecordset(sql, dao::dbOpenSnapshot);
        if (!rs->isEOF())
            version = rs->Fields(QStringLiteral("VER")).Value().toString();
        rs->Close();
    } catch (const VbError&) {
        return kNoVersion;
    }
    // anchored at the very end: "$" alone would let a trailing line break through
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("Ver\\.[0-9]\\.[0-9][0-9]")));
    return pattern.match(version).hasMatch() ? version : kNoVersion;
}

// Has to run before the other conversions, because they ask for a version per table. Below
// Ver.0.14 the table is rebuilt with the highest version found, written for each of the three
// tables: a file without a readable version gets "Ver.0.00" three times, and so has all its tables
// converted.
bool ConvertVersionTable(dao::DatabasePtr& DB)
{
    const QString version = GetTableVersion(DB, QString());
    if (version < QLatin1String("Ver.0.14"))
        return UpdateVersionTable(DB, version);
    return true;
}

// Unlike Message and Mark, old rows are not added but laid over the default boards with the same
// BBS_ID. A default board that the old file lacks keeps its default values, and an old board whose
// BBS_ID is not among the defaults is not carried over.
bool ConvertBBSTable(dao::DatabasePtr& DB)
{
    if (!renameToBack(DB, QStringLiteral("BBS")))
        return CreateBBSTable(DB);
    const QString oldVersion = GetTableVersion(DB, QStringLiteral("BBS"));
    if (!CreateBBSTable(DB))
        return false;
    try {
        auto back = DB->OpenRecordset(QStringLiteral("BBS_BACK"), dao::dbOpenTable);
        auto rs = DB->OpenRecordset(QStringLiteral("BBS"), dao::dbOpenTable);
        rs->setIndex(QStringLiteral("PK"));
        const auto def = DB->TableDef(QStringLiteral("BBS"));
        // From Ver.0.30 on the old DefaultLogFile is taken over. For an older file, say Ver.0.20,
        // the new row keeps its default, "zatsudan*" for board 3.
        const bool withLogFile = oldVersion >= QLatin1String("Ver.0.30");
        while (!back->isEOF()) {
            // Two levels of protection: an error in the inner one costs a single column, one in
            // Seek, Edit or Update costs this row. Either way the loop reaches MoveNext and goes
            // on to the next board.
            ignoringErrors([&] {
                rs->Seek(QStringLiteral("="), {back->Fields(QStringLiteral("BBS_ID")).Value()});
                if (rs->NoMatch())
                    return;
                rs->Edit();
                auto copy = [&](const char* to, const char* from) {
                    ignoringErrors([&] {
                        const QVariant value = back->Fields(QString::fromLatin1(from)).Value();
                        // A value that does not fit is left out, so the column keeps the default
                        // board's value instead of making Update refuse the whole row.
                        if (fits(def, QString::fromLatin1(to), value))
                            rs->Fields(QString::fromLatin1(to)).setValue(value);
                    });
                };
                copy("BBS_Name", "BBS_NAME");
                copy("ShortName", "ShortName");
                copy("URL", "URL");
                copy("HowtouseURL", "HowtouseURL");
                copy("MaxCount", "MaxCount");
                copy("Hitokoto", "Hitokoto");
                copy("VisitLoad", "VisitLoad");
                copy("ListOrder", "ListOrder");
                copy("Identifier", "Identifier");
                if (withLogFile)
                    copy("DefaultLogFile", "DefaultLogFile");
                rs->Update();
            });
            back->MoveNext();
        }
        rs->Close();
        back->Close();
        // Both recordsets are closed before the old table is dropped. An error before this point
        // returns False, and the rollback in OpenLogDatabase then restores the old state.
        DB->DeleteTableDef(QStringLiteral("BBS_BACK"));
        return true;
    } catch (const VbError&) {
        return false;
    }
}

namespace {

// Message and Mark: every old row added to the new table, column by column.
bool copyRows(dao::DatabasePtr& DB, const QString& table, std::initializer_list<const char*> columns)
{
    try {
        auto back = DB->OpenRecordset(table + QStringLiteral("_BACK"), dao::dbOpenTable);
        auto rs = DB->OpenRecordset(table, dao::dbOpenTable);
        const auto def = DB->TableDef(table);
        while (!back->isEOF()) {
            // As in ConvertBBSTable, a column that fails is lost alone and a row that fails is
            // lost alone. Here a value left out stays unset in the new row, so Update still
            // decides whether the row can do without it.
            ignoringErrors([&] {
                rs->AddNew();
                for (const char* c : columns)
                    ignoringErrors([&] {
                        const QVariant value = back->Fields(QString::fromLatin1(c)).Value();
                        if (fits(def, QString::fromLatin1(c), value))
                            rs->Fields(QString::fromLatin1(c)).setValue(value);
                    });
                rs->Update();
            });
            // When Update was refused, the row begun by AddNew is still pending; it is dropped
            // here so that the next old row starts with a fresh one.
            rs->CancelUpdate();
            back->MoveNext();
        }
        rs->Close();
        back->Close();
        DB->DeleteTableDef(table + QStringLiteral("_BACK"));
        return true;
    } catch (const VbError&) {
        return false;
    }
}

} // namespace

// The old table must be renamed before the new one can take its name. Without an old table to
// rename, the result is a new, empty Message table.
bool ConvertMessageTable(dao::DatabasePtr& DB)
{
    if (!renameToBack(DB, QStringLiteral("Message")))
        return CreateMessageTable(DB);
    if (!CreateMessageTable(DB))
        return false;
    return copyRows(DB, QStringLiteral("Message"),
                    {"BBS_ID", "ID", "Read", "Subject", "Homepage", "Mail", "PostName", "PostDate", "InReplyTo",
                     "Body", "RootThread", "Mark"});
}

bool ConvertMarkTable(dao::DatabasePtr& DB)
{
    if (!renameToBack(DB, QStringLiteral("Mark")))
        return CreateMarkTable(DB);
    if (!CreateMarkTable(DB))
        return false;
    return copyRows(DB, QStringLiteral("Mark"), {"ID", "Name", "ForeColor", "BackColor"});
}

namespace {

// A file made before these indexes came gets them now (see ensureMessageIndexes).
dao::DatabasePtr withPageIndex(dao::DatabasePtr db)
{
    // The indexes affect speed and not results, so a file on which they cannot be made is opened
    // all the same.
    ignoringErrors([&] { ensureMessageIndexes(db); });
    return db;
}

} // namespace

// Gives an open database of the current version, or nothing. The user has been told the reason,
// except after cancelling the conversion, which was the user's own choice. A file just created
// goes through the same version check as one that was already there.
dao::DatabasePtr OpenLogDatabase(const QString& FileName)
{
    dao::DatabasePtr db;
    // tells why a new file could not be made; the new file does not stay half made
    auto create = [&]() -> dao::DatabasePtr {
        dao::DatabasePtr created = CreateLogDatabase(FileName);
        if (!created) {
            QString text = QStringLiteral("データベースファイル(") + FileName + QStringLiteral(")を作成できませんでした。");
            if (lastFailure)
                text += QStringLiteral("\r\n") + describe(*lastFailure);
            tell(text, vbCritical);
        }
        return created;
    };
    try {
        db = dao::DbEngine::OpenDatabase(FileName);
    } catch (const VbError& e) {
        if (e.Number() == dao::errFileNotFound) {
            tell(QStringLiteral("データベースファイルが存在しません。\r\n新しく作成します。"), vbInformation);
            db = create();
        } else if (e.Number() == dao::errNotADatabase) {
            CFile backup;
            backup.setFullPath(FileName);
            backup.setExt(QStringLiteral("bak"));
            tell(FileName + QStringLiteral("をデータベースファイルとして認識できませんでした。\r\n")
                     + QStringLiteral("ログのバックアップ(") + backup.Name()
                     + QStringLiteral(")を作成し、新しいデータベースファイルを作成します。"),
                 vbInformation);
            // Looked up before the move is tried, so that the message describes what stood in the
            // way. The second test is needed for a symbolic link whose target is missing: exists()
            // is false for it although the name is taken.
            const bool taken = QFileInfo::exists(backup.FullPath()) || QFileInfo(backup.FullPath()).isSymLink();
            if (!backup.Move()) {
                // both files stay as they are: the unreadable one may be all the user has
                QString text = FileName + QStringLiteral("をバックアップ(") + backup.FullPath()
                    + QStringLiteral(")に移せなかったため、新しいデータベースファイルを作成できません。\r\n");
                if (taken)
                    text += backup.FullPath() + QStringLiteral("が既に存在します。")
                        + QStringLiteral("このファイルを別の場所に移すか名前を変えてから、もう一度起動してください。");
                else
                    text += describe(dao::DbEngine::ReadOnlyError(FileName));
                text += QStringLiteral("\r\nどちらのファイルも変更していません。");
                tell(text, vbCritical);
                return nullptr;
            }
            // a journal beside the unreadable file belongs to it, not to the new file
            const QString wal = FileName + QStringLiteral("-wal");
            if (QFile::exists(wal) && !QFile::exists(backup.FullPath() + QStringLiteral("-wal")))
                QFile::rename(wal, backup.FullPath() + QStringLiteral("-wal"));
            // The -shm file is only SQLite's index to the WAL and can be rebuilt from it, so it is
            // deleted and not kept with the backup.
            QFile::remove(FileName + QStringLiteral("-shm"));
            db = create();
        } else {
            tell(describe(e), vbCritical);
            return nullptr;
        }
    }
    if (!db)
        return nullptr;

    // kVersionBBS stands for the whole file here, so it must not be lower than kVersionMessage or
    // kVersionMark. If kVersionMessage alone were raised, the highest version in a newly made file
    // would exceed kVersionBBS, and the file would be turned away as too new.
    const QString version = GetTableVersion(db, QString());
    if (version == QLatin1String(kVersionBBS))
        return withPageIndex(db);
    if (version > QLatin1String(kVersionBBS)) {
        tell(QStringLiteral("データベースファイルが新しすぎます。"), vbInformation);
        db->Close();
        return nullptr;
    }
    const int answer = MsgBox(QStringLiteral("データベースファイルが古くなっています。\r\n")
                                  + QStringLiteral("新しいデータベースファイルにコンバートします。\r\n")
                                  + QStringLiteral("\r\n")
                                  + QStringLiteral("注意！:\r\n")
                                  + QStringLiteral("  完全にコンバートできるとは限りません。\r\n")
                                  + QStringLiteral("  必ずデータベースファイルのバックアップをとってください。"),
                              vbOKCancel | vbInformation | vbDefaultButton1, mdlApp::GetAppTitle());
    if (answer == vbCancel) {
        db->Close();
        return nullptr;
    }

    // the conversion is one transaction: a failed step leaves the file as it was
    auto failed = [&](const QString& text) -> dao::DatabasePtr {
        tell(text, vbCritical);
        if (db) {
            ignoringErrors([&] {
                if (db->InTransaction())
                    db->Rollback();
            });
            db->Close();
        }
        return nullptr;
    };
    try {
        db->BeginTrans();
    } catch (const VbError& e) {
        return failed(describe(e));
    }
    if (!ConvertVersionTable(db))
        return failed(QStringLiteral("Versionテーブルのコンバートに失敗しました。"));
    if (GetTableVersion(db, QStringLiteral("BBS")) < QLatin1String(kVersionBBS) && !ConvertBBSTable(db))
        return failed(QStringLiteral("BBSテーブルのコンバートに失敗しました。"));
    // Set when Message or Mark has been copied, as the dropped old table leaves unused space in
    // the file. Converting BBS alone does not lead to compaction.
    bool compact = false;
    if (GetTableVersion(db, QStringLiteral("Message")) < QLatin1String(kVersionMessage)) {
        if (!ConvertMessageTable(db))
            return failed(QStringLiteral("Messageテーブルのコンバートに失敗しました。"));
        compact = true;
    }
    if (GetTableVersion(db, QStringLiteral("Mark")) < QLatin1String(kVersionMark)) {
        if (!ConvertMarkTable(db))
            return failed(QStringLiteral("Markテーブルの更新に失敗しました。"));
        compact = true;
    }
    // Written last within the transaction: the file counts as current only together with the
    // converted tables.
    if (!UpdateVersionTable(db, QString()))
        return failed(QStringLiteral("Versionテーブルの更新に失敗しました。"));
    try {
        db->CommitTrans();
    } catch (const VbError& e) {
        return failed(describe(e));
    }
    // Comes after the commit because compaction closes the database. If it fails, the conversion
    // itself is already stored. On success db is the reopened object, not the one converted above.
    if (compact && !CompactLogDatabase(db))
        return failed(QStringLiteral("データベースファイルの最適化に失敗しました。"));
    tell(QStringLiteral("データベースのコンバートが完了しました。"), vbInformation);
    return withPageIndex(db);
}

// The result tells only whether the file was compacted. DB is changed in any case: afterwards it
// holds the reopened database, or nothing if that failed, so a caller must look at DB as well. The
// old file is moved to a temporary name, compacted from there into the original path, and deleted
// only once that has succeeded.
bool CompactLogDatabase(dao::DatabasePtr& DB)
{
    if (!DB)
        return false;
    // Whoever held the database (gDB, the engine, board records) is handed the reopened one,
    // whichever way this ends: none may go on with the closed one.
    const dao::DatabasePtr old = DB;
    // The destructor does the hand-over, so every return below is covered. current refers to the
    // caller's DB and is read only then, which passes on its final value, even an empty one. old
    // is a copy of the pointer: it keeps the closed object alive, so that its holders can still be
    // recognised by it.
    struct HandOver {
        const dao::DatabasePtr& old;
        dao::DatabasePtr& current;
        ~HandOver() { mdlMain::ReplaceDatabase(old, current); }
    } handOver{old, DB};

    CFile file;
    file.setFullPath(DB->Name());
    // Name and folder are read before Close. The temporary name lies in the same folder, so
    // bringing the file back is a plain rename.
    const QString path = file.FullPath();
    const QString temp = mdlApp::MakeTempFileName(file.Path(), QStringLiteral("QVR"));
    DB->Close();
    DB = nullptr;
    // the file moves only when it stands alone: a WAL left beside it would be cut off from it
    bool moved = false;
    if (!temp.isEmpty() && !QFile::exists(path + QStringLiteral("-wal"))) {
        CFile mover;
        mover.setFullPath(path);
        CFile tempName;
        tempName.setFullPath(temp);
        mover.setName(tempName.Name());
        moved = mover.Move();
    }
    // Nothing has been changed yet; the file is reopened under its own name and the caller learns
    // that it was not compacted.
    if (!moved) {
        DB = OpenLogDatabase(path);
        return false;
    }
    bool ok = false;
    try {
        dao::DbEngine::CompactDatabase(temp, path);
        ok = true;
    } catch (const VbError&) {
        ok = false;
    }
    // Until the compacted file is complete, the one under the temporary name is the only whole
    // copy. In the other branch the partial file has to go first, because QFile::rename does not
    // replace an existing file.
    if (ok) {
        QFile::remove(temp);
    } else {
        // whatever part of a new file was written goes; the old file comes back
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(path + QLatin1String(suffix));
        // reopening without the file would make a new empty one and go on with it; the
        // data stays under the temporary name instead
        if (!QFile::rename(temp, path))
            return false;
    }
    QFile::remove(temp + QStringLiteral("-shm"));
    // During a conversion this is a nested call of OpenLogDatabase. It ends at the version check,
    // since the new versions are already committed, and does not convert again.
    DB = OpenLogDatabase(path);
    return ok;
}

} // namespace mdlMakeDB
