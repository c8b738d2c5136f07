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
    struct Board {
        int32_t id;
        const char* name;
        int32_t listOrder;
        int32_t messages; // numbered 1..messages
    };
    // Boards 1, 2 and 3: 3,000, 1,500 and 500 messages. In every board the messages up to
    // number (messages - 40) are read, every seventh replies to the one before it, every 50th
    // carries mark 1, and every body quotes a line of the message it replies to.
    static const Board kBoards[3];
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
