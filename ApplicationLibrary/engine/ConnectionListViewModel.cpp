/*
 * Keeps the connection list, the search and the filter and sort choices, and announces changes by
 * signals. A report replaces the list and filters it again; a new search text only filters.
 * connect() loads the stored choices in a coroutine, and m_loadGeneration, raised by both
 * connect() and disconnect(), tells that coroutine whether it is still wanted. Setting a choice
 * asks for a save, and each choice has its own slot so that its writes run one after another.
 */
#include "ApplicationLibrary/engine/ConnectionListViewModel.h"

#include "Library/core/Variant.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"
#include "Library/tunnel/CommandTarget.h"

#include <algorithm>

namespace kelvra {

ConnectionListViewModel::ConnectionListViewModel(const CommandTarget* target, QObject* parent)
    : BaseViewModel(parent)
    , m_target(target)
{
    setLoading(true);
}

void ConnectionListViewModel::setConnectionList(QList<Connection> connections)
{
    m_connections = std::move(connections);
    // Listeners of this signal still see the previous filtered list; the new one follows with
    // filteredConnectionsChanged.
    Q_EMIT connectionsChanged();
    filterConnections();
}

void ConnectionListViewModel::setSearchText(const QString& text)
{
    if (m_searchText != text) {
        m_searchText = text;
        Q_EMIT searchTextChanged();
        filterConnections();
    }
}

void ConnectionListViewModel::setSearching(bool searching)
{
    if (m_searching != searching) {
        m_searching = searching;
        Q_EMIT isSearchingChanged();
    }
}

void ConnectionListViewModel::setConnectionStateFilter(ConnectionStateFilter filter)
{
    const bool changed = m_stateFilter != filter;
    m_stateFilter = filter;
    save(true);
    if (changed) {
        Q_EMIT connectionStateFilterChanged();
    }
}

void ConnectionListViewModel::setConnectionSort(ConnectionSort sort)
{
    const bool changed = m_sort != sort;
    m_sort = sort;
    save(false);
    if (changed) {
        Q_EMIT connectionSortChanged();
    }
}

void ConnectionListViewModel::toggleSearch()
{
    setSearching(!m_searching);
    if (!m_searching) {
        setSearchText(QString());
    }
}

void ConnectionListViewModel::filterConnections()
{
    if (m_searchText.isEmpty()) {
        m_filtered = m_connections;
    } else {
        m_filtered.clear();
        std::copy_if(m_connections.cbegin(), m_connections.cend(), std::back_inserter(m_filtered),
            [this](const Connection& connection) { return connection.matches(m_searchText); });
    }
    Q_EMIT filteredConnectionsChanged();
}

void ConnectionListViewModel::setConnections(const std::optional<QList<ZovavuConnection>>& update)
{
    if (!update) {
        return;
    }
    // The list is in place before loading ends, so the page never takes the time before the first
    // report for an empty list.
    setConnectionList(Connection::convert(*update));
    setLoading(false);
}

// ---- Stored choices ----

ConnectionStateFilter ConnectionListViewModel::stateFilterFromStored(qint64 stored)
{
    // 0 gives all and 2 gives closed; 1 and unknown values such as 7 give active.
    switch (stored) {
    case 0: return ConnectionStateFilter::all;
    case 2: return ConnectionStateFilter::closed;
    default: return ConnectionStateFilter::active;
    }
}

ConnectionSort ConnectionListViewModel::sortFromStored(qint64 stored)
{
    switch (stored) {
    case 1: return ConnectionSort::byTraffic;
    case 2: return ConnectionSort::byTrafficTotal;
    default: return ConnectionSort::byDate;
    }
}

void ConnectionListViewModel::connect()
{
    if (Variant::screenshotMode) {
        setLoading(false);
        return;
    }
    ++m_loadGeneration;
    loadPreferences();
}

QCoro::Task<void> ConnectionListViewModel::loadPreferences()
{
    // The page may be destroyed or hidden during either wait. Shown, hidden and shown again, the
    // generation goes from 1 to 3, so the first load finds 3 instead of its 1 and leaves the
    // choices to the second.
    QPointer<ConnectionListViewModel> self(this);
    const quint64 generation = m_loadGeneration;
    const qint64 storedFilter = co_await SharedPreferences::connectionStateFilter.getAsync();
    const qint64 storedSort = co_await SharedPreferences::connectionSort.getAsync();
    // A page hidden meanwhile loads again when it is shown again.
    if (!self || self->m_loadGeneration != generation) {
        co_return;
    }
    self->setConnectionStateFilter(stateFilterFromStored(storedFilter));
    self->setConnectionSort(sortFromStored(storedSort));
}

void ConnectionListViewModel::disconnect() { ++m_loadGeneration; }

void ConnectionListViewModel::save(bool stateFilter)
{
    SaveSlot& slot = saveSlot(stateFilter);
    if (slot.running) {
        slot.again = true;
        return;
    }
    runSave(QPointer(this), stateFilter);
}

QCoro::Task<void> ConnectionListViewModel::runSave(QPointer<ConnectionListViewModel> self, bool stateFilter)
{
    self->saveSlot(stateFilter).running = true;
    do {
        // Cleared before the value is read, so a change during the write sets it again. If closed
        // and then active are chosen while all is being written, one more write follows, with
        // active.
        self->saveSlot(stateFilter).again = false;
        // The value the field holds when the write starts, not when it was asked for.
        const qint64 ordinal = stateFilter ? qint64(self->m_stateFilter) : qint64(self->m_sort);
        if (stateFilter) {
            co_await SharedPreferences::connectionStateFilter.setAsync(ordinal);
        } else {
            co_await SharedPreferences::connectionSort.setAsync(ordinal);
        }
        // The slot lives in the model, so it is out of reach once the model is gone.
        if (!self) {
            co_return;
        }
    } while (self->saveSlot(stateFilter).again);
    // There is no wait between the last test of again and this line, so no change can slip in
    // unsaved.
    self->saveSlot(stateFilter).running = false;
}

// ---- Commands ----

void ConnectionListViewModel::closeAllConnections()
{
    // The client is looked up inside the action on each call. The list is not touched here; the
    // rows change when a later report arrives.
    runWithAlert([target = m_target]() -> QCoro::Task<void> { co_await CommandTarget::clientOf(target)->closeConnections(); }, closeAllAction);
}

} // namespace kelvra
