#pragma once
// When the engine behind a command client started: fetched once per connection (by a
// one-shot command to the same engine unless another fetcher is given), and forgotten when the
// client disconnects. A fetch started for an earlier connection is dropped when it ends, so
// no stale time shows; a failed fetch, or a start time of 0 or less, leaves none.

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace kelvra {

class CommandClient;

class RemoteUptimeModel : public QObject {
    Q_OBJECT

public:
    // The engine's start in ms since 1970 (≤ 0 unknown); throws on failure.
    using StartTimeFetcher = std::function<QCoro::Task<qint64>()>;

    RemoteUptimeModel(CommandClient* client, StartTimeFetcher fetch = {}, QObject* parent = nullptr);

    bool isConnected() const;
    const std::optional<QDateTime>& startedAt() const { return m_startedAt; }
    // Fetches the start time when connected and none is known yet (the label came on screen).
    void loadIfMissing();

Q_SIGNALS:
    // The start time, or the connection, changed.
    void changed();

private:
    void connectedChanged();
    QCoro::Task<void> load(quint64 connection);

    QPointer<CommandClient> m_client;
    StartTimeFetcher m_fetch;
    std::optional<QDateTime> m_startedAt;
    quint64 m_connection = 0;
};

} // namespace kelvra
