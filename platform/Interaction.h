#pragma once

#include <QString>

class QWidget;

// Message boxes, input boxes, shell opening and message pumping. Every dialog box of the
// program goes through MsgBox/InputBox, and every address or file handed to the desktop goes
// through ShellOpen, so that a test can install a Handler that records and answers them.
namespace Interaction {

enum MsgBoxStyle : int {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    vbDefaultButton1 = 0,
    vbDefaultButton2 = 256,
    vbDefaultButton3 = 512,
};

enum MsgBoxResult : int {
    vbOK = 1,
    vbCancel = 2,
    vbAbort = 3,
    vbRetry = 4,
    vbIgnore = 5,
    vbYes = 6,
    vbNo = 7,
};

// Pieces of a style value.
inline int ButtonsOf(int style) { return style & 0x0F; }
inline int IconOf(int style) { return style & 0xF0; }
inline int DefaultButtonOf(int style) { return ((style & 0xF00) >> 8) + 1; } // 1, 2 or 3
// The result the given button (1-based) of a button set stands for.
int ResultOfButton(int buttons, int index);

class Handler {
public:
    virtual ~Handler() = default;
    virtual int msgBox(const QString& prompt, int style, const QString& title) = 0;
    // Returns the typed text; *cancelled tells Cancel from an empty OK.
    virtual QString inputBox(const QString& prompt, const QString& title,
                             const QString& defaultText, bool* cancelled) = 0;
    // True when the desktop took the request.
    virtual bool shellOpen(const QString& verb, const QString& file, const QString& parameters,
                           const QString& directory) = 0;
};

// Installs a handler (nullptr puts back the real one: QMessageBox, QInputDialog,
// QDesktopServices). The caller keeps ownership.
void SetHandler(Handler* handler);
Handler* CurrentHandler();

// The window that owns boxes while no window of the program is active (the splash window
// during start-up); nullptr for none. Only the real handler uses it.
void SetFallbackOwner(QWidget* owner);

int MsgBox(const QString& prompt, int style = vbOKOnly, const QString& title = QString());
QString InputBox(const QString& prompt, const QString& title = QString(),
                 const QString& defaultText = QString(), bool* cancelled = nullptr);
bool ShellOpen(const QString& verb, const QString& file, const QString& parameters = QString(),
               const QString& directory = QString());

// Runs pending events of the GUI thread.
void DoEvents();

} // namespace Interaction
