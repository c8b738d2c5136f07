#pragma once

#include <QString>
#include <QStringList>

namespace dao {

// An index of a table definition: ordered field names, primary and unique flags. A primary
// index is unique.
class Index {
public:
    explicit Index(const QString& name = QString()) : name_(name) {}

    QString Name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    QStringList Fields() const { return fields_; }
    void AppendField(const QString& fieldName) { fields_ << fieldName; } // Fields.Append
    bool Primary() const { return primary_; }
    void setPrimary(bool primary) { primary_ = primary; }
    bool Unique() const { return unique_ || primary_; }
    void setUnique(bool unique) { unique_ = unique; }

private:
    QString name_;
    QStringList fields_;
    bool primary_ = false;
    bool unique_ = false;
};

} // namespace dao
