/*
 * Translates table definitions between DAO objects and SQLite. Going out, the fields and indexes
 * of a TableDef become CREATE TABLE, CREATE INDEX and CREATE TRIGGER statements; coming back,
 * load() rebuilds the same objects from the schema, relying on the constraint and index names
 * chosen when they were written. A definition without a connection changes only in memory, while
 * one with a connection runs the matching DDL first and then updates its own lists. The Boolean
 * functions decide from a translated statement and its parameters whether the connection's
 * triggers have to be on while it runs.
 */
#include "platform/dao/TableDef.h"

#include "platform/dao/Connection.h"
#include "platform/dao/JetSql.h"
#include "platform/dao/RecordsetImpl.h"

#include <QRandomGenerator>

#include <sqlite3.h>

namespace dao {

namespace {

QString q(const QString& name)
{
    return Connection::quoteName(name);
}

// Copies the column out, because SQLite's pointer is valid only until the statement is stepped or
// reset. An SQL NULL becomes a null QString.
QString text(sqlite3_stmt* s, int i)
{
    const unsigned char* p = sqlite3_column_text(s, i);
    return p ? QString::fromUtf8(reinterpret_cast<const char*>(p)) : QString();
}

// A column of ours: its type, and for text the size and empty-text rules as named checks, so
// that a bad value fails as Jet fails it and the rules can be read back.
QString columnSql(const Field& f)
{
    QString sql = q(f.Name()) + u' ' + JetSql::ColumnType(f.Type(), f.Size());
    if (f.Type() == dbText) {
        // A text field without a positive size is held to 255 characters. SQLite's length() counts
        // characters of a text, not bytes, and a CHECK whose result is NULL passes, so Null
        // satisfies both rules.
        const int size = f.Size() > 0 ? f.Size() : 255;
        sql += QStringLiteral(" CONSTRAINT %1 CHECK(length(%2) <= %3)").arg(q(QStringLiteral("len:") + f.Name()), q(f.Name())).arg(size);
        // load() looks for this "nz:" name in the stored CREATE TABLE text to restore
        // AllowZeroLength, so the prefix must stay the same in both places.
        if (!f.AllowZeroLength())
            sql += QStringLiteral(" CONSTRAINT %1 CHECK(%2 <> '')").arg(q(QStringLiteral("nz:") + f.Name()), q(f.Name()));
    }
    return sql;
}

QString indexSql(const QString& table, const Index& idx)
{
    QStringList cols;
    for (const QString& c : idx.Fields())
        cols << q(c);
    // SQLite index names are global and a table may be renamed: the Jet name, its kind and a
    // random tail keep them apart
    const QString name = idx.Name() + (idx.Primary() ? QStringLiteral("|P|") : idx.Unique() ? QStringLiteral("|U|") : QStringLiteral("|I|"))
        + QString::number(QRandomGenerator::global()->generate64(), 16);
    // A primary index named PK gets a name such as "PK|P|3f2a"; load() splits it at the bars to
    // get back the name PK and the kind P.
    return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
        .arg(idx.Unique() ? QStringLiteral("UNIQUE ") : QString(), q(name), q(table), cols.join(u", "));
}

// Jet keeps True as -1; SQLite's comparisons and NOT give 1. A Boolean column turns any other
// non-zero value it is given into -1, so that "= True" finds every true row.
std::vector<QString> booleanSql(const QString& table, const Field& f)
{
    std::vector<QString> out;
    if (f.Type() != dbBoolean)
        return out;
    // Two triggers are needed, one for new rows and one for updates of this column. Writing 1
    // makes NOT IN (0, -1) true and the row is set to -1; Null makes the condition NULL, so the
    // trigger does not fire and Null stays. The value the trigger itself writes is 0 or -1, which
    // does not meet the condition again.
    const QString col = q(f.Name());
    const QString events[] = {QStringLiteral("INSERT"), QStringLiteral("UPDATE OF ") + col};
    for (const QString& event : events) {
        const QString name = f.Name() + QStringLiteral("|bool|") + QString::number(QRandomGenerator::global()->generate64(), 16);
        out.push_back(QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 WHEN NEW.%4 NOT IN (0, -1) "
                                     "BEGIN UPDATE %3 SET %4 = CASE WHEN NEW.%4 THEN -1 ELSE 0 END "
                                     "WHERE _rowid_ = NEW._rowid_; END")
                          .arg(q(name), event, q(table), col));
    }
    return out;
}

// The key ignores letter case, as table and field names do, and lets INSERT OR REPLACE in
// saveDescription overwrite an earlier description instead of adding a second one.
void ensurePropertyTable(Connection& c)
{
    c.execRaw(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (TableName TEXT COLLATE NOCASE, FieldName TEXT COLLATE NOCASE,"
                             " Name TEXT COLLATE NOCASE, Value, PRIMARY KEY (TableName, FieldName, Name))")
                  .arg(q(QString::fromLatin1(Connection::kPropertyTable))));
}

void saveDescription(Connection& c, const QString& table, const Field& f)
{
    // A field whose description was never set writes nothing, so the property table comes into
    // being only with the first description. Code that reads it must check that it exists.
    if (!f.description_.isValid())
        return;
    ensurePropertyTable(c);
    sqlite3_stmt* s = c.prepareRaw(QStringLiteral("INSERT OR REPLACE INTO %1 VALUES (?1, ?2, 'Description', ?3)")
                                       .arg(q(QString::fromLatin1(Connection::kPropertyTable))));
    c.bind(s, 1, table);
    c.bind(s, 2, f.Name());
    c.bind(s, 3, f.description_);
    c.run(s);
}

} // namespace

