/*
 * Splits a widget's area between two panels with a bar that is itself a child widget, picBar. The
 * bar's rectangle, held in twips, is the shared state: setters and mouse events change it,
 * placeBar turns it into pixels, and ArrangePanels fits the panels around it. Mouse input reaches
 * the bar's handling through an event filter; a drag moves only the bar, and the panels follow
 * when the button is released. The panels have to be handed over by Initialize before they can be
 * laid out, and ResetBar has to follow a change of aspect because the bar's long and short sides
 * swap.
 */
#include "controls/uSeparator.h"

#include "common/PropertyBag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPalette>

#include <cmath>

namespace {

constexpr uint32_t kButtonFace = 0x8000000F;
constexpr uint32_t kButtonShadow = 0x80000010;

// Whole twips: to the nearest, a half to the even neighbour.
double roundTwips(double v)
{
    // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4, unlike std::lround in toPixels,
    // which rounds halves away from zero.
    return std::nearbyint(v);
}

} // namespace

QColor uSeparator::ColorOf(uint32_t OleColor)
{
    // A clear top bit means a literal colour with red in the lowest byte, so 0x000000FF is pure
    // red, not blue.
    if (!(OleColor & 0x80000000u))
        return QColor(OleColor & 0xFF, (OleColor >> 8) & 0xFF, (OleColor >> 16) & 0xFF);
    const QPalette pal = QApplication::palette();
    // Only the low byte picks the system colour: 0x8000000F lands on case 0x0F. Numbers without a
    // case get the window colour.
    switch (OleColor & 0xFF) {
    case 0x04: return pal.color(QPalette::Window);          // menu
    case 0x05: return pal.color(QPalette::Base);            // window
    case 0x07:                                              // menu text
    case 0x08: return pal.color(QPalette::WindowText);      // window text
    case 0x0D: return pal.color(QPalette::Highlight);
    case 0x0E: return pal.color(QPalette::HighlightedText);
    case 0x0F: return pal.color(QPalette::Button);          // button face
    case 0x10: return pal.color(QPalette::Dark);            // button shadow
    case 0x11: return pal.color(QPalette::Disabled, QPalette::WindowText); // grey text
    case 0x12: return pal.color(QPalette::ButtonText);
    case 0x14: return pal.color(QPalette::Light);           // button highlight
    case 0x15: return pal.color(QPalette::Shadow);          // 3D dark shadow
    case 0x16: return pal.color(QPalette::Midlight);        // 3D light
    case 0x17: return pal.color(QPalette::ToolTipText);
    case 0x18: return pal.color(QPalette::ToolTipBase);
    default: return pal.color(QPalette::Window);
    }
}

uSeparator::uSeparator(QWidget* parent) : QWidget(parent)
{
    picBar = new QWidget(this);
    picBar->setObjectName(QStringLiteral("picBar"));
    // A child widget does not paint its background by default; without this the colour from
    // setBarColor would not show.
    picBar->setAutoFillBackground(true);
    picBar->installEventFilter(this);
    setBarColor(kButtonFace);
    setAutoFillBackground(true);
    setBackColor(kButtonFace);
    ResetBar();
}

uSeparator::~uSeparator() = default;

double uSeparator::twipsPerPixelX() const
{
    // At 96 dpi a pixel is 15 twips, which makes the 60 twip bar 4 pixels thick.
    return 1440.0 / logicalDpiX();
}

double uSeparator::twipsPerPixelY() const
{
    return 1440.0 / logicalDpiY();
}

double uSeparator::innerWidth() const
{
    return contentsRect().width() * twipsPerPixelX();
}

double uSeparator::innerHeight() const
{
    return contentsRect().height() * twipsPerPixelY();
}

