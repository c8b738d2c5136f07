#include "platform/AnsiCodePage.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <vector>

namespace AnsiCodePage {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr const char* kUtf16 = "UTF-16LE";
#else
constexpr const char* kUtf16 = "UTF-16BE";
#endif

iconv_t openDecoder() { return iconv_open(kUtf16, "CP932"); }
iconv_t openEncoder() { return iconv_open("CP932", kUtf16); }

} // namespace

Decoder::Decoder() : cd_(openDecoder()) {}

Decoder::~Decoder()
{
    if (cd_ != reinterpret_cast<void*>(-1))
        iconv_close(static_cast<iconv_t>(cd_));
}

void Decoder::reset()
{
    pending_.clear();
    ok_ = true;
    if (cd_ != reinterpret_cast<void*>(-1))
        iconv(static_cast<iconv_t>(cd_), nullptr, nullptr, nullptr, nullptr);
}

QString Decoder::decode(const QByteArray& chunk)
{
    if (pending_.isEmpty())
        return convert(chunk, false);
    QByteArray bytes = pending_ + chunk;
    pending_.clear();
    return convert(bytes, false);
}

QString Decoder::finish()
{
    QByteArray bytes = pending_;
    pending_.clear();
    return convert(bytes, true);
}

QString Decoder::convert(const QByteArray& bytes, bool final)
{
    QString out;
    if (bytes.isEmpty())
        return out;
    if (cd_ == reinterpret_cast<void*>(-1)) {
        ok_ = false;
        return QString(bytes.size(), QChar(kReplacement));
    }
    auto cd = static_cast<iconv_t>(cd_);
    // Every CP932 character is one or two bytes and one UTF-16 unit, a bad byte one U+FFFD: the
    // text is never longer than the bytes, so iconv writes straight into it (resize leaves the
    // new characters unset rather than clearing them first).
    out.resize(bytes.size());
    char* outPtr = reinterpret_cast<char*>(out.data());
    size_t outLeft = static_cast<size_t>(out.size()) * 2;
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    while (inLeft > 0) {
        size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        if (r != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG) {
            // Not expected from CP932; grow and go on all the same.
            const qsizetype used = (outPtr - reinterpret_cast<char*>(out.data())) / 2;
            out.resize(out.size() + static_cast<qsizetype>(inLeft) + 16);
            outPtr = reinterpret_cast<char*>(out.data()) + used * 2;
            outLeft = static_cast<size_t>(out.size() - used) * 2;
            continue;
        }
        if (errno == EINVAL && !final) {
            // An incomplete character at the end: keep it for the next piece.
            pending_ = QByteArray(in, static_cast<qsizetype>(inLeft));
            break;
        }
        // EILSEQ, or EINVAL at the end of the stream: one bad byte, skip it and go on.
        ok_ = false;
        if (outLeft < 2) {
            const qsizetype used = (outPtr - reinterpret_cast<char*>(out.data())) / 2;
            out.resize(out.size() + static_cast<qsizetype>(inLeft) + 16);
            outPtr = reinterpret_cast<char*>(out.data()) + used * 2;
            outLeft = static_cast<size_t>(out.size() - used) * 2;
        }
        const char16_t replacement = kReplacement;
        std::memcpy(outPtr, &replacement, 2);
        outPtr += 2;
        outLeft -= 2;
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.truncate((outPtr - reinterpret_cast<char*>(out.data())) / 2);
    return out;
}

QString toUnicode(const QByteArray& bytes, bool* ok)
{
    Decoder d;
    QString s = d.decode(bytes);
    s += d.finish();
    if (ok)
        *ok = d.ok();
    return s;
}

QByteArray fromUnicode(const QString& text, bool* ok)
{
    bool good = true;
    QByteArray out;
    if (!text.isEmpty()) {
        iconv_t cd = openEncoder();
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            if (ok)
                *ok = false;
            return QByteArray(text.size(), '?');
        }
        out.reserve(text.size() * 2);
        std::vector<char> buf(static_cast<size_t>(text.size()) * 2 + 16);
        char* in = reinterpret_cast<char*>(const_cast<QChar*>(text.constData()));
        size_t inLeft = static_cast<size_t>(text.size()) * 2;
        while (inLeft > 0) {
            char* outPtr = buf.data();
            size_t outLeft = buf.size();
            size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
            out.append(buf.data(), static_cast<qsizetype>(buf.size() - outLeft));
            if (r != static_cast<size_t>(-1))
                break;
            if (errno == E2BIG)
                continue;
            // No CP932 form (or a lone surrogate): one "?" per character, as the ANSI calls do.
            good = false;
            out.append('?');
            size_t skip = 2;
            const qsizetype at = (in - reinterpret_cast<const char*>(text.constData())) / 2;
            if (at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate())
                skip = 4;
            skip = std::min(skip, inLeft);
            in += skip;
            inLeft -= skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
        iconv_close(cd);
    }
    if (ok)
        *ok = good;
    return out;
}

} // namespace AnsiCodePage
