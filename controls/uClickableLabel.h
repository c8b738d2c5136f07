#pragma once

#include <QWidget>

#include <cstdint>

class QLabel;
class PropertyBag;

// One line of text shown as a link. Mode 1 opens the text as a web address, mode 2 as a mail
// address; mode 0 opens nothing and reports clicks and the pointer entering and leaving. The
// host sets the text through Label().
class uClickableLabel : public QWidget {
    Q_OBJECT
public:
    enum : int32_t { ModePlain = 0, ModeOpen = 1, ModeMail = 2 };

    explicit uClickableLabel(QWidget* parent = nullptr);
    ~uClickableLabel() override;

    // The inner label, so that the host can set its text, font and so on (plain text only).
    QLabel* Label() const { return lblCaption; }

    int32_t ClickableMode() const { return clickableMode_; }
    void setClickableMode(int32_t NewClickableMode);

    // Saved design values: only "ClickableMode" (default 1).
    void InitProperties();
    void ReadProperties(const PropertyBag& PropBag);
    void WriteProperties(PropertyBag& PropBag) const;

    // The size of the text.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Whether the pointer was over the label when last looked at.
    bool IsHovered() const { return hover_; }

signals:
    void Click();
    void DblClick();
    // X and Y: the pointer's screen position in twips.
    void MouseEnter(int32_t X, int32_t Y);
    void MouseLeave(int32_t X, int32_t Y);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void lblCaption_Click();
    // Applies the hover rule for the pointer at globalPos (screen pixels), or outside when
    // globalPos is empty.
    void checkHover(const QPoint* globalPos);
    void setAutoSize(bool on);

    QLabel* lblCaption = nullptr;
    int32_t clickableMode_ = ModeOpen;
    bool hover_ = false;
    bool autoSize_ = false;
    bool afterDoubleClick_ = false;
};
