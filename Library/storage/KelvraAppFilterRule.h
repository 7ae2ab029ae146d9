#pragma once
// One per-application rule: which program it names, how that program was identified, and
// what happens to its connections.
//
// On this platform an application is a desktop entry (".desktop" file): `bundleIdentifier`
// is its desktop-file id, `bundlePath` the entry's file, and `executablePath` the program
// its Exec line starts, found on PATH. An executable rule names a program file directly.
// Either way the tunnel matches a connection by the path of the process's executable, so
// `resolvedExecutablePaths` (symbolic links resolved, at most eight) is what matches.

#include "Library/storage/KelvraAppFilterAction.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace kelvra {

struct KelvraAppFilterRule {
    enum class Kind { application, executable };

    static constexpr qsizetype kMaximumResolvedPaths = 8;

    QUuid id;
    Kind kind = Kind::executable;
    QString displayName;
    std::optional<QString> bundleIdentifier;
    std::optional<QString> bundlePath;
    std::optional<QString> executablePath;
    QStringList resolvedExecutablePaths;
    std::optional<QString> teamIdentifier;
    bool appleSigned = false;
    bool signatureTrusted = false;
    KelvraAppFilterAction action = KelvraAppFilterAction::vpn;
    QDateTime createdAt;

    // Equal for two rules that match the same application ("app:" and the desktop-file id)
    // or program ("exe:" and the executable path).
    QString identityKey() const;

    // The paths the rule is matched by: the executable path and the resolved paths, each
    // once, in that order.
    QStringList matchPaths() const;

    // Throws KelvraAppFilterError: invalidRule when a field its kind needs is missing or
    // empty, a path is not absolute or holds a control character, or there are more than
    // kMaximumResolvedPaths resolved paths; protectedComponent for Kelvra's own programs.
    void validate() const;

    // Members: "id" (upper-case UUID), "kind" ("application"/"executable"), "displayName",
    // "bundleIdentifier", "bundlePath", "executablePath", "teamIdentifier" (each left out
    // when absent), "resolvedExecutablePaths" (array), "appleSigned", "signatureTrusted",
    // "action" (a KelvraAppFilterAction raw value), "createdAt" (ISO 8601, UTC, milliseconds).
    nlohmann::json toJson() const;
    // Absent when a member is missing or of the wrong type; unknown members are ignored.
    static std::optional<KelvraAppFilterRule> fromJson(const nlohmann::json& json);

    bool operator==(const KelvraAppFilterRule&) const = default;
};

QString rawValue(KelvraAppFilterRule::Kind kind);
std::optional<KelvraAppFilterRule::Kind> appFilterRuleKindFromRawValue(const QString& text);

} // namespace kelvra
