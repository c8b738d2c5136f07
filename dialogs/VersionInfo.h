#pragma once

// The texts of the program's version resource and the people and places the version dialog
// points to. Every name and address here is a placeholder of this project: the reserved
// example domains (RFC 2606) reach no one. Change them here only.
namespace VersionInfo {

// Who wrote the program (credit, legal notice).
inline constexpr const char* kAuthorName = "Quillet Project";
// The file description: the community in corner brackets, then a credit naming the author.
inline constexpr const char* kFileDescription = "「Sorvane」掲示板ビューア by Quillet Project";
// The legal notice: the author and the years of the program.
inline constexpr const char* kLegalCopyright = "Copyright (C) 2026 Quillet Project";

inline constexpr const char* kAuthorMail = "quillet@example.com";
inline constexpr const char* kAuthorURL = "https://www.example.com/quillet/";
inline constexpr const char* kSupportBBS = "https://www.example.com/quillet/bbs/";

// The community's administrator and web page.
inline constexpr const char* kAdminName = "Sorvane管理人";
inline constexpr const char* kAdminMail = "admin@example.org";
inline constexpr const char* kSorvaneURL = "https://www.example.org/sorvane/";

// How the program relates to the community and its board system.
inline constexpr const char* kSorvaneNotice =
    "Quillet は「Sorvane」の掲示板を読むために Quillet Project が作った非公式のビューアです。"
    "「Sorvane」と掲示板システム Wend-BBS の著作権は Sorvane管理人氏にあります。"
    "Quillet についてのお問い合わせは Sorvane管理人氏ではなく、作者へお願いします。";

} // namespace VersionInfo
