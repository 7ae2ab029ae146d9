/*
 * Answers the demo application's HTTP requests out of one JSON object, m_state, which holds the
 * accounts, the sessions and the generated link values. handle() chooses a method by verb and path
 * and holds the mutex around the account and server calls; the methods it calls there take no lock
 * themselves. Signing in takes two calls, requestCode() and then verifyCode(), and sessionEmail()
 * checks the resulting token on later account calls. QJsonObject values are read as copies, so a
 * change has to be inserted back level by level up to m_state before save() writes it out.
 */
#include "demo/KelvraDemoService.h"

#include "ApplicationLibrary/account/KelvraUiConfig.h"
#include "Library/core/AtomicFile.h"
#include "Library/core/Error.h"
#include "Library/core/KelvraProtectedFile.h"
#include "Library/core/Sha256.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrl>
#include <QUuid>

namespace kelvra::demo {

using test::FixtureRequest;
using test::FixtureResponse;

namespace {

constexpr int kDeviceLimit = 5;
constexpr auto kCodeLifetime = std::chrono::minutes(10);
constexpr qint64 kSessionDays = 30;

FixtureResponse json(int status, const QJsonObject& body)
{
    return FixtureResponse::json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

FixtureResponse failure(int status, const QString& message) { return json(status, { { "message", message } }); }

QString isoTime(const QDateTime& time) { return time.toUTC().toString(Qt::ISODate); }

// The fill counts in 32-bit words, so `bytes` must be a multiple of 4 or the last bytes stay
// uninitialized. The text is twice as long as the data: 8 bytes take 2 words and give 16
// characters, 32 bytes give 64.
QString randomHex(int bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(data.data()), bytes / 4);
    return QString::fromLatin1(data.toHex());
}

// Gives an empty string for a missing header or another scheme, which sessionEmail() treats as no
// session. The 7 skipped characters are "Bearer " with its space, and the match is case-sensitive.
QString bearerToken(const FixtureRequest& request)
{
    const QByteArray header = request.header("Authorization");
    return header.startsWith("Bearer ") ? QString::fromLatin1(header.mid(7)).trimmed() : QString();
}

// Gives a new account something to list besides the device that signs in. The times are relative
// to now, 2 days and 3 hours back, so they look recent whenever the account is made; verifyCode()
// then stores them as fixed times.
QJsonArray demoDevices()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return { QJsonObject { { "install_id", QStringLiteral("8C2F5E1A-3B7D-4E90-A6C1-0D4F2B9E7A31") },
                 { "device_name", QStringLiteral("Ubuntu 24.04 LTS") }, { "app_version", QStringLiteral("1.23.2+418") },
                 { "last_seen_at", isoTime(now.addDays(-2)) } },
        QJsonObject { { "install_id", QStringLiteral("F03B9D64-2A1C-4C5E-8B7F-5E6D1A2C3B40") }, { "device_name", QStringLiteral("Android 14") },
            { "app_version", QStringLiteral("1.24.0+429") }, { "last_seen_at", isoTime(now.addSecs(-3 * 3600)) } } };
}

} // namespace

KelvraDemoService::KelvraDemoService(const KelvraDemoRegions& regions, QString statePath, std::function<void(const QString&)> print)
    : m_regions(regions), m_statePath(std::move(statePath)), m_print(std::move(print))
{
    load();
}

