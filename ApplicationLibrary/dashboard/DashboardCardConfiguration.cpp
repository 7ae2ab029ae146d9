/*
 * Keeps the enabled cards and the card order in memory and mirrors both to SharedPreferences. load
 * reads them asynchronously, cleans them up and writes them back; toggleCard and moveCard change
 * the lists in memory, emit their signal at once and then save. Saves and resets queue on the lock
 * in m_pending, which also holds the latest encoded lists. Coroutines that touch the object after
 * waiting check a QPointer first, since it may have been deleted meanwhile.
 */
#include "ApplicationLibrary/dashboard/DashboardCardConfiguration.h"

#include "Library/storage/SharedPreferences.h"

#include <QPointer>

#include <algorithm>

namespace kelvra {

namespace {

// The stored names as cards: the old traffic names renamed, unknown names and repeats dropped.
QList<DashboardCard> decode(const QStringList& names)
{
    QList<DashboardCard> cards;
    for (QString name : names) {
        // Renaming comes before the repeat check: "traffic" next to "uploadTraffic" gives one
        // card.
        if (name == QLatin1String("traffic")) {
            name = QStringLiteral("uploadTraffic");
        } else if (name == QLatin1String("trafficTotal")) {
            name = QStringLiteral("downloadTraffic");
        }
        const std::optional<DashboardCard> card = DashboardCards::fromRawValue(name);
        if (card && !cards.contains(*card)) {
            cards.append(*card);
        }
    }
    return cards;
}

QStringList encode(const QList<DashboardCard>& cards)
{
    QStringList names;
    for (DashboardCard card : cards) {
        names.append(DashboardCards::rawValue(card));
    }
    return names;
}

QCoro::Task<QList<DashboardCard>> loadEnabledCards()
{
    const QStringList stored = co_await SharedPreferences::enabledDashboardCards.getAsync();
    // An empty list counts as nothing stored, which resetToDefaults relies on. A loaded set holds
    // at least the profile card, so saving it cannot look like a reset.
    if (stored.isEmpty()) {
        co_return DashboardCards::allCases();
    }
    QList<DashboardCard> cards = decode(stored);
    if (!cards.contains(DashboardCard::profile)) {
        cards.append(DashboardCard::profile);
    }
    co_await SharedPreferences::enabledDashboardCards.setAsync(encode(cards));
    co_return cards;
}

QCoro::Task<QList<DashboardCard>> loadCardOrder()
{
    const QStringList stored = co_await SharedPreferences::dashboardCardOrder.getAsync();
    if (stored.isEmpty()) {
        co_return DashboardCards::defaultOrder();
    }
    QList<DashboardCard> cards = decode(stored);
    // The order has to name every card, so missing ones go to the end in declaration order: a
    // stored "profile" alone becomes profile, status, connections and so on.
    for (DashboardCard card : DashboardCards::allCases()) {
        if (!cards.contains(card)) {
            cards.append(card);
        }
    }
    co_await SharedPreferences::dashboardCardOrder.setAsync(encode(cards));
    co_return cards;
}

} // namespace

DashboardCardConfiguration::DashboardCardConfiguration(QObject* parent) : QObject(parent) { load(); }

QList<DashboardCard> DashboardCardConfiguration::orderedEnabledCards() const
{
    QList<DashboardCard> cards;
    for (DashboardCard card : m_cardOrder) {
        if (m_enabledCards.contains(card)) {
            cards.append(card);
        }
    }
    return cards;
}

QCoro::Task<void> DashboardCardConfiguration::load()
{
    QPointer<DashboardCardConfiguration> self(this);
    setLoading(true);
    QList<DashboardCard> enabled = co_await loadEnabledCards();
    if (!self) {
        co_return;
    }
    m_enabledCards = std::move(enabled);
    // Listeners hear of the enabled set before the order; loading ends last, when both are in
    // place.
    Q_EMIT enabledCardsChanged();
    QList<DashboardCard> order = co_await loadCardOrder();
    if (!self) {
        co_return;
    }
    m_cardOrder = std::move(order);
    Q_EMIT cardOrderChanged();
    setLoading(false);
}

void DashboardCardConfiguration::toggleCard(DashboardCard card)
{
    if (card == DashboardCard::profile) {
        return;
    }
    if (m_enabledCards.contains(card)) {
        m_enabledCards.removeAll(card);
    } else {
        const qsizetype position = m_cardOrder.indexOf(card);
        if (position < 0) {
            m_enabledCards.append(card);
        } else {
            // Keeps the enabled list in display order. With the order upload, download, status,
            // and upload and status enabled, turning on download counts one enabled card before it
            // and inserts at 1.
            const auto before = std::count_if(m_enabledCards.cbegin(), m_enabledCards.cend(), [&](DashboardCard enabled) {
                const qsizetype at = m_cardOrder.indexOf(enabled);
                return at >= 0 && at < position;
            });
            m_enabledCards.insert(before, card);
        }
    }
    Q_EMIT enabledCardsChanged();
    saveEnabledCards();
}

QCoro::Task<void> DashboardCardConfiguration::moveCard(QList<int> sources, int destination)
{
    std::sort(sources.begin(), sources.end());
    sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
    QList<DashboardCard> moved;
    QList<DashboardCard> rest;
    // destination is a position in the old list, so only cards that stay and lie before it count.
    // Moving index 0 to 3 in A, B, C, D gives insertAt 2 and the order B, C, A, D.
    int insertAt = 0;
    for (int i = 0; i < m_cardOrder.size(); ++i) {
        if (sources.contains(i)) {
            moved.append(m_cardOrder[i]);
        } else {
            if (i < destination) {
                ++insertAt;
            }
            rest.append(m_cardOrder[i]);
        }
    }
    // Indices outside the order match nothing; if none match, neither signal nor save follows.
    if (moved.isEmpty()) {
        co_return;
    }
    for (qsizetype i = 0; i < moved.size(); ++i) {
        rest.insert(insertAt + i, moved[i]);
    }
    m_cardOrder = std::move(rest);
    Q_EMIT cardOrderChanged();
    co_await saveCardOrder();
}

QCoro::Task<void> DashboardCardConfiguration::resetToDefaults()
{
    QPointer<DashboardCardConfiguration> self(this);
    // The shared pointer keeps the lock and the lists alive if this object is deleted during a
    // wait.
    const std::shared_ptr<PendingWrites> pending = m_pending;
    {
        // In line with the toggles' writes: one still waiting would otherwise store its list
        // after the reset. Those that wait behind this one now store the empty lists too.
        const AsyncMutex::Guard guard = co_await pending->writes.lock();
        pending->enabled.clear();
        pending->order.clear();
        co_await SharedPreferences::enabledDashboardCards.setAsync({});
        co_await SharedPreferences::dashboardCardOrder.setAsync({});
    }
    if (self) {
        co_await load();
    }
}

QCoro::Task<void> DashboardCardConfiguration::saveEnabledCards()
{
    const std::shared_ptr<PendingWrites> pending = m_pending;
    pending->enabled = encode(m_enabledCards);
    const AsyncMutex::Guard guard = co_await pending->writes.lock();
    // Read after the wait, so a save that queued behind others stores the newest list, not the one
    // from its own toggle. No member of this object is used by then, so it may already be gone.
    co_await SharedPreferences::enabledDashboardCards.setAsync(pending->enabled);
}

QCoro::Task<void> DashboardCardConfiguration::saveCardOrder()
{
    const std::shared_ptr<PendingWrites> pending = m_pending;
    pending->order = encode(m_cardOrder);
    const AsyncMutex::Guard guard = co_await pending->writes.lock();
    co_await SharedPreferences::dashboardCardOrder.setAsync(pending->order);
}

void DashboardCardConfiguration::setLoading(bool loading)
{
    if (m_loading != loading) {
        m_loading = loading;
        Q_EMIT isLoadingChanged();
    }
}

} // namespace kelvra
