#pragma once
// Helpers of the account, support and legal screens' tests: each language's texts, the
// pictures of a screen in a language, widgets found by objectName, and a signed-in account
// served by the fixture server.

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/account/KelvraApiClient.h"
#include "ApplicationLibrary/localization/KelvraLanguage.h"
#include "ApplicationLibrary/localization/KelvraStrings.h"
#include "standins/FixtureServer.h"
#include "tests/support/ScriptedTunnelControl.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace kelvra::test {

// The main window's size, and the sheets' size of the legal screens.
inline constexpr QSize mainWindowSize(920, 760);
inline constexpr QSize sheetSize(560, 680);

KelvraStrings stringsFor(KelvraLanguage language);

// Draws `screen` at `size` in `language`'s direction and keeps it as
// <name>-<raw language>.png in the screens' pictures.
QImage renderScreen(QWidget& screen, KelvraLanguage language, const QString& name, QSize size = mainWindowSize);

// Stands in for the desktop's handler of some link schemes (QDesktopServices::setUrlHandler
// with the slot "open"): keeps every address it is handed.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

// The child of `parent` named `name`; fails the test when there is none.
template <typename T = QWidget>
T* child(const QWidget& parent, const QString& name)
{
    T* found = parent.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << "no widget named " << name.toStdString();
    return found;
}

// Whether the widget would be on screen with its window (every parent up to `top` shown).
bool visibleIn(const QWidget* widget, const QWidget& top);

// Clicks the button named `name` (the inner button of a loading button).
void press(const QWidget& parent, const QString& name);

// An account store of its own over a fixture service: the keyring in memory (refusing
// every call when asked to), a scripted tunnel with nothing installed, and a service client
// with a short time-out. The store is made on first use, so a test can store a session first.
class AccountFixture {
public:
    explicit AccountFixture(bool keyringRefuses = false, std::optional<QUrl> apiBase = std::nullopt);
    ~AccountFixture();

    KelvraAccountStore& account();
    // The store after its start-up restore has ended.
    KelvraAccountStore& restoredAccount();

    FixtureServer server;
    KelvraApiClient client;
    ScriptedTunnelControl tunnel;

private:
    std::unique_ptr<KelvraAccountStore> m_account;
};

// Stores a session for "ann@example.com" before the account store's first use, and lets the
// service answer its account request with `account` (a JSON object of the service).
void storeSignedInSession(FixtureServer& server, const QByteArray& account,
                          const std::optional<QDateTime>& expiresAt = std::nullopt);

} // namespace kelvra::test