// Runs from the constructor, before handle() can be called, and so needs no lock. With an empty
// path or a missing file m_state stays an empty object, and the block at the end fills in the link
// values.
void KelvraDemoService::load()
{
    if (!m_statePath.isEmpty() && QFile::exists(m_statePath)) {
        try {
            const QJsonDocument document = QJsonDocument::fromJson(AtomicFile::read(m_statePath));
            if (document.isObject()) {
                m_state = document.object();
            } else {
                // Kept aside rather than overwritten: it may be a file the user wants back.
                QFile::rename(m_statePath, m_statePath + QStringLiteral(".damaged"));
            }
        } catch (const std::exception&) {
            // A read that throws is treated like a file that is not a JSON object: it is renamed
            // and the demo starts with an empty state.
            QFile::rename(m_statePath, m_statePath + QStringLiteral(".damaged"));
        }
    }
    // The server's own Reality key and short id are only names in links here: nothing
    // speaks Reality on the demo's listeners.
    if (!m_state.value(QLatin1String("publicKey")).isString()) {
        // The three values are made and saved together, so the test of publicKey stands for all of
        // them. They must outlive a restart, or links handed out earlier would differ from later
        // ones. 8 words fill the 32 bytes, which become 43 characters of base64url once the
        // padding is left off.
        QByteArray key(32, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(key.data()), 8);
        m_state.insert(QStringLiteral("publicKey"),
            QString::fromLatin1(key.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
        m_state.insert(QStringLiteral("shortID"), randomHex(8));
        m_state.insert(QStringLiteral("publicUser"), QUuid::createUuid().toString(QUuid::WithoutBraces));
        save();
    }
}

// Writes the whole state each time, not a difference. Callers change m_state first and call this
// last. With an empty path nothing is written, and accounts and sessions last as long as this
// object. The pending codes in m_codes are not part of m_state, so a restart forgets them.
void KelvraDemoService::save() const
{
    if (m_statePath.isEmpty()) {
        return;
    }
    AtomicFile::write(m_statePath, QJsonDocument(m_state).toJson(QJsonDocument::Indented));
    KelvraProtectedFile::protect(m_statePath);
}

FixtureResponse KelvraDemoService::handle(const FixtureRequest& request)
{
    const QString& path = request.path;
    const QByteArray& method = request.method;
    // The network-quality test's server: its configuration (relative links), a one-byte
    // page, a large download and an upload sink whose body is not JSON.
    if (path.startsWith(QLatin1String("/nq/"))) {
        if (method == "GET" && path == QLatin1String("/nq/config")) {
            return json(200, { { "version", 1 },
                               { "urls", QJsonObject { { "small_download_url", QStringLiteral("/nq/small") },
                                                       { "large_download_url", QStringLiteral("/nq/large") },
                                                       { "upload_url", QStringLiteral("/nq/upload") } } } });
        }
        if (method == "GET" && path == QLatin1String("/nq/small")) {
            return FixtureResponse::text(200, QByteArray(1, 'x'));
        }
        if (method == "GET" && path == QLatin1String("/nq/large")) {
            // Built on the first request and kept for later ones, so repeated downloads do not
            // allocate and clear 16 MiB each time.
            static const QByteArray large(16 * 1024 * 1024, '\0');
            FixtureResponse response = FixtureResponse::text(200, large);
            response.headers = { { "Content-Type", "application/octet-stream" } };
            return response;
        }
        if (method == "POST" && path == QLatin1String("/nq/upload")) {
            return FixtureResponse::text(200, QByteArray());
        }
        return failure(404, QStringLiteral("Not found."));
    }
    QJsonObject body;
    // Parsing comes before the path is looked at, so a POST with an empty or malformed body gets
    // 400 even on an unknown path. Other verbs leave `body` empty and their bodies are ignored.
    if (method == "POST") {
        QJsonParseError error {};
        const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            return failure(400, QStringLiteral("The request is not a JSON object."));
        }
        body = document.object();
    }
    try {
        // The lock lasts until the end of the try block and covers every read and write of m_state
        // and m_codes made by the methods below. The answers after the block use neither and run
        // without it.
        QMutexLocker lock(&m_mutex);
        if (method == "POST" && path == QLatin1String("/api/v2/auth/request-code")) {
            return requestCode(body);
        }
        if (method == "POST" && path == QLatin1String("/api/v2/auth/verify-code")) {
            return verifyCode(body);
        }
        if (method == "GET" && path == QLatin1String("/api/v2/account/me")) {
            return account(request);
        }
        if (method == "DELETE" && path == QLatin1String("/api/v2/account/delete")) {
            return deleteAccount(request);
        }
        const QString devicesPrefix = QStringLiteral("/api/v2/account/devices/");
        // The size test keeps an empty device id out: the bare prefix falls through to the 404 at
        // the end. What follows the prefix is passed on as the id, unchanged.
        if (method == "DELETE" && path.startsWith(devicesPrefix) && path.size() > devicesPrefix.size()) {
            return removeDevice(request, path.mid(devicesPrefix.size()));
        }
        if (method == "GET" && path == QLatin1String("/api/v2/servers")) {
            return servers(request, false);
        }
        if (method == "GET" && path == QLatin1String("/api/v2/vpn/profiles")) {
            return servers(request, true);
        }
    } catch (const std::exception& error) {
        return failure(500, describeError(error));
    }
    if (method == "GET" && path.startsWith(QLatin1String("/rulesets/"))) {
        return ruleSet(path);
    }
    if (method == "GET" && path == QLatin1String("/lookup")) {
        return lookup();
    }
    if (method == "GET" && path == QLatin1String("/generate_204")) {
        return FixtureResponse { 204, {}, {} };
    }
    if (method == "GET" && path == QLatin1String("/cdn-cgi/trace")) {
        return trace(request);
    }
    return failure(404, QStringLiteral("Not found"));
}

// Stores a code under the lower-case address, so a different spelling in verifyCode() still finds
// it. A second request replaces the first code, its lifetime and its count of tries. Nothing is
// saved to disk here, and no account is made until the code is confirmed.
FixtureResponse KelvraDemoService::requestCode(const QJsonObject& body)
{
    const QString email = body.value(QLatin1String("email")).toString().trimmed();
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    // indexOf() gives -1 without an "@" and 0 when it comes first, so both fall under the first
    // test, as does an empty address. "a@b" passes with at = 1 and size = 3; "a@" fails because at
    // equals size - 1.
    if (at <= 0 || at == email.size() - 1 || email.size() > 254 || email.contains(QLatin1Char(' '))) {
        return failure(400, QStringLiteral("Enter a valid e-mail address."));
    }
    // Padded to six digits, so a drawn 4217 becomes "004217". The code stays text because
    // verifyCode() compares strings, where "4217" would not match.
    const QString code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1'000'000), 6, 10, QLatin1Char('0'));
    m_codes.insert(email.toLower(), { code, QDateTime::currentDateTimeUtc().addSecs(std::chrono::seconds(kCodeLifetime).count()), 5 });
    // The demo's stand-in for the e-mail: the code goes to the terminal that started it.
    if (m_print) {
        m_print(QStringLiteral("Sign-in code for %1: %2").arg(email, code));
    }
    return json(200, { { "status", QStringLiteral("sent") } });
}

