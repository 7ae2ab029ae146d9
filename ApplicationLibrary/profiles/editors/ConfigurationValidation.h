#pragma once
// The engine's check of a configuration text while the user edits it: each change clears the
// shown error and restarts a pause of `delay`; when the pause ends without a new change the
// text is checked once, off the main thread, and the engine's message (or none) becomes the
// configuration error. An empty text is never checked. A result that comes back after a newer
// change, a cancel or a dismissal is dropped. Also the formatting of the text, off the main
// thread. One of these belongs to whoever owns the text, so a text is never checked twice.
// Main thread only.

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace kelvra {

class ConfigurationValidation : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasConfigurationError READ hasConfigurationError NOTIFY configurationErrorChanged)

public:
    static constexpr std::chrono::milliseconds defaultDelay { 2000 };

    // Blocking; runs on a worker thread. The engine's message for an invalid text, or none.
    using Checker = std::function<std::optional<QString>(const QString& text)>;
    // Blocking; runs on a worker thread. The formatted text; throws what the engine throws.
    using Formatter = std::function<QString(const QString& text)>;

    explicit ConfigurationValidation(QObject* parent = nullptr);

    const std::optional<QString>& configurationError() const { return m_error; }
    bool hasConfigurationError() const { return m_error.has_value(); }
    void setConfigurationError(std::optional<QString> error);
    // The banner's close control: hides the error until a later check finds one again.
    void dismissConfigurationError();

    // A change of the text: the error goes at once and the pause starts again; `text` is read
    // when the pause ends.
    void schedule(std::function<QString()> text);
    // Stops a pending pause and drops a check still running.
    void cancel();
    bool isPending() const { return m_timer.isActive(); }

    // The engine's formatting of `text`: the formatted text when it differs, none when it is
    // empty, equal or the engine cannot format it (then its message becomes the error).
    QCoro::Task<std::optional<QString>> format(QString text);
    // The same for a control: a formatted text that differs comes as `formatted`.
    QCoro::Task<void> requestFormat(QString text);

    // Tests: another pause, another engine.
    void setDelay(std::chrono::milliseconds delay);
    void setChecker(Checker checker);
    void setFormatter(Formatter formatter);

    static Checker engineChecker();
    static Formatter engineFormatter();

Q_SIGNALS:
    void configurationErrorChanged();
    // A check ran to the end and its result was published (tests).
    void checked();
    // What requestFormat found: `result`, the formatting of `original`.
    void formatted(const QString& original, const QString& result);

private:
    QCoro::Task<void> check();

    QTimer m_timer;
    std::function<QString()> m_text;
    std::optional<QString> m_error;
    Checker m_checker;
    Formatter m_formatter;
    quint64 m_generation = 0;
};

} // namespace kelvra
