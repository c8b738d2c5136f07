#include "controls/uClickableLabel.h"

#include "common/PropertyBag.h"
#include "common/mdlExecuteLite.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>

#include <cmath>

namespace {

const QColor kHoverColor(0, 0, 255);

// A screen position in pixels as twips.
void toTwips(const QWidget* w, QPoint px, int32_t* x, int32_t* y)
{
    const QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    const double dpiX = s ? s->logicalDotsPerInchX() : 96.0;
    const double dpiY = s ? s->logicalDotsPerInchY() : 96.0;
    *x = static_cast<int32_t>(std::lround(px.x() * 1440.0 / dpiX));
    *y = static_cast<int32_t>(std::lround(px.y() * 1440.0 / dpiY));
}

} // namespace

uClickableLabel::uClickableLabel(QWidget* parent) : QWidget(parent)
{
    lblCaption = new QLabel(this);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    // Texts come from board messages: never rich text.
    lblCaption->setTextFormat(Qt::PlainText);
    lblCaption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblCaption->setMouseTracking(true);
    lblCaption->installEventFilter(this);
    lblCaption->setGeometry(contentsRect());
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setClickableMode(ModeOpen);
}

uClickableLabel::~uClickableLabel() = default;

QSize uClickableLabel::sizeHint() const
{
    return lblCaption->sizeHint();
}

QSize uClickableLabel::minimumSizeHint() const
{
    return QSize(0, lblCaption->sizeHint().height());
}

void uClickableLabel::setClickableMode(int32_t NewClickableMode)
{
    clickableMode_ = NewClickableMode;
    if (clickableMode_ != ModePlain)
        lblCaption->setCursor(Qt::PointingHandCursor);
    else
        lblCaption->unsetCursor();
}

void uClickableLabel::InitProperties()
{
    setClickableMode(ModeOpen);
}

void uClickableLabel::ReadProperties(const PropertyBag& PropBag)
{
    setClickableMode(PropBag.ReadProperty(QStringLiteral("ClickableMode"), ModeOpen).toInt());
}

void uClickableLabel::WriteProperties(PropertyBag& PropBag) const
{
    PropBag.WriteProperty(QStringLiteral("ClickableMode"), clickableMode_, ModeOpen);
}

void uClickableLabel::lblCaption_Click()
{
    const QString text = lblCaption->text();
    switch (clickableMode_) {
    case ModePlain:
        emit Click();
        break;
    case ModeOpen:
        // The text may come from a board: a web page only, never a local file.
        mdlExecuteLite::ExecuteWebAddress(text);
        break;
    case ModeMail:
        mdlExecuteLite::ExecuteLite(text.contains(QLatin1String("mailto:"), Qt::CaseSensitive)
                                        ? text
                                        : QStringLiteral("mailto:") + text,
                                    QString(), QStringLiteral("open"));
        break;
    default:
        break;
    }
}

bool uClickableLabel::event(QEvent* event)
{
    // A new text of an auto-sized label: fit the label to it.
    if (event->type() == QEvent::LayoutRequest && autoSize_)
        lblCaption->adjustSize();
    const bool result = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate) {
        // Catch up with what the pointer did while another window was active.
        const QPoint p = QCursor::pos();
        const bool over = lblCaption->isVisible()
                       && QRect(lblCaption->mapToGlobal(QPoint(0, 0)), lblCaption->size())
                              .adjusted(0, 0, 1, 1).contains(p);
        checkHover(over ? &p : nullptr);
    }
    return result;
}

bool uClickableLabel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != lblCaption)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton)
            return false;
        if (event->type() == QEvent::MouseButtonDblClick) {
            // The second press of a double click: its release gives no second Click.
            afterDoubleClick_ = true;
            emit DblClick();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const bool second = afterDoubleClick_;
            afterDoubleClick_ = false;
            if (!second && lblCaption->rect().contains(me->position().toPoint()))
                lblCaption_Click();
        }
        return true;
    }
    case QEvent::Enter: {
        const QPoint p = static_cast<QEnterEvent*>(event)->globalPosition().toPoint();
        checkHover(&p);
        break;
    }
    case QEvent::MouseMove: {
        const QPoint p = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        checkHover(&p);
        break;
    }
    default:
        break;
    }
    // Leaving the label is not yet leaving: the pixels just past its far edges still count
    // as inside, and the control's own mouse moves and leave decide.
    return false;
}

void uClickableLabel::leaveEvent(QEvent* event)
{
    checkHover(nullptr);
    QWidget::leaveEvent(event);
}

void uClickableLabel::checkHover(const QPoint* globalPos)
{
    // The effect follows the pointer only while our window is the active one; otherwise the
    // state stays as it was until the window is active again.
    if (!window()->isActiveWindow())
        return;
    bool inside = false;
    if (globalPos) {
        const QPoint l = lblCaption->mapFromGlobal(*globalPos);
        // Both far edges count as inside.
        inside = l.x() >= 0 && l.y() >= 0 && l.x() <= lblCaption->width()
              && l.y() <= lblCaption->height();
    }
    if (inside == hover_)
        return;
    if (clickableMode_ != ModePlain) {
        QFont f = lblCaption->font();
        f.setUnderline(inside);
        lblCaption->setFont(f);
        QPalette pal = lblCaption->palette();
        pal.setColor(QPalette::WindowText,
                     inside ? kHoverColor : QGuiApplication::palette().color(QPalette::WindowText));
        lblCaption->setPalette(pal);
        setAutoSize(true);
    } else {
        int32_t x = 0, y = 0;
        toTwips(this, globalPos ? *globalPos : QCursor::pos(), &x, &y);
        if (inside)
            emit MouseEnter(x, y);
        else
            emit MouseLeave(x, y);
    }
    hover_ = inside;
}

void uClickableLabel::setAutoSize(bool on)
{
    autoSize_ = on;
    if (autoSize_)
        lblCaption->adjustSize();
}

void uClickableLabel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    lblCaption->setGeometry(contentsRect());
    if (autoSize_)
        lblCaption->adjustSize();
}

void uClickableLabel::mouseMoveEvent(QMouseEvent* event)
{
    // Over the control but beside an auto-sized label.
    const QPoint p = event->globalPosition().toPoint();
    checkHover(&p);
    QWidget::mouseMoveEvent(event);
}

void uClickableLabel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        if (autoSize_)
            lblCaption->adjustSize();
    }
}
