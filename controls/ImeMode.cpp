/*
 * Steers input methods through event filters and dynamic properties placed on the boxes
 * themselves. SetOff clears the input method attribute and leaves an OffFilter behind to keep it
 * cleared and to correct later queries. KeepEnterForConversion installs filters that record
 * uncommitted text in a property, which IsComposing reads back and the same filters consult when
 * Enter arrives. Filters are children of the box they serve, so they go when it does.
 */
#include "controls/ImeMode.h"

#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

namespace {

// Doubles as the mark that the Enter filters are installed: an unset property is invalid, a stored
// false is not.
const char* const kComposing = "quilletImeComposing";
const char* const kOff = "quilletImeOff";

// Input contexts (ibus, fcitx) ask the focus object whether it takes an input method; a line
// edit says yes whatever its attribute says, so the answer is corrected after the box gave it.
class OffFilter : public QObject {
public:
    explicit OffFilter(QWidget* box) : QObject(box) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::InputMethodQuery: {
            auto* query = static_cast<QInputMethodQueryEvent*>(event);
            // Calling event() directly skips the event filters, so this does not come back here;
            // the other answers stay as the box gave them.
            watched->event(query);
            if (query->queries() & Qt::ImEnabled)
                query->setValue(Qt::ImEnabled, false);
            return true;
        }
        case QEvent::ReadOnlyChange:
        case QEvent::EnabledChange:
            // Both give the attribute back to a line edit.
            static_cast<QWidget*>(watched)->setAttribute(Qt::WA_InputMethodEnabled, false);
            return false;
        default:
            return false;
        }
    }
};

class EnterFilter : public QObject {
public:
    explicit EnterFilter(QWidget* box) : QObject(box), box_(box) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::InputMethod:
            box_->setProperty(kComposing, !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty());
            return false;
        case QEvent::FocusOut:
            box_->setProperty(kComposing, false);
            return false;
        // Taking both keeps the key from shortcuts as well as from the box.
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || !ImeMode::IsComposing(box_))
                return false;
            key->accept();
            return true;
        }
        default:
            return false;
        }
    }

private:
    QWidget* box_;
};

} // namespace

namespace ImeMode {

void SetOff(QWidget* Box, Qt::InputMethodHints Hints)
{
    if (!Box)
        return;
    QWidget* edit = Box;
    if (auto* combo = qobject_cast<QComboBox*>(Box); combo && combo->lineEdit())
        edit = combo->lineEdit();
    // Without an edit field both entries are the same widget; kOff keeps the second pass, or a
    // later call with new hints, from adding another filter.
    for (QWidget* w : {Box, edit}) {
        w->setAttribute(Qt::WA_InputMethodEnabled, false);
        w->setInputMethodHints(Hints);
        if (!w->property(kOff).toBool()) {
            w->setProperty(kOff, true);
            w->installEventFilter(new OffFilter(w));
        }
    }
    if (Box->hasFocus() || edit->hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImHints);
}

void KeepEnterForConversion(QWidget* Box)
{
    if (!Box || Box->property(kComposing).isValid())
        return;
    Box->setProperty(kComposing, false);
    Box->installEventFilter(new EnterFilter(Box));
    // A combo box hands the input method's events to its edit field: either may see them.
    if (auto* combo = qobject_cast<QComboBox*>(Box); combo && combo->lineEdit()) {
        // Watches the edit field but writes the combo box's property, so IsComposing is asked of
        // the combo box.
        auto* filter = new EnterFilter(Box);
        combo->lineEdit()->installEventFilter(filter);
    }
}

bool IsComposing(const QWidget* Box)
{
    return Box && Box->property(kComposing).toBool();
}

} // namespace ImeMode
