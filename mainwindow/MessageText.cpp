#include "mainwindow/MessageText.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

namespace MessageText {

namespace {

const QChar kIdeographicSpace(0x3000);

// Where the text cursor stands in document coordinates (its line's top left at its x).
QPointF cursorPoint(const QTextEdit* view, const QTextCursor& cursor)
{
    const QTextBlock block = cursor.block();
    const QRectF blockRect = view->document()->documentLayout()->blockBoundingRect(block);
    const int inBlock = cursor.position() - block.position();
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return blockRect.topLeft();
    QTextLine line = layout->lineForTextPosition(inBlock);
    if (!line.isValid())
        line = layout->lineAt(layout->lineCount() - 1);
    return {blockRect.left() + line.cursorToX(inBlock), blockRect.top() + line.y()};
}

int endPosition(const QTextDocument* doc)
{
    return doc->characterCount() - 1;
}

// Moves the text cursor one viewport height down (1) or up (-1) and scrolls the view as far.
void moveByPage(QTextEdit* view, int direction)
{
    QTextDocument* doc = view->document();
    const int page = view->viewport()->height();
    QTextCursor cursor = view->textCursor();
    cursor.clearSelection();
    const QPointF at = cursorPoint(view, cursor);
    const qreal targetY = at.y() + direction * page;
    int position;
    if (targetY < 0)
        position = 0;
    else if (targetY >= doc->documentLayout()->documentSize().height())
        position = endPosition(doc);
    else
        position = doc->documentLayout()->hitTest(QPointF(at.x(), targetY), Qt::FuzzyHit);
    if (position < 0)
        position = direction > 0 ? endPosition(doc) : 0;
    cursor.setPosition(position);

    QScrollBar* bar = view->verticalScrollBar();
    const int scroll = bar->value() + direction * page;
    view->setTextCursor(cursor);
    bar->setValue(scroll);
    view->ensureCursorVisible();
}

} // namespace

QColor LineColor(const QString& line)
{
    qsizetype i = 0;
    while (i < line.size() && (line[i] == QLatin1Char(' ') || line[i] == kIdeographicSpace))
        ++i;
    if (i == line.size())
        return QColor(0, 0, 0);
    const QChar first = line[i];
    if (first == QLatin1Char('|') || first == QLatin1Char('>') || first == QChar(0xFF1E))
        return QColor(0, 0, 128);
    if (first == QLatin1Char('#') || first == QChar(0xFF03))
        return QColor(0, 128, 0);
    return QColor(0, 0, 0);
}

void FillDocument(QTextDocument* doc, const QString& body)
{
    doc->setUndoRedoEnabled(false);
    doc->clear();
    if (body.isEmpty())
        return;
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    const QStringList lines = body.split(QStringLiteral("\r\n"));
    for (const QString& line : lines) {
        QTextCharFormat format;
        format.setForeground(LineColor(line));
        // insertText turns a lone CR or LF inside a line into a break of its own, in the
        // line's colour; nothing in the text is read as markup.
        cursor.insertText(line, format);
        cursor.insertBlock(QTextBlockFormat(), format);
    }
    cursor.endEditBlock();
}

void ShowBody(QTextEdit* view, const QString& body)
{
    // Not hidden as a window would be: hiding would take the focus away from the view.
    const bool updates = view->updatesEnabled();
    view->setUpdatesEnabled(false);
    FillDocument(view->document(), body);
    QTextCursor top(view->document());
    top.movePosition(QTextCursor::Start);
    view->setTextCursor(top);
    view->verticalScrollBar()->setValue(0);
    view->horizontalScrollBar()->setValue(0);
    view->setUpdatesEnabled(updates);
}

bool PageDown(QTextEdit* view)
{
    moveByPage(view, 1);
    return view->textCursor().position() >= endPosition(view->document());
}

void PageUp(QTextEdit* view)
{
    moveByPage(view, -1);
}

bool CursorAfterTop(const QTextEdit* view)
{
    return view->textCursor().position() > 0;
}

} // namespace MessageText
