#include "platform/AnsiCodePage.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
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

const auto kClosed = reinterpret_cast<void*>(-1);

// Decoding goes through a table filled from iconv itself, so the text is what iconv gives,
// without its two-step conversion per character. Whatever the table cannot say for certain
// (a byte or pair iconv turns into other than one UTF-16 unit) is handed back to iconv.
enum Kind : uint8_t {
    kUnit,  // one character, the unit beside it
    kBad,   // iconv refuses it: one U+FFFD for the first byte, go on after it
    kLead,  // a lead byte: the pair with the next byte says (single bytes only)
    kAsk,   // ask iconv from here on
};

struct Entry {
    char16_t unit = 0;
    Kind kind = kAsk;
};

// What iconv makes of bytes[0..n): one character of exactly n bytes into one unit, a refusal at
// the first byte, an incomplete character, or something else.
Entry probe(iconv_t cd, const unsigned char* bytes, size_t n)
{
    char in[2];
    std::memcpy(in, bytes, n);
    char16_t unit = 0;
    char* inPtr = in;
    size_t inLeft = n;
    char* outPtr = reinterpret_cast<char*>(&unit);
    size_t outLeft = 2;
    const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    const int err = errno;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    Entry e;
    if (r != static_cast<size_t>(-1)) {
        if (inLeft == 0 && outLeft == 0)
            e = {unit, kUnit};
    } else if (inLeft == n && outLeft == 2) {
        if (err == EILSEQ)
            e.kind = kBad;
        else if (err == EINVAL && n == 1)
            e.kind = kLead;
    }
    return e;
}

void grow(QString& out, char*& outPtr, size_t& outLeft, size_t inLeft)
{
    const qsizetype used = (outPtr - reinterpret_cast<char*>(out.data())) / 2;
    out.resize(out.size() + static_cast<qsizetype>(inLeft) + 16);
    outPtr = reinterpret_cast<char*>(out.data()) + used * 2;
    outLeft = static_cast<size_t>(out.size() - used) * 2;
}

class Cp932Table {
public:
    Cp932Table()
    {
        cd_ = openDecoder();
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            return;
        asciiAsIs_ = true;
        for (int b = 0; b < 256; ++b) {
            const unsigned char c = static_cast<unsigned char>(b);
            const Entry e = probe(cd_, &c, 1);
            singleUnit_[b] = e.unit;
            singleKind_[b] = e.kind;
            if (b < 0x80 && (e.kind != kUnit || e.unit != b))
                asciiAsIs_ = false;
        }
    }
    ~Cp932Table()
    {
        if (usable())
            iconv_close(cd_);
    }

    bool usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    bool asciiAsIs() const { return asciiAsIs_; }
    Kind singleKind(unsigned char b) const { return singleKind_[b]; }
    char16_t singleUnit(unsigned char b) const { return singleUnit_[b]; }
    // The pair's unit, or 0 when the row is not filled yet or the pair is not one plain unit:
    // then pair() says.
    char16_t quickPair(unsigned char lead, unsigned char trail) const
    {
        if (!ready_[lead].load(std::memory_order_acquire))
            return 0;
        return pairUnit_[lead << 8 | trail];
    }
    Entry pair(unsigned char lead, unsigned char trail)
    {
        fillRow(lead);
        const int at = lead << 8 | trail;
        return {pairUnit_[at], pairKind_[at]};
    }

private:
    // The row of a lead byte is filled the first time the byte is met.
    void fillRow(unsigned char lead)
    {
        if (ready_[lead].load(std::memory_order_acquire))
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        if (ready_[lead].load(std::memory_order_relaxed))
            return;
        for (int t = 0; t < 256; ++t) {
            const unsigned char bytes[2] = {lead, static_cast<unsigned char>(t)};
            Entry e = probe(cd_, bytes, 2);
            if (e.kind == kLead)
                e.kind = kAsk;
            pairUnit_[lead << 8 | t] = e.kind == kUnit ? e.unit : 0;
            pairKind_[lead << 8 | t] = e.kind;
        }
        ready_[lead].store(true, std::memory_order_release);
    }

    iconv_t cd_;
    bool asciiAsIs_ = false;
    char16_t singleUnit_[256] = {};
    Kind singleKind_[256] = {};
    char16_t pairUnit_[65536] = {};
    Kind pairKind_[65536] = {};
    std::atomic<bool> ready_[256] = {};
    std::mutex mutex_;
};

Cp932Table& table()
{
    static Cp932Table t;
    return t;
}

