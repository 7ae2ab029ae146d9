/*
 * Checks the shape of a locale identifier and keeps the last accepted one in a single process-wide
 * record. Setter and getter take the same mutex, so they may be called from different threads.
 */
#include "Library/engine/ZovavuLocale.h"

#include <mutex>

namespace kelvra {
namespace {

struct LocaleState {
    std::mutex mutex;
    QString identifier;
};
// Built on first use, which the language makes thread-safe, so the mutex exists before anyone
// locks it.
LocaleState& localeState()
{
    static LocaleState instance;
    return instance;
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool isWellFormed(const QString& identifier)
{
    // The emptiness test has to come before front(), which needs a character.
    if (identifier.isEmpty() || identifier.size() > 64 || !isAsciiLetter(identifier.front())) {
        return false;
    }
    static const QString punctuation = QStringLiteral("_-.@=;");
    for (QChar c : identifier) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!isAsciiLetter(c) && !digit && !punctuation.contains(c)) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<ZovavuError> ZovavuSetLocale(const QString& identifier)
{
    if (!isWellFormed(identifier)) {
        return ZovavuError(ZovavuError::invalidLocale, QStringLiteral("Invalid locale identifier \"%1\".").arg(identifier));
    }
    const std::lock_guard lock(localeState().mutex);
    localeState().identifier = identifier;
    return std::nullopt;
}

QString ZovavuCurrentLocale()
{
    // The returned copy is made before the lock is released.
    const std::lock_guard lock(localeState().mutex);
    return localeState().identifier;
}

} // namespace kelvra
