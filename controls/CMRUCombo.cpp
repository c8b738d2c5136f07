#include "controls/CMRUCombo.h"

#include <QComboBox>
#include <QEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>

const QString CMRUCombo::kCurrentText = QString(QChar(u'\0'));

CMRUCombo::CMRUCombo(QObject* parent) : QObject(parent) {}

CMRUCombo::~CMRUCombo()
{
    if (combo_) {
        combo_->removeEventFilter(this);
        if (combo_->lineEdit())
            combo_->lineEdit()->removeEventFilter(this);
    }
}

void CMRUCombo::setComboBox(QComboBox* NewComboBox)
{
    if (combo_) {
        combo_->removeEventFilter(this);
        if (combo_->lineEdit()) {
            combo_->lineEdit()->removeEventFilter(this);
            combo_->lineEdit()->disconnect(this);
        }
    }
    combo_ = NewComboBox;
    mruList_.clear();
    max_ = 0;
    caretAtKeyDown_ = 0;
    lastCompletion_.clear();
    if (!combo_)
        return;
    combo_->setEditable(true);
    // Ours is the only completion: Qt's would ignore letter case.
    combo_->setCompleter(nullptr);
    combo_->setInsertPolicy(QComboBox::NoInsert);
    QLineEdit* edit = combo_->lineEdit();
    // The keyboard focus is the combo box itself (its line edit has it as focus proxy), and
    // the combo box hands keys to the line edit directly, past the line edit's filters; keys
    // sent to the line edit itself come by its own filter.
    combo_->installEventFilter(this);
    edit->installEventFilter(this);
    // Only what the user does completes; a text set by the program leaves the caret at 0 on
    // the platform, which never completes either.
    connect(edit, &QLineEdit::textEdited, this, &CMRUCombo::cmbCombo_Change);
}

void CMRUCombo::setMax(int16_t NewMax)
{
    max_ = NewMax;
    trim();
}

void CMRUCombo::trim()
{
    if (max_ == -1)
        return;
    // Other negative limits would empty the list and then fail: stop at empty.
    while (mruList_.size() > qMax<int>(max_, 0))
        mruList_.removeLast();
}

void CMRUCombo::AddMRU(const QString& strText, bool AddFirst)
{
    QString text = strText;
    if (text == kCurrentText)
        text = combo_ ? combo_->currentText() : QString();
    // Nothing to come back to: an empty text is no entry of a history.
    if (text.isEmpty())
        return;
    for (qsizetype i = 0; i < mruList_.size(); ++i) {
        if (mruList_.at(i).compare(text, Qt::CaseInsensitive) == 0) {
            mruList_.removeAt(i);
            break;
        }
    }
    if (mruList_.isEmpty() || !AddFirst)
        mruList_.append(text);
    else
        mruList_.prepend(text);
    trim();
    AddMRUTemp(text, AddFirst);
}

void CMRUCombo::AddMRUTemp(const QString& strText, bool AddFirst)
{
    if (!combo_) {
        trim();
        return;
    }
    const QString kept = combo_->currentText();
    const QString text = strText == kCurrentText ? kept : strText;
    if (text.isEmpty()) {
        trim();
        return;
    }
    for (int i = 0; i < combo_->count(); ++i) {
        if (combo_->itemText(i) == text) {
            combo_->removeItem(i);
            break;
        }
    }
    if (AddFirst)
        combo_->insertItem(0, text);
    else
        combo_->addItem(text);
    trim();
    combo_->setEditText(kept);
}

int CMRUCombo::selStart() const
{
    const QLineEdit* edit = combo_->lineEdit();
    return edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
}

void CMRUCombo::cmbCombo_Change(const QString& text)
{
    if (busy_ || !combo_)
        return;
    if (text == lastCompletion_)
        return;
    // Only a character added at the caret completes: not deleting, pasting over or moving.
    const int caret = selStart();
    if (caret <= caretAtKeyDown_) {
        caretAtKeyDown_ = static_cast<int16_t>(caret);
        return;
    }
    // The items that begin with the text, letter case counting; "[", "#", "*" and "?" in
    // the text are plain characters.
    QStringList matches;
    for (int i = 0; i < combo_->count(); ++i) {
        const QString item = combo_->itemText(i);
        if (item.startsWith(text, Qt::CaseSensitive))
            matches << item;
    }
    if (matches.isEmpty()) {
        lastCompletion_ = text;
        return;
    }
    // The longest match, the first in item order of equally long ones.
    qsizetype longest = 0;
    for (qsizetype i = 1; i < matches.size(); ++i)
        if (matches.at(i).size() > matches.at(longest).size())
            longest = i;
    const QString& best = matches.at(longest);

    // Extend while every match agrees on the next character.
    qsizetype n = text.size();
    while (n < best.size()) {
        const QChar next = best.at(n);
        bool same = true;
        for (qsizetype i = 0; i < matches.size() && same; ++i)
            if (i != longest && (matches.at(i).size() <= n || matches.at(i).at(n) != next))
                same = false;
        if (!same)
            break;
        ++n;
    }

    const qsizetype typed = text.size();
    caretAtKeyDown_ = static_cast<int16_t>(typed);
    const QString completed = best.left(n);
    QLineEdit* edit = combo_->lineEdit();
    busy_ = true;
    edit->setText(completed);
    busy_ = false;
    edit->setSelection(static_cast<int>(typed), static_cast<int>(completed.size() - typed));
    lastCompletion_ = completed;
}

bool CMRUCombo::eventFilter(QObject* watched, QEvent* event)
{
    if (!combo_ || !combo_->lineEdit() || (watched != combo_ && watched != combo_->lineEdit()))
        return QObject::eventFilter(watched, event);
    // What an input method commits is typed text as well: the caret before it counts as the
    // caret at the key press.
    if (event->type() == QEvent::InputMethod) {
        if (!static_cast<QInputMethodEvent*>(event)->commitString().isEmpty())
            caretAtKeyDown_ = static_cast<int16_t>(selStart());
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    caretAtKeyDown_ = static_cast<int16_t>(selStart());
    auto* ke = static_cast<QKeyEvent*>(event);
    if ((ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab)
        && !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // Accepts the completion; the key itself goes on as usual.
        QLineEdit* edit = combo_->lineEdit();
        if (edit->hasSelectedText())
            edit->setCursorPosition(edit->selectionStart() + static_cast<int>(edit->selectedText().size()));
    }
    return false;
}
