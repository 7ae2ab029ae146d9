/*
 * Keeps one policy in memory in step with one file. The constructor reads the file at once; a
 * failure there leaves the default policy in place and records the reason, and while that reason
 * is set save() refuses to run. save() replaces the policy in memory only after the file is
 * written, so a throw from an earlier step changes nothing here. resetUnreadable() is the way out
 * of the error state and ends in an ordinary save().
 */
#include "ApplicationLibrary/catalog/KelvraAppFilterStore.h"

#include "Library/core/AtomicFile.h"
#include "Library/core/FileError.h"
#include "Library/core/FilePath.h"
#include "Library/core/KelvraProtectedFile.h"
#include "Library/core/SharedInstance.h"
#include "Library/core/SystemLog.h"
#include "Library/core/UuidText.h"
#include "Library/storage/KelvraAppFilterError.h"

#include <QDir>
#include <QFileInfo>

namespace kelvra {
namespace {

const SystemLog kKelvraAppFilterStoreLog("KelvraAppFilterStore");

} // namespace

KelvraAppFilterStore& KelvraAppFilterStore::shared() { return SharedInstance<KelvraAppFilterStore>::get("KelvraAppFilterStore"); }

QString KelvraAppFilterStore::defaultFile() { return FilePath::sharedDirectory() + QLatin1Char('/') + fileName; }

KelvraAppFilterStore::KelvraAppFilterStore(QString file, Protector protect, QObject* parent)
    : QObject(parent), m_file(std::move(file)), m_protect(protect ? std::move(protect) : Protector(KelvraProtectedFile::protect))
{
    load();
}

void KelvraAppFilterStore::load()
{
    if (!QFileInfo::exists(m_file)) {
        return;
    }
    try {
        // Decoded and validated in a local, so a file that decodes but breaks a rule leaves
        // m_policy at its default.
        KelvraAppFilterPolicy policy = KelvraAppFilterPolicy::decode(AtomicFile::read(m_file));
        policy.validate();
        m_policy = std::move(policy);
    } catch (const std::exception& error) {
        m_loadError = describeError(error);
    }
}

void KelvraAppFilterStore::setLoadError(std::optional<QString> error)
{
    // load() sets the member directly instead: it runs in the constructor, before anything can be
    // connected to the signal.
    if (m_loadError != error) {
        m_loadError = std::move(error);
        Q_EMIT loadErrorChanged();
    }
}

QString KelvraAppFilterStore::save(KelvraAppFilterPolicy policy)
{
    if (m_loadError) {
        throw KelvraAppFilterError(KelvraAppFilterError::Case::unreadablePolicy);
    }
    policy.schemaVersion = KelvraAppFilterPolicy::kSchemaVersion;
    policy.validate();
    policy.revision = UuidText::random();
    const QString directory = QFileInfo(m_file).absolutePath();
    if (!FilePath::createPrivatePath(directory)) {
        throw FileError::cannotCreateDirectory(directory);
    }
    AtomicFile::write(m_file, policy.encode());
    try {
        m_protect(m_file);
    } catch (const std::exception& error) {
        kKelvraAppFilterStoreLog.warning(QStringLiteral("saved app rules but cannot protect the file: %1").arg(describeError(error)));
    }
    m_policy = policy;
    Q_EMIT policyChanged();
    return policy.revision;
}

void KelvraAppFilterStore::resetUnreadable()
{
    if (!m_loadError) {
        return;
    }
    const QFileInfo info(m_file);
    const QString aside = info.absolutePath() + QStringLiteral("/kelvra_app_filter.unreadable-") + UuidText::random()
        + QStringLiteral(".json");
    // exists() follows links and is false for a dangling one, so isSymLink() is asked too.
    if ((info.exists() || info.isSymLink()) && !QDir().rename(m_file, aside)) {
        throw FileError::cannotMoveAside(m_file, aside);
    }
    // save() throws while m_loadError is set, so the error is lifted first and put back if the
    // save fails.
    const std::optional<QString> remembered = m_loadError;
    setLoadError(std::nullopt);
    try {
        save(KelvraAppFilterPolicy());
    } catch (...) {
        setLoadError(remembered);
        throw;
    }
}

} // namespace kelvra
