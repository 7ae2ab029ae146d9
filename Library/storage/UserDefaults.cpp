#include "Library/storage/UserDefaults.h"

#include "Library/core/AtomicFile.h"
#include "Library/core/FilePath.h"
#include "Library/core/SystemLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QMutex>
#include <QRegularExpression>
#include <QSettings>

#include <atomic>
#include <map>

namespace kelvra {
namespace {

const SystemLog kUserDefaultsLog("UserDefaults");

bool readJson(QIODevice& device, QSettings::SettingsMap& map)
{
    const QByteArray bytes = device.readAll();
    if (bytes.trimmed().isEmpty()) {
        return true;
    }
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return false;
    }
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        map.insert(it.key(), it.value().toVariant());
    }
    return true;
}

bool writeJson(QIODevice& device, const QSettings::SettingsMap& map)
{
    // QSettings writes a new file with the process's default mode: settings are the user's
    // alone on their own, not only through their folder.
    if (auto* file = qobject_cast<QFileDevice*>(&device)) {
        file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it) {
        object.insert(it.key(), QJsonValue::fromVariant(it.value()));
    }
    return device.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) >= 0;
}

QSettings::Format jsonFormat()
{
    static const QSettings::Format format = QSettings::registerFormat(QStringLiteral("json"), readJson, writeJson);
    return format;
}

// QSettings writes a change from an event posted to its own thread; one made on a pool
// thread, which runs no event loop, would keep its changes in memory until the process ends.
std::unique_ptr<QSettings> openSettings(const QString& filePath)
{
    auto settings = std::make_unique<QSettings>(filePath, jsonFormat());
    if (auto* app = QCoreApplication::instance()) {
        settings->moveToThread(app->thread());
    }
    return settings;
}

// QSettings guards its file with "<file>.lock" while it writes, through a temporary file
// "<file>.XXXXXX" that it renames over the file. A writer killed in the middle leaves that
// temporary behind for good, or (killed between creating the lock and writing its process
// id into it) an empty lock that every later writer waits 30 seconds for. Taken here once,
// with less patience for such a lock, it also proves that no write is under way, so the
// temporaries found are leftovers. Where nothing was left behind (no temporary, no lock) it
// is not taken: taking it writes and syncs the lock file, on the main thread at every start.
void clearInterruptedWrites(const QString& filePath)
{
    const QFileInfo file(filePath);
    static const QRegularExpression temporary(QStringLiteral("^\\.[A-Za-z0-9]{6}$"));
    const auto temporaries = [&] {
        QStringList found;
        for (const QString& name : file.dir().entryList({ file.fileName() + QStringLiteral(".??????") }, QDir::Files | QDir::Hidden)) {
            if (temporary.match(QStringView(name).sliced(file.fileName().size())).hasMatch()) {
                found.append(name);
            }
        }
        return found;
    };
    const QString lockPath = filePath + QStringLiteral(".lock");
    if (temporaries().isEmpty() && !QFileInfo::exists(lockPath)) {
        return;
    }
    QLockFile lock(lockPath);
    lock.setStaleLockTime(5000);
    if (!lock.tryLock(10000)) {
        return;
    }
    for (const QString& name : temporaries()) {
        QFile::remove(file.dir().filePath(name));
    }
}

UserDefaults& instanceFor(const QString& suiteName)
{
    static QMutex mutex;
    static std::map<QString, std::unique_ptr<UserDefaults>> instances;
    const QString path = FilePath::settingsDirectory() + QLatin1Char('/') + suiteName + QStringLiteral(".json");
    QMutexLocker lock(&mutex);
    auto& slot = instances[path];
    if (!slot) {
        slot = std::make_unique<UserDefaults>(path);
    }
    return *slot;
}

} // namespace

UserDefaults::UserDefaults(const QString& filePath)
{
    clearInterruptedWrites(filePath);
    m_settings = openSettings(filePath);
    // QSettings writes its whole map at the next change, which would replace a file it could
    // not read with the few values set since: the damaged file is kept beside it instead.
    if (m_settings->status() != QSettings::FormatError) {
        return;
    }
    m_settings.reset();
    try {
        const QString kept = AtomicFile::setAside(filePath);
        kUserDefaultsLog.warning(QStringLiteral("%1 is not readable; kept it as %2 and started empty").arg(filePath, kept));
    } catch (const std::exception&) {
        kUserDefaultsLog.error(QStringLiteral("%1 is not readable and cannot be set aside").arg(filePath));
    }
    m_settings = openSettings(filePath);
}

UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard() { return instanceFor(QStringLiteral("standard")); }

UserDefaults& UserDefaults::suite(const QString& name) { return instanceFor(name); }

QVariant UserDefaults::value(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return m_settings->value(key);
}

bool UserDefaults::contains(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return m_settings->contains(key);
}

std::optional<QString> UserDefaults::string(const QString& key) const
{
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return v.toString();
}

std::optional<qint64> UserDefaults::integer(const QString& key) const
{
    const QVariant v = value(key);
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return v.toLongLong();
    case QMetaType::Double: {
        const double d = v.toDouble();
        if (d == double(qint64(d))) {
            return qint64(d);
        }
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<double> UserDefaults::number(const QString& key) const
{
    const QVariant v = value(key);
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return v.toDouble();
    default:
        return std::nullopt;
    }
}

std::optional<bool> UserDefaults::boolean(const QString& key) const
{
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::Bool) {
        return std::nullopt;
    }
    return v.toBool();
}

std::optional<QStringList> UserDefaults::stringList(const QString& key) const
{
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::QVariantList && v.typeId() != QMetaType::QStringList) {
        return std::nullopt;
    }
    QStringList list;
    for (const QVariant& item : v.toList()) {
        if (item.typeId() != QMetaType::QString) {
            return std::nullopt;
        }
        list.append(item.toString());
    }
    return list;
}

namespace {

std::atomic<quint64> gChangeCount { 0 };

} // namespace

quint64 UserDefaults::changeCount() { return gChangeCount.load(); }

void UserDefaults::set(const QString& key, const QVariant& value)
{
    QMutexLocker lock(&m_mutex);
    m_settings->setValue(key, value);
    ++gChangeCount;
}

void UserDefaults::remove(const QString& key)
{
    QMutexLocker lock(&m_mutex);
    m_settings->remove(key);
    ++gChangeCount;
}

void UserDefaults::synchronize()
{
    QMutexLocker lock(&m_mutex);
    m_settings->sync();
}

} // namespace kelvra
