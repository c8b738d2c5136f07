#pragma once

#include <cstdint>

// The command numbers the main window's menus, toolbar and tray menu send.
namespace mdlFunc {

enum FuncNo : int32_t {
    funcImportFile = 1,
    funcImportInternet = 2,
    funcImportKakolog = 3,
    funcExport = 4,
    funcExit = 5,
    funcLoad = 7,
    funcAllLoad = 8,
    funcVisitLoad = 9,
    funcAllVisitLoad = 10,
    funcNew = 11,
    funcReply = 12,
};

// The community's past-log archive page (command 3).
inline constexpr const char* kKakologURL = "http://www.sorvane.example/kakolog/";

// Runs the command; numbers without a command do nothing.
void ExecuteFunction(int32_t FuncNo);

} // namespace mdlFunc