BooleanPlan PlanBooleanWrites(const JetSql::Translation& translation)
{
    BooleanPlan plan;
    if (translation.type != dbQAppend && translation.type != dbQUpdate)
        return plan;
    // With unknown targets the plan claims both flags, which makes ClassifyBooleanWrites answer
    // Other whatever the parameters are.
    if (!translation.assignmentsRead) {
        plan.writes = plan.other = true;
        return plan;
    }
    for (const JetSql::Assignment& a : translation.assignments) {
        if (a.type != dbBoolean)
            continue;
        plan.writes = true;
        // A constant that is neither a placeholder nor Other leaves just the writes flag set. An
        // UPDATE that sets one Boolean column from placeholder 2 gives writes = true, other =
        // false, params = {2}.
        if (a.value == JetSql::Assignment::Placeholder)
            plan.params.push_back(a.placeholder);
        else if (a.value == JetSql::Assignment::Other)
            plan.other = true;
    }
    return plan;
}

// The plan depends on the statement alone, so it can be kept and classified again for each set of
// parameters. With params = {2}, a third value of -1 or 0 gives Exact, while 1 or 5 gives Other;
// one inexact value is enough.
BooleanWrites ClassifyBooleanWrites(const BooleanPlan& plan, const QVariantList& params)
{
    if (!plan.writes)
        return BooleanWrites::None;
    if (plan.other)
        return BooleanWrites::Other;
    for (int k : plan.params) {
        if (k >= params.size())
            continue; // unbound: Null
        const QVariant& v = params[k];
        if (!v.isValid() || v.isNull() || v.userType() == QMetaType::Bool)
            continue;
        // Just these integer types are examined by value. Anything else, such as a double or a
        // string, counts as Other even if it would read as -1, which costs a trigger run but
        // cannot leave a wrong value behind.
        switch (v.userType()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::Long:
            if (v.toLongLong() == 0 || v.toLongLong() == -1)
                continue;
            break;
        default:
            break;
        }
        return BooleanWrites::Other;
    }
    return BooleanWrites::Exact;
}

void UseBooleanTriggers(Connection& c, BooleanWrites writes)
{
    // A statement that writes no Boolean leaves the switch as the last writer set it, so reads
    // between two writes of one kind cause no switching.
    if (writes == BooleanWrites::None || !c.isOpen())
        return;
    const int wanted = writes == BooleanWrites::Other ? 1 : 0;
    // Passing -1 asks SQLite for the current setting without changing it.
    int now = -1;
    sqlite3_db_config(c.handle(), SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &now);
    if (now != wanted)
        sqlite3_db_config(c.handle(), SQLITE_DBCONFIG_ENABLE_TRIGGER, wanted, nullptr);
}

TableDef::TableDef(const QString& name, std::shared_ptr<Connection> conn) : name_(name), conn_(std::move(conn)) {}

