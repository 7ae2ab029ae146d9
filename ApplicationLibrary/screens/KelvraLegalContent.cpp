/*
 * Supplies a support address, a link to the sources, a list of open-source components and the
 * privacy policy texts. The address and the base of the link go through setting(), so the
 * environment or a user default can override the built-in values. The component list puts the
 * application's own entry ahead of those parsed from a bundled JSON resource. That list and the
 * policies are built on first use and then returned by reference.
 */
#include "ApplicationLibrary/screens/KelvraLegalContent.h"

#include "ApplicationLibrary/account/KelvraUiConfig.h"
#include "ApplicationLibrary/screens/KelvraVPNDisclosureView.h"
#include "Library/core/SystemLog.h"
#include "Library/storage/UserDefaults.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace kelvra {

namespace {

const SystemLog kKelvraLegalContentLog("KelvraLegalContent");

const QString componentsResource = QStringLiteral(":/Licenses/components.json");

// An environment variable, else a user default, else `fallback`; blanks count as unset.
QString setting(const char* variable, const QString& key, const QString& fallback)
{
    QString value = qEnvironmentVariable(variable).trimmed();
    if (value.isEmpty()) {
        value = UserDefaults::standard().string(key).value_or(QString()).trimmed();
    }
    return value.isEmpty() ? fallback : value;
}

// A missing key, a value that is not a string and an empty string all give nullopt, so a caller
// has one case to handle.
std::optional<QString> optionalText(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString() || value.toString().isEmpty()) {
        return std::nullopt;
    }
    return value.toString();
}

QList<KelvraOpenSourceComponent> buildComponents()
{
    // The application's entry goes in before the resource is opened, so the list is never empty.
    QList<KelvraOpenSourceComponent> components {KelvraLegalContent::application()};
    QFile file(componentsResource);
    if (!file.open(QIODevice::ReadOnly)) {
        // The build always records its components; without them only the application is listed.
        kKelvraLegalContentLog.error(QStringLiteral("the build's component list is missing"));
        return components;
    }
    components.append(KelvraLegalContent::parseComponents(file.readAll()));
    return components;
}

} // namespace

QString KelvraLegalContent::supportEmail()
{
    return setting("KELVRA_SUPPORT_EMAIL", supportEmailKey, defaultSupportEmail);
}

std::optional<QString> KelvraLegalContent::checkedSupportEmail()
{
    // One mailbox and nothing else: "?", "&", "#", "/", "%" and ":" would let a setting add
    // recipients, headers or a body to the mail link.
    static const QRegularExpression mailbox(QStringLiteral(R"(^[^\s@?&#/%:,;<>"]+@[^\s@?&#/%:,;<>"]+\.[^\s@?&#/%:,;<>".]+$)"));
    const QString address = supportEmail();
    // An address that fails the pattern, for instance one whose host has no dot, is not replaced
    // by the default: the caller gets nullopt and must do without an address.
    if (!mailbox.match(address).hasMatch()) {
        return std::nullopt;
    }
    return address;
}

QString KelvraLegalContent::sourcesUrl()
{
    QString base = setting("KELVRA_SOURCES_BASE", sourcesBaseKey, defaultSourcesBase);
    // Removes all trailing slashes, so the path added below starts with exactly one. A base ending
    // in "src//" with version 1.24.0 and build 57 ends in "src/sources/linux/1.24.0-57/".
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return base + QStringLiteral("/sources/linux/") + KelvraUiConfig::version() + QLatin1Char('-') +
           QString::number(KelvraUiConfig::buildNumber()) + QLatin1Char('/');
}

const KelvraOpenSourceComponent& KelvraLegalContent::application()
{
    // Built once, at the first call. sourcesUrl() is read at that moment, so a setting changed
    // later does not alter this entry.
    static const KelvraOpenSourceComponent component(
        appName + QStringLiteral(" for Linux"), QStringLiteral("GPL-3.0-or-later"),
        QStringLiteral("Copyright © the ") + appName + QStringLiteral(" authors. Modified by ") + companyName +
            QStringLiteral(" in 2026. Provided without any warranty; the GNU General Public License, version 3, "
                           "comes with the application. The corresponding source of each Linux release is published "
                           "with that release."),
        sourcesUrl());
    return component;
}

QList<KelvraOpenSourceComponent> KelvraLegalContent::parseComponents(const QByteArray& json)
{
    QList<KelvraOpenSourceComponent> components;
    // Malformed JSON gives a null document, and its array() is empty, as it is when the top level
    // is an object. Either way the result is an empty list and not an error.
    const QJsonDocument document = QJsonDocument::fromJson(json);
    for (const QJsonValue entry : document.array()) {
        // An entry that is not an object becomes an empty one, has no name and is skipped below.
        const QJsonObject object = entry.toObject();
        const std::optional<QString> name = optionalText(object, QStringLiteral("name"));
        if (!name) {
            continue;
        }
        // Only the name is required. A missing license or notice becomes an empty string, while a
        // missing url stays nullopt.
        components.append(KelvraOpenSourceComponent(*name, object.value(QStringLiteral("license")).toString(),
            object.value(QStringLiteral("notice")).toString(), optionalText(object, QStringLiteral("url"))));
    }
    return components;
}

const QList<KelvraOpenSourceComponent>& KelvraLegalContent::openSourceComponents()
{
    // The result is kept even if the resource could not be opened; later calls do not try again.
    static const QList<KelvraOpenSourceComponent> components = buildComponents();
    return components;
}

const QList<KelvraLegalSection>& KelvraLegalContent::privacyPolicy(KelvraLanguage language)
{
    // Each text is a static of its own branch, so it is built only when its language is first
    // asked for. Both Chinese values share one text, and a language without a branch gets the
    // English one.
    switch (language.value()) {
    case KelvraLanguage::zh:
    case KelvraLanguage::zhHant: {
        static const QList<KelvraLegalSection> chinese = chinesePolicy();
        return chinese;
    }
    case KelvraLanguage::ja: {
        static const QList<KelvraLegalSection> japanese = japanesePolicy();
        return japanese;
    }
    case KelvraLanguage::ru: {
        static const QList<KelvraLegalSection> russian = russianPolicy();
        return russian;
    }
    default: {
        static const QList<KelvraLegalSection> english = englishPolicy();
        return english;
    }
    }
}

KelvraVPNDisclosureView::PrivacyPolicySource KelvraLegalContent::privacyPolicySource()
{
    // The lambda captures nothing, so it can be kept and called at any time. It returns a copy of
    // the list, which is cheap because QList shares its data.
    return [](KelvraLanguage language) { return privacyPolicy(language); };
}

} // namespace kelvra
