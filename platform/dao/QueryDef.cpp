/*
 * Turns Jet SQL written by a user into something that can be run: the text is translated, prepared
 * once in SQLite to learn its type and parameters, and later run with values bound. check() fills
 * the type, the parameter list and the checked flag that the accessors and both ways of running
 * depend on. Action queries go through Execute and selecting ones through OpenRecordset, and each
 * refuses the other's kind. Both hand the parameter names to the translator in list order, so that
 * a value's place in the list decides its slot.
 */
#include "platform/dao/QueryDef.h"

#include "platform/dao/Connection.h"
#include "platform/dao/TableDef.h"
#include "platform/dao/JetSql.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/RecordsetImpl.h"

#include "platform/VbDate.h"

#include <QRegularExpression>

#include <sqlite3.h>

namespace dao {

namespace {

// Bounds the rounds of check(), where each failed prepare reveals one name: rounds 0 to 99 can
// each add a parameter, and a further unknown name is thrown as an error.
constexpr int kMaxParameters = 100;

// A typed value for a declared parameter; texts typed by the user convert as Jet converts them.
QVariant convert(const QVariant& v, int type)
{
    // Null stays Null for every type, so it never reaches the text conversions below, where an
    // empty text would be a type mismatch for a number.
    if (!v.isValid() || v.isNull())
        return QVariant();
    const QString s = v.toString().trimmed();
    bool ok = false;
    switch (type) {
    case dbLong: {
        if (v.userType() == QMetaType::QString) {
            qlonglong n = s.toLongLong(&ok);
            if (!ok)
                throw DaoError(errTypeMismatch, QStringLiteral("抽出条件でデータ型が一致しません。(%1)").arg(s));
            return n;
        }
        return v.toLongLong();
    }
    case dbDouble: {
        if (v.userType() == QMetaType::QString) {
            double d = s.toDouble(&ok);
            if (!ok)
                throw DaoError(errTypeMismatch, QStringLiteral("抽出条件でデータ型が一致しません。(%1)").arg(s));
            return d;
        }
        return v.toDouble();
    }
    case dbBoolean:
        if (v.userType() == QMetaType::QString) {
            // True is stored as -1, so any nonzero number becomes -1 too: "2.5" gives -1, "0"
            // gives 0, and a word other than True or False throws.
            if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return -1;
            if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return 0;
            double d = s.toDouble(&ok);
            if (!ok)
                throw DaoError(errTypeMismatch, QStringLiteral("抽出条件でデータ型が一致しません。(%1)").arg(s));
            return d != 0 ? -1 : 0;
        }
        return v.toBool() ? -1 : 0;
    case dbDate:
        if (v.userType() == QMetaType::QString) {
            if (auto d = VbDate::parse(s))
                return d->value;
            throw DaoError(errTypeMismatch, QStringLiteral("抽出条件でデータ型が一致しません。(%1)").arg(s));
        }
        return v;
    default:
        return v;
    }
}

} // namespace

QueryDef::QueryDef(std::shared_ptr<Connection> conn, const QString& name, const QString& sql)
    : conn_(std::move(conn)), name_(name), sql_(sql)
{
}

void QueryDef::check()
{
    conn_->ensureOpen();
    static const QRegularExpression noColumn(QStringLiteral("^no such column: (.+)$"));
    QStringList names;
    for (int round = 0;; ++round) {
        // Translated anew each round, because the names found so far must now become parameters.
        // With columns a and b, "a = x AND b = y" fails on x, then on y, and prepares in the third
        // round.
        JetSql::Translation tr = JetSql::Translate(sql_, 0, JetSql::UserSql, names);
        if (!tr.error.isEmpty())
            throw DaoError(tr.errorNumber ? tr.errorNumber : errSyntax, tr.error);
        sqlite3_stmt* stmt = nullptr;
        try {
            stmt = conn_->prepareFresh(tr.sql, true);
        } catch (const DaoError& e) {
            // a name that is no column is a parameter: ask for it and try again
            const QString message = QString::fromUtf8(sqlite3_errmsg(conn_->handle()));
            auto m = noColumn.match(message);
            // Only a missing column leads to another round. A name already in the list would fail
            // the same way again, so it is rethrown, as is every other error.
            if (e.Number() == errTooFewParameters && m.hasMatch() && round < kMaxParameters
                && !names.contains(m.captured(1), Qt::CaseInsensitive)) {
                names << m.captured(1);
                continue;
            }
            throw;
        }
        sqlite3_finalize(stmt);
        std::vector<Parameter> params;
        for (const QString& p : tr.parameters) {
            // A parameter that no PARAMETERS clause declares is text, which convert() passes on
            // unchanged.
            int type = dbText;
            for (const auto& d : tr.declared)
                if (d.name.compare(p, Qt::CaseInsensitive) == 0)
                    type = d.type;
            params.emplace_back(p, type);
        }
        // values set before a re-check stay with their names
        for (auto& p : params)
            for (const auto& old : parameters_)
                if (old.Name().compare(p.Name(), Qt::CaseInsensitive) == 0)
                    p.setValue(old.Value());
        // Members change only after the prepare has succeeded, so a throw above leaves the
        // previous type and parameters in place.
        parameters_ = std::move(params);
        type_ = tr.type;
        checked_ = true;
        return;
    }
}

// Fills the type and parameters on first request, hence the cast away from const. After a failure
// checked_ stays false, so the next call tries again.
void QueryDef::ensureChecked() const
{
    if (checked_)
        return;
    try {
        const_cast<QueryDef*>(this)->check();
    } catch (const DaoError&) {
        // a saved query that no longer prepares: it fails when run
    }
}

// The new text is checked on a separate object first, so one that does not prepare throws before
// the stored row or this object changes.
void QueryDef::setSQL(const QString& sql)
{
    conn_->ensureOpen();
    QueryDef probe(conn_, name_, sql);
    probe.check();
    // A query without a name has no stored row to update.
    if (!name_.isEmpty()) {
        conn_->drainReaders();
        sqlite3_stmt* s = conn_->prepareRaw(
            QStringLiteral("UPDATE \"__dao_queries\" SET SQL = ?1 WHERE Name = ?2"));
        conn_->bind(s, 1, sql);
        conn_->bind(s, 2, name_);
        if (conn_->run(s) == 0)
            throw DaoError(errItemNotFound, QStringLiteral("このコレクションには項目 '%1' がありません。").arg(name_));
    }
    sql_ = sql;
    type_ = probe.type_;
    parameters_ = std::move(probe.parameters_);
    checked_ = true;
}

int QueryDef::Type() const
{
    ensureChecked();
    return type_;
}

std::vector<Parameter>& QueryDef::Parameters()
{
    ensureChecked();
    return parameters_;
}

// The reference points into parameters_ and is no longer valid once setSQL() or another check()
// replaces the list.
Parameter& QueryDef::Parameters(const QString& name)
{
    ensureChecked();
    for (auto& p : parameters_)
        if (p.Name().compare(name, Qt::CaseInsensitive) == 0)
            return p;
    throw DaoError(errItemNotFound, QStringLiteral("このコレクションには項目 '%1' がありません。").arg(name));
}

void QueryDef::Execute(int options)
{
    conn_->ensureOpen();
    // Calls check() directly, since ensureChecked() would swallow the error that the caller must
    // see here.
    if (!checked_)
        check();
    if (type_ == dbQSelect || type_ == dbQSetOperation)
        throw DaoError(errCannotExecuteSelect, QStringLiteral("選択クエリーは実行できません。"));
    QStringList names;
    for (const auto& p : parameters_)
        names << p.Name();
    const Connection::PreparedPtr prepared = conn_->prepare(sql_, options, JetSql::UserSql, names);
    conn_->drainReaders();
    // Named parameters follow the text's own "?" slots: with two of those, the first name is bound
    // to slot 3.
    for (size_t i = 0; i < parameters_.size(); ++i)
        conn_->bind(prepared->stmt, prepared->translation.positional + 1 + static_cast<int>(i),
                    convert(parameters_[i].Value(), parameters_[i].Type()));
    recordsAffected_ = 0;
    UseBooleanTriggers(*conn_, BooleanWrites::Other); // user SQL may write any value
    // a schema change makes SQLite prepare the statement again while it runs: still as user SQL
    conn_->setUserMode(true, prepared->stmt);
    try {
        recordsAffected_ = conn_->run(prepared.get());
    } catch (...) {
        // User mode belongs to the connection, so it must end on failure too, or later statements
        // would still run under it.
        conn_->setUserMode(false);
        throw;
    }
    conn_->setUserMode(false);
    conn_->recordsAffected = recordsAffected_;
}

std::unique_ptr<Recordset> QueryDef::OpenRecordset(int type)
{
    conn_->ensureOpen();
    if (!checked_)
        check();
    if (type_ != dbQSelect && type_ != dbQSetOperation)
        throw DaoError(errInvalidOperation, QStringLiteral("アクション クエリーはレコードセットとして開けません。"));
    QStringList names;
    for (const auto& p : parameters_)
        names << p.Name();
    JetSql::Translation tr = JetSql::Translate(sql_, 0, JetSql::UserSql, names);
    if (!tr.error.isEmpty())
        throw DaoError(tr.errorNumber ? tr.errorNumber : errSyntax, tr.error);
    RecordsetImpl::Source src;
    src.sql = tr.sql;
    src.types = tr.resultTypes;
    src.user = true;
    // Null fills the slots of the text's own "?", which keeps the named values after them in the
    // slots the translation gave them.
    for (int i = 0; i < tr.positional; ++i)
        src.params << QVariant();
    for (const auto& p : parameters_)
        src.params << convert(p.Value(), p.Type());
    (void)type; // results of user SQL are read only
    auto impl = std::make_unique<RecordsetImpl>(conn_, dbOpenSnapshot, src);
    impl->open();
    return std::make_unique<Recordset>(std::move(impl));
}

} // namespace dao
