#pragma once

#include "platform/VbDate.h"

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <memory>

// One message: a row of table Message in memory, with its list keys.
class CMessage {
public:
    int32_t BBS_ID = 0;
    int32_t ID = 0;
    QString Subject;
    QString HomePage;
    QString Mail;
    QString PostName;
    VbDate PostDate;
    int32_t InReplyTo = 0;
    QString Body;        // lines separated by CR LF
    int32_t RootThread = 0;
    int32_t Mark = 0;
    bool Read = false;

    // "#", the board as three digits and the message as six: the key of the list items.
    QString Key() const;
    // The key of the message replied to.
    QString ReplyKey() const;

    static QString MakeKey(int32_t BBS_ID, int32_t ID);
    // The board and message numbers of a key made by MakeKey: the board from the three
    // characters after "#", the message from all that follows (six digits or more). False for
    // anything else (plain query rows carry no key).
    static bool ParseKey(const QString& Key, int32_t* BBS_ID, int32_t* ID);
};

// "No object" is a null pointer.
using CMessagePtr = std::shared_ptr<CMessage>;

Q_DECLARE_METATYPE(CMessagePtr)
