#pragma once

#include "engine/DatabaseHolder.h"

#include <QDateTime>
#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>

// One board: its row of table BBS, the reader's settings for it kept in the board's cookie
// (name and scope: the board's URL), its unread count and the addresses and file names derived
// from the row. The cookie is not cached: every read asks the cookie store, every change reads,
// changes and stores the whole value.
class CBBSProperty {
public:
    // Columns of the BBS row.
    QString Name;
    QString ShortName;
    QString URL;
    QString HowtouseURL;
    int32_t MaxCount = 0;
    int32_t Hitokoto = 0;    // -1 ordinary board, 0 left one-line board, 1 right one-line board
    bool VisitLoad = false;
    int32_t ListOrder = 0;
    QString DefaultLogFile;
    QString Identifier;

    CBBSProperty() = default;

    // The board number given to the last GetProperty, also when it found no row.
    int32_t ID() const { return m_ID; }
    // Unread messages of the board in table Message (needs a GetProperty first).
    int32_t NoReadCount() const;

    // Cookie fields: 7 (9 for the right one-line board), 0, 1, 2, 3, 4, 8, 5, 6.
    int32_t NoReadPoint() const;
    void setNoReadPoint(int32_t NewNoReadPoint);
    QString PostName() const;
    void setPostName(const QString& NewPostName);
    QString Mail() const;
    void setMail(const QString& NewMail);
    QString HomePage() const;
    void setHomePage(const QString& NewHomePage);
    QString Password() const;
    void setPassword(const QString& NewPassword);
    int32_t ViewCount() const;
    void setViewCount(int32_t NewViewCount);
    int32_t DownloadCount() const;
    void setDownloadCount(int32_t NewDownloadCount);
    int32_t ViewOrder() const;
    void setViewOrder(int32_t NewViewOrder);
    int32_t NoReadView() const;
    void setNoReadView(int32_t NewNoReadView);

    // The board's icon (IconFilePath folder, Identifier, ".bmp", any letter case); a null image
    // when there is none.
    QImage GetIconImage() const;
    QString GetCacheFileName() const;
    QString GetErrorLogFileName() const;
    QString GetShowURL() const;
    QString GetShowCookiePageURL() const;

    // Reads row BBS_ID; False (fields unchanged) when there is none. Database errors pass up.
    bool GetProperty(int32_t BBS_ID, const dao::DatabasePtr& db);
    // Writes all ten columns back to the row read last; False without a database or a row.
    bool SetProperty();

    // The cookie store's file: "cookies.txt" in the program folder. The board engine hands it to
    // its Inet so that board requests carry the same cookie.
    static QString CookieFileName();
    // A universal time in the form cookie expiry dates are written in:
    // "Sun, 18-Apr-2027 12:00:00 GMT". The cookie expires 120 days after each change.
    static QString CookieExpiryText(const QDateTime& utc);

private:
    QString GetCookie() const;
    void SetCookie(const QString& value) const;
    QString field(int index) const;
    int32_t numberField(int index) const;
    void setField(int index, const QString& value);
    int noReadPointField() const;
    bool isOrdinary() const { return Hitokoto < 0; }
    QString defaultCookie() const;

    DatabaseHolder m_DB; // follows a compaction's reopened database
    int32_t m_ID = 0;
};
