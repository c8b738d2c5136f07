/*
 * Stateless helpers for text and combo widgets; each call works only on the widget passed in and
 * does nothing for a null one.
 */
#include "controls/mdlControl.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

namespace mdlControl {

void SelectAllText(QWidget* Ctl)
{
    if (auto* edit = qobject_cast<QLineEdit*>(Ctl))
        edit->selectAll();
    else if (auto* text = qobject_cast<QTextEdit*>(Ctl))
        text->selectAll();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(Ctl))
        plain->selectAll();
    else if (auto* combo = qobject_cast<QComboBox*>(Ctl)) {
        // Only an editable combo box has a line edit; for the others there is no text to select.
        if (combo->lineEdit())
            combo->lineEdit()->selectAll();
    }
}

void AdjustComboDropDown(QComboBox* Cmb, int32_t MaxCount, int32_t MaxWidth)
{
    if (!Cmb)
        return;
    int n = Cmb->count();
    if (MaxCount >= 1 && n > MaxCount)
        n = MaxCount;
    // An empty list still asks for one row.
    Cmb->setMaxVisibleItems(std::max(n, 1));

    // Measured in the list's own font, which may differ from the combo box's.
    const QFontMetrics fm(Cmb->view() ? Cmb->view()->font() : Cmb->font());
    int w = 0;
    for (int i = 0; i < Cmb->count(); ++i)
        w = std::max(w, fm.horizontalAdvance(Cmb->itemText(i)));
    if (MaxWidth >= 1) {
        const double dpi = Cmb->logicalDpiX() > 0 ? Cmb->logicalDpiX() : 96.0;
        // At 96 DPI, 2880 twips become 192 pixels.
        const int maxPixels = static_cast<int>(std::lround(MaxWidth * dpi / 1440.0));
        w = std::min(w, maxPixels);
    }
    // The 5 pixels go on top of the limit: for a 100-pixel combo box, a text width of 192 gives
    // 197, while 80 gives 100.
    const int width = w < Cmb->width() ? Cmb->width() : w + 5;
    if (Cmb->view())
        Cmb->view()->setMinimumWidth(width);
}

} // namespace mdlControl
