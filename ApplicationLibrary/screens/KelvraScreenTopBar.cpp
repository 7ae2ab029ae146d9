/*
 * Builds the bar from a back button, a wrapping title and a thin painted divider, and keeps the
 * chevron in step with the reading direction. The constructor does the layout and draws the first
 * chevron; a later direction change arrives in changeEvent and goes through the same
 * updateBackIcon. The divider is always created and only shown or hidden, so its setter never has
 * to touch the layout.
 */
#include "ApplicationLibrary/screens/KelvraScreenTopBar.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraHitAreaButton.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kelvra {

namespace {

// The theme's own size nearest to the medium 18 symbol it stands in for, so its lines stay sharp.
constexpr int kBackChevronSide = 22;

class Divider : public QWidget {
public:
    Divider()
    {
        setFixedHeight(KelvraScreenTopBar::dividerHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QColor line = KelvraColors::textMuted();
        // Replaces the theme colour's own alpha instead of scaling it.
        line.setAlphaF(KelvraScreenTopBar::dividerOpacity);
        QPainter(this).fillRect(rect(), line);
    }
};

} // namespace

KelvraScreenTopBar::KelvraScreenTopBar(const QString& title, std::function<void()> onBack, const QString& backIdentifier,
                                       bool includesWindowSafeArea, bool showsDivider, QWidget* parent)
    : QWidget(parent)
    , m_back(new KelvraHitAreaButton)
    , m_title(new KelvraTextLabel(title, KelvraTypography::title(), KelvraColors::textPrimary()))
    , m_divider(new Divider)
    , m_includesWindowSafeArea(includesWindowSafeArea)
    , m_showsDivider(showsDivider)
{
    setObjectName(QStringLiteral("kelvra.screen.topBar"));
    m_back->setObjectName(backIdentifier);
    m_back->setFixedSize(backSide, backSide);
    // Has to be a QLabel, and has to be set before updateBackIcon runs, which casts the content
    // without checking its type.
    m_back->setContent(new QLabel);
    m_back->setAction(std::move(onBack));
    updateBackIcon();

    m_title->setObjectName(QStringLiteral("kelvra.screen.title"));
    m_title->setWrapping(true);
    m_title->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(4, 8, 4, 8);
    row->addWidget(m_back, 0, Qt::AlignVCenter);
    row->addWidget(m_title, 1);
    row->addSpacing(backSide);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(row);
    column->addWidget(m_divider);
    // Runs after addWidget has given the divider a parent; showing it without one would open it as
    // a window.
    m_divider->setVisible(m_showsDivider);
}

QString KelvraScreenTopBar::title() const
{
    return m_title->text();
}

QString KelvraScreenTopBar::backIdentifier() const
{
    // The button's objectName is the only place the identifier is stored, so renaming the button
    // directly changes this value too.
    return m_back->objectName();
}

void KelvraScreenTopBar::setBackIdentifier(const QString& identifier)
{
    m_back->setObjectName(identifier);
}

void KelvraScreenTopBar::setShowsDivider(bool shows)
{
    m_showsDivider = shows;
    m_divider->setVisible(shows);
}

void KelvraScreenTopBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Qt sends this event after the new direction is in force, so layoutDirection() already
    // returns the new value.
    if (event->type() == QEvent::LayoutDirectionChange) {
        updateBackIcon();
    }
}

void KelvraScreenTopBar::updateBackIcon()
{
    auto* icon = static_cast<QLabel*>(m_back->content());
    // Starts from a fresh, unmirrored picture on each call, so repeated direction changes never
    // add up.
    QPixmap chevron = KelvraIcons::tintedPixmap(QStringLiteral("chevron.left"), KelvraColors::textPrimary(),
        QSize(kBackChevronSide, kBackChevronSide), devicePixelRatioF());
    // "Back" points to the leading edge, which is the right one in right-to-left languages.
    if (layoutDirection() == Qt::RightToLeft && !chevron.isNull()) {
        // The pixel ratio is carried over to the mirrored copy to keep its logical size: 44 device
        // pixels at ratio 2 still show as 22.
        const qreal ratio = chevron.devicePixelRatio();
        chevron = QPixmap::fromImage(chevron.toImage().mirrored(true, false));
        chevron.setDevicePixelRatio(ratio);
    }
    icon->setPixmap(chevron);
    icon->setAlignment(Qt::AlignCenter);
    // The label fills the 48-pixel button, which leaves the 22-pixel chevron 13 pixels on each
    // side.
    icon->setFixedSize(backSide, backSide);
}

} // namespace kelvra
