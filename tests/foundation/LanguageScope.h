#pragma once
// Runs a stretch of a test in one system language: the locale variables name it and the
// application's layout direction follows it (right to left for Arabic), both restored at
// the end. Widgets built inside the scope take their texts in that language.

#include <QString>
#include <QStringList>

namespace kelvra::test {

class LanguageScope {
public:
    // `language` is a POSIX language code ("en", "ar", "ja").
    explicit LanguageScope(const QString& language);
    ~LanguageScope();
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;

    // The languages every rendered picture is made in.
    static QStringList renderLanguages() { return {QStringLiteral("en"), QStringLiteral("ar"), QStringLiteral("ja")}; }

private:
    QByteArray m_lang;
    QByteArray m_lcAll;
    QByteArray m_lcMessages;
    Qt::LayoutDirection m_direction;
};

} // namespace kelvra::test
