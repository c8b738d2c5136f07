#pragma once

#include <QFrame>

#include <cstdint>

class QLabel;

// The window shown while the program starts: icon, name, version and notices. It has no
// caption, takes no input and is not kept above other windows, so a start-up message box is
// never hidden behind it.
class frmSplash : public QFrame {
    Q_OBJECT
public:
    explicit frmSplash(QWidget* parent = nullptr);
    ~frmSplash() override;

    // The one shared instance, loaded (and filled) on first use.
    static frmSplash* Instance();
    static bool IsLoaded();
    // Shows the shared instance modeless, centred on the screen.
    static void ShowSplash();
    // Unloads the shared instance, if loaded.
    static void UnloadSplash();

    // The revision as the splash shows it: four digits with leading zeros.
    static QString RevisionText(int16_t Revision);

    QLabel* imgIcon = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblVerRevision = nullptr;
    QLabel* lblFullName = nullptr;
    QLabel* lblCopyright = nullptr;

private:
    void Form_Load();
};
