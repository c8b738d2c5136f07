#pragma once

#include "platform/VbDate.h"
#include "platform/dao/Types.h"

#include <QString>
#include <QVariant>

#include <cstdint>

namespace dao {

class RecordsetImpl;

// A field of a recordset's row, of a table definition or of an index.
class Field {
public:
    Field() = default;
    Field(const QString& name, int type, int32_t size = 0);

    QString Name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    int Type() const { return type_; }
    void setType(int type) { type_ = type; }
    int32_t Size() const { return size_; } // characters of a text field; 0 otherwise
    void setSize(int32_t size) { size_ = size; }
    bool AllowZeroLength() const { return allowZeroLength_; }
    void setAllowZeroLength(bool allow) { allowZeroLength_ = allow; }

    // Of a recordset's row: Null -> an invalid QVariant; Boolean -> bool; Long -> int;
    // Date -> VbDate; Text/Memo -> QString; other numbers -> qlonglong or double.
    // 3021 when the recordset has no current row.
    QVariant Value() const;
    // Only between Edit/AddNew and Update: bool is stored as -1/0, VbDate as its number.
    void setValue(const QVariant& value);

    // Properties("Description"): 3270 when the field has none.
    QVariant Properties(const QString& name) const;
    void setProperty(const QString& name, const QVariant& value); // kept until appended

    // internal
    void bind(RecordsetImpl* owner, int column) { owner_ = owner; column_ = column; }
    QVariant description_;

private:
    QString name_;
    int type_ = dbText;
    int32_t size_ = 0;
    bool allowZeroLength_ = false;
    RecordsetImpl* owner_ = nullptr;
    int column_ = -1;
};

} // namespace dao
