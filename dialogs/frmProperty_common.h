#pragma once

// Small helpers shared by the pages of frmProperty (not for use elsewhere).

#include "common/mdlApp.h"
#include "controls/ImeMode.h"
#include "controls/uSpinButton.h"
#include "platform/Interaction.h"
#include "platform/VbError.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <cstdint>

namespace frmPropertyPages {

// Spaces only, as every required text of the program is trimmed.
inline QString TrimSpaces(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && s.at(e - 1) == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

inline bool IsBlank(const QString& s) { return TrimSpaces(s).isEmpty(); }

inline void Inform(const QString& text)
{
    Interaction::MsgBox(text, Interaction::vbOKOnly | Interaction::vbInformation, mdlApp::GetAppTitle());
}

inline QString RuntimeErrorText(int number, const QString& description, const QString& what)
{
    return QStringLiteral("実行時エラー '") + QString::number(number) + QStringLiteral("':\r\n\r\n") +
           description + QStringLiteral("\r\n\r\n") + what;
}

// Shows a stored number in a spin box, clamped to the box's range, and remembers it, so that
// a value the user leaves alone is saved as it was rather than as the clamped one.
inline void ShowSpin(uSpinButton* spin, int32_t stored)
{
    const int32_t shown = std::clamp(stored, spin->Min(), spin->Max());
    spin->setValue(shown);
    spin->setProperty("storedValue", stored);
    spin->setProperty("shownValue", shown);
}

inline int32_t SpinValue(const uSpinButton* spin)
{
    const QVariant shown = spin->property("shownValue");
    if (shown.isValid() && spin->Value() == shown.toInt())
        return spin->property("storedValue").toInt();
    return spin->Value();
}

inline uSpinButton* MakeSpin(QWidget* parent, const char* name, int32_t min, int32_t max, int32_t design)
{
    auto* s = new uSpinButton(parent);
    s->setObjectName(QLatin1String(name));
    s->setMin(min);
    s->setMax(max);
    s->setValue(design);
    return s;
}

// Buttons never become the default by taking the focus: Enter means OK, or add while the
// web-search entry boxes have the focus.
inline QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

// "Input method off": addresses are typed as they are, never composed.
inline void InputMethodOff(QLineEdit* edit, Qt::InputMethodHints kind = Qt::ImhUrlCharactersOnly)
{
    ImeMode::SetOff(edit, kind | Qt::ImhPreferLatin | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
}

inline QLineEdit* MakeEdit(QWidget* parent, const char* name, int maxLength = 32767)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(maxLength);
    // Enter ends a conversion in the box, not the dialog.
    ImeMode::KeepEnterForConversion(e);
    return e;
}

inline QLabel* MakeLabel(QWidget* parent, const QString& caption, QWidget* buddy = nullptr)
{
    auto* l = new QLabel(caption, parent);
    l->setTextFormat(Qt::PlainText);
    if (buddy)
        l->setBuddy(buddy);
    return l;
}

} // namespace frmPropertyPages
