/*
 * Reduces the editor's inputs to one state through a chain of early returns, then turns that state
 * into a coloured line of text. The draft and the saved rules are judged first, then the
 * connection, and only then the service's report, which is compared with the expected digest. A
 * reason code travels with the notApplied state and becomes readable text only in the summary.
 */
#include "ApplicationLibrary/routing/KelvraAppFilterApplyState.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/routing/KelvraAppFilterWords.h"
#include "Library/storage/KelvraAppFilterConfig.h"

namespace kelvra {

namespace {

using Kind = KelvraAppFilterApplyState::Kind;
using Words = KelvraAppFilterWords;

KelvraAppFilterApplyState state(Kind kind, QString reason = {}) { return { kind, std::move(reason) }; }

KelvraAppFilterApplyState fromReport(const KelvraAppFilterStatus& report, const QString& expected)
{
    // The marker tells which rules were loaded, so it is compared before enforcement: a report
    // about other rules says nothing about the saved ones.
    if (report.loadedRulesMarker != KelvraAppFilterConfig::markerBase(expected)) {
        return state(Kind::previousRulesActive);
    }
    // Enforcing is not enough by itself; the enforced digest must also equal the expected one. The
    // report's own reason is passed on.
    if (!report.enforcing || report.enforcedSnapshotSHA256 != expected) {
        return state(Kind::notApplied, report.reason);
    }
    // Either count above zero is a limit: 3 not attributed and 0 further limits give
    // appliedWithLimits, while 0 and 0 give applied.
    return state(report.notAttributed > 0 || report.furtherLimitCount > 0 ? Kind::appliedWithLimits : Kind::applied);
}

} // namespace

KelvraAppFilterApplyState KelvraAppFilterApplyState::evaluate(const Inputs& inputs)
{
    // Comes first because every later answer is about the saved rules, not the edited draft: with
    // unsaved edits the result is unsavedChanges even when the report matches.
    if (inputs.unsavedChanges) {
        return state(Kind::unsavedChanges);
    }
    if (!inputs.systemExtension) {
        return state(Kind::editionUnsupported);
    }
    if (inputs.unreadable) {
        return state(Kind::unreadable);
    }
    // Must precede the use of the digest: a failed build without a digest would otherwise read as
    // no routing changes.
    if (inputs.expected.failed) {
        return state(Kind::notApplied, QStringLiteral("saved_rules_invalid"));
    }
    const std::optional<QString>& expected = inputs.expected.sha256;
    if (!inputs.connected) {
        return state(expected ? Kind::savedForNextConnection : Kind::noRoutingChanges);
    }
    // No report means checking until the status has been asked for; after that it counts as a
    // missing reply.
    if (!inputs.report) {
        return inputs.statusChecked ? state(Kind::notApplied, QStringLiteral("extension_no_reply")) : state(Kind::checking);
    }
    // Without an expected digest no rules should be active, so a loaded marker points to earlier
    // ones. Past this test the digest can be dereferenced.
    if (!expected) {
        return state(inputs.report->loadedRulesMarker ? Kind::previousRulesActive : Kind::noRoutingChanges);
    }
    return fromReport(*inputs.report, *expected);
}

KelvraAppFilterApplyState::Summary KelvraAppFilterApplyState::summary() const
{
    // There is no default case, so a compiler can warn when a new kind lacks a summary; a value
    // outside the enumeration falls through to the empty one below.
    switch (kind) {
    case Kind::editionUnsupported:
        return { Words::localized(Words::editionUnsupported), KelvraColors::textSecondary() };
    case Kind::unreadable:
        return { Words::localized(Words::unreadable), KelvraColors::error() };
    case Kind::unsavedChanges:
        return { Words::localized(Words::unsavedChanges), KelvraColors::textSecondary() };
    case Kind::noRoutingChanges:
        return { Words::localized(Words::noRoutingChanges), KelvraColors::textSecondary() };
    case Kind::savedForNextConnection:
        return { Words::localized(Words::savedForNextConnection), KelvraColors::textSecondary() };
    case Kind::previousRulesActive:
        return { Words::localized(Words::previousRulesActive), KelvraColors::warning() };
    case Kind::checking:
        return { Words::localized(Words::checking), KelvraColors::textSecondary() };
    case Kind::applied:
        return { Words::localized(Words::applied), KelvraColors::accent() };
    case Kind::appliedWithLimits:
        return { Words::localized(Words::appliedWithLimits), KelvraColors::warning() };
    case Kind::notApplied:
        return { Words::localized(Words::notApplied) + QLatin1Char(' ') + message(reason), KelvraColors::error() };
    }
    return {};
}

QString KelvraAppFilterApplyState::message(const QString& reason)
{
    // Built once, at the first call. Several codes share a message, and the lookup is localized
    // per call, so the text follows the current language.
    static const QHash<QString, QString> known {
        { QStringLiteral("edition_unsupported"), Words::reasonEdition },
        { QStringLiteral("saved_rules_invalid"), Words::reasonInvalid },
        { QStringLiteral("snapshot_missing"), Words::reasonMismatch },
        { QStringLiteral("snapshot_hash_mismatch"), Words::reasonMismatch },
        { QStringLiteral("snapshot_invalid"), Words::reasonMismatch },
        { QStringLiteral("service_not_running"), Words::reasonNotRunning },
        { QStringLiteral("extension_no_reply"), Words::reasonNoReply },
        { QStringLiteral("helper_unreachable_or_outdated"), Words::reasonHelper },
        { QStringLiteral("helper_proxy_unavailable"), Words::reasonHelper },
        { QStringLiteral("helper_timeout"), Words::reasonHelper },
        { QStringLiteral("helper_protocol_mismatch"), Words::reasonHelper },
        { QStringLiteral("socket_table_layout_unverified"), Words::reasonSystem },
        { QStringLiteral("signature_lookup_unavailable"), Words::reasonSystem },
    };
    const auto found = known.constFind(reason);
    if (found != known.constEnd()) {
        return Words::localized(*found);
    }
    // An unknown code such as `disk_full` ends the message with " (disk_full)", which keeps it
    // visible to the user.
    return Words::localized(Words::reasonUnknown) + QStringLiteral(" (") + reason + QLatin1Char(')');
}

} // namespace kelvra
