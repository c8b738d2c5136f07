#include "common/mdlArchive.h"

#include "platform/AnsiCodePage.h"

#include <QFile>
#include <QRegularExpression>

#include <lhasa.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

namespace mdlArchive {
namespace {

// CRC-16 as LHA stores it (reflected polynomial 0xA001, initial value 0).
uint16_t Crc16(const QByteArray& data)
{
    static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> t{};
        for (uint16_t i = 0; i < 256; ++i) {
            uint16_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0xA001) : static_cast<uint16_t>(c >> 1);
            t[i] = c;
        }
        return t;
    }();
    uint16_t crc = 0;
    for (char ch : data)
        crc = static_cast<uint16_t>((crc >> 8) ^ table[(crc ^ static_cast<uint8_t>(ch)) & 0xFF]);
    return crc;
}

bool IsLeadByte(uint8_t b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The member's stored name with "/" between folders, in CP932 as the archive keeps it. lhasa
// turns every 0x5C of a level 0 or 1 header into "/", also the second byte of a double-byte
// character (ソ is 83 5C); those are put back.
QString StoredName(const LHAFileHeader* header)
{
    QByteArray raw = QByteArray(header->path ? header->path : "") + QByteArray(header->filename);
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (IsLeadByte(static_cast<uint8_t>(raw[i])) && i + 1 < raw.size()) {
            if (raw[i + 1] == '/')
                raw[i + 1] = '\\';
            ++i;
        }
    }
    return AnsiCodePage::toUnicode(raw);
}

QRegularExpression WildcardPattern(QString pattern)
{
    pattern.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString rx;
    for (QChar c : pattern) {
        if (c == QLatin1Char('*'))
            rx += QLatin1String(".*");
        else if (c == QLatin1Char('?'))
            rx += QLatin1Char('.');
        else
            rx += QRegularExpression::escape(QString(c));
    }
    return QRegularExpression(QRegularExpression::anchoredPattern(rx),
                              QRegularExpression::CaseInsensitiveOption |
                                  QRegularExpression::DotMatchesEverythingOption);
}

struct StreamDeleter {
    void operator()(LHAInputStream* s) const { lha_input_stream_free(s); }
};
struct ReaderDeleter {
    void operator()(LHAReader* r) const { lha_reader_free(r); }
};

} // namespace

bool IsUnlhaAvailable()
{
    return true;
}

QByteArray ExtractArchiveFile(const QString& ArchivePath, const QString& FileName)
{
    if (!IsUnlhaAvailable() || ArchivePath.isEmpty())
        return {};
    QByteArray path = QFile::encodeName(ArchivePath);
    std::unique_ptr<LHAInputStream, StreamDeleter> stream(lha_input_stream_from(path.data()));
    if (!stream)
        return {};
    std::unique_ptr<LHAReader, ReaderDeleter> reader(lha_reader_new(stream.get()));
    if (!reader)
        return {};

    const bool withFolder = FileName.contains(QLatin1Char('/')) || FileName.contains(QLatin1Char('\\'));
    const QRegularExpression pattern = WildcardPattern(FileName);
    // lhasa reports a damaged header as the end of the archive; either way nothing more is
    // found, so that needs no case of its own here.
    while (LHAFileHeader* header = lha_reader_next_file(reader.get())) {
        if (!header->filename || QByteArray(header->compress_method) == LHA_COMPRESS_TYPE_DIR)
            continue;
        const QString full = StoredName(header);
        const QString name = full.mid(full.lastIndexOf(QLatin1Char('/')) + 1);
        if (!pattern.match(withFolder ? full : name).hasMatch())
            continue;

        if (header->length == 0)
            return {};
        // Grown as the data comes: a damaged header may claim any size.
        QByteArray data;
        data.reserve(static_cast<qsizetype>(std::min<size_t>(header->length, 1 << 24)));
        char chunk[65536];
        size_t done = 0;
        while (done < header->length) {
            size_t n = lha_reader_read(reader.get(), chunk, std::min(sizeof chunk, header->length - done));
            if (n == 0)
                break;
            data.append(chunk, static_cast<qsizetype>(n));
            done += n;
        }
        // lhasa neither checks the CRC nor tells a short read from the end of the member.
        if (done != header->length || Crc16(data) != header->crc)
            return {};
        return data;
    }
    return {};
}

} // namespace mdlArchive
