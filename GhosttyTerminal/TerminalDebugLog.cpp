/*
 * Filters debug messages by category and hands the selected ones to a sink as timestamped lines. A
 * message passes the check in writes first, and only then is its text built and given to write.
 * The switch and the selection share one lock, while the sink is fixed at construction and runs
 * outside that lock, so slow output does not hold up threads that only check a category.
 */
#include "GhosttyTerminal/TerminalDebugLog.h"

#include "GhosttyTerminal/TerminalDebugText.h"
#include "Library/core/SharedInstance.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>

#include <chrono>
#include <cstdio>

namespace kelvra {

namespace {

double secondsSince1970()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(now).count();
}

} // namespace

void TerminalDebugLog::writeToStandardOutput(const QString& line)
{
    // The line feed is joined on first, so that a single fwrite carries the whole line.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // Without the flush, lines would wait in the stdio buffer when output goes to a pipe or a
    // file.
    std::fflush(stdout);
}

TerminalDebugLog::TerminalDebugLog(Sink sink) : m_sink(std::move(sink)) {}

TerminalDebugLog* TerminalDebugLog::shared() { return SharedInstance<TerminalDebugLog>::find(); }

bool TerminalDebugLog::isEnabled() const
{
    return locked([this] { return m_isEnabled; });
}

void TerminalDebugLog::setEnabled(bool enabled)
{
    locked([&] { m_isEnabled = enabled; });
}

TerminalDebugCategory TerminalDebugLog::categories() const
{
    return locked([this] { return m_categories; });
}

void TerminalDebugLog::setCategories(TerminalDebugCategory categories)
{
    locked([&] { m_categories = categories; });
}

void TerminalDebugLog::enable(TerminalDebugCategory categories)
{
    // Both fields change under one lock, so no other thread sees the log switched on with the
    // earlier selection.
    locked([&] {
        m_isEnabled = true;
        m_categories = categories;
    });
}

void TerminalDebugLog::disable() { setEnabled(false); }

std::optional<TerminalDebugCategory> TerminalDebugLog::categoriesFromText(const QString& text)
{
    static const std::pair<const char*, TerminalDebugCategory> names[] = {
        { "all", TerminalDebugCategory::all },
        { "standard", TerminalDebugCategory::standard },
        { "lifecycle", TerminalDebugCategory::lifecycle },
        { "metrics", TerminalDebugCategory::metrics },
        { "input", TerminalDebugCategory::input },
        { "output", TerminalDebugCategory::output },
        { "ime", TerminalDebugCategory::ime },
        { "actions", TerminalDebugCategory::actions },
        { "render", TerminalDebugCategory::render },
    };
    TerminalDebugCategory selected;
    // Tells a value with no known word from one that names something.
    bool any = false;
    // Unknown words are passed over: "IME, foo input" gives 16 | 4 = 20, while "foo" alone gives
    // nothing.
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts)) {
        for (const auto& [name, category] : names) {
            if (word.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
                selected = selected.united(category);
                any = true;
            }
        }
    }
    return any ? std::optional(selected) : std::nullopt;
}

void TerminalDebugLog::enableFromEnvironment()
{
    if (const auto categories = categoriesFromText(qEnvironmentVariable("KELVRA_TERMINAL_DEBUG"))) {
        enable(*categories);
    }
}

bool TerminalDebugLog::writes(TerminalDebugCategory category) const
{
    // The whole category must be selected: with only 4 selected, a line of category 5 is not
    // written. The sink is const and needs no lock.
    return m_sink && locked([&] { return m_isEnabled && category.isSubset(m_categories); });
}

void TerminalDebugLog::write(TerminalDebugCategory category, const QString& message) const
{
    // Calls the sink unchecked, and an empty std::function throws, so writes must have answered
    // true first.
    m_sink(QLatin1String("[GhosttyTerminal][") + QString::asprintf("%.3f", secondsSince1970()) + QLatin1String("][")
        + TerminalDebugText::categoryName(category) + QLatin1String("] ") + message);
}

} // namespace kelvra
