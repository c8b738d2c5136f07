#pragma once

#include "support/BoxRecorder.h"
#include "support/TempFolder.h"

#include <QString>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

class frmView;

// A program folder in a temporary folder holding a log.mdb of three listed boards with 5,000
// messages between them, opened the way start-up opens it (database, settings, section
// Option). The main window is made and closed by the test, as often as it likes: closing ends
// the program's run (database closed, settings saved), and StartWindow opens it all again.
class ReaderFixture : public ::testing::Test {
public:
    // The boards and messages of ReaderDatabase.h.
    static constexpr int32_t kMessages = 5000;

    // Builds such a database at FileName (used by the benchmarks too).
    static void MakeLogDatabase(const QString& FileName);

protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the database and the settings as start-up does (no questions, no window).
    void OpenProgram();
    // OpenProgram when needed, then a new main window, loaded and shown; nullptr when it did
    // not come up (the program has ended then).
    frmView* StartWindow(bool show = true);
    // Closes the window the way the user does and lets the event loop finish the close.
    void CloseWindow(frmView* w);
    // Runs deferred deletions and pending events.
    static void Settle();

    QString iniPath() const;
    QString iniText() const;
    // Writes the settings file before the program opens (OpenProgram reads it).
    void writeIni(const QByteArray& text) const;

    TempFolder tmp;
    std::unique_ptr<BoxRecorder> boxes;
};