// Exchanges a pending code for a session token, making the account on its first sign-in. The code
// is used up before anything else changes, so the same one cannot open a second session.
FixtureResponse KelvraDemoService::verifyCode(const QJsonObject& body)
{
    const QString email = body.value(QLatin1String("email")).toString().trimmed();
    const QString key = email.toLower();
    const QString code = body.value(QLatin1String("code")).toString().trimmed();
    auto pending = m_codes.find(key);
    // Tries start at 5 and each wrong code takes one. The fifth wrong code leaves 0, so a sixth
    // attempt ends here even with the right code, and the entry is dropped. An unknown address
    // gets the same answer as an expired code.
    if (pending == m_codes.end() || pending->expiresAt < QDateTime::currentDateTimeUtc() || pending->triesLeft <= 0) {
        m_codes.remove(key);
        return failure(400, QStringLiteral("The code has expired. Ask for a new one."));
    }
    if (pending->code != code) {
        --pending->triesLeft;
        return failure(400, QStringLiteral("The code is not correct."));
    }
    m_codes.remove(key);

    QJsonObject accounts = m_state.value(QLatin1String("accounts")).toObject();
    QJsonObject account = accounts.value(key).toObject();
    // The typed spelling of the address is kept for display from the first sign-in, while the
    // lower-case key identifies the account from then on. The user id is made once here and reused
    // by later sign-ins, which keeps the account's links stable.
    if (account.isEmpty()) {
        account = { { "email", email }, { "userID", QUuid::createUuid().toString(QUuid::WithoutBraces) }, { "devices", demoDevices() } };
    }
    const QString installID = body.value(QLatin1String("install_id")).toString();
    // Copies all devices but the calling one, which is then added at the end with its present name
    // and version. Signing in again therefore refreshes its entry instead of doubling it. Without
    // an install id nothing is added.
    QJsonArray devices;
    for (const QJsonValue& device : account.value(QLatin1String("devices")).toArray()) {
        if (device.toObject().value(QLatin1String("install_id")).toString() != installID) {
            devices.append(device);
        }
    }
    if (!installID.isEmpty()) {
        devices.append(QJsonObject { { "install_id", installID }, { "device_name", body.value(QLatin1String("device_name")).toString() },
            { "app_version", body.value(QLatin1String("app_version")).toString() },
            { "last_seen_at", isoTime(QDateTime::currentDateTimeUtc()) } });
    }
    account.insert(QStringLiteral("devices"), devices);
    accounts.insert(key, account);
    m_state.insert(QStringLiteral("accounts"), accounts);

    const QString token = randomHex(32);
    const QDateTime expiresAt = QDateTime::currentDateTimeUtc().addDays(kSessionDays);
    QJsonObject sessions = m_state.value(QLatin1String("sessions")).toObject();
    // The state holds the SHA-256 of the token, not the token, which leaves in this answer alone.
    // sessionEmail() hashes what the client sends and looks up the same key. The install id is
    // stored with the session so that removeDevice() can find it.
    sessions.insert(Sha256::hex(token.toUtf8()),
        QJsonObject { { "email", key }, { "installID", installID }, { "expiresAt", isoTime(expiresAt) } });
    m_state.insert(QStringLiteral("sessions"), sessions);
    save();
    return json(200, { { "session_token", token }, { "session_expires_at", isoTime(expiresAt) }, { "user", QJsonObject { { "email", email } } } });
}

