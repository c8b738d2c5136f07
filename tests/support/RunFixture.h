#pragma once

#include "support/ReaderFixture.h"
#include "support/SampleBoard.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class frmView;

// The reader fixture's three boards with a local sample board to receive from. Board 3
// (ひとこと広場, 500 messages) is the current board when the window starts.
class RunFixture : public ReaderFixture {
protected:
    void SetUp() override;

    // Starts the window on board 3 with extra settings lines for section Option.
    frmView* startOn3(const QByteArray& optionLines = QByteArray());
    // Points board id at the sample board with these path switches; its unread position (in
    // its cookie) is set to unread. The current board's record is read again.
    void pointBoard(int32_t id, const QStringList& switches, int32_t unread);
    // Messages of a board in the database.
    int32_t countOf(int32_t id) const;
    // True when some request's path starts with "/" + prefix.
    bool requested(const QString& prefix);
    // A log file of records first..last (ids) in the record layout, in CP932.
    QString writeLog(const QString& name, int32_t first, int32_t last, const QString& brokenDateAt = QString());

    SampleBoard server{100};
};
