#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// The saved design values of a user control: named values with defaults. A value equal to its
// default is not stored, so a bag holds only what differs from a freshly placed control.
class PropertyBag {
public:
    PropertyBag() = default;
    explicit PropertyBag(const QVariantMap& values) : values_(values) {}

    // The value stored under Name, or DefaultValue when none is.
    QVariant ReadProperty(const QString& Name, const QVariant& DefaultValue = QVariant()) const;
    // Stores Value under Name; a value equal to DefaultValue removes the entry instead.
    void WriteProperty(const QString& Name, const QVariant& Value,
                       const QVariant& DefaultValue = QVariant());

    bool Contains(const QString& Name) const { return values_.contains(Name); }
    const QVariantMap& Values() const { return values_; }
    void Clear() { values_.clear(); }

private:
    QVariantMap values_;
};
