#pragma once

#include <QWidget>

#include <cstdint>

class QLineEdit;
class QScrollBar;
class PropertyBag;

// A whole number within Min..Max: a one-line text box with an up/down arrow pair beside it.
// Typed text that is not a number in the range is put back at once.
class uSpinButton : public QWidget {
    Q_OBJECT
public:
    explicit uSpinButton(QWidget* parent = nullptr);
    ~uSpinButton() override;

    int32_t Value() const { return value_; }
    // Ignored unless Min <= NewValue <= Max.
    void setValue(int32_t NewValue);
    int32_t Max() const { return max_; }
    void setMax(int32_t NewMax);
    int32_t Min() const { return min_; }
    void setMin(int32_t NewMin);
    // The control's own state (a disabled parent does not count).
    bool Enabled() const { return !testAttribute(Qt::WA_ForceDisabled); }
    void setEnabled(bool NewEnabled);
    bool Locked() const;
    void setLocked(bool NewLocked);

    // Saved design values: "Min" 0, "Max" 50, "Value" 0, "Enabled" True, "Locked" False.
    void InitProperties();
    void ReadProperties(const PropertyBag& PropBag);
    void WriteProperties(PropertyBag& PropBag) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Raised by the arrows (twice per click); not by typing or by setting Value.
    void Change();
    // Every character key typed while not locked, before the control's own filter; the host
    // may change KeyAscii or set it to 0 to drop the key.
    void KeyPress(int16_t& KeyAscii);
    // The focus went to another control of the program (as the platform reports for every
    // control); not raised for pop-up menus or for switching to another application.
    void LostFocus();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Spin_Change(int position);
    void Text_Change();
    // Handles a key press in the text box; true when the event is consumed.
    bool Text_KeyPress(QKeyEvent* event);
    void selectAllText();
    void putBackValue();

    QLineEdit* Text = nullptr;
    QScrollBar* Spin = nullptr;
    int32_t value_ = 0;
    int32_t min_ = 0;
    int32_t max_ = 0;
    bool busy_ = false;
    bool layingOut_ = false;
};
