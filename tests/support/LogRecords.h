#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// Log records in the boards' layout, for tests and benchmarks that need board pages or log files.
namespace LogRecords {

inline const QString kSeparator =
    QStringLiteral("\r\n===--+--+--+--+--+--+--+--+--+--+--+--+--===\r\n");

struct Record {
    int32_t id = 1;
    QString subject = QStringLiteral("件名");
    QString homePage = QStringLiteral("http://example.jp/");
    QString mail = QStringLiteral("a@example.jp");
    QString postName = QStringLiteral("名無し");
    QString date = QStringLiteral("2003/01/02（木） 12:34:56");
    QString inReplyTo = QString();             // the seventh (one-line: sixth) line's value as written
    QString body = QStringLiteral("本文一行目\r\n本文二行目");
    bool oneLine = false;
};

// Labels of the widths the layout fixes (7, 6, 10, 7, 7, 7, 8); their text is never read.
inline QString RecordText(const Record& r)
{
    QStringList lines;
    lines << QStringLiteral("No.   :") + QString::number(r.id);
    if (!r.oneLine)
        lines << QStringLiteral("Subj: ") + r.subject;
    lines << QStringLiteral("HomePage: ") + r.homePage;
    lines << QStringLiteral("Mail  :") + r.mail;
    lines << QStringLiteral("Name  :") + r.postName;
    lines << QStringLiteral("Date  :") + r.date;
    lines << QStringLiteral("Reply  :") + r.inReplyTo;
    lines << QStringLiteral("--------");
    lines << r.body;
    return lines.join(QStringLiteral("\r\n"));
}

// Records each followed by the separator, then an optional trailing fragment.
inline QString LogText(const QList<Record>& records, const QString& trailer = QString())
{
    QString text;
    for (const Record& r : records)
        text += RecordText(r) + kSeparator;
    return text + trailer;
}

} // namespace LogRecords
