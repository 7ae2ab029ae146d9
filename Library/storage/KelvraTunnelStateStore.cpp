/*
 * Keeps the tunnel records in three JSON files of the shared directory: owner, prepared profile
 * and intent as members of one, the applied tunnel in the second, the journal in the third.
 * Getters for the first two read the file on every call, so a write by the other program is seen;
 * setters read the file, then write the new object under m_mutex. Signals go out after the lock is
 * released, and not if the write throws. The journal differs: once a line is appended, m_journal
 * is the source and m_journalWriter writes it out.
 */
#include "Library/storage/KelvraTunnelStateStore.h"

#include "Library/core/AtomicFile.h"
#include "Library/core/FilePath.h"
#include "Library/core/JournalLine.h"
#include "Library/core/KelvraProtectedFile.h"
#include "Library/core/SharedInstance.h"
#include "Library/core/SystemLog.h"
#include "Library/storage/KelvraTunnelStateError.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace kelvra {
namespace {

const SystemLog kKelvraTunnelStateStoreLog("KelvraTunnelStateStore");

QString pathOf(const char* name) { return FilePath::sharedDirectory() + QLatin1Char('/') + QLatin1String(name); }

constexpr const char* kStateFile = "kelvra_tunnel_state.json";
constexpr const char* kAppliedFile = "kelvra_tunnel_applied.json";
constexpr const char* kJournalFile = "kelvra_tunnel_journal.json";

// A missing or unreadable file reads as empty: the other program may be mid-install.
// `beforeReplacing`: the object read is about to be written back, so a file that exists but
// does not read is kept aside first instead of being destroyed by that write.
QJsonObject readObject(const char* name, bool beforeReplacing = false)
{
    const QString path = pathOf(name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (document.isObject()) {
        return document.object();
    }
    if (beforeReplacing) {
        file.close();
        try {
            // A failure to set the file aside is only logged; the caller still gets an empty
            // object and continues with its write.
            kKelvraTunnelStateStoreLog.warning(QStringLiteral("%1 is not readable; kept it as %2").arg(path, AtomicFile::setAside(path)));
        } catch (const std::exception& error) {
            kKelvraTunnelStateStoreLog.error(describeError(error));
        }
    }
    return {};
}

// Writes a file read with readObject(name, true) just before.
void writeObject(const char* name, const QJsonObject& object)
{
    const QString path = pathOf(name);
    AtomicFile::write(path, QJsonDocument(object).toJson(QJsonDocument::Compact));
    KelvraProtectedFile::protect(path);
}

// A missing key or a value that is not a string gives an empty string, so decoders built on this
// cannot tell those cases from stored empty text.
QString text(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toString(); }

QJsonObject encode(const KelvraPreparedProfile& p)
{
    return { { "regionID", p.regionID }, { "countryName", p.countryName }, { "countryCode", p.countryCode },
        { "ownerID", p.ownerID }, { "preparationID", p.preparationID }, { "configurationSHA256", p.configurationSHA256 },
        { "routingRevision", p.routingRevision }, { "formatVersion", p.formatVersion }, { "reservedFlag", p.reservedFlag } };
}

// Only a value that is not an object counts as absent. Missing members take defaults, so `{}`
// gives a profile with empty texts, formatVersion 1 and reservedFlag false.
std::optional<KelvraPreparedProfile> decodePrepared(const QJsonValue& value)
{
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject o = value.toObject();
    KelvraPreparedProfile p;
    p.regionID = text(o, "regionID");
    p.countryName = text(o, "countryName");
    p.countryCode = text(o, "countryCode");
    p.ownerID = text(o, "ownerID");
    p.preparationID = text(o, "preparationID");
    p.configurationSHA256 = text(o, "configurationSHA256");
    p.routingRevision = text(o, "routingRevision");
    p.formatVersion = o.value(QLatin1String("formatVersion")).toInteger(1);
    p.reservedFlag = o.value(QLatin1String("reservedFlag")).toBool(false);
    return p;
}

} // namespace

KelvraTunnelStateStore& KelvraTunnelStateStore::shared()
{
    return SharedInstance<KelvraTunnelStateStore>::get("KelvraTunnelStateStore");
}

std::optional<QString> KelvraTunnelStateStore::ownerID() const
{
    std::lock_guard lock(m_mutex);
    const QJsonValue value = readObject(kStateFile).value(QLatin1String("ownerID"));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

void KelvraTunnelStateStore::setOwner(const QString& owner)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
    // Thrown before the lock and before any file access, so a rejected owner leaves the stored
    // state as it was.
    if (!pattern.match(owner).hasMatch()) {
        throw KelvraTunnelStateError::invalidOwner();
    }
    {
        std::lock_guard lock(m_mutex);
        QJsonObject state = readObject(kStateFile, true);
        // Setting the same owner again neither writes nor signals. A new owner replaces only this
        // member; the prepared profile is not dropped with the old owner, which is what
        // clearAccountState does.
        if (state.value(QLatin1String("ownerID")).toString() == owner) {
            return;
        }
        state.insert(QLatin1String("ownerID"), owner);
        writeObject(kStateFile, state);
    }
    Q_EMIT ownerChanged();
}

std::optional<KelvraPreparedProfile> KelvraTunnelStateStore::prepared() const
{
    std::lock_guard lock(m_mutex);
    return decodePrepared(readObject(kStateFile).value(QLatin1String("prepared")));
}

void KelvraTunnelStateStore::setPrepared(const KelvraPreparedProfile& profile)
{
    {
        std::lock_guard lock(m_mutex);
        QJsonObject state = readObject(kStateFile, true);
        state.insert(QLatin1String("prepared"), encode(profile));
        writeObject(kStateFile, state);
    }
    Q_EMIT preparedChanged();
}

std::optional<KelvraTunnelIntent> KelvraTunnelStateStore::intent() const
{
    std::lock_guard lock(m_mutex);
    const QJsonValue value = readObject(kStateFile).value(QLatin1String("intent"));
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject o = value.toObject();
    // A missing wantsRunning reads as false, and an updatedAt that does not parse gives an invalid
    // QDateTime, not an absent intent.
    return KelvraTunnelIntent { o.value(QLatin1String("wantsRunning")).toBool(),
        QDateTime::fromString(text(o, "updatedAt"), Qt::ISODateWithMs) };
}

void KelvraTunnelStateStore::setIntent(bool wantsRunning)
{
    {
        std::lock_guard lock(m_mutex);
        QJsonObject state = readObject(kStateFile, true);
        // The time is renewed on each call, even when wantsRunning keeps its value.
        state.insert(QLatin1String("intent"), QJsonObject { { "wantsRunning", wantsRunning },
            { "updatedAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) } });
        writeObject(kStateFile, state);
    }
    Q_EMIT intentChanged();
}

std::optional<KelvraAppliedTunnel> KelvraTunnelStateStore::applied() const
{
    std::lock_guard lock(m_mutex);
    const QJsonValue value = readObject(kAppliedFile).value(QLatin1String("applied"));
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject o = value.toObject();
    return KelvraAppliedTunnel { text(o, "regionID"), text(o, "regionName"), text(o, "countryCode"), text(o, "state"), text(o, "profileName") };
}

void KelvraTunnelStateStore::setApplied(const std::optional<KelvraAppliedTunnel>& applied)
{
    {
        std::lock_guard lock(m_mutex);
        // Called for its side effect: content that does not parse is set aside before the write
        // below replaces it. The old object is not merged, as `applied` is the one member written
        // to this file.
        readObject(kAppliedFile, true);
        QJsonObject object;
        // Without a value the file becomes `{}`, which applied() reads as absent.
        if (applied) {
            object.insert(QLatin1String("applied"), QJsonObject { { "regionID", applied->regionID },
                { "regionName", applied->regionName }, { "countryCode", applied->countryCode }, { "state", applied->state },
                { "profileName", applied->profileName } });
        }
        writeObject(kAppliedFile, object);
    }
    Q_EMIT appliedChanged();
}

namespace {

// `beforeReplacing` as for readObject: the first append replaces the file.
QStringList storedJournal(bool beforeReplacing = false)
{
    QStringList lines;
    for (const QJsonValue& line : readObject(kJournalFile, beforeReplacing).value(QLatin1String("lines")).toArray()) {
        if (line.isString()) {
            lines.append(line.toString());
        }
    }
    return lines;
}

} // namespace

QStringList KelvraTunnelStateStore::journalLines() const
{
    std::lock_guard lock(m_mutex);
    // Once a line has been appended the memory copy is used, because the file may lag behind the
    // background writer.
    return m_journal ? *m_journal : storedJournal();
}

void KelvraTunnelStateStore::appendJournalLine(const QString& line)
{
    std::lock_guard lock(m_mutex);
    // Loaded once, on the first append, so lines from earlier runs are carried over and content
    // that does not parse is set aside before it is replaced.
    if (!m_journal) {
        m_journal = storedJournal(true);
    }
    QStringList& lines = *m_journal;
    lines.append(JournalLine::capped(line));
    // Drops the oldest lines: one over the limit erases one, and a stored journal already 5 over
    // loses 6 on the next append.
    if (lines.size() > kJournalLimit) {
        lines.erase(lines.begin(), lines.begin() + (lines.size() - kJournalLimit));
    }
    // The lambda owns its copy of the list, so building the JSON never reads m_journal, which
    // later appends change under the lock.
    m_journalWriter.submit(BackgroundFileWriter::Path([] { return pathOf(kJournalFile); }), [snapshot = lines] {
        return QJsonDocument(QJsonObject { { "lines", QJsonArray::fromStringList(snapshot) } }).toJson(QJsonDocument::Compact);
    });
}

void KelvraTunnelStateStore::flushJournal() { m_journalWriter.flush(); }

void KelvraTunnelStateStore::clearAccountState()
{
    {
        std::lock_guard lock(m_mutex);
        // ownerID and intent stay, and the journal is not touched. Both files are rewritten before
        // either signal, so a slot on preparedChanged already finds the applied record removed.
        QJsonObject state = readObject(kStateFile, true);
        state.remove(QLatin1String("prepared"));
        writeObject(kStateFile, state);
        readObject(kAppliedFile, true);
        writeObject(kAppliedFile, {});
    }
    Q_EMIT preparedChanged();
    Q_EMIT appliedChanged();
}

} // namespace kelvra
