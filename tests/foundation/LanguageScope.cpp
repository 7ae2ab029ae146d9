/*
 * Sets the locale variables and layout direction on construction and puts the saved values back on
 * destruction; both are process-wide, so nested scopes must end in reverse order.
 */
#include "tests/foundation/LanguageScope.h"

#include <QApplication>

namespace kelvra::test {

LanguageScope::LanguageScope(const QString& language)
    : m_lang(qgetenv("LANG"))
    , m_lcAll(qgetenv("LC_ALL"))
    , m_lcMessages(qgetenv("LC_MESSAGES"))
    , m_direction(QApplication::layoutDirection())
{
    // Either variable would outrank LANG, so both must go.
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    qputenv("LANG", (language + QStringLiteral(".UTF-8")).toUtf8());
    QApplication::setLayoutDirection(language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
}

LanguageScope::~LanguageScope()
{
    const auto restore = [](const char* name, const QByteArray& value) {
        // Unset and empty read the same here; both return as unset.
        if (value.isEmpty()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    };
    restore("LANG", m_lang);
    restore("LC_ALL", m_lcAll);
    restore("LC_MESSAGES", m_lcMessages);
    QApplication::setLayoutDirection(m_direction);
}

} // namespace kelvra::test
