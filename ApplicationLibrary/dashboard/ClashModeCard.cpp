/*
 * Shows the client's routing modes on one of two stacked pages, tabs or a menu, and keeps both
 * current so that a change of width only has to flip the page. refreshModes takes the mode list
 * from the client, showSelection writes m_clashMode to the tabs, the field and the menu, and
 * chooseLayout picks the page. A choice goes the other way through choose, which updates the card
 * first and then hands the mode to m_sender. When the client reports a change, its mode replaces
 * the one shown.
 */
#include "ApplicationLibrary/dashboard/ClashModeCard.h"

#include "ApplicationLibrary/dashboard/ClashModeSender.h"

#include "ApplicationLibrary/dashboard/ClashModeTabBar.h"
#include "ApplicationLibrary/dashboard/DashboardCard.h"
#include "ApplicationLibrary/dashboard/DashboardCardHeader.h"
#include "ApplicationLibrary/dashboard/DashboardWords.h"
#include "ApplicationLibrary/dashboard/SelectorField.h"
#include "ApplicationLibrary/dashboard/SelectorSurface.h"
#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "Library/tunnel/CommandClient.h"

#include <QMenu>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace kelvra {

ClashModeCard::ClashModeCard(CommandClient* client, QWidget* parent)
    : DashboardCardView(QString(), false, new QWidget, parent)
    , m_client(client)
    , m_sender(new ClashModeSender(client, this))
    , m_switcher(new QStackedWidget)
    , m_tabs(new ClashModeTabBar)
    , m_menuField(new SelectorField)
    , m_menu(new QMenu(this))
{
    setObjectName(QStringLiteral("dashboard.card.clashMode"));
    auto* column = new QVBoxLayout(cardContent());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new DashboardCardHeader(QStringLiteral("circle.grid.2x2.fill"), DashboardWords::mode));
    m_tabs->setObjectName(QStringLiteral("dashboard.mode.tabs"));
    m_menuField->setObjectName(QStringLiteral("dashboard.mode.menu"));
    m_menu->setObjectName(QStringLiteral("dashboard.mode.menuItems"));
    // The order of these two calls matters: showsTabs and chooseLayout take index 0 as the tabs
    // and 1 as the menu.
    m_switcher->addWidget(selectorSurface(m_tabs));
    m_switcher->addWidget(selectorSurface(m_menuField));
    m_switcher->setFixedHeight(SelectorField::fieldHeight);
    m_switcher->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_switcher);
    connect(m_tabs, &ClashModeTabBar::chosen, this, [this](const QString& mode) { choose(mode, true); });
    connect(m_menuField, &QAbstractButton::clicked, this, [this] {
        m_menu->setMinimumWidth(m_menuField->width());
        m_menu->popup(m_menuField->mapToGlobal(QPoint(0, m_menuField->height())));
    });
    AlertPresenter::attach(this, m_sender);
    if (client) {
        connect(client, &CommandClient::clashModeChanged, this, &ClashModeCard::followClient);
    }
    refreshModes();
    m_clashMode = client ? client->currentClashMode() : QString();
    showSelection(false);
}

// With an inset of 14, labels 40 and 60 wide need 68 + 88 = 156.
qreal ClashModeCard::naturalTabBarWidth(const QFontMetricsF& metrics, const QStringList& modes)
{
    qreal width = 0;
    for (const QString& mode : modes) {
        width += metrics.horizontalAdvance(mode) + 2 * SelectorField::fieldInset;
    }
    return width;
}

// An exact fit counts, and a tab bar width of 0, as from an empty mode list, selects the menu.
bool ClashModeCard::tabsFit(qreal availableWidth, qreal tabBarWidth)
{
    if (std::isnan(availableWidth) || std::isnan(tabBarWidth)) {
        return false;
    }
    return tabBarWidth > 0 && availableWidth >= tabBarWidth;
}

bool ClashModeCard::showsTabs() const { return m_switcher->currentIndex() == 0; }

void ClashModeCard::choose(const QString& mode, bool animated)
{
    m_clashMode = mode;
    showSelection(animated);
    m_sender->send(mode);
}

// QWidget::show() comes through here too, so a parent that shows the card cannot reveal it with
// fewer than two modes.
void ClashModeCard::setVisible(bool visible) { DashboardCardView::setVisible(visible && m_modes.size() >= 2); }

void ClashModeCard::resizeEvent(QResizeEvent* event)
{
    DashboardCardView::resizeEvent(event);
    chooseLayout();
}

void ClashModeCard::showEvent(QShowEvent* event)
{
    DashboardCardView::showEvent(event);
    // If the client has been deleted, the QPointer is null and the last mode is kept.
    if (m_client) {
        m_clashMode = m_client->currentClashMode();
    }
    showSelection(false);
    chooseLayout();
}

void ClashModeCard::followClient()
{
    refreshModes();
    if (m_client) {
        m_clashMode = m_client->currentClashMode();
    }
    showSelection(false);
}

void ClashModeCard::refreshModes()
{
    const QStringList modes = m_client ? m_client->clashModeList() : QStringList();
    if (modes != m_modes) {
        m_modes = modes;
        m_tabs->setModes(modes);
        chooseLayout();
    }
    // Shows or hides by the new mode count, through the override above. Without a parent, showing
    // the card would open it as a window of its own.
    if (parentWidget()) {
        setVisible(true);
    }
}

void ClashModeCard::showSelection(bool animated)
{
    m_tabs->setSelected(m_clashMode, animated);
    m_menuField->setText(m_clashMode);
    m_menu->clear();
    for (const QString& mode : m_modes) {
        // Mode names are the engine's; "&" must not become a mnemonic.
        QString title = mode;
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* item = m_menu->addAction(title);
        // Compares the raw name, not the escaped title: "A&B" is titled "A&&B" and drawn as A&B.
        if (mode == m_clashMode) {
            item->setIcon(KelvraIcons::icon(QStringLiteral("checkmark")));
        }
        connect(item, &QAction::triggered, this, [this, mode] { choose(mode, false); });
    }
}

void ClashModeCard::chooseLayout()
{
    // Uses the text font of the tabs, so the measure matches what ModeTab draws.
    const qreal tabBarWidth = naturalTabBarWidth(QFontMetricsF(SelectorField::textFont(font())), m_modes);
    const qreal available = cardContent()->contentsRect().width();
    m_switcher->setCurrentIndex(tabsFit(available, tabBarWidth) ? 0 : 1);
}

} // namespace kelvra
