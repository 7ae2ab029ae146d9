#pragma once
// The one owner of the per-application filter policy file "kelvra_app_filter.json" in the
// shared directory: loads it once, publishes the policy and the reason it could not be
// read, saves new rule lists, and moves an unreadable file aside to start afresh. A file
// that cannot be read is never overwritten by a save. Main thread; file work is
// synchronous and small.

#include "Library/storage/KelvraAppFilterPolicy.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace kelvra {

class KelvraAppFilterStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(kelvra::KelvraAppFilterPolicy policy READ policy NOTIFY policyChanged)
    Q_PROPERTY(std::optional<QString> loadError READ loadError NOTIFY loadErrorChanged)

public:
    using Protector = std::function<void(const QString& path)>;

    static inline const QString fileName = QStringLiteral("kelvra_app_filter.json");

    // Loads `file` at once. `protect` gives a written file the product's protection.
    explicit KelvraAppFilterStore(QString file, Protector protect = {}, QObject* parent = nullptr);

    // The store app/ builds at start-up (on the shared directory's file).
    static KelvraAppFilterStore& shared();
    // The shared directory's file.
    static QString defaultFile();

    // The empty policy while there is no file or it could not be read.
    const KelvraAppFilterPolicy& policy() const { return m_policy; }
    // Why the file could not be read; absent when it was read or does not exist.
    const std::optional<QString>& loadError() const { return m_loadError; }
    const QString& file() const { return m_file; }

    // Stores the policy with schema version 1 and a new revision, and publishes it; returns
    // the revision. Throws KelvraAppFilterError unreadablePolicy while the file cannot be
    // read, the validation error, or the failing file step's error; then nothing is
    // published. Once the file is written it is published even when protecting it fails
    // (that failure is logged), so the file and the published policy never disagree.
    QString save(KelvraAppFilterPolicy policy);

    // Only while the file cannot be read: moves it to "kelvra_app_filter.unreadable-<UUID>.json"
    // beside it and saves the empty policy. Throws the move's or the save's error; after a
    // failed save the load error is back (the old file stays aside).
    void resetUnreadable();

Q_SIGNALS:
    void policyChanged();
    void loadErrorChanged();

private:
    void load();
    void setLoadError(std::optional<QString> error);

    QString m_file;
    Protector m_protect;
    KelvraAppFilterPolicy m_policy;
    std::optional<QString> m_loadError;
};

} // namespace kelvra
