#pragma once

#include "platform/dao/DaoError.h"

#include <functional>

// The number of the database error f throws, 0 when it throws none.
inline int DaoErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const dao::DaoError& e) {
        return e.Number();
    }
    return 0;
}
