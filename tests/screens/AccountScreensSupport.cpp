/*
 * Runs the account store against a local fixture service, with widgets driven by object name. The
 * fixture picks the secret store's backend when it is built, and the account store is created only
 * at the first account() call. A test must therefore build the fixture, then store a session, and
 * only then ask for the store. The widget helpers judge visibility and click through the same
 * names that the screens give their widgets.
 */
#include "tests/screens/AccountScreensSupport.h"

#include "ApplicationLibrary/account/KelvraAuthStorage.h"
#include "ApplicationLibrary/catalog/KelvraProfileImporter.h"
#include "Library/storage/SecretStore.h"
#include "ApplicationLibrary/foundation/KelvraLoadingButton.h"
#include "ApplicationLibrary/localization/KelvraStringCatalog.h"
#include "tests/account/AccountTestSupport.h"
#include "tests/foundation/RenderSupport.h"
#include "tests/screens/ScreensTestSupport.h"

#include <QApplication>

namespace kelvra::test {

KelvraStrings stringsFor(KelvraLanguage language)
{
    return KelvraStringCatalog::strings(language);
}

QImage renderScreen(QWidget& screen, KelvraLanguage language, const QString& name, QSize size)
{
    screen.setLayoutDirection(direction(language));
    const QImage image = render(screen, size);
    saveScreenPng(image, name + QLatin1Char('-') + language.rawValue());
    return image;
}

// The client's default address comes from the server member, which works because the server is
// declared, and so built, before the client.
AccountFixture::AccountFixture(bool keyringRefuses, std::optional<QUrl> apiBase)
    : client(KelvraApiClient::Settings {.attemptTimeout = std::chrono::seconds(3), .apiBase = apiBase.value_or(server.baseUrl())})
{
    SecretStore::useInMemoryBackend(keyringRefuses);
    tunnel.setInstalled(false);
}

AccountFixture::~AccountFixture() = default;

KelvraAccountStore& AccountFixture::account()
{
    if (!m_account) {
        m_account = std::make_unique<KelvraAccountStore>(
            KelvraAccountStore::Environment {client, tunnel, [] { return KelvraProfileImporter::removeProfile(); }});
    }
    return *m_account;
}

KelvraAccountStore& AccountFixture::restoredAccount()
{
    KelvraAccountStore& store = account();
    // A time-out marks the test failed but still returns the store, since a fatal assertion cannot
    // be used in a function that returns a value.
    EXPECT_TRUE(waitUntil([&] { return store.sessionRestored(); }));
    return store;
}

bool visibleIn(const QWidget* widget, const QWidget& top)
{
    for (const QWidget* current = widget; current; current = current->parentWidget()) {
        // Tested before the comparison with top, so a hidden top gives false too. A null widget,
        // or one outside top, also ends in false.
        if (current->isHidden()) {
            return false;
        }
        if (current == &top) {
            return true;
        }
    }
    return false;
}

void press(const QWidget& parent, const QString& name)
{
    QWidget* widget = child(parent, name);
    if (!widget) {
        return;
    }
    if (auto* loading = qobject_cast<KelvraLoadingButton*>(widget)) {
        widget = loading->button();
    }
    tap(widget);
    QApplication::processEvents();
}

void storeSignedInSession(FixtureServer& server, const QByteArray& account, const std::optional<QDateTime>& expiresAt)
{
    server.on("GET", kAccountPath, FixtureResponse::json(200, account));
    // A failed save leaves only this helper, and the calling test runs on.
    ASSERT_TRUE(KelvraAuthStorage::save({QStringLiteral("tok-ann"), QStringLiteral("ann@example.com"), expiresAt}));
}

} // namespace kelvra::test
