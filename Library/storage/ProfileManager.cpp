/*
 * Stores profiles as rows of one SQLite table and reads them back. The blocking functions do the
 * work on the calling thread, and the coroutines at the end run that work through BlockingIO with
 * their arguments captured by value. Reads pass through selectProfiles and fromRow, writes through
 * valuesOf, and all of these rely on one column order. A caller that needs the id early calls
 * nextID first and then create with that id.
 */
#include "Library/storage/ProfileManager.h"

#include "Library/core/BlockingIO.h"
#include "Library/storage/ProfileError.h"
#include "Library/storage/SqliteDatabase.h"

#include <QSet>

namespace kelvra::ProfileManager {
namespace {

// fromRow reads these by position and valuesOf lists them in the same order without the id, so a
// new column must be added in all three places and in the INSERT and UPDATE statements.
constexpr const char* kColumns = "id, name, profile_order, type, path, remote_url, auto_update, auto_update_interval, last_updated";

Profile fromRow(const SqliteDatabase::Row& row)
{
    Profile p;
    p.id = row.value(0).toLongLong();
    p.name = row.value(1).toString();
    p.order = row.value(2).toLongLong();
    const qint64 type = row.value(3).toLongLong();
    // A number other than 1 or 2 is read as local.
    p.type = type == 1 ? ProfileType::iCloud : type == 2 ? ProfileType::remote : ProfileType::local;
    p.path = row.value(4).toString();
    if (row.value(5).isValid()) {
        p.remoteURL = row.value(5).toString();
    }
    p.autoUpdate = row.value(6).toLongLong() != 0;
    p.autoUpdateInterval = qint32(row.value(7).toLongLong());
    if (row.value(8).isValid()) {
        // valuesOf stores milliseconds since the epoch, so a time comes back in UTC whatever zone
        // it was set in.
        p.lastUpdated = QDateTime::fromMSecsSinceEpoch(row.value(8).toLongLong(), Qt::UTC);
    }
    return p;
}

// The id is left out because its place differs: create puts it first as ?1, while updateIn appends
// it as ?9.
QVariantList valuesOf(const Profile& p)
{
    return { p.name, p.order, qint64(p.type), p.path, p.remoteURL ? QVariant(*p.remoteURL) : QVariant(), p.autoUpdate,
        qint64(p.autoUpdateInterval), p.lastUpdated ? QVariant(p.lastUpdated->toMSecsSinceEpoch()) : QVariant() };
}

QString select(const char* tail)
{
    return QStringLiteral("SELECT %1 FROM profiles %2").arg(QLatin1String(kColumns), QLatin1String(tail));
}

QList<Profile> selectProfiles(const char* tail, const QVariantList& parameters = {})
{
    QList<Profile> profiles;
    const QByteArray sql = select(tail).toUtf8();
    for (const auto& row : SqliteDatabase::shared().query(sql.constData(), parameters)) {
        profiles.append(fromRow(row));
    }
    return profiles;
}

// Takes the database as a parameter so that the list form of update can call it inside its
// transaction, where the first throw ends the whole batch.
void updateIn(SqliteDatabase& db, const Profile& profile)
{
    if (!profile.id) {
        throw ProfileError::notStored();
    }
    QVariantList values = valuesOf(profile);
    values.append(*profile.id);
    const auto updated = db.query("UPDATE profiles SET name = ?1, profile_order = ?2, type = ?3, path = ?4,"
                                  " remote_url = ?5, auto_update = ?6, auto_update_interval = ?7,"
                                  " last_updated = ?8 WHERE id = ?9 RETURNING id",
        values);
    // RETURNING yields a row for a matched profile even when no value changed, so an empty result
    // means that the id is not stored.
    if (updated.isEmpty()) {
        throw ProfileError::gone();
    }
}

} // namespace

namespace blocking {

qint64 nextID()
{
    qint64 reserved = 0;
    SqliteDatabase::shared().transaction([&](SqliteDatabase& db) {
        const auto seq = db.query("SELECT seq FROM sqlite_sequence WHERE name = 'profiles'");
        const auto maxId = db.query("SELECT COALESCE(MAX(id), 0) FROM profiles");
        // The sequence keeps the highest id handed out even after rows are deleted, and the
        // table's maximum covers a sequence that is missing or behind. With a sequence of 7 and a
        // highest id of 5 the result is 8; with neither it is 1.
        const qint64 current = std::max(seq.isEmpty() ? 0 : seq.first().value(0).toLongLong(), maxId.first().value(0).toLongLong());
        reserved = current + 1;
        // SQLite adds the table's row on the first AUTOINCREMENT insert, so an id reserved before
        // that has to create the row itself.
        if (seq.isEmpty()) {
            db.query("INSERT INTO sqlite_sequence (name, seq) VALUES ('profiles', ?1)", { reserved });
        } else {
            db.query("UPDATE sqlite_sequence SET seq = ?1 WHERE name = 'profiles'", { reserved });
        }
    });
    return reserved;
}

Profile create(Profile profile)
{
    auto& db = SqliteDatabase::shared();
    db.transaction([&](SqliteDatabase& tx) {
        QVariantList values = valuesOf(profile);
        if (profile.id) {
            // Looked up in the same transaction as the insert, so that a taken id is reported as
            // idTaken and not as a constraint failure from SQLite.
            if (!tx.query("SELECT 1 FROM profiles WHERE id = ?1", { *profile.id }).isEmpty()) {
                throw ProfileError::idTaken();
            }
            values.prepend(*profile.id);
            tx.query("INSERT INTO profiles (id, name, profile_order, type, path, remote_url, auto_update, auto_update_interval, last_updated)"
                     " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)", values);
        } else {
            tx.query("INSERT INTO profiles (name, profile_order, type, path, remote_url, auto_update, auto_update_interval, last_updated)"
                     " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)", values);
            profile.id = tx.lastInsertRowID();
        }
    });
    return profile;
}

std::optional<Profile> get(qint64 id)
{
    const auto found = selectProfiles("WHERE id = ?1", { id });
    return found.isEmpty() ? std::nullopt : std::optional<Profile>(found.first());
}

std::optional<Profile> getByName(const QString& name)
{
    // If several profiles share the name, the one with the lowest id is returned.
    const auto found = selectProfiles("WHERE name = ?1 ORDER BY id LIMIT 1", { name });
    return found.isEmpty() ? std::nullopt : std::optional<Profile>(found.first());
}

QList<Profile> list() { return selectProfiles("ORDER BY profile_order, id"); }

void update(const Profile& profile)
{
    updateIn(SqliteDatabase::shared(), profile);
}

void update(const QList<Profile>& profiles)
{
    SqliteDatabase::shared().transaction([&](SqliteDatabase& tx) {
        for (const Profile& profile : profiles) {
            updateIn(tx, profile);
        }
    });
}

// An id with no row deletes nothing and raises no error here, unlike update.
void remove(qint64 id) { SqliteDatabase::shared().query("DELETE FROM profiles WHERE id = ?1", { id }); }

void remove(const QList<Profile>& profiles)
{
    SqliteDatabase::shared().transaction([&](SqliteDatabase& tx) {
        for (const Profile& profile : profiles) {
            // A profile that was never stored has no row to delete, so it is skipped and the rest
            // still go.
            if (profile.id) {
                tx.query("DELETE FROM profiles WHERE id = ?1", { *profile.id });
            }
        }
    });
}

QString uniqueName(const QString& name)
{
    QSet<QString> taken;
    for (const Profile& profile : list()) {
        taken.insert(profile.name);
    }
    QString candidate = name;
    for (int number = 2; taken.contains(candidate); ++number) {
        candidate = QStringLiteral("%1 (%2)").arg(name).arg(number);
    }
    return candidate;
}

} // namespace blocking

QCoro::Task<qint64> nextID() { co_return co_await BlockingIO::run([] { return blocking::nextID(); }); }

QCoro::Task<Profile> create(Profile profile)
{
    co_return co_await BlockingIO::run([profile] { return blocking::create(profile); });
}

QCoro::Task<std::optional<Profile>> get(qint64 id)
{
    co_return co_await BlockingIO::run([id] { return blocking::get(id); });
}

QCoro::Task<std::optional<Profile>> get(QString name)
{
    co_return co_await BlockingIO::run([name] { return blocking::getByName(name); });
}

QCoro::Task<QString> uniqueName(QString name)
{
    co_return co_await BlockingIO::run([name] { return blocking::uniqueName(name); });
}

QCoro::Task<QList<Profile>> list() { co_return co_await BlockingIO::run([] { return blocking::list(); }); }

QCoro::Task<QList<Profile>> listAutoUpdateEnabled()
{
    // There is no blocking twin of this one; the query runs directly in the BlockingIO call.
    co_return co_await BlockingIO::run([] { return selectProfiles("WHERE auto_update != 0 ORDER BY profile_order, id"); });
}

QCoro::Task<void> update(Profile profile)
{
    co_await BlockingIO::run([profile] { blocking::update(profile); });
}

QCoro::Task<void> update(QList<Profile> profiles)
{
    co_await BlockingIO::run([profiles] { blocking::update(profiles); });
}

QCoro::Task<void> remove(qint64 id)
{
    co_await BlockingIO::run([id] { blocking::remove(id); });
}

QCoro::Task<void> remove(QList<Profile> profiles)
{
    co_await BlockingIO::run([profiles] { blocking::remove(profiles); });
}

} // namespace kelvra::ProfileManager
