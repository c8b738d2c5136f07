#pragma once

#include <QString>

#include <stdexcept>

// A run-time error with its number and description, as the callers test and show them.
// Database errors (DaoError) derive from it so that one handler can show any of them.
class VbError : public std::runtime_error {
public:
    VbError(int number, const QString& description)
        : std::runtime_error(description.toStdString()), number_(number), description_(description) {}

    int Number() const { return number_; }
    const QString& Description() const { return description_; }

private:
    int number_;
    QString description_;
};

// Numbers the program raises itself.
namespace VbErrorNumber {
inline constexpr int FileNotFound = 53;
}
