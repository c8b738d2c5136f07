#pragma once

// What an input method sends and asks, as the platform's input context does it: to the focus
// object.

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>

namespace InputMethod {

// Uncommitted text (the conversion in progress) in the focused box.
inline void Compose(const QString& preedit)
{
    QInputMethodEvent e(preedit, {});
    QCoreApplication::sendEvent(QGuiApplication::focusObject(), &e);
}

// The conversion ends: text goes into the box, nothing stays uncommitted.
inline void Commit(const QString& text)
{
    QInputMethodEvent e;
    e.setCommitString(text);
    QCoreApplication::sendEvent(QGuiApplication::focusObject(), &e);
}

struct State {
    bool enabled;
    Qt::InputMethodHints hints;
};

// What an input context learns when it asks whether the object takes an input method.
inline State Ask(QObject* object)
{
    QInputMethodQueryEvent q(Qt::ImEnabled | Qt::ImHints);
    QCoreApplication::sendEvent(object, &q);
    return {q.value(Qt::ImEnabled).toBool(), Qt::InputMethodHints(q.value(Qt::ImHints).toInt())};
}

} // namespace InputMethod
