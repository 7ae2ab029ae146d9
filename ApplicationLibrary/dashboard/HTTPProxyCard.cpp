/*
 * Builds a card with a header and a switch, and keeps two paths apart: a user's click runs the
 * toggle action, while a value set by code only changes what the switch shows. The switch itself
 * holds the shown state, so there is no second copy to keep in step.
 */
#include "ApplicationLibrary/dashboard/HTTPProxyCard.h"

#include "ApplicationLibrary/dashboard/DashboardCard.h"
#include "ApplicationLibrary/dashboard/DashboardCardHeader.h"
#include "ApplicationLibrary/foundation/FormSwitch.h"

#include <QHBoxLayout>
#include <QSignalBlocker>

namespace kelvra {

HTTPProxyCard::HTTPProxyCard(bool systemProxyEnabled, Toggle onToggle, QWidget* parent)
    : DashboardCardView(QString(), false, new QWidget, parent), m_switch(new FormSwitch), m_onToggle(std::move(onToggle))
{
    setObjectName(QStringLiteral("dashboard.card.httpProxy"));
    auto* row = new QHBoxLayout(cardContent());
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new DashboardCardHeader(DashboardCards::icon(DashboardCard::httpProxy), DashboardCards::title(DashboardCard::httpProxy)));
    row->addStretch(1);
    m_switch->setObjectName(QStringLiteral("dashboard.httpProxy.switch"));
    m_switch->setAccessibleName(DashboardCards::title(DashboardCard::httpProxy));
    setSystemProxyEnabled(systemProxyEnabled);
    row->addWidget(m_switch);
    // clicked() comes from the user's flip only, never from setChecked.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool checked) {
        // The action may be empty, in which case the switch still flips but nothing else happens.
        // The returned task is not awaited here.
        if (m_onToggle) {
            m_onToggle(checked);
        }
    });
}

void HTTPProxyCard::setSystemProxyEnabled(bool enabled)
{
    // Holds back the switch's own signals, such as toggled(), until the end of this function.
    const QSignalBlocker blocker(m_switch);
    m_switch->setChecked(enabled);
}

bool HTTPProxyCard::systemProxyEnabled() const { return m_switch->isChecked(); }

} // namespace kelvra