void TableDef::setName(const QString& name)
{
    // Before the table is appended there is nothing in the database to rename.
    if (!conn_) {
        name_ = name;
        return;
    }
    conn_->ensureOpen();
    if (name.trimmed().isEmpty())
        throw DaoError(errInvalidOperation, QStringLiteral("テーブル名が正しくありません。"));
    // Comparing without letter case lets a table be renamed from "orders" to "Orders", where
    // tableExists could find the table itself.
    if (name.compare(name_, Qt::CaseInsensitive) != 0 && conn_->tableExists(name))
        throw DaoError(errTableExists, QStringLiteral("テーブル '%1' は既に存在します。").arg(name));
    if (!conn_->tableExists(name_))
        throw DaoError(errObjectNotFound, QStringLiteral("テーブル '%1' が見つかりません。").arg(name_));
    conn_->execRaw(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(q(name_), q(name)));
    {
        // Descriptions are filed under the table name, so they have to move with the table or
        // load() would no longer find them. The property table may not exist yet, and preparing an
        // UPDATE on a missing table fails, hence the look into sqlite_master first.
        sqlite3_stmt* s = conn_->prepareRaw(QStringLiteral(
            "SELECT 1 FROM sqlite_master WHERE name = '__dao_properties'"));
        bool has = sqlite3_step(s) == SQLITE_ROW;
        sqlite3_reset(s);
        if (has) {
            sqlite3_stmt* u = conn_->prepareRaw(QStringLiteral("UPDATE \"__dao_properties\" SET TableName = ?1 WHERE TableName = ?2"));
            conn_->bind(u, 1, name);
            conn_->bind(u, 2, name_);
            conn_->run(u);
        }
    }
    // Set last, since the ALTER and the UPDATE above both still need the old name.
    name_ = name;
}

