#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QProcess;

// tools/sample-board/sample_board.py run for one test on a free port of 127.0.0.1; stopped when
// the object ends. See the script for the boards it serves and the path switches.
class SampleBoard {
public:
    explicit SampleBoard(int messages = 100);
    ~SampleBoard();
    SampleBoard(const SampleBoard&) = delete;
    SampleBoard& operator=(const SampleBoard&) = delete;

    bool isRunning() const;
    // "http://127.0.0.1:PORT/"; empty when it did not start.
    QString baseUrl() const { return base_; }
    // A board's script address: the base, each switch ("cut-500", "from-1") as a folder, then
    // "hitokoto.cgi" (the one-line board pair) or "wbbs.cgi" (an ordinary board).
    QString boardUrl(const QStringList& switches = {}, bool oneLine = false) const;

    struct Request {
        QString path;       // path and query as sent
        QByteArray cookie;  // the Cookie header's bytes
    };
    // Every request the board has received so far, oldest first.
    QList<Request> requests();

    void stop();

private:
    QProcess* process_ = nullptr;
    QString base_;
    QByteArray pending_;
    QList<Request> requests_;
};
