/*
 * Lets GoogleTest print QString and QVariant values, which it finds by argument-dependent lookup
 * of PrintTo.
 */
#pragma once

#include <QString>
#include <QVariant>

#include <ostream>

// Readable Qt values in test failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QVariant& v, std::ostream* os)
{
    *os << (v.isValid() ? v.typeName() : "(invalid)") << '(' << v.toString().toStdString() << ')';
}
