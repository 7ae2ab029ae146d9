#pragma once
// The demo's service API, as the application's account and catalog clients expect it:
//   POST   /api/v2/auth/request-code   prints "Sign-in code for <e-mail>: <code>" on stdout
//   POST   /api/v2/auth/verify-code    a session for the code (six digits, ten minutes, five tries)
//   GET    /api/v2/account/me          the account with this device and two demo devices
//   DELETE /api/v2/account/devices/<installation id>, DELETE /api/v2/account/delete
//   GET    /api/v2/servers             the public list; GET /api/v2/vpn/profiles the account's
// plus the rule sets under /rulesets/ (files of the engine's binary rule-set format), the
// store lookup /lookup (this build's version, so no update is offered), and the probe's
// check pages /generate_204 and /cdn-cgi/trace, and the network-quality test's server
// /nq/config with /nq/small, /nq/large and the upload sink /nq/upload.
//
// Accounts, devices and sessions are kept in a state file (written atomically, 0600), so a
// demo home stays signed in across runs; only digests of session tokens are kept. Every
// answer is made on the HTTP server's thread; the state is guarded by one mutex.

#include "demo/KelvraDemoRegions.h"
#include "standins/FixtureServer.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <QString>

#include <functional>

namespace kelvra::demo {

class KelvraDemoService {
public:
    // `statePath` empty: nothing is kept. `print` receives each sign-in line.
    KelvraDemoService(const KelvraDemoRegions& regions, QString statePath, std::function<void(const QString&)> print);

    test::FixtureResponse handle(const test::FixtureRequest& request);

private:
    struct Code {
        QString code;
        QDateTime expiresAt;
        int triesLeft = 5;
    };

    test::FixtureResponse requestCode(const QJsonObject& body);
    test::FixtureResponse verifyCode(const QJsonObject& body);
    test::FixtureResponse account(const test::FixtureRequest& request);
    test::FixtureResponse removeDevice(const test::FixtureRequest& request, const QString& installID);
    test::FixtureResponse deleteAccount(const test::FixtureRequest& request);
    test::FixtureResponse servers(const test::FixtureRequest& request, bool forAccount);
    test::FixtureResponse ruleSet(const QString& path) const;
    test::FixtureResponse lookup() const;
    test::FixtureResponse trace(const test::FixtureRequest& request) const;

    // The lower-cased e-mail of the session the request's bearer token names; empty when
    // there is none or it expired.
    QString sessionEmail(const test::FixtureRequest& request);
    QJsonObject accountObject(const QString& email) const;
    void load();
    void save() const;

    const KelvraDemoRegions& m_regions;
    QString m_statePath;
    std::function<void(const QString&)> m_print;
    QMutex m_mutex;
    QJsonObject m_state;
    QHash<QString, Code> m_codes;
};

} // namespace kelvra::demo
