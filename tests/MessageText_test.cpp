/*
 * Checks how a message body becomes coloured plain text and how it is paged through in a text
 * view. A first group of tests needs no widget: it asks for the colour of single lines, then fills
 * a document and reads lines and colours back. The others show a real view of fixed size, fill it
 * with ShowBody and then page, because the size of a page depends on the layout. PageDown returns
 * true once the end is reached, and CursorAfterTop tells whether paging up has anything left.
 */
#include "mainwindow/MessageText.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QColor kNavy(0, 0, 128);
const QColor kGreen(0, 128, 0);
const QColor kBlack(0, 0, 0);

struct Line {
    QString text;
    QColor color;
};

// The lines of the document with the colour each was written in.
std::vector<Line> linesOf(const QTextDocument& doc)
{
    // Each paragraph is one body line. Its fragments must agree in colour, or the line is reported
    // as a failure. An empty line has no fragments, so its colour comes from the character format
    // of the block.
    std::vector<Line> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QColor color;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QColor c = it.fragment().charFormat().foreground().color();
            if (color.isValid() && c != color)
                ADD_FAILURE() << "two colours in line " << b.text().toStdString();
            color = c;
        }
        if (!color.isValid())
            color = b.charFormat().foreground().color();
        out.push_back({b.text(), color});
    }
    return out;
}

// Puts line breaks between the lines but none after the last; filling a document adds that one, so
// numbered(100) shows as 101 lines.
QString numbered(int lines)
{
    QStringList out;
    for (int i = 1; i <= lines; ++i)
        out << QStringLiteral("行 %1 本文").arg(i);
    return out.join(QStringLiteral("\r\n"));
}

// Waits until the window is exposed, since scroll range and page height mean nothing before the
// layout is done. The small fixed size makes long bodies scroll.
std::unique_ptr<QTextEdit> shownView()
{
    auto view = std::make_unique<QTextEdit>();
    view->setReadOnly(true);
    view->resize(300, 200);
    view->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    return view;
}

} // namespace

TEST(MessageText, LineColours)
{
    // The first character after ordinary or ideographic spaces decides. ">", "|" and "#" count, as
    // do the full-width ">" and "#", but not the full-width bar. A tab is not skipped, so a ">"
    // behind it stays black.
    struct Case {
        const char* line;
        QColor color;
    } cases[] = {
        {"> quoted", kNavy},
        {">>> deeper", kNavy},
        {"＞全角の引用", kNavy},
        {"|bar", kNavy},
        {"   > after blanks", kNavy},
        {"　＞after an ideographic space", kNavy},
        {"#123 number line", kGreen},
        {"＃１２３", kGreen},
        {"  #x", kGreen},
        {"plain > not first", kBlack},
        {"\t> a tab is no blank", kBlack},
        {"", kBlack},
        {"    ", kBlack},
        {"》 another bracket", kBlack},
        {"｜full-width bar", kBlack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(MessageText::LineColor(QString::fromUtf8(c.line)), c.color);
    }
}

TEST(MessageText, BodyLinesInTheirColoursAsPlainText)
{
    QTextDocument doc;
    const QString body = QString::fromUtf8(
        "こんにちは\r\n> 引用です\r\n  ＞全角\r\n#12 番号\r\n<b>not bold</b> &amp;\r\n| bar\r\nend");
    MessageText::FillDocument(&doc, body);
    const auto lines = linesOf(doc);
    // Seven body lines give eight paragraphs, as each line is written with a break after it.
    // Markup and "&amp;" must come through as typed.
    const std::vector<std::pair<const char*, QColor>> expected = {
        {"こんにちは", kBlack}, {"> 引用です", kNavy}, {"  ＞全角", kNavy},
        {"#12 番号", kGreen},  {"<b>not bold</b> &amp;", kBlack}, {"| bar", kNavy},
        {"end", kBlack},       {"", kBlack}};
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].text, QString::fromUtf8(expected[i].first));
        EXPECT_EQ(lines[i].color, expected[i].second);
    }
    EXPECT_EQ(doc.toPlainText(), QString(body).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) + '\n');
    // A second fill replaces the first; an empty body leaves no text.
    MessageText::FillDocument(&doc, QStringLiteral("> only"));
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("> only\n"));
    MessageText::FillDocument(&doc, QString());
    EXPECT_TRUE(doc.toPlainText().isEmpty());
    // Filling must leave no undo step, or undo could bring an earlier body back.
    EXPECT_FALSE(doc.isUndoAvailable());
}

