#include "engine/CMessage.h"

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
