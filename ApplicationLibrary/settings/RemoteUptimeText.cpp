/*
 * Renders an engine's uptime from two times: the start kept by the model and a stored current
 * time. A one-second timer and the model's change signal refresh the current time and render
 * again; showing the label asks the model for a missing start.
 */
#include "ApplicationLibrary/settings/RemoteUptimeText.h"

#include "ApplicationLibrary/foundation/FormTextStyle.h"

#include <QFontDatabase>
#include <QTimer>

#include <cmath>

namespace kelvra {

RemoteUptimeText::RemoteUptimeText(CommandClient* client, StartTimeFetcher fetch, QWidget* parent)
    : QLabel(parent)
    , m_model(new RemoteUptimeModel(client, std::move(fetch), this))
    , m_currentTime(QDateTime::currentDateTimeUtc())
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("kelvra.remote.uptime"));
    setTextFormat(Qt::PlainText);
    // Tabular digits, so the label does not jitter as it ticks.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(FormTextStyle::captionSize);
    setFont(font);
    FormTextStyle::makeSecondary(this);
    setAlignment(Qt::AlignCenter);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &RemoteUptimeText::tick);
    m_timer->start();
    connect(m_model, &RemoteUptimeModel::changed, this, [this] {
        // tick leaves the stored time alone while no start is known, so it may be old when the
        // start arrives.
        m_currentTime = QDateTime::currentDateTimeUtc();
        render();
    });
    render();
}

std::optional<QString> RemoteUptimeText::uptimeText(double elapsedSeconds)
{
    // Written as a negation so that NaN, which fails every ordered comparison, is refused along
    // with negative values.
    if (!(elapsedSeconds >= 0)) {
        return std::nullopt;
    }
    // Fractions are dropped: 75.9 gives 1:15, and 3725 gives 1:02:05.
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
    m_model->loadIfMissing();
}

void RemoteUptimeText::tick()
{
    if (m_model->startedAt()) {
        m_currentTime = QDateTime::currentDateTimeUtc();
        render();
    }
}

void RemoteUptimeText::render()
{
    std::optional<QString> text;
    const std::optional<QDateTime>& startedAt = m_model->startedAt();
    if (m_model->isConnected() && startedAt) {
        // A start later than the local clock gives a negative span, no text and so an empty label.
        text = uptimeText(double(startedAt->msecsTo(m_currentTime)) / 1000.0);
    }
    setText(text.value_or(QString()));
}

} // namespace kelvra
