/*
 * Builds a clickable row out of a symbol, a title over an optional detail, and a selection mark.
 * The child widgets let mouse events through, so a click anywhere lands on the button itself. The
 * button's checked state is the one store of the selection; updateSymbols carries it, with the
 * enabled state, into the two drawn symbols. Checking the button does not redraw them, so code
 * that changes the state calls updateSymbols afterwards.
 */
#include "ApplicationLibrary/routing/KelvraRoutingChoiceRow.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kelvra {

namespace {

// The selection mark: a filled circle with a check mark while selected, a ring otherwise.
// Drawn here because the theme's glyphs lose their inner mark when they are tinted.
class SelectionMark : public QWidget {
public:
    SelectionMark()
    {
        setFixedSize(KelvraRoutingChoiceRow::symbolSide, KelvraRoutingChoiceRow::symbolSide);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setState(bool selected, const QColor& color)
    {
        m_selected = selected;
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // With a symbolSide of 22 the inset of 2 leaves a circle 18 wide.
        const QRectF circle = QRectF(rect()).adjusted(2, 2, -2, -2);
        if (!m_selected) {
            painter.setPen(QPen(m_color, 1.5));
            // The pen straddles its path, so moving in by half of its 1.5 width keeps the ring's
            // outer edge on the filled circle's edge.
            painter.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
            return;
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(circle);
        QPainterPath check;
        const QPointF centre = circle.center();
        // The check is designed for a circle 18 wide and scales with it. At 22 pixels unit is 1
        // and the centre is (11, 11), so the stroke runs from (6.5, 11.2) through (9.7, 14.3) to
        // (15.6, 7.6).
        const qreal unit = circle.width() / 18.0;
        check.moveTo(centre + QPointF(-4.5 * unit, 0.2 * unit));
        check.lineTo(centre + QPointF(-1.3 * unit, 3.3 * unit));
        check.lineTo(centre + QPointF(4.6 * unit, -3.4 * unit));
        painter.setPen(QPen(KelvraColors::background(), 2 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(check);
    }

private:
    bool m_selected = false;
    QColor m_color;
};

QLabel* symbolLabel()
{
    auto* label = new QLabel;
    label->setFixedSize(KelvraRoutingChoiceRow::symbolSide, KelvraRoutingChoiceRow::symbolSide);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

KelvraRoutingChoiceRow::KelvraRoutingChoiceRow(const QString& title, std::optional<QString> detail, const QString& icon,
    bool selected, std::function<void()> action, QWidget* parent)
    : KelvraHitAreaButton(parent)
    , m_icon(icon)
    , m_symbol(symbolLabel())
    , m_title(new KelvraTextLabel(title, KelvraTypography::rowTitle(), KelvraColors::textPrimary()))
    , m_detail(new KelvraTextLabel(detail.value_or(QString()), KelvraTypography::body(), KelvraColors::textSecondary()))
    , m_check(new SelectionMark)
{
    // This has to precede setChecked, which a button that is not checkable ignores.
    setCheckable(true);
    setChecked(selected);
    setAction(std::move(action));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(title);

    m_title->setWrapping(true);
    m_detail->setWrapping(true);
    m_detail->setVisible(detail.has_value());
    for (QWidget* text : { static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_detail) }) {
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(textSpacing);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);

    // The children were made without a parent; placing them in a layout installed on this row
    // makes the row their owner.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, verticalPadding, 0, verticalPadding);
    row->setSpacing(spacing);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addWidget(m_check, 0, Qt::AlignVCenter);
    updateSymbols();
}

QString KelvraRoutingChoiceRow::title() const { return m_title->text(); }

void KelvraRoutingChoiceRow::setTitle(const QString& title)
{
    m_title->setText(title);
    // The accessible name is a separate copy of the title, so both change together.
    setAccessibleName(title);
}

std::optional<QString> KelvraRoutingChoiceRow::detail() const
{
    // A hidden label stands for an absent detail, so a present but empty string still reads back
    // as present. isVisibleTo ignores whether the row itself is on screen yet.
    return m_detail->isVisibleTo(this) ? std::optional(m_detail->text()) : std::nullopt;
}

void KelvraRoutingChoiceRow::setDetail(const std::optional<QString>& detail)
{
    m_detail->setText(detail.value_or(QString()));
    m_detail->setVisible(detail.has_value());
}

void KelvraRoutingChoiceRow::setSelected(bool selected)
{
    if (isChecked() != selected) {
        setChecked(selected);
        updateSymbols();
    }
}

// The row is laid out by its own layout, not as a centred content widget.
QSize KelvraRoutingChoiceRow::sizeHint() const { return layout()->sizeHint(); }

QSize KelvraRoutingChoiceRow::minimumSizeHint() const { return layout()->minimumSize(); }

// QAbstractButton calls this on a click, and its own version would toggle the row, even clearing
// one that is already selected.
void KelvraRoutingChoiceRow::nextCheckState()
{
    // A click asks for the mode; whether it becomes selected is the owner's to say.
}

// EnabledChange also arrives when a parent is enabled or disabled, so the tint follows that too.
void KelvraRoutingChoiceRow::changeEvent(QEvent* event)
{
    KelvraHitAreaButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        updateSymbols();
    }
}

void KelvraRoutingChoiceRow::updateSymbols()
{
    const QColor& tint = isEnabled() ? KelvraColors::accent() : KelvraColors::textTertiary();
    const QSize side(symbolSide, symbolSide);
    m_symbol->setPixmap(KelvraIcons::tintedPixmap(m_icon, tint, side, devicePixelRatioF()));
    // The member is a plain QWidget because the mark's class is local to this file; the cast holds
    // since the constructor puts a SelectionMark there.
    static_cast<SelectionMark*>(m_check)->setState(isChecked(), tint);
}

} // namespace kelvra
