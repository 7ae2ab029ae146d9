#pragma once
// The application's fixed legal data: the company and product names, the support address,
// the privacy policy in four versions (English, Russian, simplified Chinese, Japanese) of
// nine sections each, and the open-source components this build contains. Each list is
// composed on its first request and the same list is returned for the rest of the process;
// safe to call from any thread.

#include "ApplicationLibrary/localization/KelvraLanguage.h"
#include "ApplicationLibrary/screens/KelvraLegalSection.h"
#include "ApplicationLibrary/screens/KelvraOpenSourceComponent.h"
#include "ApplicationLibrary/screens/KelvraVPNDisclosureView.h"

#include <QList>
#include <QString>

namespace kelvra {

class KelvraLegalContent {
public:
    KelvraLegalContent() = delete;

    static inline const QString companyName = QStringLiteral("Holvrenta Limited");
    static inline const QString appName = QStringLiteral("Kelvra");

    // The support address: KELVRA_SUPPORT_EMAIL, else the user default
    // "kelvra_support_email", else the product's own address. Read afresh at every call.
    static inline const QString supportEmailKey = QStringLiteral("kelvra_support_email");
    static inline const QString defaultSupportEmail = QStringLiteral("support@kelvra.app");
    static QString supportEmail();
    // The address when it is one mailbox ("name@host" without blanks, query or path, so a
    // mail link made from it cannot carry anything else); absent otherwise.
    static std::optional<QString> checkedSupportEmail();

    // Where the corresponding source of each release is published: KELVRA_SOURCES_BASE,
    // else the user default "kelvra_sources_base", else the product's site.
    static inline const QString sourcesBaseKey = QStringLiteral("kelvra_sources_base");
    static inline const QString defaultSourcesBase = QStringLiteral("https://kelvra.app");
    // The base followed by "/sources/linux/<version>-<build>/".
    static QString sourcesUrl();

    // English for every language but ru, ja and the two Chinese ones (which share the
    // simplified Chinese text).
    static const QList<KelvraLegalSection>& privacyPolicy(KelvraLanguage language);

    // The application itself first, then every component the build links or embeds, as
    // the build recorded them in the resource ":/Licenses/components.json".
    static const QList<KelvraOpenSourceComponent>& openSourceComponents();
    static const KelvraOpenSourceComponent& application();
    // The components of a components.json text; entries without a name are skipped and a
    // text that is not a JSON array gives none.
    static QList<KelvraOpenSourceComponent> parseComponents(const QByteArray& json);

    // The VPN disclosure's privacy policy page: privacyPolicy as a source.
    static KelvraVPNDisclosureView::PrivacyPolicySource privacyPolicySource();

private:
    static QList<KelvraLegalSection> englishPolicy();
    static QList<KelvraLegalSection> russianPolicy();
    static QList<KelvraLegalSection> chinesePolicy();
    static QList<KelvraLegalSection> japanesePolicy();
};

} // namespace kelvra