// At 15 twips per pixel, two neighbours 100 twips wide have edges at pixels 0, 7 and 13, so they
// come out 7 and 6 wide. Rounding each width by itself would give 7 twice and push the second one
// a pixel too far.
QRect uSeparator::toPixels(double left, double top, double width, double height) const
{
    // Round the edges, so that neighbours meet without a gap.
    const double tx = twipsPerPixelX(), ty = twipsPerPixelY();
    const int x0 = static_cast<int>(std::lround(left / tx));
    const int y0 = static_cast<int>(std::lround(top / ty));
    const int x1 = static_cast<int>(std::lround((left + width) / tx));
    const int y1 = static_cast<int>(std::lround((top + height) / ty));
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

// Moves the bar alone; callers that want the panels to follow call ArrangePanels afterwards.
void uSeparator::placeBar()
{
    picBar->setGeometry(toPixels(barLeft_, barTop_, barWidth_, barHeight_));
}

void uSeparator::setBarColor(uint32_t OleColor)
{
    // The bar carries its own Window colour, so a later setBackColor on the control does not tint
    // it.
    QPalette pal = picBar->palette();
    pal.setColor(QPalette::Window, ColorOf(OleColor));
    picBar->setPalette(pal);
}

void uSeparator::setAspect(int32_t NewAspect)
{
    aspect_ = NewAspect;
    ResetBar();
}

void uSeparator::setSideMin(int32_t NewSideMin)
{
    sideMin_ = NewSideMin;
    ResetBar();
}

void uSeparator::setBackColor(uint32_t NewBackColor)
{
    // The raw value is kept beside the resolved palette colour, so that WriteProperties can save a
    // system colour by its number.
    backColor_ = NewBackColor;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColorOf(NewBackColor));
    setPalette(pal);
}

int32_t uSeparator::Offset() const
{
    if (aspect_ == AspectHorizontal)
        return static_cast<int32_t>(roundTwips(barTop_));
    if (aspect_ == AspectVertical)
        return static_cast<int32_t>(roundTwips(barLeft_));
    return 0;
}

void uSeparator::setOffset(int32_t NewOffset)
{
    if (aspect_ == AspectHorizontal)
        barTop_ = NewOffset;
    else if (aspect_ == AspectVertical)
        barLeft_ = NewOffset;
    placeBar();
    ArrangePanels();
}

// Reverses MoveBar. With a height of 3060 twips the 60 twip bar has 3000 to move in, so a top of
// 1500 gives 50. A position outside that room also reports 50.
float uSeparator::Parsent() const
{
    double pos = 0, room = 0;
    if (aspect_ == AspectHorizontal) {
        pos = barTop_;
        room = height() * twipsPerPixelY() - barHeight_;
    } else if (aspect_ == AspectVertical) {
        pos = barLeft_;
        room = width() * twipsPerPixelX() - barWidth_;
    } else {
        return 0;
    }
    // A control no thicker than its bar has no room to give a percentage of.
    if (room <= 0)
        return 50;
    const double p = pos / room * 100;
    if (!std::isfinite(p) || p < 0 || p > 100)
        return 50;
    return static_cast<float>(p);
}

// Scales the room left beside the bar: 25 percent of 3060 - 60 puts the bar at 750. The percentage
// is not clamped.
void uSeparator::MoveBar(float Parsent)
{
    if (aspect_ == AspectHorizontal)
        barTop_ = (height() * twipsPerPixelY() - barHeight_) * Parsent / 100;
    else if (aspect_ == AspectVertical)
        barLeft_ = (width() * twipsPerPixelX() - barWidth_) * Parsent / 100;
    placeBar();
    ArrangePanels();
}

void uSeparator::Initialize(QWidget* Panel1, QWidget* Panel2)
{
    for (QWidget* p : {Panel1, Panel2}) {
        // setParent hides a widget, hence the show. A panel that is already a child keeps its
        // visibility, and null is accepted for either panel.
        if (p && p->parentWidget() != this) {
            p->setParent(this);
            p->show();
        }
    }
    panel1_ = Panel1;
    panel2_ = Panel2;
    ArrangePanels();
}

// Puts the bar's leading edge, not its centre, at the middle and stretches it across the control.
// The panels are not touched.
void uSeparator::ResetBar()
{
    if (aspect_ == AspectVertical) {
        picBar->setCursor(Qt::SizeHorCursor); // the west-east sizing arrow
        // The half is cut to whole twips: an inner width of 4515 gives 2257.
        barLeft_ = static_cast<int64_t>(roundTwips(innerWidth())) / 2;
        barTop_ = 0;
        barWidth_ = kBarSize;
        barHeight_ = innerHeight();
    } else if (aspect_ == AspectHorizontal) {
        picBar->setCursor(Qt::SizeVerCursor); // the north-south sizing arrow
        barLeft_ = 0;
        barTop_ = static_cast<int64_t>(roundTwips(innerHeight())) / 2;
        barWidth_ = innerWidth();
        barHeight_ = kBarSize;
    } else {
        return;
    }
    placeBar();
}

