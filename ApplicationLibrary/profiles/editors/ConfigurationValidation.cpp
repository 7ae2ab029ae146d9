/*
 * Checks a configuration text after a quiet delay and formats one on request, running the engine's
 * functions on a worker thread. schedule() restarts a single-shot timer whose timeout runs
 * check(); check() and format() both report errors through setConfigurationError(). m_generation
 * ties a check to the state it began in: schedule(), cancel() and dismissConfigurationError()
 * raise it, and check() drops an answer whose number is out of date.
 */
#include "ApplicationLibrary/profiles/editors/ConfigurationValidation.h"

#include "Library/core/BlockingIO.h"
#include "Library/core/Error.h"
#include "Library/engine/ZovavuCheckConfig.h"
#include "Library/engine/ZovavuFormatConfig.h"

#include <QPointer>

namespace kelvra {

ConfigurationValidation::ConfigurationValidation(QObject* parent)
    : QObject(parent), m_checker(engineChecker()), m_formatter(engineFormatter())
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(defaultDelay);
    connect(&m_timer, &QTimer::timeout, this, [this] { check(); });
}

ConfigurationValidation::Checker ConfigurationValidation::engineChecker()
{
    return [](const QString& text) -> std::optional<QString> {
        if (std::optional<ZovavuError> error = ZovavuCheckConfig(text)) {
            return error->description();
        }
        return std::nullopt;
    };
}

ConfigurationValidation::Formatter ConfigurationValidation::engineFormatter()
{
    return [](const QString& text) { return ZovavuFormatConfig(text); };
}

void ConfigurationValidation::setConfigurationError(std::optional<QString> error)
{
    // An unchanged value emits nothing, so repeated checks with the same error do not notify
    // again.
    if (m_error == error) {
        return;
    }
    m_error = std::move(error);
    Q_EMIT configurationErrorChanged();
}

void ConfigurationValidation::dismissConfigurationError()
{
    // A check already on its way would bring back what the user just closed.
    ++m_generation;
    setConfigurationError(std::nullopt);
}

void ConfigurationValidation::schedule(std::function<QString()> text)
{
    ++m_generation;
    setConfigurationError(std::nullopt);
    // Only the function is kept; the text is fetched when the check runs, so it is the text of
    // that moment.
    m_text = std::move(text);
    // Starting a running timer begins its interval anew. With a delay of 500 ms, calls at 0, 200
    // and 300 ms lead to one check at 800 ms.
    m_timer.start();
}

void ConfigurationValidation::cancel()
{
    // The timer stop covers a check still pending; the new generation discards the answer of one
    // already on the worker.
    ++m_generation;
    m_timer.stop();
}

QCoro::Task<void> ConfigurationValidation::check()
{
    const QString text = m_text ? m_text() : QString();
    // Without a text function or with an empty text the engine is not asked and checked() is not
    // emitted.
    if (text.isEmpty()) {
        co_return;
    }
    const quint64 generation = m_generation;
    QPointer<ConfigurationValidation> self(this);
    // Checker and text are captured by value, so the worker does not touch this object, which may
    // be destroyed meanwhile.
    std::optional<QString> error = co_await BlockingIO::run([checker = m_checker, text] { return checker(text); });
    // The order matters: the generation may be read only once self is known to be alive.
    if (!self || self->m_generation != generation) {
        co_return;
    }
    self->setConfigurationError(std::move(error));
    Q_EMIT self->checked();
}

QCoro::Task<void> ConfigurationValidation::requestFormat(QString text)
{
    QPointer<ConfigurationValidation> self(this);
    const std::optional<QString> result = co_await format(text);
    // format() gives no value for a failure or an unchanged text, so formatted() is emitted only
    // when there is something to replace.
    if (self && result) {
        Q_EMIT formatted(text, *result);
    }
}

QCoro::Task<std::optional<QString>> ConfigurationValidation::format(QString text)
{
    if (text.isEmpty()) {
        co_return std::nullopt;
    }
    QPointer<ConfigurationValidation> self(this);
    std::optional<QString> formatted;
    std::optional<QString> failure;
    try {
        formatted = co_await BlockingIO::run([formatter = m_formatter, text] { return formatter(text); });
    } catch (const std::exception& error) {
        // Only noted here; it is shown after the self test below, since the object may be gone by
        // the time the worker ends.
        failure = describeError(error);
    }
    if (!self) {
        co_return std::nullopt;
    }
    if (failure) {
        self->setConfigurationError(failure);
        co_return std::nullopt;
    }
    if (!formatted || *formatted == text) {
        co_return std::nullopt;
    }
    co_return formatted;
}

void ConfigurationValidation::setDelay(std::chrono::milliseconds delay) { m_timer.setInterval(delay); }
void ConfigurationValidation::setChecker(Checker checker) { m_checker = std::move(checker); }
void ConfigurationValidation::setFormatter(Formatter formatter) { m_formatter = std::move(formatter); }

} // namespace kelvra
