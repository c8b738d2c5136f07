/*
 * Keeps one number, its text box and its arrow pair in step; value_ holds the last accepted
 * number. Typing passes two gates: eventFilter hands key presses to Text_KeyPress, where the host
 * can alter the character before it is filtered, and the resulting text reaches Text_Change, which
 * accepts it through setValue or puts value_ back. Arrow clicks and the Up and Down keys go
 * straight to setValue, which refuses a number outside the limits. busy_ keeps Text_Change from
 * answering its own edits, and layingOut_ does the same for resizing.
 */
#include "controls/uSpinButton.h"

#include "common/PropertyBag.h"
#include "controls/ImeMode.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>

#include <limits>

namespace {

// The character code a key press stands for, as the text box would see it; -1 for keys that
// type nothing (arrows, Delete, function keys, Tab).
int asciiOf(const QKeyEvent* e)
{
    // These keys are settled first because the printable test at the end would turn their control
    // characters into -1.
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return -1;
    default:
        break;
    }
    const auto mods = e->modifiers();
    // Ctrl together with Alt is let through to the text below, since AltGr combinations can arrive
    // that way and do type characters.
    if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier)) {
        if (e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z)
            return e->key() - Qt::Key_A + 1; // Ctrl+C 3, Ctrl+V 22, Ctrl+X 24
        return -1;
    }
    const QString t = e->text();
    if (t.size() == 1 && t.at(0).unicode() >= 0x20 && t.at(0).unicode() != 0x7F)
        return t.at(0).unicode();
    return -1;
}

bool isPlainNumberChar(QChar c)
{
    // Only ASCII digits pass. QChar::isDigit would also accept full-width and other scripts'
    // digits, for instance from pasted text.
    return (c >= u'0' && c <= u'9') || c == u'-';
}

// A whole 32-bit number of digits with at most a leading "-".
bool toInt32(const QString& text, int32_t* out)
{
    // The search for "-" starts at index 1, so "-5" passes and "5-3" fails.
    if (text.isEmpty() || text.indexOf(u'-', 1) >= 0 || text == QLatin1String("-"))
        return false;
    bool ok = false;
    // Parsing in 64 bits leaves room for the range test: 2147483648 parses but is one too large,
    // while a number too long even for 64 bits clears ok.
    const qlonglong n = text.toLongLong(&ok);
    if (!ok || n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
        return false;
    *out = static_cast<int32_t>(n);
    return true;
}

} // namespace

uSpinButton::uSpinButton(QWidget* parent) : QWidget(parent)
{
    Text = new QLineEdit(this);
    Text->setObjectName(QStringLiteral("Text"));
    Text->installEventFilter(this);
    // An input method would hold digits back in its own text, which the key filter never sees.
    ImeMode::SetOff(Text, Qt::ImhDigitsOnly | Qt::ImhPreferNumbers | Qt::ImhNoPredictiveText);
    // This fixes the text box's height, which the arrows, the size hints and resizeEvent all take
    // over from here.
    Text->resize(Text->sizeHint());
    connect(Text, &QLineEdit::textChanged, this, &uSpinButton::Text_Change);

    // Three positions resting in the middle: the upper arrow moves it to 0, the lower to 2.
    Spin = new QScrollBar(Qt::Vertical, this);
    Spin->setObjectName(QStringLiteral("Spin"));
    Spin->setRange(0, 2);
    Spin->setSingleStep(1);
    Spin->setPageStep(1);
    // The middle position is set before valueChanged is connected, so building the control raises
    // no Change.
    Spin->setValue(1);
    Spin->setFocusPolicy(Qt::NoFocus);
    Spin->installEventFilter(this);
    Spin->resize(style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Spin),
                 Text->height());
    connect(Spin, &QScrollBar::valueChanged, this, &uSpinButton::Spin_Change);

    setFocusProxy(Text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Needs both children in place. value_ is already 0 at this point, but the box is still empty,
    // so setValue writes the first "0" into it.
    InitProperties();
    resize(sizeHint());
}

uSpinButton::~uSpinButton() = default;

QSize uSpinButton::sizeHint() const
{
    return QSize(Text->sizeHint().width() / 2 + Spin->width(), Text->height());
}

