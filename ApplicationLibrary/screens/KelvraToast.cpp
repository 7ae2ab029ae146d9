/*
 * Lays a click-through overlay over the screen and moves a banner in and out as the message text
 * changes. A change signal updates the banner and hands a clearing action to the scheduler; the
 * clearing changes the message again, and that signal hides the banner. One flag holds the wanted
 * state, shown or hidden, and it is set before the animation starts, because the code that runs at
 * rest reads it to decide what to do.
 */
#include "ApplicationLibrary/screens/KelvraToast.h"

#include "ApplicationLibrary/screens/KelvraToastBanner.h"
#include "ApplicationLibrary/screens/KelvraToastText.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>

#include <cmath>

namespace kelvra {

namespace {

// Room around the banner for its shadow, which a widget cannot draw outside itself.
constexpr int shadowRoom = 16;
constexpr qreal shadowOpacity = 0.18;
constexpr int shadowRadius = 8;
// The rings reach 8 pixels out and the offset adds 4 below, so the shadow needs 12 of the 16
// pixels of room.
constexpr int shadowOffset = 4;

void timerScheduler(std::chrono::milliseconds delay, QObject* context, std::function<void()> action)
{
    QTimer::singleShot(delay, context, std::move(action));
}

// Slides and fades with the banner and draws the banner's soft shadow around it. Qt draws a
// graphics effect inside another one wrongly or not at all, so the fade is the only effect
// and the shadow is painted.
class Carrier : public QWidget {
public:
    explicit Carrier(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setShadowOf(const QRect& banner)
    {
        m_banner = banner;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF base = QRectF(m_banner).translated(0, shadowOffset);
        const qreal radius = KelvraToastBanner::cornerRadius;
        // A falloff like a blur of `shadowRadius`: one-pixel rings fading outwards.
        const qreal sigma = shadowRadius / 2.0;
        painter.setBrush(Qt::NoBrush);
        // Weights fall with distance: with sigma 4, ring 1 gets exp(-1/32), about 0.97, and ring 8
        // gets exp(-2), about 0.14, so the outermost ring has an opacity near 0.024.
        for (int ring = 1; ring <= shadowRadius; ++ring) {
            const qreal weight = std::exp(-(ring * ring) / (2 * sigma * sigma));
            painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, float(shadowOpacity * weight)), 1));
            // A pen one pixel wide is centred on its path, so taking off half a pixel makes ring 1
            // cover the first pixel outside the edge.
            const qreal grow = ring - 0.5;
            painter.drawRoundedRect(base.adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
        }
        QPainterPath body;
        body.addRoundedRect(base, radius, radius);
        painter.fillPath(body, QColor::fromRgbF(0, 0, 0, float(shadowOpacity)));
    }

private:
    QRect m_banner;
};

// Covers the screen without taking any input; the banner rides in a carrier that slides and
// fades.
class ToastOverlay : public QWidget {
public:
    ToastOverlay(QWidget* screen, KelvraToastText* message, KelvraDelayScheduler scheduler)
        : QWidget(screen)
        , m_message(message)
        , m_scheduler(scheduler ? std::move(scheduler) : KelvraDelayScheduler(timerScheduler))
        , m_carrier(new Carrier(this))
        , m_banner(new KelvraToastBanner(QString(), m_carrier))
        , m_fade(new QGraphicsOpacityEffect(m_carrier))
        , m_animation(new QParallelAnimationGroup(this))
    {
        setObjectName(QStringLiteral("kelvra.toast.overlay"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        m_carrier->setGraphicsEffect(m_fade);

        m_slide = new QPropertyAnimation(m_carrier, "pos", m_animation);
        m_opacity = new QPropertyAnimation(m_fade, "opacity", m_animation);
        for (QPropertyAnimation* animation : {m_slide, m_opacity}) {
            animation->setDuration(int(KelvraToastTiming::animation.count()));
            animation->setEasingCurve(QEasingCurve::InOutQuad);
        }
        // The signal comes when the animation runs to its end; stop() does not send it.
        connect(m_animation, &QAbstractAnimation::finished, this, [this] { settle(); });

        setGeometry(screen->rect());
        screen->installEventFilter(this);
        connect(message, &KelvraToastText::valueChanged, this, &ToastOverlay::messageChanged);
        // The message may go before the overlay. Hiding does not read it, so the banner can still
        // slide out.
        connect(message, &QObject::destroyed, this, [this] { hideBanner(); });
        // A text that is already there shows without a wait: only changes start one.
        m_fade->setOpacity(0.0);
        m_carrier->hide();
        if (message->value()) {
            showBanner(*message->value(), false);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
        }
        return QWidget::eventFilter(watched, event);
    }

    // Jumps to the end of a running animation, whose target was worked out for the old size.
    // Stopping sends no finished signal, so settle has to be called here.
    void resizeEvent(QResizeEvent*) override
    {
        m_animation->stop();
        placeCarrier();
        m_carrier->move(m_shown ? restingPosition() : hiddenPosition());
        m_fade->setOpacity(m_shown ? 1.0 : 0.0);
        settle();
    }

private:
    void messageChanged()
    {
        const std::optional<QString> text = m_message ? m_message->value() : std::nullopt;
        if (!text) {
            hideBanner();
            return;
        }
        showBanner(*text, true);
        // Each new text starts its own wait, and older waits keep running. With A set at 0 ms and
        // B at 1000, the wait for A ends at 2000, finds B and leaves it; B is cleared at 3000.
        m_scheduler(KelvraToastTiming::visibleFor, m_message, [message = QPointer<KelvraToastText>(m_message), shown = *text] {
            // Compared by text: the same text set again later is cleared with the first one.
            if (message && message->value() == shown) {
                message->clear();
            }
        });
    }

    // The banner sits 16 pixels inside the carrier, so a carrier at (8, -8) puts it at (24, 8).
    QPoint restingPosition() const
    {
        return QPoint(KelvraToastTiming::sideMargin - shadowRoom, KelvraToastTiming::topMargin - shadowRoom);
    }

    // Depends on the carrier's height, so placeCarrier must have sized it first.
    QPoint hiddenPosition() const
    {
        return QPoint(restingPosition().x(), -m_carrier->height());
    }

    // The height follows from the wrapped text, so the width comes first: a screen 375 wide gives
    // a banner of 327 and a carrier of 359. On a screen narrower than 48 the banner's width stops
    // at zero.
    void placeCarrier()
    {
        const int bannerWidth = qMax(0, width() - 2 * KelvraToastTiming::sideMargin);
        const int bannerHeight = m_banner->heightForWidth(bannerWidth);
        m_banner->setGeometry(shadowRoom, shadowRoom, bannerWidth, bannerHeight);
        m_carrier->setShadowOf(m_banner->geometry());
        m_carrier->resize(bannerWidth + 2 * shadowRoom, bannerHeight + 2 * shadowRoom);
    }

    void showBanner(const QString& text, bool animated)
    {
        m_banner->setMessage(text);
        placeCarrier();
        raise();
        // A banner already shown takes the new text in place, without sliding in again.
        if (m_shown) {
            m_carrier->move(restingPosition());
            return;
        }
        m_shown = true;
        // A carrier that is still sliding out is not hidden yet, so the way back starts from where
        // it stands.
        if (m_carrier->isHidden()) {
            m_carrier->move(hiddenPosition());
            m_fade->setOpacity(0.0);
            m_carrier->show();
        }
        animateTo(restingPosition(), 1.0, animated);
    }

    void hideBanner()
    {
        if (!m_shown) {
            return;
        }
        m_shown = false;
        animateTo(hiddenPosition(), 0.0, true);
    }

    void animateTo(QPoint position, qreal opacity, bool animated)
    {
        m_animation->stop();
        if (!animated) {
            m_carrier->move(position);
            m_fade->setOpacity(opacity);
            settle();
            return;
        }
        // At rest settle has switched the effect off; without this line the fade would not be
        // seen.
        m_fade->setEnabled(true);
        m_slide->setStartValue(m_carrier->pos());
        m_slide->setEndValue(position);
        m_opacity->setStartValue(m_fade->opacity());
        m_opacity->setEndValue(opacity);
        m_animation->start();
    }

    // At rest the banner needs no fade: it is drawn directly, which is cheaper and also what
    // QWidget::render draws correctly.
    void settle()
    {
        if (m_shown) {
            m_fade->setEnabled(false);
        } else {
            m_carrier->hide();
        }
    }

    QPointer<KelvraToastText> m_message;
    KelvraDelayScheduler m_scheduler;
    Carrier* m_carrier;
    KelvraToastBanner* m_banner;
    QGraphicsOpacityEffect* m_fade;
    QParallelAnimationGroup* m_animation;
    QPropertyAnimation* m_slide = nullptr;
    QPropertyAnimation* m_opacity = nullptr;
    bool m_shown = false;
};

} // namespace

QWidget* kelvraToast(QWidget* screen, KelvraToastText* message, KelvraDelayScheduler scheduler)
{
    return new ToastOverlay(screen, message, std::move(scheduler));
}

} // namespace kelvra
