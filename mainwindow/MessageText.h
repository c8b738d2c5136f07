#pragma once

#include <QColor>
#include <QString>

class QTextDocument;
class QTextEdit;

// The message view's text: a body laid out as plain text with a colour per line, and the
// paging of the Space keys through it.
namespace MessageText {

// Quoted lines (">", "＞", "|") navy, number lines ("#", "＃") green, the rest black; decided
// after the leading blanks, half- or full-width.
QColor LineColor(const QString& line);

// Replaces the document's text with the body, its lines separated by CR LF, each line in its
// colour and followed by a line break. Never read as markup: bodies come from the boards.
void FillDocument(QTextDocument* doc, const QString& body);

// Fills the view, keeps it from painting half a fill, and puts the text cursor at the top.
void ShowBody(QTextEdit* view, const QString& body);

// A read-only view has no caret the keys move, so the text cursor stands for it: these move it
// by one viewport height and scroll the view with it, as Page Down and Page Up would.
// PageDown answers whether the cursor now stands at the end of the text.
bool PageDown(QTextEdit* view);
void PageUp(QTextEdit* view);

// Whether the text cursor stands after the top of the text.
bool CursorAfterTop(const QTextEdit* view);

} // namespace MessageText