QSize uSpinButton::minimumSizeHint() const
{
    return QSize(Spin->width(), Text->height());
}

void uSpinButton::setValue(int32_t NewValue)
{
    // A refused number leaves both value_ and the text alone, so callers can try value_ + 1
    // without testing the limits themselves.
    if (NewValue < min_ || NewValue > max_)
        return;
    value_ = NewValue;
    // Rewriting the same text would send the caret to the end while the user types in the
    // middle of the number.
    const QString text = QString::number(value_);
    if (Text->text() != text)
        Text->setText(text);
}

void uSpinButton::setMax(int32_t NewMax)
{
    max_ = NewMax;
}

void uSpinButton::setMin(int32_t NewMin)
{
    min_ = NewMin;
}

void uSpinButton::setEnabled(bool NewEnabled)
{
    // QWidget::setEnabled is not virtual: a call through a QWidget pointer does not run this
    // method.
    QWidget::setEnabled(NewEnabled);
    Text->setEnabled(NewEnabled);
    Spin->setEnabled(NewEnabled);
}

bool uSpinButton::Locked() const
{
    return Text->isReadOnly();
}

void uSpinButton::setLocked(bool NewLocked)
{
    Text->setReadOnly(NewLocked);
    Spin->setEnabled(!NewLocked);
}

void uSpinButton::InitProperties()
{
    // The limits come first because setValue tests against them; max_ starts at 0 and would refuse
    // any positive value.
    setMin(0);
    setMax(50);
    setValue(0);
}

void uSpinButton::ReadProperties(const PropertyBag& PropBag)
{
    setMin(PropBag.ReadProperty(QStringLiteral("Min"), 0).toInt());
    setMax(PropBag.ReadProperty(QStringLiteral("Max"), 50).toInt());
    // Read after the limits: with Max 100 and Value 80, the value would be refused while the old
    // maximum of 50 still stood.
    setValue(PropBag.ReadProperty(QStringLiteral("Value"), 0).toInt());
    setEnabled(PropBag.ReadProperty(QStringLiteral("Enabled"), true).toBool());
    // Comes after Enabled, because setEnabled(true) also switches on the arrows that locking has
    // to keep off.
    setLocked(PropBag.ReadProperty(QStringLiteral("Locked"), false).toBool());
}

void uSpinButton::WriteProperties(PropertyBag& PropBag) const
{
    // The names and defaults are those of ReadProperties; change them in both places together.
    PropBag.WriteProperty(QStringLiteral("Min"), min_, 0);
    PropBag.WriteProperty(QStringLiteral("Max"), max_, 50);
    PropBag.WriteProperty(QStringLiteral("Value"), value_, 0);
    PropBag.WriteProperty(QStringLiteral("Enabled"), Enabled(), true);
    PropBag.WriteProperty(QStringLiteral("Locked"), Locked(), false);
}

void uSpinButton::selectAllText()
{
    Text->setSelection(0, Text->text().size());
}

void uSpinButton::Spin_Change(int position)
{
    // One step at the end of the 32-bit range is ignored, not wrapped.
    if (position == 0) {
        if (value_ < std::numeric_limits<int32_t>::max())
            setValue(value_ + 1);
        // Recentring emits valueChanged again and so runs this method nested with position 1.
        // value_ must be updated before that, so that a host reading Value() in the nested Change
        // sees the new number.
        Spin->setValue(1);
    } else if (position == 2) {
        if (value_ > std::numeric_limits<int32_t>::min())
            setValue(value_ - 1);
        Spin->setValue(1);
    }
    if (!busy_)
        selectAllText();
    // Reached by the nested call first and then by the outer one. It also runs when setValue
    // refused the step, for example from 50 to 51 with a maximum of 50.
    emit Change();
}

void uSpinButton::putBackValue()
{
    // Taken before setText, which moves the caret to the end.
    const int caret = Text->cursorPosition();
    Text->setText(QString::number(value_));
    Text->setCursorPosition(caret);
}

