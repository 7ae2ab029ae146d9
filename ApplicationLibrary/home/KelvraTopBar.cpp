/*
 * Lays out the home's top bar: two equal buttons in a row layout at the edges and a wordmark
 * placed by hand in the centre. The constructor builds each button through glyphButton, which puts
 * a drawn TopBarGlyph inside it and gives it the caller's action. The wordmark stays outside the
 * layout, so resizeEvent has to position it whenever the bar's size changes.
 */
#include "ApplicationLibrary/home/KelvraTopBar.h"

#include "ApplicationLibrary/foundation/KelvraBrandWordmark.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraHitAreaButton.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace kelvra {
namespace {

// The two drawn glyphs of the bar: three lines of the menu, the head and shoulders of the
// account.
class TopBarGlyph : public QWidget {
public:
    enum class Kind { menu, account };

    TopBarGlyph(Kind kind, QWidget* parent) : QWidget(parent), m_kind(kind)
    {
        setFixedSize(KelvraTopBar::glyphSide, KelvraTopBar::glyphSide);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(KelvraColors::textPrimary());
        pen.setCapStyle(Qt::RoundCap);
        const qreal w = width();
        const qreal h = height();
        if (m_kind == Kind::menu) {
            pen.setWidthF(1.65);
            painter.setPen(pen);
            // The lines share their left end and differ in length: at a side of 30 they start at x
            // 5.4 and end at 24.6, 19.8 and 22.8.
            painter.drawLine(QPointF(0.18 * w, 0.30 * h), QPointF(0.82 * w, 0.30 * h));
            painter.drawLine(QPointF(0.18 * w, 0.50 * h), QPointF(0.66 * w, 0.50 * h));
            painter.drawLine(QPointF(0.18 * w, 0.70 * h), QPointF(0.76 * w, 0.70 * h));
            return;
        }
        pen.setWidthF(1.6);
        painter.setPen(pen);
        // From here on sizes are in pixels for a side of 30, not fractions of it, so a different
        // glyphSide means adjusting these numbers too. The head is centred at (15, 9.3) and ends
        // at y 13.65; the shoulders are symmetrical about x 15 and peak near y 14.6, just below
        // it.
        const qreal radius = 8.7 / 2;
        painter.drawEllipse(QPointF(w / 2, h / 2 - 5.7), radius, radius);
        QPainterPath shoulders(QPointF(5.7, 21.7));
        shoulders.cubicTo(QPointF(8.2, 12.2), QPointF(21.8, 12.2), QPointF(24.3, 21.7));
        painter.drawPath(shoulders);
    }

private:
    Kind m_kind;
};

KelvraHitAreaButton* glyphButton(TopBarGlyph::Kind kind, std::function<void()> action, int touchSize, QWidget* parent)
{
    auto* button = new KelvraHitAreaButton(parent);
    // The glyph ignores the mouse, so presses on it reach the button, which is also its parent.
    button->setContent(new TopBarGlyph(kind, button));
    button->setFixedSize(touchSize, touchSize);
    button->setAction(std::move(action));
    return button;
}

} // namespace

KelvraTopBar::KelvraTopBar(std::function<void()> onMenuTap, std::function<void()> onAccountTap, int touchSize, QWidget* parent)
    : QWidget(parent)
    , m_menu(glyphButton(TopBarGlyph::Kind::menu, std::move(onMenuTap), touchSize, this))
    , m_account(glyphButton(TopBarGlyph::Kind::account, std::move(onAccountTap), touchSize, this))
    , m_wordmark(new KelvraBrandWordmark(wordmarkSize, KelvraColors::textPrimary(), 0.4, KelvraBrandWordmark::Style::Home, this))
{
    m_menu->setObjectName(QStringLiteral("kelvra.menu.open"));
    m_account->setObjectName(QStringLiteral("kelvra.account.open"));
    // The wordmark may lie over the buttons' row, so it must not take their presses.
    m_wordmark->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(sideInset, verticalInset, sideInset, verticalInset);
    row->setSpacing(0);
    row->addWidget(m_menu);
    row->addStretch(1);
    row->addWidget(m_account);
    // The height stays at the layout's hint, touchSize plus the two insets of 8: a touchSize of 44
    // gives 60.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void KelvraTopBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize size = m_wordmark->sizeHint();
    // Centred on the whole bar at its full hint size, without regard to the space left between the
    // buttons.
    m_wordmark->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
    // The wordmark is created last and would otherwise be stacked above the buttons; lowering it
    // keeps them on top in a narrow bar.
    m_wordmark->lower();
}

} // namespace kelvra
