/*
 * Implements a clickable row that pushes either a value or a page onto the navigation stack around
 * it. The three constructors differ in what they store, then share setUp, which connects the click
 * to follow. A page is handed over ready or built by destination() on demand, and in both cases
 * adopt makes it a hidden child of the link.
 */
#include "ApplicationLibrary/foundation/NavigationLinks.h"

#include "ApplicationLibrary/foundation/KelvraIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <utility>

namespace kelvra {

namespace {

constexpr int chevronSize = 12;

} // namespace

NavigationLink::NavigationLink(QWidget* label, QWidget* destination, QWidget* parent)
    : QAbstractButton(parent)
{
    adopt(destination);
    setUp(label);
}

NavigationLink::NavigationLink(QWidget* label, std::function<QWidget*()> destination, QWidget* parent)
    : QAbstractButton(parent)
    , m_build(std::move(destination))
{
    setUp(label);
}

void NavigationLink::adopt(QWidget* destination) const
{
    m_destination = destination;
    if (m_destination) {
        // As a child the page is deleted with the link. The cast is needed because destination()
        // is const yet may build and adopt.
        m_destination->setParent(const_cast<NavigationLink*>(this));
        m_destination->hide();
    }
}

QWidget* NavigationLink::destination() const
{
    // Built when first wanted: a page of links (the tools) made every page behind them too.
    if (m_build) {
        // The exchange empties m_build before the builder runs, so it runs once, even if it calls
        // back here or returns null.
        adopt(std::exchange(m_build, {})());
    }
    return m_destination;
}

NavigationLink::NavigationLink(QWidget* label, QVariant value, QWidget* parent)
    : QAbstractButton(parent)
    , m_value(std::move(value))
{
    setUp(label);
}

void NavigationLink::setUp(QWidget* label)
{
    m_label = label;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_label) {
        // Clicks on the label, and on the chevron below, must fall through to the button.
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(m_label, 1);
    }
    auto* chevron = new QLabel(this);
    chevron->setObjectName(QStringLiteral("kelvra.navigation.chevron"));
    // The layout direction is read once here; a later change does not swap the chevron.
    const QString symbol = isRightToLeft() ? QStringLiteral("chevron.left") : QStringLiteral("chevron.right");
    chevron->setPixmap(KelvraIcons::icon(symbol).pixmap(chevronSize, chevronSize));
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(chevron, 0, Qt::AlignVCenter);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, &NavigationLink::follow);
}

void NavigationLink::follow()
{
    NavigationStackCompat* stack = NavigationStackCompat::of(this);
    if (!stack) {
        return;
    }
    // A valid value takes precedence. With neither value nor page, the click does nothing.
    if (m_value.isValid()) {
        stack->pushValue(m_value);
    } else if (QWidget* page = destination()) {
        stack->pushKept(page, this);
    }
}

QSize NavigationLink::sizeHint() const
{
    return layout()->sizeHint();
}

QSize NavigationLink::minimumSizeHint() const
{
    return layout()->minimumSize();
}

void NavigationLink::paintEvent(QPaintEvent*)
{
    if (isDown() || hasFocus()) {
        QPainter painter(this);
        QColor shade = palette().color(QPalette::Highlight);
        // Pressed outranks focused: 0.18 against 0.08.
        shade.setAlphaF(isDown() ? 0.18F : 0.08F);
        painter.fillRect(rect(), shade);
    }
}

// The link has no parent yet, so the caller must place or delete it.
NavigationLink* destinationLink(const std::function<QWidget*()>& destination, QWidget* label)
{
    return new NavigationLink(label, destination);
}

} // namespace kelvra
