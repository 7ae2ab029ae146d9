#include "ApplicationLibrary/settings/RemoteUptimeText.h"

#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "Library/tunnel/CommandClient.h"
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"

#include <QFontDatabase>
#include <QTimer>

#include <cmath>

namespace kelvra {

RemoteUptimeText::RemoteUptimeText(CommandClient* client, StartTimeFetcher fetch, QWidget* parent)
    : QLabel(parent), m_client(client), m_fetch(std::move(fetch)), m_currentTime(QDateTime::currentDateTimeUtc()), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("kelvra.remote.uptime"));
    setTextFormat(Qt::PlainText);
    // Tabular digits, so the label does not jitter as it ticks.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(FormTextStyle::captionSize);
    setFont(font);
    FormTextStyle::makeSecondary(this);
    setAlignment(Qt::AlignCenter);
    if (!m_fetch) {
        m_fetch = [client = m_client]() -> QCoro::Task<qint64> {
            if (!client) {
                co_return 0; // no engine to ask: unknown
            }
            co_return co_await client->standaloneClient()->getStartedAt();
        };
    }
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &RemoteUptimeText::tick);
    m_timer->start();
    if (m_client) {
        connect(m_client, &CommandClient::isConnectedChanged, this, &RemoteUptimeText::connectedChanged);
    }
    render();
}

std::optional<QString> RemoteUptimeText::uptimeText(double elapsedSeconds)
{
    if (!(elapsedSeconds >= 0)) {
        return std::nullopt;
    }
    const qint64 s = qint64(std::trunc(elapsedSeconds));
    const auto two = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    if (s < 3600) {
        return QStringLiteral("%1:%2").arg(s / 60).arg(two(s % 60));
    }
    return QStringLiteral("%1:%2:%3").arg(s / 3600).arg(two((s / 60) % 60)).arg(two(s % 60));
}

void RemoteUptimeText::setCurrentTime(const QDateTime& now)
{
    m_currentTime = now;
    render();
}

void RemoteUptimeText::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    if (m_client && m_client->isConnected() && !m_startedAt) {
        loadStartedAt();
    }
}

void RemoteUptimeText::connectedChanged()
{
    // Every change of connection makes the fetches before it stale.
    ++m_connection;
    if (m_client && m_client->isConnected()) {
        loadStartedAt();
    } else {
        m_startedAt.reset();
        render();
    }
}

void RemoteUptimeText::loadStartedAt()
{
    [](QPointer<RemoteUptimeText> self, StartTimeFetcher fetch, quint64 connection) -> QCoro::Task<void> {
        qint64 milliseconds = 0;
        try {
            milliseconds = co_await fetch();
        } catch (const std::exception&) {
            // No start time is no uptime; nothing to tell the user.
            co_return;
        }
        if (!self || self->m_connection != connection || milliseconds <= 0) {
            co_return;
        }
        self->m_startedAt = QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
        self->m_currentTime = QDateTime::currentDateTimeUtc();
        self->render();
    }(this, m_fetch, m_connection);
}

void RemoteUptimeText::tick()
{
    if (m_startedAt) {
        m_currentTime = QDateTime::currentDateTimeUtc();
        render();
    }
}

void RemoteUptimeText::render()
{
    std::optional<QString> text;
    if (m_client && m_client->isConnected() && m_startedAt) {
        text = uptimeText(double(m_startedAt->msecsTo(m_currentTime)) / 1000.0);
    }
    setText(text.value_or(QString()));
}

} // namespace kelvra
