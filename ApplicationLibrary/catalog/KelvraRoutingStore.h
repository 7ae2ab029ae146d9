#pragma once
// The one holder of the user's routing policy: loads it from "kelvra_routing.json" in the
// shared directory, publishes it, saves every change under a fresh revision, and prepares
// the geo rule sets of a direct country: downloads the geosite and geoip rule sets at two
// pinned repository revisions, checks them, stores them under
// "rulesets/<geosite revision>-<geoip revision>/<UUID>/" in the shared directory, proves that
// the engine accepts a configuration using them, and records them in the policy. After a
// successful preparation, rule-set folders that neither the policy nor the stored product
// profile points to are removed. Main thread.

#include "ApplicationLibrary/catalog/KelvraDirectCountry.h"
#include "ApplicationLibrary/catalog/KelvraRoutingPolicy.h"
#include "Library/core/CancellationToken.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace kelvra {

class KelvraRoutingStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(kelvra::KelvraRoutingPolicy policy READ policy NOTIFY policyChanged)
    Q_PROPERTY(bool updating READ updating NOTIFY updatingChanged)

public:
    static inline const QString fileName = QStringLiteral("kelvra_routing.json");
    static inline const QString geositeRevision = QStringLiteral("417ea33286a8c3a77fdce9b68ce25d58565dad43");
    static inline const QString geoipRevision = QStringLiteral("7fe82a879ad2666526730c195b55a6d8d9147908");
    // How long one rule-set download may take.
    static constexpr qint64 kDownloadTimeoutMs = 30'000;

    // The platform services the store uses; empty members take the real ones.
    struct Environment {
        // Default: the shared directory's kelvra_routing.json.
        QString file;
        // Default: KelvraProtectedFile::protect.
        std::function<void(const QString& path)> protect;
        // Default: the engine's configuration check, off the main thread.
        std::function<QCoro::Task<void>(QString configuration)> checkConfiguration;
    };

    // Loads the policy at once.
    explicit KelvraRoutingStore(Environment environment = {}, QObject* parent = nullptr);

    // The store app/ builds at start-up.
    static KelvraRoutingStore& shared();

    const KelvraRoutingPolicy& policy() const { return m_policy; }
    // True while a rule-set preparation runs.
    bool updating() const { return m_updating; }
    const QString& file() const { return m_file; }

    // Stores the policy under a new revision and publishes it; returns the revision. A file
    // that held no usable policy at load is first kept aside as "<file>.damaged". Throws
    // the encoding, move or write error (nothing published then). Once the file is written the
    // policy is published even when protecting the file fails (that failure is logged).
    QString save(KelvraRoutingPolicy policy);

    // Downloads, checks, stores and records the rule sets of `country`; returns at once,
    // without error, while another preparation runs. Throws the download's error,
    // KelvraRoutingError invalidRuleSet for an answer other than 200 or bytes that are no
    // acceptable rule set, the file errors, the probe link's KelvraVlessParseException,
    // the rewrite's KelvraRoutingError, the engine's error, the save's error, or
    // CancelledError. The record goes into the policy current when it is saved, so a
    // change saved meanwhile is kept.
    QCoro::Task<void> prepareCountryRules(KelvraDirectCountry country, CancellationToken cancel = {});

    // One GET with a 30-second time-out. Only a 200 answer counts; its body is the result.
    // Gives up as soon as the declared or received size passes the largest acceptable rule
    // set. Throws KelvraRoutingError invalidRuleSet for another status or a body too large,
    // KelvraUrlError for a transport failure, CancelledError.
    static QCoro::Task<QByteArray> downloadRuleSet(QString address, CancellationToken cancel = {});

    // "<geosite revision>-<geoip revision>".
    static QString combinedRevision();
    static QString geositeAddress(KelvraDirectCountry country);
    static QString geoipAddress(KelvraDirectCountry country);
    // "geoip-<code>.srs".
    static QString geoipFileName(KelvraDirectCountry country);
    // The shared directory's "rulesets".
    static QString ruleSetsDirectory();
    // The link of the probe configuration when no region with a link is selected.
    static QString placeholderLink();

    // The link the proof of new rule sets uses: the selected region's, which the region
    // manager keeps current; absent or empty means placeholderLink().
    const std::optional<QString>& probeLink() const { return m_probeLink; }
    void setProbeLink(std::optional<QString> link) { m_probeLink = std::move(link); }

Q_SIGNALS:
    void policyChanged();
    void updatingChanged();

private:
    void load();
    void setUpdating(bool updating);
    QCoro::Task<void> runPreparation(KelvraDirectCountry country, CancellationToken cancel);
    QCoro::Task<void> removeUnreferencedRuleSets();

    QString m_file;
    std::function<void(const QString&)> m_protect;
    std::function<QCoro::Task<void>(QString)> m_checkConfiguration;
    KelvraRoutingPolicy m_policy;
    bool m_updating = false;
    std::optional<QString> m_probeLink;
    // The file held no usable policy when it was loaded; the first save keeps it aside.
    bool m_fileUnusable = false;
};

} // namespace kelvra
