/*
 * Keeps named values in one map; as defaults are left out, a reader must pass the same default as
 * the writer.
 */
#include "common/PropertyBag.h"

QVariant PropertyBag::ReadProperty(const QString& Name, const QVariant& DefaultValue) const
{
    auto it = values_.constFind(Name);
    return it == values_.constEnd() ? DefaultValue : it.value();
}

void PropertyBag::WriteProperty(const QString& Name, const QVariant& Value,
                                const QVariant& DefaultValue)
{
    // Without a valid default the value is stored whatever it is.
    if (DefaultValue.isValid() && Value == DefaultValue)
        values_.remove(Name);
    else
        values_.insert(Name, Value);
}
