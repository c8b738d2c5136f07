/*
 * Turns the errno of a failed file call into a run-time error number and that number into its
 * Japanese text, which Message puts together for display.
 */
#include "platform/VbFileError.h"

#include <cerrno>

namespace VbFileError {

int Number(int error, bool reading)
{
    switch (error) {
    case ENOENT:
        return reading ? 53 : 76;
    case ENOTDIR:
        return 76;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EBUSY:
        return 70;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return 61;
    default:
        // Codes not listed, EISDIR for example, end up here.
        return 75;
    }
}

QString Description(int number)
{
    switch (number) {
    case 53: return QStringLiteral("ファイルが見つかりません。");
    case 61: return QStringLiteral("ディスクの空き容量が不足しています。");
    case 70: return QStringLiteral("書き込みできません。");
    case 75: return QStringLiteral("パス名が無効です。");
    case 76: return QStringLiteral("パスが見つかりません。");
    }
    // Number returns just the five numbers above, so this text answers numbers from elsewhere.
    return QStringLiteral("アプリケーション定義またはオブジェクト定義のエラーです。");
}

QString Message(int number)
{
    return QStringLiteral("Error(%1):%2").arg(number).arg(Description(number));
}

} // namespace VbFileError