// Resolves the request's token to the account's lower-case key, or to an empty string when there
// is no token, no such session, an expired or unreadable time, or no account left. Callers turn
// the empty string into a 401. An expired session is refused but its record stays in the state.
QString KelvraDemoService::sessionEmail(const FixtureRequest& request)
{
    const QString token = bearerToken(request);
    if (token.isEmpty()) {
        return {};
    }
    const QJsonObject session = m_state.value(QLatin1String("sessions")).toObject().value(Sha256::hex(token.toUtf8())).toObject();
    const QDateTime expiresAt = QDateTime::fromString(session.value(QLatin1String("expiresAt")).toString(), Qt::ISODate);
    const QString email = session.value(QLatin1String("email")).toString();
    if (email.isEmpty() || !expiresAt.isValid() || expiresAt < QDateTime::currentDateTimeUtc()
        || !m_state.value(QLatin1String("accounts")).toObject().contains(email)) {
        return {};
    }
    return email;
}

// Expects the lower-case key that sessionEmail() returns and gives back the address as it was
// first typed. User ids stay out of this answer; the application gets them inside the links from
// servers().
QJsonObject KelvraDemoService::accountObject(const QString& email) const
{
    const QJsonObject account = m_state.value(QLatin1String("accounts")).toObject().value(email).toObject();
    return { { "user", QJsonObject { { "email", account.value(QLatin1String("email")) } } }, { "email", account.value(QLatin1String("email")) },
        { "device_limit", kDeviceLimit }, { "devices", account.value(QLatin1String("devices")) } };
}

// A GET that also writes: it stamps the calling device and saves, even when the install id header
// is absent and no device matches. The changed account must be back in m_state before
// accountObject() is called, since that reads m_state again.
FixtureResponse KelvraDemoService::account(const FixtureRequest& request)
{
    const QString email = sessionEmail(request);
    if (email.isEmpty()) {
        return failure(401, QStringLiteral("Your session has ended. Sign in again."));
    }
    // The calling device was seen now.
    const QString installID = QString::fromLatin1(request.header("X-Kelvra-Install-Id"));
    QJsonObject accounts = m_state.value(QLatin1String("accounts")).toObject();
    QJsonObject account = accounts.value(email).toObject();
    QJsonArray devices = account.value(QLatin1String("devices")).toArray();
    for (qsizetype i = 0; i < devices.size(); ++i) {
        QJsonObject device = devices.at(i).toObject();
        if (!installID.isEmpty() && device.value(QLatin1String("install_id")).toString() == installID) {
            device.insert(QStringLiteral("last_seen_at"), isoTime(QDateTime::currentDateTimeUtc()));
            devices.replace(i, device);
        }
    }
    account.insert(QStringLiteral("devices"), devices);
    accounts.insert(email, account);
    m_state.insert(QStringLiteral("accounts"), accounts);
    save();
    return json(200, accountObject(email));
}

// Takes one device off the account and ends its sessions. An unknown id returns 404 before
// anything is changed. If the caller names its own install id, its token stops working, and its
// next account call gets 401.
FixtureResponse KelvraDemoService::removeDevice(const FixtureRequest& request, const QString& installID)
{
    const QString email = sessionEmail(request);
    if (email.isEmpty()) {
        return failure(401, QStringLiteral("Your session has ended. Sign in again."));
    }
    QJsonObject accounts = m_state.value(QLatin1String("accounts")).toObject();
    QJsonObject account = accounts.value(email).toObject();
    QJsonArray kept;
    bool found = false;
    for (const QJsonValue& device : account.value(QLatin1String("devices")).toArray()) {
        if (device.toObject().value(QLatin1String("install_id")).toString() == installID) {
            found = true;
        } else {
            kept.append(device);
        }
    }
    if (!found) {
        return failure(404, QStringLiteral("This device is not part of the account."));
    }
    account.insert(QStringLiteral("devices"), kept);
    accounts.insert(email, account);
    m_state.insert(QStringLiteral("accounts"), accounts);
    // A removed device is signed out.
    QJsonObject sessions = m_state.value(QLatin1String("sessions")).toObject();
    // keys() returns a separate list, so removing from `sessions` does not disturb the loop. Both
    // fields must match, because the same install id may hold sessions for other accounts.
    for (const QString& digest : sessions.keys()) {
        const QJsonObject session = sessions.value(digest).toObject();
        if (session.value(QLatin1String("email")).toString() == email && session.value(QLatin1String("installID")).toString() == installID) {
            sessions.remove(digest);
        }
    }
    m_state.insert(QStringLiteral("sessions"), sessions);
    save();
    return FixtureResponse { 204, {}, {} };
}

