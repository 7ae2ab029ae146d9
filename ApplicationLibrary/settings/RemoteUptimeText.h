#pragma once
// How long the engine behind a command client has been running ("m:ss", or "h:mm:ss" from
// an hour on, hours unbounded), ticking once a second. Empty while the client is not
// connected or before its model fetched the engine's start time.

#include "ApplicationLibrary/settings/RemoteUptimeModel.h"

#include <QDateTime>
#include <QLabel>

#include <optional>

class QTimer;

namespace kelvra {

class CommandClient;

class RemoteUptimeText : public QLabel {
    Q_OBJECT

public:
    // The engine's start in ms since 1970 (≤ 0 unknown); throws on failure.
    using StartTimeFetcher = RemoteUptimeModel::StartTimeFetcher;

    // `fetch` defaults to asking the engine `client` streams from.
    explicit RemoteUptimeText(CommandClient* client, StartTimeFetcher fetch = {}, QWidget* parent = nullptr);

    // The text for `elapsedSeconds`; none when negative.
    static std::optional<QString> uptimeText(double elapsedSeconds);

    const std::optional<QDateTime>& startedAt() const { return m_model->startedAt(); }
    // The time of the last tick; tests set it to check the text.
    void setCurrentTime(const QDateTime& now);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void tick();
    void render();

    RemoteUptimeModel* m_model;
    QDateTime m_currentTime;
    QTimer* m_timer;
};

} // namespace kelvra
