#include "engine/mdlMakeDB.h"

namespace mdlMakeDB {
dao::DatabasePtr CreateLogDatabase(const QString&) { return nullptr; }
bool CreateBBSTable(dao::DatabasePtr&) { return false; }
bool CreateMessageTable(dao::DatabasePtr&) { return false; }
bool CreateMarkTable(dao::DatabasePtr&) { return false; }
bool UpdateVersionTable(dao::DatabasePtr&, const QString&) { return false; }
bool AppendField(const std::shared_ptr<dao::TableDef>&, const QString&, int32_t, int32_t, bool) { return false; }
void InsertDefaultBBS(dao::DatabasePtr&) {}
void InsertDefaultMark(dao::DatabasePtr&) {}
dao::DatabasePtr OpenLogDatabase(const QString&) { return nullptr; }
bool CompactLogDatabase(dao::DatabasePtr&) { return false; }
QString GetTableVersion(dao::DatabasePtr&, const QString&) { return QStringLiteral("Ver.0.00"); }
bool ConvertVersionTable(dao::DatabasePtr&) { return false; }
bool ConvertBBSTable(dao::DatabasePtr&) { return false; }
bool ConvertMessageTable(dao::DatabasePtr&) { return false; }
bool ConvertMarkTable(dao::DatabasePtr&) { return false; }
}