// A lead byte whose pair maps to nothing takes a non-ASCII second byte with it, so that byte is
// never read as the start of a made-up character; an ASCII second byte is read again on its own.
qsizetype badPairSize(unsigned char trail) { return trail >= 0x80 ? 2 : 1; }

} // namespace

Decoder::Decoder() : cd_(kClosed) {}

Decoder::~Decoder()
{
    if (cd_ != kClosed)
        iconv_close(static_cast<iconv_t>(cd_));
}

void Decoder::reset()
{
    pending_.clear();
    ok_ = true;
    if (cd_ != kClosed)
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
    Cp932Table& t = table();
    if (!t.usable())
        return convertWithIconv(bytes.constData(), bytes.size(), final, out, 0);
    // Every table character is one or two bytes and one UTF-16 unit, a bad byte one U+FFFD:
    // the text is never longer than the bytes.
    out.resize(bytes.size());
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    const bool ascii = t.asciiAsIs();
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < n) {
        if (ascii && s[i] < 0x80) {
            while (i + 8 <= n) {
                uint64_t word;
                std::memcpy(&word, s + i, 8);
                if (word & 0x8080808080808080ull)
                    break;
                for (int k = 0; k < 8; ++k)
                    o[j + k] = s[i + k];
                i += 8;
                j += 8;
            }
            while (i < n && s[i] < 0x80)
                o[j++] = s[i++];
            if (i == n)
                break;
        }
        const unsigned char b = s[i];
        const Kind kind = t.singleKind(b);
        if (kind == kUnit) {
            o[j++] = t.singleUnit(b);
            ++i;
            continue;
        }
        if (kind == kLead && i + 1 < n) {
            if (const char16_t u = t.quickPair(b, s[i + 1])) {
                o[j++] = u;
                i += 2;
                continue;
            }
        }
        Entry e{0, kind};
        qsizetype badSize = 1;
        if (kind == kLead) {
            if (i + 1 == n) {
                if (!final) {
                    // An incomplete character at the end: keep it for the next piece.
                    pending_ = QByteArray(bytes.constData() + i, 1);
                    break;
                }
                e.kind = kBad;
            } else {
                e = t.pair(b, s[i + 1]);
                badSize = badPairSize(s[i + 1]);
            }
        }
        if (e.kind == kUnit) {
            o[j++] = e.unit;
            i += 2;
        } else if (e.kind == kBad) {
            ok_ = false;
            o[j++] = kReplacement;
            i += badSize;
        } else {
            out.truncate(j);
            return convertWithIconv(bytes.constData() + i, n - i, final, out, j);
        }
    }
    out.truncate(j);
    return out;
}

QString Decoder::convertWithIconv(const char* bytes, qsizetype size, bool final, QString& out, qsizetype used0)
{
    if (cd_ == kClosed)
        cd_ = openDecoder();
    if (cd_ == kClosed) {
        ok_ = false;
        return out + QString(size, QChar(kReplacement));
    }
    auto cd = static_cast<iconv_t>(cd_);
    // As the table: never longer than the bytes, so iconv writes straight into the text.
    out.resize(used0 + size);
    char* outPtr = reinterpret_cast<char*>(out.data()) + used0 * 2;
    size_t outLeft = static_cast<size_t>(size) * 2;
    char* in = const_cast<char*>(bytes);
    size_t inLeft = static_cast<size_t>(size);
    while (inLeft > 0) {
        size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        if (r != static_cast<size_t>(-1))
            break;
        const int err = errno;
        if (err == E2BIG) {
            // Not expected from CP932; grow and go on all the same.
            grow(out, outPtr, outLeft, inLeft);
            continue;
        }
        if (err == EINVAL && !final) {
            // An incomplete character at the end: keep it for the next piece.
            pending_ = QByteArray(in, static_cast<qsizetype>(inLeft));
            break;
        }
        // EILSEQ, or EINVAL at the end of the stream: one bad character, skip it and go on.
        ok_ = false;
        qsizetype skip = 1;
        const auto lead = static_cast<unsigned char>(in[0]);
        if (inLeft >= 2 && table().usable() && table().singleKind(lead) == kLead)
            skip = badPairSize(static_cast<unsigned char>(in[1]));
        if (outLeft < 2)
            grow(out, outPtr, outLeft, inLeft);
        const char16_t replacement = kReplacement;
        std::memcpy(outPtr, &replacement, 2);
        outPtr += 2;
        outLeft -= 2;
        in += skip;
        inLeft -= static_cast<size_t>(skip);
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
