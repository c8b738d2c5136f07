/*
 * Runs the sample board script as a child process and reads its standard output. The first line
 * gives the base address; later lines starting with "GET " are the request log, which requests()
 * collects. Without python3 or a first line the base stays empty and isRunning is false.
 */
#include "support/SampleBoard.h"

#include <QProcess>
#include <QStandardPaths>

SampleBoard::SampleBoard(int messages) : process_(new QProcess)
{
    QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        return;
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    process_->setProgram(python);
    process_->setArguments({QStringLiteral(QUILLET_SOURCE_DIR "/tools/sample-board/sample_board.py"),
                            QStringLiteral("--messages"), QString::number(messages)});
    process_->start();
    if (!process_->waitForStarted(10000))
        return;
    // Output may arrive in pieces, so this waits for a whole line, up to ten seconds for each
    // piece.
    while (!process_->canReadLine() && process_->waitForReadyRead(10000)) {
    }
    if (process_->canReadLine())
        base_ = QString::fromLatin1(process_->readLine()).trimmed();
}

SampleBoard::~SampleBoard()
{
    stop();
    delete process_;
}

bool SampleBoard::isRunning() const
{
    return process_->state() == QProcess::Running && !base_.isEmpty();
}

QString SampleBoard::boardUrl(const QStringList& switches, bool oneLine) const
{
    QString url = base_;
    // The base ends in "/", so the switches cut-500 and from-1 give base +
    // "cut-500/from-1/wbbs.cgi".
    for (const QString& s : switches)
        url += s + QLatin1Char('/');
    return url + (oneLine ? QStringLiteral("hitokoto.cgi") : QStringLiteral("wbbs.cgi"));
}

QList<SampleBoard::Request> SampleBoard::requests()
{
    // Reads on until the script has been quiet for 30 ms, to catch lines still on their way.
    if (process_->state() == QProcess::Running)
        while (process_->waitForReadyRead(30)) {
        }
    pending_ += process_->readAllStandardOutput();
    qsizetype end;
    // Only whole lines are taken; an unfinished one waits in pending_ for the next call.
    while ((end = pending_.indexOf('\n')) >= 0) {
        const QByteArray line = pending_.left(end);
        pending_.remove(0, end + 1);
        if (!line.startsWith("GET "))
            continue;
        const qsizetype tab = line.indexOf('\t');
        // In "GET /a?b", a tab, then "c=1", the tab is at 8, so the path is the 4 bytes from 4.
        requests_.append({QString::fromLatin1(line.mid(4, tab < 0 ? -1 : tab - 4)),
                          tab < 0 ? QByteArray() : line.mid(tab + 1)});
    }
    return requests_;
}

void SampleBoard::stop()
{
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(3000)) {
            process_->kill();
            process_->waitForFinished(3000);
        }
    }
}
