#include "GhosttyTerminal/TerminalDebugLog.h"

#include "GhosttyTerminal/TerminalDebugText.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <mutex>

namespace kelvra {

namespace {

// One write per line, so lines from several threads never mix on standard output.
void writeToStandardOutput(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

struct Store {
    std::mutex lock;
    bool isEnabled = false;
    TerminalDebugCategory categories = TerminalDebugCategory::standard;
    std::shared_ptr<const TerminalDebugLog::Sink> sink
        = std::make_shared<const TerminalDebugLog::Sink>(writeToStandardOutput);
};

// Made on first use and never destroyed: threads of the terminal kit may still log while
// the process exits.
Store& store()
{
    static Store* const instance = new Store;
    return *instance;
}

// Runs `access` on the store under its lock; the lock is held for nothing else.
template <typename Access>
auto locked(Access&& access)
{
    Store& s = store();
    const std::lock_guard guard(s.lock);
    return access(s);
}

double secondsSince1970()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(now).count();
}

} // namespace

bool TerminalDebugLog::isEnabled()
{
    return locked([](Store& s) { return s.isEnabled; });
}

void TerminalDebugLog::setEnabled(bool enabled)
{
    locked([&](Store& s) { s.isEnabled = enabled; });
}

TerminalDebugCategory TerminalDebugLog::categories()
{
    return locked([](Store& s) { return s.categories; });
}

void TerminalDebugLog::setCategories(TerminalDebugCategory categories)
{
    locked([&](Store& s) { s.categories = categories; });
}

TerminalDebugLog::Sink TerminalDebugLog::sink()
{
    return locked([](Store& s) { return *s.sink; });
}

void TerminalDebugLog::setSink(Sink sink)
{
    auto replacement = std::make_shared<const Sink>(std::move(sink));
    locked([&](Store& s) { s.sink = std::move(replacement); });
}

void TerminalDebugLog::enable(TerminalDebugCategory categories)
{
    locked([&](Store& s) {
        s.isEnabled = true;
        s.categories = categories;
    });
}

void TerminalDebugLog::disable()
{
    locked([](Store& s) { s.isEnabled = false; });
}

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
    bool any = false;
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

std::shared_ptr<const TerminalDebugLog::Sink> TerminalDebugLog::sinkFor(TerminalDebugCategory category)
{
    return locked([&](Store& s) -> std::shared_ptr<const Sink> {
        if (!s.isEnabled || !category.isSubset(s.categories) || !*s.sink) {
            return nullptr;
        }
        return s.sink;
    });
}

void TerminalDebugLog::write(const Sink& sink, TerminalDebugCategory category, const QString& message)
{
    sink(QLatin1String("[GhosttyTerminal][") + QString::asprintf("%.3f", secondsSince1970()) + QLatin1String("][")
        + TerminalDebugText::categoryName(category) + QLatin1String("] ") + message);
}

} // namespace kelvra
