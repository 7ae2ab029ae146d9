/*
 * Supplies the identifiers and version texts of this installation. The installation id and the
 * device key are looked up first and made from random UUIDs only when no usable one is stored.
 * Each has its own mutex, so slow access to the Secret Service does not delay a caller that needs
 * just the installation id.
 */
#include "ApplicationLibrary/account/KelvraInstallId.h"

#include "ApplicationLibrary/account/KelvraUiConfig.h"
#include "Library/core/Utf8.h"
#include "Library/storage/SecretStore.h"
#include "Library/storage/UserDefaults.h"

#include <QSysInfo>
#include <QUuid>

#include <mutex>
#include <optional>

namespace kelvra::KelvraInstallId {
namespace {

std::mutex gInstallIdMutex;
std::mutex gDeviceKeyMutex;
// A key the Secret Service could not keep; see deviceKey().
std::optional<QString> gUnsavedDeviceKey;

// A failed read, an empty value and invalid UTF-8 all count as no key; deviceKey() then tries to
// add one.
std::optional<QString> storedDeviceKey()
{
    const SecretStore::ReadResult result = SecretStore::shared().read(deviceKeyService, deviceKeyAccount);
    if (result.status != SecretStore::Status::ok || !Utf8::isValid(result.data) || result.data.isEmpty()) {
        return std::nullopt;
    }
    return QString::fromUtf8(result.data);
}

// Two UUIDs of 36 characters, less their four hyphens each, give 64 hex digits.
QString newDeviceKey()
{
    QString key = QUuid::createUuid().toString(QUuid::WithoutBraces) + QUuid::createUuid().toString(QUuid::WithoutBraces);
    return key.remove(QLatin1Char('-')).toLower();
}

} // namespace

QString value()
{
    // Serialised so that concurrent first calls agree on one id.
    std::lock_guard lock(gInstallIdMutex);
    UserDefaults& defaults = UserDefaults::standard();
    if (auto stored = defaults.string(installIdKey); stored && !stored->isEmpty()) {
        return *stored;
    }
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    defaults.set(installIdKey, id);
    return id;
}

QString deviceKey()
{
    // Read without the lock, so the usual case does not wait for a thread that is adding a key.
    if (auto stored = storedDeviceKey()) {
        return *stored;
    }
    std::lock_guard lock(gDeviceKeyMutex);
    // A key that could not be stored earlier is offered again on each such call, and forgotten
    // here once the store holds a key.
    const QString key = gUnsavedDeviceKey.value_or(newDeviceKey());
    const SecretStore::Status status = SecretStore::shared().add(deviceKeyService, deviceKeyAccount, key.toUtf8());
    if (status == SecretStore::Status::ok) {
        gUnsavedDeviceKey.reset();
        return key;
    }
    // Another thread or process may have added a key since the read above. The stored one wins, so
    // that both use the same key.
    if (status == SecretStore::Status::duplicate) {
        if (auto stored = storedDeviceKey()) {
            gUnsavedDeviceKey.reset();
            return *stored;
        }
    }
    gUnsavedDeviceKey = key;
    return key;
}

QString deviceName() { return QSysInfo::prettyProductName(); }

QString appVersion() { return KelvraUiConfig::version() + QLatin1Char('+') + QString::number(KelvraUiConfig::buildNumber()); }

} // namespace kelvra::KelvraInstallId
