#pragma once

#include "engine/CMessage.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

// The log record layout shared by board pages, imported files and the error-log files.
namespace LogParser {

// CR LF, the 44-character rule line, CR LF.
extern const QString LogSeparator;

// The records of a log text: every piece before a separator. Whatever follows the last
// separator is not a record. The views point into strLog, so it must outlive them: a
// temporary is refused.
std::vector<QStringView> SplitLog(const QString& strLog);
std::vector<QStringView> SplitLog(QString&&) = delete;

// An ordinary board's record (at least nine lines) and a one-line board's (at least eight,
// the subject made from the body). Nothing when the record is broken.
CMessagePtr AnalyseMessage(int32_t BBS_ID, QStringView strMessage, bool ReadMode);
CMessagePtr AnalyseHitokotoMessage(int32_t BBS_ID, QStringView strMessage, bool ReadMode);

// CR LF, a lone CR and a lone LF all become CR LF.
QString NormaliseLineEnds(const QString& text);

// A whole number as the records write it (blanks around it allowed, a fraction rounded half
// to even); nothing when it is not a number or does not fit 32 bits.
std::optional<int32_t> ToLong(QStringView text);

} // namespace LogParser
