#pragma once

#include <QString>

// The run-time error numbers and texts a failed file call gives the user, as the program
// reports them: 53 file not found, 61 disk full, 70 permission denied, 75 path/file access
// error, 76 path not found.
namespace VbFileError {

// The number for a system error code (errno) of a file call; a missing file is 53 when it was
// to be read, 76 (its folder is missing) when it was to be written.
int Number(int error, bool reading);
QString Description(int number);
// "Error(<number>):<description>"
QString Message(int number);

} // namespace VbFileError
