/*
 * Builds a collapsible group in which a header button flips the expanded state and a list holds
 * one wrapping label per limitation text. The constructor makes the labels empty and retranslate()
 * fills them by index, so a language change reuses the same widgets. The arrow is redrawn when the
 * state, the texts or the layout direction change.
 */
#include "ApplicationLibrary/routing/KelvraAppFilterLimitations.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraHitAreaButton.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "ApplicationLibrary/routing/KelvraAppFilterRuleText.h"
#include "ApplicationLibrary/routing/KelvraAppFilterWords.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kelvra {

namespace {

constexpr int chevronSide = 14;

} // namespace

KelvraAppFilterLimitations::KelvraAppFilterLimitations(QWidget* parent)
    : QWidget(parent)
    , m_header(new KelvraHitAreaButton)
    , m_title(new KelvraTextLabel(QString(), KelvraTypography::bodyLargeStrong(), KelvraColors::textPrimary()))
    , m_chevron(new QLabel)
    , m_list(new QWidget)
{
    m_header->setObjectName(QStringLiteral("kelvra.macAppFilter.limits"));
    m_list->setObjectName(QStringLiteral("kelvra.macAppFilter.limits.list"));
    m_chevron->setFixedSize(chevronSide, chevronSide);

    auto* headerContent = new QWidget;
    auto* headerRow = new QHBoxLayout(headerContent);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(8);
    headerRow->addWidget(m_chevron, 0, Qt::AlignVCenter);
    headerRow->addWidget(m_title, 1);
    m_header->setContent(headerContent);
    // The signal is emitted here and not in setExpanded(), so code that sets the state itself gets
    // no signal back.
    m_header->setAction([this] {
        setExpanded(!m_expanded);
        Q_EMIT toggled(m_expanded);
    });

    auto* entries = new QVBoxLayout(m_list);
    entries->setContentsMargins(0, 6, 0, 0);
    entries->setSpacing(6);
    // Just the count is used here. A label's index is the index of its text, which retranslate()
    // relies on.
    for (qsizetype index = 0; index < KelvraAppFilterRuleText::limitations().size(); ++index) {
        auto* entry = new KelvraTextLabel(QString(), KelvraTypography::body(), KelvraColors::textSecondary());
        entry->setWrapping(true);
        entries->addWidget(entry);
        m_entries.append(entry);
    }
    // Matches the initial m_expanded of false. Calling setExpanded(false) instead would return
    // early and leave the list showing.
    m_list->setVisible(false);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_list);
    retranslate();
}

void KelvraAppFilterLimitations::setExpanded(bool expanded)
{
    if (m_expanded == expanded) {
        return;
    }
    m_expanded = expanded;
    m_list->setVisible(expanded);
    refreshChevron();
}

void KelvraAppFilterLimitations::retranslate()
{
    m_title->setText(KelvraAppFilterWords::localized(KelvraAppFilterWords::limitations));
    m_header->setAccessibleName(m_title->text());
    const QStringList texts = KelvraAppFilterRuleText::limitations();
    // value() gives an empty string past the end, so a shorter list would leave a bare bullet and
    // not read out of bounds.
    for (qsizetype index = 0; index < m_entries.size(); ++index) {
        m_entries[index]->setText(QStringLiteral("\u2022 ") + texts.value(index));
    }
    refreshChevron();
}

void KelvraAppFilterLimitations::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A collapsed arrow points sideways, so its picture has to be swapped when the direction
    // flips.
    if (event->type() == QEvent::LayoutDirectionChange) {
        refreshChevron();
    }
}

void KelvraAppFilterLimitations::refreshChevron()
{
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    // Collapsed, the arrow points along the reading direction, which is left in a right-to-left
    // layout. Expanded, it points down in both.
    const QString symbol = m_expanded ? QStringLiteral("chevron.down")
                                      : (rightToLeft ? QStringLiteral("chevron.left") : QStringLiteral("chevron.right"));
    static_cast<QLabel*>(m_chevron)->setPixmap(
        KelvraIcons::tintedPixmap(symbol, KelvraColors::textSecondary(), QSize(chevronSide, chevronSide), devicePixelRatioF()));
}

} // namespace kelvra