void uSeparator::ArrangePanels()
{
    // A panel that has just been moved into the control is stacked above the bar and could cover
    // it where they overlap.
    picBar->raise();
    // A panel that would get a negative size is left where it is.
    auto move = [this](QWidget* panel, double l, double t, double w, double h) {
        if (panel && w >= 0 && h >= 0)
            panel->setGeometry(toPixels(l, t, w, h));
    };
    const double iw = innerWidth(), ih = innerHeight();
    if (aspect_ == AspectHorizontal) {
        move(panel1_, 0, 0, iw, barTop_);
        // Panel 2 begins where the bar ends. The same rounded value is its start and is taken off
        // its size, so its far edge stays on the control's edge.
        const double e = roundTwips(barTop_ + barHeight_);
        move(panel2_, 0, e, iw, ih - e);
    } else if (aspect_ == AspectVertical) {
        move(panel1_, 0, 0, barLeft_, ih);
        const double e = roundTwips(barLeft_ + barWidth_);
        move(panel2_, e, 0, iw - e, ih);
    }
}

// Handles the mouse for the bar and consumes what it handles. A press darkens the bar, moves shift
// it, and the left release restores its colour and lays out the panels.
bool uSeparator::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != picBar)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        // The second test requires that no other button is held down as well.
        if (me->button() == Qt::LeftButton && me->buttons() == Qt::LeftButton)
            setBarColor(kButtonShadow);
        return true;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->buttons() != Qt::LeftButton)
            return true;
        // Event positions are relative to the bar, so the bar's own offset is added below to get a
        // position in the control.
        const bool vertical = aspect_ == AspectVertical;
        if (!vertical && aspect_ != AspectHorizontal)
            return true;
        // The bar's edge follows the pointer; where it was grabbed is not kept.
        double pos = vertical ? roundTwips(barLeft_ + me->position().x() * twipsPerPixelX())
                              : roundTwips(barTop_ + me->position().y() * twipsPerPixelY());
        if (pos < sideMin_)
            pos = sideMin_;
        // Leaves sideMin_ twips for panel 2 after the bar: an inner width of 3000 with a minimum
        // of 100 gives 2840. This limit is applied last, so it wins when both cannot be met.
        const double upper = (vertical ? innerWidth() : innerHeight()) - sideMin_ - kBarSize;
        if (pos > upper)
            pos = roundTwips(upper);
        (vertical ? barLeft_ : barTop_) = pos;
        placeBar();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) {
            setBarColor(kButtonFace);
            ArrangePanels();
        }
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton)
            return true;
        // With a minimum of 100 and the bar at 1500, the first double-click stores 1500 and moves
        // to 100; the next finds 100 not above the minimum and goes back to 1500.
        const int32_t offset = Offset();
        if (offset > sideMin_) {
            remembered_ = offset;
            setOffset(sideMin_);
        } else {
            setOffset(remembered_);
        }
        return true;
    }
    default:
        break;
    }
    return false;
}

void uSeparator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (aspect_ == AspectVertical || aspect_ == AspectHorizontal) {
        const bool vertical = aspect_ == AspectVertical;
        const double iw = innerWidth(), ih = innerHeight();
        const double inner = vertical ? iw : ih;
        // Stretched across the control.
        (vertical ? barHeight_ : barWidth_) = vertical ? ih : iw;
        placeBar();
        // Pulls the bar back when the new size leaves it beyond the far edge, or when it lies
        // within one bar thickness of the near edge. With an inner size of 1000 and a minimum of
        // 100, a bar at 1500 moves to 840.
        const double pos = vertical ? barLeft_ : barTop_;
        if (pos > inner - kBarSize)
            setOffset(static_cast<int32_t>(roundTwips(inner - kBarSize - sideMin_)));
        else if (pos < kBarSize)
            setOffset(sideMin_ + kBarSize);
    }
    // Needed when the bar stayed in place, since only setOffset above lays out the panels itself.
    ArrangePanels();
}

void uSeparator::ReadProperties(const PropertyBag& PropBag)
{
    // The field is set directly, so the bar is reset once, at the end, when the new aspect is
    // known.
    aspect_ = PropBag.ReadProperty(QStringLiteral("Aspect"), AspectVertical).toInt();
    setBackColor(PropBag.ReadProperty(QStringLiteral("BackColor"), kButtonFace).toUInt());
    sideMin_ = PropBag.ReadProperty(QStringLiteral("SizeMin"), 100).toInt();
    ResetBar();
}

// Keys and defaults mirror ReadProperties; change both together.
void uSeparator::WriteProperties(PropertyBag& PropBag) const
{
    PropBag.WriteProperty(QStringLiteral("Aspect"), aspect_, AspectVertical);
    PropBag.WriteProperty(QStringLiteral("BackColor"), backColor_, kButtonFace);
    PropBag.WriteProperty(QStringLiteral("SizeMin"), sideMin_, 100);
}
