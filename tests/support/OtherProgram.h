#pragma once

#include <QProcess>
#include <QString>

// Runs SQL on a database file with the sqlite3 shell, as another program would write into the
// log while ours has it open. Gives what the shell said on failure, an empty text on success.
inline QString OtherProgramRuns(const QString& FileName, const QString& Sql)
{
    QProcess shell;
    shell.setProcessChannelMode(QProcess::MergedChannels);
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), FileName, Sql});
    if (!shell.waitForFinished(30000))
        return QStringLiteral("sqlite3 did not run: ") + shell.errorString();
    const QString said = QString::fromUtf8(shell.readAll());
    if (shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0)
        return said.isEmpty() ? QStringLiteral("sqlite3 failed") : said;
    return QString();
}
