// Temporary bodies so that callers link; replaced by the real layer.
#include "platform/dao/Connection.h"
#include "platform/dao/Database.h"
#include "platform/dao/DbEngine.h"
#include "platform/dao/JetSql.h"
#include "platform/dao/QueryDef.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"

namespace dao {
// Throws an ordinary DaoError, so a handler for the layer's errors catches it too. [[noreturn]] is
// what lets a body that must give back a Field& or a pointer consist of this call alone, because
// control never reaches the end of that body.
[[noreturn]] static void nb() { throw DaoError(errEngine, QStringLiteral("not built yet")); }
namespace DbEngine {
DatabasePtr CreateDatabase(const QString&, const QString&) { nb(); }
DatabasePtr OpenDatabase(const QString&) { nb(); }
void CompactDatabase(const QString&, const QString&) { nb(); }
void FailNextCompactionForTest() {}
}
Database::Database(std::shared_ptr<Connection> c) : conn_(std::move(c)) {}
Database::~Database() = default;
QString Database::Name() const { return {}; }
// Does nothing instead of throwing, as do CancelUpdate and Recordset::Close below, so cleanup code
// can still run while an earlier DaoError is on its way to its handler.
void Database::Close() {}
bool Database::IsOpen() const { return false; }
void Database::Execute(const QString&, int, const QVariantList&) { nb(); }
int32_t Database::RecordsAffected() const { return 0; }
std::unique_ptr<Recordset> Database::OpenRecordset(const QString&, int, const QVariantList&) { nb(); }
void Database::BeginTrans() { nb(); }
void Database::CommitTrans() { nb(); }
void Database::Rollback() { nb(); }
bool Database::InTransaction() const { return false; }
std::vector<std::shared_ptr<dao::TableDef>> Database::TableDefs() { nb(); }
std::shared_ptr<dao::TableDef> Database::TableDef(const QString&) { nb(); }
std::shared_ptr<dao::TableDef> Database::CreateTableDef(const QString&) { nb(); }
// The dao:: is needed inside the parameter list, where the plain name TableDef would find the
// method Database::TableDef instead of the class.
void Database::AppendTableDef(const std::shared_ptr<dao::TableDef>&) { nb(); }
void Database::DeleteTableDef(const QString&) { nb(); }
std::vector<std::shared_ptr<dao::QueryDef>> Database::QueryDefs() { nb(); }
std::shared_ptr<dao::QueryDef> Database::QueryDef(const QString&) { nb(); }
std::shared_ptr<dao::QueryDef> Database::CreateQueryDef(const QString&, const QString&) { nb(); }
void Database::DeleteQueryDef(const QString&) { nb(); }
std::shared_ptr<dao::QueryDef> Database::PrepareUserQuery(const QString&) { nb(); }

Field::Field(const QString& n, int t, int32_t s) : name_(n), type_(t), size_(s) {}
QVariant Field::Value() const { nb(); }
void Field::setValue(const QVariant&) { nb(); }
QVariant Field::Properties(const QString&) const { nb(); }
void Field::setProperty(const QString&, const QVariant&) { nb(); }

// Completes the forward declaration in Recordset.h: the unique_ptr member can delete its object
// only where the class is complete, so this must stand before the constructor and destructor
// below. RecordsetImpl.h defines the same class name, so including it here would be a
// redefinition.
class RecordsetImpl {};
Recordset::Recordset(std::unique_ptr<RecordsetImpl> i) : impl_(std::move(i)) {}
Recordset::~Recordset() = default;
// BOF and EOF both true is how an empty result looks, so a loop that runs until isEOF() ends
// before it calls MoveNext, which would throw.
bool Recordset::isBOF() const { return true; }
bool Recordset::isEOF() const { return true; }
void Recordset::MoveFirst() { nb(); }
void Recordset::MoveNext() { nb(); }
void Recordset::MovePrevious() { nb(); }
void Recordset::MoveLast() { nb(); }
void Recordset::Move(int) { nb(); }
int32_t Recordset::RecordCount() const { return 0; }
int Recordset::FieldCount() const { return 0; }
Field& Recordset::Fields(const QString&) { nb(); }
Field& Recordset::Fields(int) { nb(); }
QString Recordset::Index() const { return {}; }
void Recordset::setIndex(const QString&) { nb(); }
bool Recordset::Seek(const QString&, const QVariantList&) { nb(); }
bool Recordset::NoMatch() const { return true; }
void Recordset::Edit() { nb(); }
void Recordset::AddNew() { nb(); }
void Recordset::Update() { nb(); }
void Recordset::CancelUpdate() {}
int Recordset::EditMode() const { return 0; }
void Recordset::Close() {}

TableDef::TableDef(const QString& n, std::shared_ptr<Connection> c) : name_(n), conn_(std::move(c)) {}
void TableDef::setName(const QString&) { nb(); }
std::shared_ptr<dao::Field> TableDef::Field(const QString&) const { return nullptr; }
// Gives a usable object without any connection, as CreateIndex does, so a caller can fill in a
// definition and meets the DaoError only at AppendField or AppendIndex.
std::shared_ptr<dao::Field> TableDef::CreateField(const QString& n, int t, int32_t s) { return std::make_shared<dao::Field>(n, t, s); }
void TableDef::AppendField(const std::shared_ptr<dao::Field>&) { nb(); }
std::shared_ptr<dao::Index> TableDef::CreateIndex(const QString& n) { return std::make_shared<dao::Index>(n); }
void TableDef::AppendIndex(const std::shared_ptr<dao::Index>&) { nb(); }

Parameter& QueryDef::Parameters(const QString&) { nb(); }
void QueryDef::Execute(int) { nb(); }
std::unique_ptr<Recordset> QueryDef::OpenRecordset(int) { nb(); }

namespace JetSql {
// Gives a default-made Translation whatever the SQL is. No error is raised at this point; it comes
// when the caller goes on to Execute or OpenRecordset.
Translation Translate(const QString&, int, Mode, const QStringList&) { return {}; }
bool Like(const QString&, const QString&) { return false; }
}
} // namespace dao

