#pragma once
// The outside addresses the settings link to. Each is the environment variable, else the
// user default of the same meaning, else empty: nothing is linked that was not configured.
//
// | address                         | environment                     | user default                  |
// |---------------------------------|---------------------------------|-------------------------------|
// | engine documentation home       | KELVRA_ENGINE_DOCS_URL          | settings/documentationURL     |
// | documentation changelog         | KELVRA_ENGINE_CHANGELOG_URL     | settings/changelogURL         |
// | configuration reference         | KELVRA_ENGINE_CONFIG_DOCS_URL   | settings/configurationURL     |
// | engine source repository        | KELVRA_ENGINE_SOURCE_URL        | settings/sourceURL            |
// | engine releases                 | KELVRA_ENGINE_RELEASES_URL      | settings/releasesURL          |
// | sponsor page (recommended)      | KELVRA_SPONSOR_URL              | settings/sponsorURL           |
// | other ways to sponsor           | KELVRA_SPONSOR_OTHER_URL        | settings/sponsorOtherURL      |
// | tunnel option documentation host| KELVRA_TUNNEL_DOCS_HOST         | settings/tunnelDocsHost       |

#include <QString>
#include <QUrl>

namespace kelvra::SettingsAddresses {

QString documentation();
QString changelog();
QString configuration();
QString source();
QString releases();
QString sponsor();
QString sponsorOther();
QString tunnelDocumentationHost();

// `text` as an address when it forms a valid http(s) one; an empty URL otherwise.
QUrl toURL(const QString& text);

} // namespace kelvra::SettingsAddresses
