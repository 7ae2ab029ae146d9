#pragma once
// Turns a region into the product's engine profile, and re-applies the routing policy to
// the prepared profile, one write at a time under the account's product-profile lock (which
// the sign-out's removal holds too). A
// preparation runs in steps (parse the link, build the configuration, import it, publish
// the record), each writing its own journal lines; the region manager learns of the
// outcome through the signals below, sent at the moment the journal reaches it. Every step
// after a suspension re-checks the account generation and whether the region operation
// that asked is still the newest. It publishes the outcome the region manager shows: whether
// a profile is ready and of which region, why the last preparation failed, whether the
// start-up preparation runs, and how often a start-up preparation changed the account's
// profile. Main thread.

#include "ApplicationLibrary/catalog/KelvraProfileImporter.h"
#include "ApplicationLibrary/catalog/KelvraRegionItem.h"
#include "ApplicationLibrary/catalog/KelvraRoutingPolicy.h"
#include "ApplicationLibrary/catalog/ParsedVlessUri.h"
#include "ApplicationLibrary/regions/KelvraRegionChoice.h"
#include "Library/core/AsyncMutex.h"
#include "Library/core/CancellationToken.h"
#include "Library/storage/KelvraTunnelState.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace kelvra {

class KelvraAccountStore;
class KelvraAppFilterStore;
class KelvraDiagnosticsState;
class KelvraRoutingStore;
struct KelvraRegionEnvironment;

class KelvraProfilePreparation : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPreparingProfile READ isPreparingProfile NOTIFY isPreparingProfileChanged)
    Q_PROPERTY(bool profileReady READ profileReady NOTIFY profileReadyChanged)
    Q_PROPERTY(std::optional<QString> profilePrepareError READ profilePrepareError NOTIFY profilePrepareErrorChanged)
    Q_PROPERTY(std::optional<QString> preparedProfileId READ preparedProfileId NOTIFY preparedProfileIdChanged)
    Q_PROPERTY(qint64 subscriptionProfileRevision READ subscriptionProfileRevision NOTIFY subscriptionProfileRevisionChanged)

public:
    // Who asked: the user's pick or the start-up preparation.
    enum class Source { manual, startup };
    Q_ENUM(Source)
    // How the region was chosen: by the user, or at start-up as the saved or the best one.
    enum class SelectionKind { manual, saved, best };
    Q_ENUM(SelectionKind)

    static QString rawValue(Source source);
    static QString rawValue(SelectionKind kind);
    static SelectionKind selectionKind(KelvraRegionChoice::StartupKind kind);

    // `environment` gives the account, routing and per-application filter stores and the
    // diagnostics state. The prepared profile's id starts as the saved one.
    explicit KelvraProfilePreparation(const KelvraRegionEnvironment& environment, QObject* parent = nullptr);

    // ---- Outcome ----

    bool isPreparingProfile() const { return m_isPreparingProfile; }
    void setIsPreparingProfile(bool value);
    bool profileReady() const { return m_profileReady; }
    void setProfileReady(bool value);
    const std::optional<QString>& profilePrepareError() const { return m_profilePrepareError; }
    void setProfilePrepareError(std::optional<QString> value);
    const std::optional<QString>& preparedProfileId() const { return m_preparedProfileId; }
    void setPreparedProfileId(std::optional<QString> value);
    qint64 subscriptionProfileRevision() const { return m_subscriptionProfileRevision; }
    // No profile is ready, and none is remembered as prepared.
    void forgetProfile();

    // Prepares `region`'s engine profile and publishes its record for the tunnel host.
    // `isCurrent` tells whether the region operation that asked is still the newest. Throws
    // the link's, the configuration's or the import's error (after their journal lines),
    // or CancelledError when the account changed or `isCurrent` turned false.
    QCoro::Task<void> prepare(KelvraRegionItem region, Source source, SelectionKind kind, std::function<bool()> isCurrent,
        CancellationToken cancellation);

    // Stores `policy` and, when an engine profile was prepared for the current account
    // owner, first rewrites it with the policy and the per-application filter and
    // republishes the prepared-profile record. A newer application or a reset supersedes
    // this one; region operations neither supersede it nor are superseded by it. Throws
    // CancelledError when the account changed or a newer application began,
    // KelvraRoutingError missingChinaRules when no profile is prepared and the direct
    // country's rule sets are missing, or the error of the rewrite, the save or the record.
    QCoro::Task<void> applyRoutingPolicy(KelvraRoutingPolicy policy, CancellationToken cancellation);
    // Every running routing application is superseded (a reset).
    void supersedeRoutingApplications() { ++m_routingApplicationGeneration; }

Q_SIGNALS:
    // The import failed: no prepared profile may be taken as ready any more. Sent before the
    // failure's journal lines.
    void importFailed();
    // `region`'s profile is stored and its record published; `changed`: the stored text
    // changed. Sent before the lines that close the preparation.
    void prepared(const kelvra::KelvraRegionItem& region, kelvra::KelvraProfilePreparation::Source source, bool changed);
    void isPreparingProfileChanged();
    void profileReadyChanged();
    void profilePrepareErrorChanged();
    void preparedProfileIdChanged();
    void subscriptionProfileRevisionChanged();

private:
    // The preparation's steps, in order.
    ParsedVlessUri parseLink(const KelvraRegionItem& region);
    QCoro::Task<KelvraProfileImporter::Configuration> buildConfiguration(ParsedVlessUri link, QString id, Source source,
        KelvraRoutingPolicy routing);
    QCoro::Task<bool> importConfiguration(KelvraProfileImporter::Configuration configuration, QString id, Source source,
        QUuid accountGeneration, CancellationToken cancellation);
    void publishRecord(const KelvraRegionItem& region, const ParsedVlessUri& link, const KelvraProfileImporter::Configuration& configuration,
        const QString& ownerID, const QString& routingRevision);

    // Routing re-application.
    QCoro::Task<void> reapplyToPreparedProfile(KelvraPreparedProfile record, KelvraRoutingPolicy policy, QUuid accountGeneration,
        qint64 routingGeneration, CancellationToken cancellation);
    void checkRoutingApplication(const QUuid& accountGeneration, qint64 routingGeneration, const CancellationToken& cancellation);
    KelvraProfileImporter::AppFilterInput appFilter() const;
    // `id`'s profile is ready; a start-up preparation that changed it counts a new revision.
    void publishOutcome(const QString& id, bool revised);

    KelvraAccountStore& m_account;
    KelvraRoutingStore& m_routing;
    KelvraAppFilterStore& m_appFilter;
    KelvraDiagnosticsState& m_diagnostics;
    // The account's product-profile lock: every write of the engine profile and the
    // sign-out's removal, first come first served.
    std::shared_ptr<AsyncMutex> m_importMutex;
    // Raised by every routing re-application and by a reset: an application that finds it
    // changed was superseded.
    qint64 m_routingApplicationGeneration = 0;

    bool m_isPreparingProfile = false;
    bool m_profileReady = false;
    std::optional<QString> m_profilePrepareError;
    std::optional<QString> m_preparedProfileId;
    qint64 m_subscriptionProfileRevision = 0;
};

} // namespace kelvra
