#pragma once
// The state of the connections page: the connections of the engine's latest report, the
// ones the search text lets through, whether the search field shows, and the state filter
// and sort the engine applies, each kept in the shared preferences as its ordinal. The page
// feeds it every report of its own command client and hands changed choices to that client.
// Main thread.

#include "ApplicationLibrary/engine/Connection.h"
#include "ApplicationLibrary/foundation/BaseViewModel.h"
#include "Library/engine/ConnectionSort.h"
#include "Library/engine/ConnectionStateFilter.h"
#include "Library/engine/ZovavuConnection.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

namespace kelvra {

class CommandTarget;

class ConnectionListViewModel : public BaseViewModel {
    Q_OBJECT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool isSearching READ isSearching WRITE setSearching NOTIFY isSearchingChanged)

public:
    // The action of the close-all alert's title.
    static inline const QString closeAllAction = QStringLiteral("close all connections");

    // Loading until the first report.
    // Commands go to the engine `target` controls; this device's for none.
    explicit ConnectionListViewModel(const CommandTarget* target = nullptr, QObject* parent = nullptr);

    const QList<Connection>& connections() const { return m_connections; }
    void setConnectionList(QList<Connection> connections);
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    bool isSearching() const { return m_searching; }
    void setSearching(bool searching);
    // The connections the search text lets through, in report order.
    const QList<Connection>& filteredConnections() const { return m_filtered; }

    ConnectionStateFilter connectionStateFilter() const { return m_stateFilter; }
    // Every assignment is written back to the preferences, also one that changes nothing.
    void setConnectionStateFilter(ConnectionStateFilter filter);
    ConnectionSort connectionSort() const { return m_sort; }
    void setConnectionSort(ConnectionSort sort);

    // Shows or hides the search field; hiding it clears the search text.
    void toggleSearch();
    // The page is shown: the stored filter and sort are loaded (nothing in screenshot mode,
    // where loading simply ends).
    void connect();
    QCoro::Task<void> loadPreferences();
    // The page is hidden: a load still under way assigns nothing.
    void disconnect();
    // Asks the engine to close every connection; a failure becomes the alert.
    void closeAllConnections();
    void filterConnections();
    // One report of the engine; an absent one changes nothing.
    void setConnections(const std::optional<QList<ZovavuConnection>>& update);

    // The stored ordinals as choices: unknown values fall back to active and by date.
    static ConnectionStateFilter stateFilterFromStored(qint64 stored);
    static ConnectionSort sortFromStored(qint64 stored);

Q_SIGNALS:
    void connectionsChanged();
    void searchTextChanged();
    void isSearchingChanged();
    void filteredConnectionsChanged();
    void connectionStateFilterChanged();
    void connectionSortChanged();

private:
    // Writes one choice; a change while a write runs is written after it, so the last
    // choice is the one that stays.
    struct SaveSlot {
        bool running = false;
        bool again = false;
    };
    // The state filter's slot, or the sort's.
    SaveSlot& saveSlot(bool stateFilter) { return stateFilter ? m_stateFilterSave : m_sortSave; }
    static QCoro::Task<void> runSave(QPointer<ConnectionListViewModel> self, bool stateFilter);
    void save(bool stateFilter);

    const CommandTarget* m_target;
    QList<Connection> m_connections;
    QString m_searchText;
    bool m_searching = false;
    QList<Connection> m_filtered;
    ConnectionStateFilter m_stateFilter = ConnectionStateFilter::active;
    ConnectionSort m_sort = ConnectionSort::byDate;
    quint64 m_loadGeneration = 0;
    SaveSlot m_stateFilterSave;
    SaveSlot m_sortSave;
};

} // namespace kelvra
