/*
 * A field either stands for a column of a recordset, passing reads and writes of its value to the
 * owner set by bind, or belongs to a definition and has no owner. Without one, reading gives an
 * invalid QVariant and writing throws.
 */
#include "platform/dao/Field.h"

#include "platform/dao/DaoError.h"
#include "platform/dao/RecordsetImpl.h"

namespace dao {

Field::Field(const QString& name, int type, int32_t size) : name_(name), type_(type), size_(size) {}

QVariant Field::Value() const
{
    return owner_ ? owner_->value(column_) : QVariant();
}

void Field::setValue(const QVariant& value)
{
    if (!owner_)
        throw DaoError(errInvalidOperation, QStringLiteral("この操作は、このタイプのオブジェクトには無効です。(Value)"));
    owner_->setValue(column_, value);
}

QVariant Field::Properties(const QString& name) const
{
    // An invalid description counts as none, so storing an invalid QVariant makes the next read
    // throw.
    if (name.compare(QLatin1String("Description"), Qt::CaseInsensitive) == 0 && description_.isValid())
        return description_;
    throw DaoError(errPropertyNotFound, QStringLiteral("プロパティ '%1' が見つかりません。").arg(name));
}

void Field::setProperty(const QString& name, const QVariant& value)
{
    if (name.compare(QLatin1String("Description"), Qt::CaseInsensitive) != 0)
        throw DaoError(errPropertyNotFound, QStringLiteral("プロパティ '%1' が見つかりません。").arg(name));
    description_ = value;
}

} // namespace dao