void uSpinButton::Text_Change()
{
    if (busy_)
        return;
    // Every setText below emits textChanged and comes back here; the flag makes those nested calls
    // return at once.
    busy_ = true;
    const QString text = Text->text();
    if (text.isEmpty()) {
        Text->setText(QString::number(min_));
        // With the minimum selected, the next digit typed replaces it instead of being added to
        // it.
        selectAllText();
    } else if (text == QLatin1String("-")
               || std::any_of(text.begin(), text.end(), [](QChar c) { return !isPlainNumberChar(c); })) {
        putBackValue();
    } else {
        int32_t n = 0;
        // toInt32 runs first, so n is compared with the limits only once it holds a parsed number.
        if (!toInt32(text, &n) || n > max_ || n < min_)
            putBackValue();
        else {
            // Also writes the plain form ("007" becomes "7"); the caret keeps its place
            // from the end.
            const auto fromEnd = text.size() - Text->cursorPosition();
            setValue(n);
            // With "007" and the caret after the first 0, fromEnd is 2 and the new text "7" has
            // length 1, giving -1, which is raised to 0. With the caret at the end, fromEnd is 0
            // and it stays at the end.
            if (Text->text() != text)
                Text->setCursorPosition(static_cast<int>(qMax<qsizetype>(0, Text->text().size() - fromEnd)));
        }
    }
    busy_ = false;
}

bool uSpinButton::Text_KeyPress(QKeyEvent* event)
{
    const int code = asciiOf(event);
    // Arrows, Delete and the like go on to the text box without the host hearing of them.
    if (code < 0)
        return false;
    int16_t KeyAscii = static_cast<int16_t>(code);
    // KeyAscii is passed by reference, so the host's change is visible on the next line only if
    // its slot runs directly, not queued.
    emit KeyPress(KeyAscii);
    if (!(KeyAscii == 8 || KeyAscii == '-' || (KeyAscii >= '0' && KeyAscii <= '9'))) {
        // Dropped. Enter and Escape the host left alone still reach the dialog's default and
        // cancel buttons, but never the text box.
        if (KeyAscii != 0 && (code == 13 || code == 27))
            event->ignore();
        return true;
    }
    // An unchanged key is left to the text box's own handling; Text_Change then judges the result,
    // for instance a "-" typed in mid-number.
    if (KeyAscii == code)
        return false;
    // The host turned the key into another one.
    if (KeyAscii == 8) {
        QKeyEvent bs(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
        // Calling event() directly bypasses the event filter, so this Backspace is not offered to
        // the host a second time.
        Text->event(&bs);
    } else {
        // insert replaces any selection as typing would, and its textChanged still takes the
        // result through Text_Change.
        Text->insert(QString(QChar(static_cast<char16_t>(KeyAscii))));
    }
    return true;
}

bool uSpinButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Spin && event->type() == QEvent::FocusIn) {
        Text->setFocus();
        return false;
    }
    if (watched != Text)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        selectAllText();
        break;
    case QEvent::FocusOut: {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            emit LostFocus();
        break;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // A locked box keeps its own read-only key handling, such as moving the caret, but the
        // value keys and KeyPress are off.
        if (Locked())
            break;
        auto* ke = static_cast<QKeyEvent*>(event);
        const bool plain = !(ke->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
        if (plain && (ke->key() == Qt::Key_Up || ke->key() == Qt::Key_Down)) {
            if (event->type() == QEvent::KeyPress) {
                // The bound is tested before adding because overflow of a signed int32_t is
                // undefined; Min and Max are left to setValue.
                if (ke->key() == Qt::Key_Up && value_ < std::numeric_limits<int32_t>::max())
                    setValue(value_ + 1);
                else if (ke->key() == Qt::Key_Down && value_ > std::numeric_limits<int32_t>::min())
                    setValue(value_ - 1);
            }
            selectAllText();
            // Press and release are both consumed, though only the press changes the value.
            return true;
        }
        if (event->type() == QEvent::KeyPress)
            return Text_KeyPress(ke);
        break;
    }
    default:
        break;
    }
    return false;
}

void uSpinButton::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The resize call below can re-enter this method; the nested call has nothing to do, since the
    // layout depends only on the width, which stays the same.
    if (layingOut_)
        return;
    layingOut_ = true;
    // Always exactly one text line tall.
    Text->setGeometry(0, 0, qMax(0, width() - Spin->width()), Text->height());
    Spin->move(Text->width(), 0);
    if (height() != Text->height())
        resize(width(), Text->height());
    layingOut_ = false;
}
