/*
 * Builds the text keys of messages and reads them back. Key and ReplyKey both use MakeKey, so a
 * reply's ReplyKey equals the Key of the message it answers.
 */
#include "engine/CMessage.h"

#include <limits>

// Board 3 and message 42 give "#003000042". The board must lie within 0 to 999, because ParseKey
// takes exactly three digits for it.
QString CMessage::MakeKey(int32_t BBS_ID, int32_t ID)
{
    return QLatin1Char('#') + FormatNumber(BBS_ID, QStringLiteral("000"))
        + FormatNumber(ID, QStringLiteral("000000"));
}

QString CMessage::Key() const
{
    return MakeKey(BBS_ID, ID);
}

QString CMessage::ReplyKey() const
{
    return MakeKey(BBS_ID, InReplyTo);
}

// The outputs are written only on success.
bool CMessage::ParseKey(const QString& Key, int32_t* BBS_ID, int32_t* ID)
{
    if (Key.size() < 5 || Key[0] != QLatin1Char('#'))
        return false;
    int32_t bbs = 0;
    for (qsizetype i = 1; i < 4; ++i) {
        const char16_t c = Key[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        bbs = bbs * 10 + (c - u'0');
    }
    qsizetype i = 4;
    const bool negative = Key[i] == QLatin1Char('-');
    if (negative)
        ++i;
    if (i == Key.size())
        return false;
    // The negative range reaches one further, to 2147483648; checking after each digit also keeps
    // id from overflowing.
    const qint64 limit = negative ? -static_cast<qint64>(std::numeric_limits<int32_t>::min())
                                  : std::numeric_limits<int32_t>::max();
    qint64 id = 0;
    for (; i < Key.size(); ++i) {
        const char16_t c = Key[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        id = id * 10 + (c - u'0');
        if (id > limit)
            return false;
    }
    *BBS_ID = bbs;
    *ID = static_cast<int32_t>(negative ? -id : id);
    return true;
}
