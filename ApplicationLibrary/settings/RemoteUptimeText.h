#pragma once
// How long the engine behind a command client has been running ("m:ss", or "h:mm:ss" from
// an hour on, hours unbounded), ticking once a second. Empty while the client is not
// connected or before the engine's start time has been fetched (once per connection,
// by a one-shot command to the same engine). A fetch started for an earlier connection is
// dropped when it ends, so no stale time shows.

#include <QCoroTask>
#include <QDateTime>
#include <QLabel>
#include <QPointer>

#include <functional>
#include <optional>

class QTimer;

namespace kelvra {

class CommandClient;

class RemoteUptimeText : public QLabel {
    Q_OBJECT

public:
    // The engine's start in ms since 1970 (≤ 0 unknown); throws on failure.
    using StartTimeFetcher = std::function<QCoro::Task<qint64>()>;

    // `fetch` defaults to asking the engine `client` streams from.
    explicit RemoteUptimeText(CommandClient* client, StartTimeFetcher fetch = {}, QWidget* parent = nullptr);

    // The text for `elapsedSeconds`; none when negative.
    static std::optional<QString> uptimeText(double elapsedSeconds);

    const std::optional<QDateTime>& startedAt() const { return m_startedAt; }
    // The time of the last tick; tests set it to check the text.
    void setCurrentTime(const QDateTime& now);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void connectedChanged();
    void loadStartedAt();
    void tick();
    void render();

    QPointer<CommandClient> m_client;
    StartTimeFetcher m_fetch;
    std::optional<QDateTime> m_startedAt;
    QDateTime m_currentTime;
    QTimer* m_timer;
    quint64 m_connection = 0;
};

} // namespace kelvra
