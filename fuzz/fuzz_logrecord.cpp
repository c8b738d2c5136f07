// Board pages and log files come from outside: any bytes must split and parse without a crash,
// and what parses must keep the layout's promises.
#include "engine/LogParser.h"
#include "platform/AnsiCodePage.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = LogParser::NormaliseLineEnds(AnsiCodePage::toUnicode(bytes));

    // After normalisation every CR is followed by an LF and every LF preceded by a CR.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n'))
            std::abort();
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
            std::abort();
    }

    for (QStringView record : LogParser::SplitLog(text)) {
        if (record.contains(LogParser::LogSeparator))
            std::abort();
        if (CMessagePtr m = LogParser::AnalyseMessage(1, record, false)) {
            if (m->BBS_ID != 1 || m->Read || m->RootThread != 0 || m->Mark != 0)
                std::abort();
        }
        if (CMessagePtr m = LogParser::AnalyseHitokotoMessage(2, record, true)) {
            if (m->Subject.size() > 50 || !m->Read)
                std::abort();
            if (m->Body.size() <= 50 ? m->Subject != m->Body : !m->Subject.endsWith(QStringLiteral("...")))
                std::abort();
        }
    }
    return 0;
}