TEST(MessageText, ShowBodyOpensAtTheTop)
{
    auto view = shownView();
    MessageText::ShowBody(view.get(), numbered(200));
    // Moves the cursor and the scroll bar away from the top first, so that the next ShowBody has
    // something to reset.
    MessageText::PageDown(view.get());
    MessageText::ShowBody(view.get(), numbered(150));
    EXPECT_EQ(view->textCursor().position(), 0);
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
    EXPECT_FALSE(MessageText::CursorAfterTop(view.get()));
    EXPECT_TRUE(view->updatesEnabled());
    EXPECT_TRUE(view->isVisible());
}

TEST(MessageText, PagingDownReachesTheEndAfterAScreenfulEach)
{
    auto view = shownView();
    MessageText::ShowBody(view.get(), numbered(100));
    const int lineHeight = view->fontMetrics().lineSpacing();
    const int perPage = view->viewport()->height() / lineHeight;
    // The bounds on the number of presses below mean little if a page holds just a line or two.
    ASSERT_GT(perPage, 2);
    int presses = 0;
    int lastPosition = 0;
    int lastScroll = 0;
    bool atEnd = false;
    // The limit of 200 ends the loop if the end is never reported. The cursor must advance at
    // every press, while the scroll bar may stay where it is.
    while (!atEnd && presses < 200) {
        atEnd = MessageText::PageDown(view.get());
        ++presses;
        EXPECT_GT(view->textCursor().position(), lastPosition);
        EXPECT_GE(view->verticalScrollBar()->value(), lastScroll);
        lastPosition = view->textCursor().position();
        lastScroll = view->verticalScrollBar()->value();
    }
    ASSERT_TRUE(atEnd);
    // About one press per screenful of the 101 lines (the last one empty).
    EXPECT_GE(presses, 101 / (perPage + 1));
    EXPECT_LE(presses, 101 / perPage + 2);
    EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    // Back up one screen: the cursor leaves the end, and the top is reached again.
    MessageText::PageUp(view.get());
    EXPECT_LT(view->textCursor().position(), lastPosition);
    EXPECT_TRUE(MessageText::CursorAfterTop(view.get()));
    // One press more than it took to come down, so pressing on at the top must do no harm.
    for (int i = 0; i < presses + 1; ++i)
        MessageText::PageUp(view.get());
    EXPECT_FALSE(MessageText::CursorAfterTop(view.get()));
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
}

TEST(MessageText, ShortBodyEndsAtTheFirstPageDown)
{
    auto view = shownView();
    MessageText::ShowBody(view.get(), QStringLiteral("one\r\ntwo"));
    // The whole body fits in the view, so the first press reaches the end; an empty body does the
    // same.
    EXPECT_TRUE(MessageText::PageDown(view.get()));
    MessageText::ShowBody(view.get(), QString());
    EXPECT_TRUE(MessageText::PageDown(view.get()));
}

TEST(MessageText, LongWrappedLinePagesToo)
{
    auto view = shownView();
    // One paragraph of 4000 characters without a break: paging has to go by wrapped lines on the
    // screen, as a step by paragraph would reach the end at the first press.
    MessageText::ShowBody(view.get(), QString(4000, QChar(0x3042)));
    EXPECT_FALSE(MessageText::PageDown(view.get()));
    bool atEnd = false;
    for (int i = 0; i < 500 && !atEnd; ++i)
        atEnd = MessageText::PageDown(view.get());
    EXPECT_TRUE(atEnd);
}