// Within the class the name Field means this method, which is why the methods below write the type
// as dao::Field.
std::shared_ptr<Field> TableDef::Field(const QString& name) const
{
    for (const auto& f : fields_)
        if (f->Name().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

// The new field belongs to no table until AppendField. Size counts for text alone: 0 or less
// becomes 255, and other types get 0. Empty text is refused unless the caller allows it before
// appending.
std::shared_ptr<dao::Field> TableDef::CreateField(const QString& name, int type, int32_t size)
{
    auto f = std::make_shared<dao::Field>(name, type, type == dbText ? (size > 0 ? size : 255) : 0);
    f->setAllowZeroLength(false);
    return f;
}

void TableDef::AppendField(const std::shared_ptr<dao::Field>& field)
{
    if (Field(field->Name()))
        throw DaoError(3191, QStringLiteral("同じフィールド '%1' を 2 回以上定義することはできません。").arg(field->Name()));
    // The column must exist before its triggers can name it. The field joins the list after the
    // database work, so an exception there leaves the list as it was.
    if (conn_) {
        conn_->execRaw(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(q(name_), columnSql(*field)));
        for (const QString& sql : booleanSql(name_, *field))
            conn_->execRaw(sql);
        saveDescription(*conn_, name_, *field);
    }
    fields_.push_back(field);
}

std::shared_ptr<dao::Index> TableDef::CreateIndex(const QString& name)
{
    return std::make_shared<dao::Index>(name);
}

void TableDef::AppendIndex(const std::shared_ptr<dao::Index>& index)
{
    for (const auto& i : indexes_)
        if (i->Name().compare(index->Name(), Qt::CaseInsensitive) == 0)
            throw DaoError(3284, QStringLiteral("インデックス '%1' は既に存在します。").arg(index->Name()));
    // SQLite has no index without columns, so this is refused before any SQL is built, also for a
    // table not yet appended.
    if (index->Fields().isEmpty())
        throw DaoError(errNoFields, QStringLiteral("インデックス '%1' にフィールドが定義されていません。").arg(index->Name()));
    // Qualified because the member function indexSql hides the free one here.
    if (conn_)
        conn_->execRaw(dao::indexSql(name_, *index));
    indexes_.push_back(index);
}

// Columns only: a primary key is created as a separate index, so the table keeps the ordinary
// rowid that the Boolean triggers use to find their row.
QString TableDef::createSql() const
{
    QStringList cols;
    for (const auto& f : fields_)
        cols << columnSql(*f);
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(q(name_), cols.join(QStringLiteral(", ")));
}

// These statements name the table and its columns, so they can run only after the one from
// createSql().
std::vector<QString> TableDef::indexSql() const
{
    std::vector<QString> out;
    for (const auto& i : indexes_)
        out.push_back(dao::indexSql(name_, *i));
    for (const auto& f : fields_)
        for (const QString& sql : booleanSql(name_, *f))
            out.push_back(sql);
    return out;
}

// Needs a connection, so attach() has to come first.
void TableDef::saveProperties()
{
    for (const auto& f : fields_)
        saveDescription(*conn_, name_, *f);
}

void TableDef::load()
{
    fields_.clear();
    indexes_.clear();
    QString createText;
    {
        sqlite3_stmt* s = conn_->prepareRaw(QStringLiteral(
            "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE"));
        conn_->bind(s, 1, name_);
        if (sqlite3_step(s) == SQLITE_ROW)
            createText = text(s, 0);
        sqlite3_reset(s);
    }
    sqlite3_stmt* info = conn_->prepareFresh(QStringLiteral("PRAGMA table_info(%1)").arg(q(name_)), false);
    while (sqlite3_step(info) == SQLITE_ROW) {
        int32_t size = 0;
        const QString decl = text(info, 2);
        int type = TypeOfDecl(decl.toUtf8().constData(), &size);
        // For example, an unrecognised type containing INT becomes dbLong, one containing CHAR or
        // TEXT becomes dbText, and any remaining one, including an empty declaration, becomes
        // dbDouble.
        if (type == 0) // a column of user DDL: its affinity
            type = decl.contains(QLatin1String("INT"), Qt::CaseInsensitive) ? dbLong
                 : decl.contains(QLatin1String("CHAR"), Qt::CaseInsensitive) || decl.contains(QLatin1String("TEXT"), Qt::CaseInsensitive) ? dbText
                 : dbDouble;
        auto f = std::make_shared<dao::Field>(text(info, 1), type, size);
        f->setAllowZeroLength(!createText.contains(q(QStringLiteral("nz:") + f->Name()), Qt::CaseInsensitive));
        fields_.push_back(f);
    }
    sqlite3_finalize(info);

    sqlite3_stmt* props = conn_->prepareRaw(QStringLiteral(
        "SELECT 1 FROM sqlite_master WHERE name = '__dao_properties'"));
    const bool hasProps = sqlite3_step(props) == SQLITE_ROW;
    sqlite3_reset(props);
    if (hasProps) {
        sqlite3_stmt* d = conn_->prepareRaw(QStringLiteral(
            "SELECT FieldName, Value FROM \"__dao_properties\" WHERE TableName = ?1 AND Name = 'Description'"));
        conn_->bind(d, 1, name_);
        // A description whose field is no longer among the columns is passed over.
        while (sqlite3_step(d) == SQLITE_ROW)
            if (auto f = Field(text(d, 0)))
                f->description_ = text(d, 1);
        sqlite3_reset(d);
    }

    sqlite3_stmt* list = conn_->prepareFresh(QStringLiteral("PRAGMA index_list(%1)").arg(q(name_)), false);
    while (sqlite3_step(list) == SQLITE_ROW) {
        const QString sqliteName = text(list, 1);
        if (sqliteName.startsWith(QLatin1String("__dao"), Qt::CaseInsensitive))
            continue; // the layer's own, for its queries
        const bool unique = sqlite3_column_int(list, 2) != 0;
        const QString origin = text(list, 3);
        // "PK|P|3f2a" gives the name PK and primary true. A name without a bar, as for an index
        // SQLite made for a PRIMARY KEY clause, is kept whole, and the origin column decides
        // whether it is primary.
        auto idx = std::make_shared<dao::Index>(sqliteName.contains(u'|') ? sqliteName.section(u'|', 0, 0) : sqliteName);
        idx->setUnique(unique);
        idx->setPrimary(sqliteName.contains(u'|') ? sqliteName.section(u'|', 1, 1) == u"P" : origin == u"pk");
        sqlite3_stmt* cols = conn_->prepareFresh(QStringLiteral("PRAGMA index_info(%1)").arg(q(sqliteName)), false);
        while (sqlite3_step(cols) == SQLITE_ROW)
            idx->AppendField(text(cols, 2));
        sqlite3_finalize(cols);
        indexes_.push_back(idx);
    }
    sqlite3_finalize(list);
    std::reverse(indexes_.begin(), indexes_.end()); // index_list gives the newest first
}

} // namespace dao
