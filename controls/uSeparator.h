#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>

class PropertyBag;

// Divides its own area between two panels with a movable bar. The host puts the two panels
// inside the control and calls Initialize once; the user drags the bar with the left button or
// double-clicks it to collapse and restore the first panel. Positions and sizes are in twips.
class uSeparator : public QWidget {
    Q_OBJECT
public:
    enum : int32_t { AspectHorizontal = 0, AspectVertical = 1 };
    // The bar's thickness.
    static constexpr int32_t kBarSize = 60;

    explicit uSeparator(QWidget* parent = nullptr);
    ~uSeparator() override;

    // 0: horizontal bar, panel 1 above; 1: vertical bar, panel 1 on the left; anything else
    // leaves bar and panels where they are.
    int32_t Aspect() const { return aspect_; }
    void setAspect(int32_t NewAspect);
    // The least size of a panel during a drag, and the collapsed position.
    int32_t SideMin() const { return sideMin_; }
    void setSideMin(int32_t NewSideMin);
    // A colour as the platform writes it: 0x00BBGGRR, or 0x800000nn for system colour nn.
    uint32_t BackColor() const { return backColor_; }
    void setBackColor(uint32_t NewBackColor);
    // The bar's top (Aspect 0) or left (Aspect 1); not clamped.
    int32_t Offset() const;
    void setOffset(int32_t NewOffset);
    // The bar position in percent of the room it can move in.
    float Parsent() const;
    void setParsent(float NewParsent) { MoveBar(NewParsent); }

    // Panels that are not yet inside the control are moved into it.
    void Initialize(QWidget* Panel1, QWidget* Panel2);
    void MoveBar(float Parsent);

    // Saved design values: "Aspect" 1, "BackColor" &H8000000F, "SizeMin" (SideMin) 100.
    void ReadProperties(const PropertyBag& PropBag);
    void WriteProperties(PropertyBag& PropBag) const;

    // The colour a platform colour value stands for.
    static QColor ColorOf(uint32_t OleColor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ArrangePanels();
    void ResetBar();
    void placeBar();
    void setBarColor(uint32_t OleColor);
    double twipsPerPixelX() const;
    double twipsPerPixelY() const;
    double innerWidth() const;
    double innerHeight() const;
    QRect toPixels(double left, double top, double width, double height) const;

    QWidget* picBar = nullptr;
    // The bar's rectangle in twips.
    double barLeft_ = 0, barTop_ = 0, barWidth_ = kBarSize, barHeight_ = kBarSize;
    int32_t aspect_ = AspectHorizontal;
    int32_t sideMin_ = 0;
    uint32_t backColor_ = 0x8000000F;
    int32_t remembered_ = 0;
    QPointer<QWidget> panel1_, panel2_;
};