// Removes the account together with its sessions on all devices. Signing in later with the same
// address starts afresh in verifyCode(), with a new user id and the sample devices again.
FixtureResponse KelvraDemoService::deleteAccount(const FixtureRequest& request)
{
    const QString email = sessionEmail(request);
    if (email.isEmpty()) {
        return failure(401, QStringLiteral("Your session has ended. Sign in again."));
    }
    QJsonObject accounts = m_state.value(QLatin1String("accounts")).toObject();
    accounts.remove(email);
    m_state.insert(QStringLiteral("accounts"), accounts);
    QJsonObject sessions = m_state.value(QLatin1String("sessions")).toObject();
    for (const QString& digest : sessions.keys()) {
        if (sessions.value(digest).toObject().value(QLatin1String("email")).toString() == email) {
            sessions.remove(digest);
        }
    }
    m_state.insert(QStringLiteral("sessions"), sessions);
    save();
    return FixtureResponse { 204, {}, {} };
}

// Serves two paths with one list. Without an account the links carry the shared publicUser id and
// no session is needed; with one they carry the account's own id, and the list is named "profiles"
// instead of "servers". Ports, region order and the Reality values are the same in both.
FixtureResponse KelvraDemoService::servers(const FixtureRequest& request, bool forAccount)
{
    QString userID = m_state.value(QLatin1String("publicUser")).toString();
    if (forAccount) {
        const QString email = sessionEmail(request);
        if (email.isEmpty()) {
            return failure(401, QStringLiteral("Your session has ended. Sign in again."));
        }
        userID = m_state.value(QLatin1String("accounts")).toObject().value(email).toObject().value(QLatin1String("userID")).toString();
    }
    const QJsonArray list = m_regions.serverList(
        userID, m_state.value(QLatin1String("publicKey")).toString(), m_state.value(QLatin1String("shortID")).toString());
    return json(200, { { forAccount ? "profiles" : "servers", list } });
}

// The name before ".srs" is not looked at: each such path gets the same 16 bytes, 3 + 1 + 12.
// Other names get 404.
FixtureResponse KelvraDemoService::ruleSet(const QString& path) const
{
    if (!path.endsWith(QLatin1String(".srs"))) {
        return failure(404, QStringLiteral("Not found"));
    }
    // The engine's binary rule-set header (format version 1) and an empty rule list: the
    // demo routes nothing, it only has to be a file the checks accept.
    QByteArray data("SRS");
    data.append(char(1));
    data.append(QByteArray(12, '\0'));
    FixtureResponse response { 200, { { "Content-Type", "application/octet-stream" } }, data };
    return response;
}

// Answers in the shape of an app store lookup with a single result. The version is the one this
// program reports for itself, so a client of the same build that compares the two finds nothing
// newer.
FixtureResponse KelvraDemoService::lookup() const
{
    const QJsonObject listing { { "bundleId", QStringLiteral("com.holvrenta.kelvra") }, { "version", KelvraUiConfig::version() },
        { "trackViewUrl", QStringLiteral("https://apps.apple.com/app/kelvra/id0") } };
    return json(200, { { "resultCount", 1 }, { "results", QJsonArray { listing } } });
}

// Plain key=value lines, one to a line, built anew for each request: the host and user agent are
// echoed from its headers and the time is in whole seconds. The address and location are
// constants, not measured.
FixtureResponse KelvraDemoService::trace(const FixtureRequest& request) const
{
    const QByteArray text = "fl=demo\nh=" + request.header("Host") + "\nip=127.0.0.1\nts="
        + QByteArray::number(QDateTime::currentSecsSinceEpoch()) + "\nvisit_scheme=http\nuag=" + request.header("User-Agent")
        + "\ncolo=LOC\nhttp=http/1.1\nloc=ZZ\ntls=off\n";
    return FixtureResponse::text(200, text);
}

} // namespace kelvra::demo
