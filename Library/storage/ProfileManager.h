#pragma once
// The engine-profile store (table "profiles" of the shared database).
//
// Ids: nextID() reserves the next id by advancing the table's AUTOINCREMENT sequence, so
// two callers never get the same value; create() of a profile whose id is absent takes a
// fresh id, and of a profile whose id was reserved by nextID() stores it under that id
// (which is how a caller names the content file before the record exists).
// Every operation is asynchronous (BlockingIO) and throws DomainError("KelvraProfiles", …).

#include "Library/storage/Profile.h"

#include <QCoroTask>
#include <QList>

namespace kelvra::ProfileManager {

QCoro::Task<qint64> nextID();
// Stores the profile and returns it with its id.
QCoro::Task<Profile> create(Profile profile);
QCoro::Task<std::optional<Profile>> get(qint64 id);
QCoro::Task<std::optional<Profile>> get(QString name);
// Ordered by `order`, then id.
QCoro::Task<QList<Profile>> list();
QCoro::Task<QList<Profile>> listAutoUpdateEnabled();
QCoro::Task<void> update(Profile profile);
// Stores all of them in one transaction: either every profile is written or none is (a
// profile that is not stored any more fails the whole call).
QCoro::Task<void> update(QList<Profile> profiles);
QCoro::Task<void> remove(qint64 id);
// All of them in one transaction.
QCoro::Task<void> remove(QList<Profile> profiles);
// `name` when no profile has it, else the first free of "name (2)", "name (3)", ….
QCoro::Task<QString> uniqueName(QString name);

// Blocking forms, for kelvra-system and for code already off the main thread.
namespace blocking {
qint64 nextID();
Profile create(Profile profile);
std::optional<Profile> get(qint64 id);
std::optional<Profile> getByName(const QString& name);
QList<Profile> list();
void update(const Profile& profile);
void update(const QList<Profile>& profiles);
void remove(qint64 id);
void remove(const QList<Profile>& profiles);
QString uniqueName(const QString& name);
} // namespace blocking

} // namespace kelvra::ProfileManager
