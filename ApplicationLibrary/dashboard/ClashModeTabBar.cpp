/*
 * Draws a row of equally wide mode tabs with one highlight behind the selected one. The tabs are
 * child buttons that paint just their text, while the bar paints the highlight from m_highlight,
 * so it can lie between two tabs during a slide. setSelected moves it either at once or by
 * m_slide, which animates the highlight property and so repaints through setHighlight. A click
 * only emits chosen; the selection changes when the owner calls setSelected.
 */
#include "ApplicationLibrary/dashboard/ClashModeTabBar.h"

#include "ApplicationLibrary/dashboard/SelectorField.h"
#include "ApplicationLibrary/dashboard/SelectorSurface.h"
#include "ApplicationLibrary/foundation/FormTextStyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

namespace kelvra {

namespace {

// A tab: the mode's text centred, no bezel; the bar paints the highlight behind it.
class ModeTab : public QAbstractButton {
public:
    explicit ModeTab(const QString& mode)
    {
        setText(mode);
        setCursor(Qt::PointingHandCursor);
        setFont(SelectorField::textFont(font()));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(SelectorField::fieldHeight);
        setAccessibleName(mode);
    }
    QSize sizeHint() const override { return { fontMetrics().horizontalAdvance(text()), SelectorField::fieldHeight }; }
    // A minimum width of 0 lets the layout squeeze a tab below its text, which paintEvent then
    // elides.
    QSize minimumSizeHint() const override { return { 0, SelectorField::fieldHeight }; }
    bool selected = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(selected ? palette().color(QPalette::Text) : FormTextStyle::secondary(palette()));
        painter.drawText(rect(), Qt::AlignCenter, fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

} // namespace

ClashModeTabBar::ClashModeTabBar(QWidget* parent) : QWidget(parent), m_row(new QHBoxLayout(this)), m_slide(this, "highlight")
{
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(SelectorField::fieldHeight);
    m_slide.setDuration(250);
    // OutBack runs a little past the target and comes back.
    m_slide.setEasingCurve(QEasingCurve::OutBack);
}

void ClashModeTabBar::setModes(const QStringList& modes)
{
    if (modes == m_modes) {
        return;
    }
    m_modes = modes;
    // Deleting a tab also takes it out of m_row, so the layout needs no clearing.
    qDeleteAll(m_tabs);
    m_tabs.clear();
    for (qsizetype i = 0; i < modes.size(); ++i) {
        auto* tab = new ModeTab(modes[i]);
        tab->setObjectName(QStringLiteral("dashboard.mode.tab.%1").arg(i));
        const QString mode = modes[i];
        connect(tab, &QAbstractButton::clicked, this, [this, mode] { Q_EMIT chosen(mode); });
        m_row->addWidget(tab, 1);
        m_tabs.append(tab);
    }
    restyle();
}

void ClashModeTabBar::setSelected(const QString& mode, bool animated)
{
    m_selected = mode;
    restyle();
    // Stopping leaves m_highlight where the slide had got to, so a quick second choice slides on
    // from there. Without an old or a new highlight, or while the bar is hidden, it jumps.
    m_slide.stop();
    const QRectF target = targetRect();
    if (animated && !m_highlight.isEmpty() && !target.isEmpty() && isVisible()) {
        m_slide.setStartValue(m_highlight);
        m_slide.setEndValue(target);
        m_slide.start();
    } else {
        setHighlight(target);
    }
}

void ClashModeTabBar::setHighlight(const QRectF& rect)
{
    m_highlight = rect;
    update();
}

void ClashModeTabBar::paintEvent(QPaintEvent*)
{
    if (m_highlight.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor fill = palette().color(QPalette::Text);
    fill.setAlphaF(0.1);
    painter.setBrush(fill);
    painter.drawRoundedRect(m_highlight, SelectorSurface::cornerRadius, SelectorSurface::cornerRadius);
}

void ClashModeTabBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The slide's end was worked out for the old width.
    m_slide.stop();
    // The tabs take their new places once the layout has run.
    QMetaObject::invokeMethod(this, [this] { setHighlight(targetRect()); }, Qt::QueuedConnection);
}

QRectF ClashModeTabBar::targetRect() const
{
    const qsizetype index = m_modes.indexOf(m_selected);
    // An unknown mode gives an empty rectangle, for which paintEvent draws nothing.
    if (index < 0 || index >= m_tabs.size()) {
        return {};
    }
    return QRectF(m_tabs[index]->geometry());
}

void ClashModeTabBar::restyle()
{
    for (QAbstractButton* button : m_tabs) {
        // The cast holds because setModes puts only ModeTab objects into m_tabs.
        static_cast<ModeTab*>(button)->selected = button->text() == m_selected;
        button->update();
    }
}

} // namespace kelvra
