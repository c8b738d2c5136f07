#pragma once

#include <QString>

#include <cstdint>

// Hands a web address, a mail address or a document to the desktop to be opened by the
// program registered for it. Nothing is waited for and no handle is kept.
//
// The addresses come from received messages (home pages, selected text), so only http,
// https and mailto addresses and existing documents are passed on (no file with its execute
// bit, no desktop launcher, script, Windows or Java program); anything else is refused with
// 0, where the Windows shell would have run whatever program the text named.
namespace mdlExecuteLite {

// What is handed to the desktop.
struct ShellExecuteInfo {
    int32_t Size = 0;
    intptr_t Owner = 0;  // the owning window; kDesktopWindow
    uint32_t Flags = 0;  // kConnectNetworkDrives | kNoErrorUi
    int32_t Show = 0;    // kShowDefault
    QString Verb;
    QString File;
    QString Parameters;
};

inline constexpr int32_t kInfoSize = 60;
inline constexpr intptr_t kDesktopWindow = 1;
inline constexpr uint32_t kConnectNetworkDrives = 0x80;
inline constexpr uint32_t kNoErrorUi = 0x400;
inline constexpr int32_t kShowDefault = 10;

// An http or https address with a host: what a board's home-page text may open.
bool IsWebAddress(const QString& Address);

// Opens Address as ExecuteLite does when it is a web address; anything else (a local path
// above all) is not handed on and gives 0. For the addresses a board's row or text holds.
int32_t ExecuteWebAddress(const QString& Address);

// Fills the fixed fields; the verb becomes "open".
void InitShellExecuteInfo(ShellExecuteInfo& Info);

// Asks the desktop to apply Verb (empty: "open") to File. A positive value (the record's
// owner) when the request was taken, 0 when it was refused or File is not allowed.
int32_t ExecuteLite(const QString& File, const QString& Parameters = {}, const QString& Verb = {});

} // namespace mdlExecuteLite
