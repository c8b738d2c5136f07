#pragma once

#include <QByteArray>
#include <QString>

// Code page 932 (the boards' and the settings file's text) <-> QString, through iconv "CP932".
// A byte sequence that does not convert becomes U+FFFD and is reported through *ok: one per bad
// byte, and one for a lead byte together with a non-ASCII byte that makes no pair with it; a character that has no CP932 form becomes "?" and is reported the same way.
namespace AnsiCodePage {

QString toUnicode(const QByteArray& bytes, bool* ok = nullptr);
QByteArray fromUnicode(const QString& text, bool* ok = nullptr);

// Decodes a byte stream that arrives in pieces: a character split across two pieces still
// decodes, because an incomplete lead byte at the end of a piece waits for the next one.
class Decoder {
public:
    Decoder();
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    QString decode(const QByteArray& chunk);
    // Ends the stream: a lead byte still waiting is a conversion failure.
    QString finish();
    // False once any byte of the stream failed to convert.
    bool ok() const { return ok_; }
    void reset();

private:
    QString convert(const QByteArray& bytes, bool final);
    // Converts bytes[0..size) with iconv, appending to the first `used` characters of out.
    QString convertWithIconv(const char* bytes, qsizetype size, bool final, QString& out, qsizetype used);
    void* cd_;
    QByteArray pending_;
    bool ok_ = true;
};

} // namespace AnsiCodePage
