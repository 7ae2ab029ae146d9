#pragma once
// The configuration a temporary URL-test engine starts with: one VLESS outbound per entry
// (taken from the product's converter, retagged and optionally bound to an interface),
// urltest groups over them in one of three layouts, the direct and block outbounds, a
// local DNS server, no inbound at all and no cache file. The engine never carries user
// traffic with it.
//
// Layouts: authenticated (one group "kelvra-authenticated-probe" over all entries, tested
// once an hour), per profile (one group per entry, "kelvra-latency-single-<tag>"), or
// chunks of four entries ("kelvra-latency-group-<index>"); the last two test every second.

#include "ApplicationLibrary/probing/URLTestEntry.h"

#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace kelvra::KelvraZovavuURLTestService {

inline const QString authenticatedGroupTag = QStringLiteral("kelvra-authenticated-probe");
inline const QString singleGroupTagPrefix = QStringLiteral("kelvra-latency-single-");
inline const QString chunkGroupTagPrefix = QStringLiteral("kelvra-latency-group-");

// The configuration as compact JSON text with sorted member names. `entries` must not be
// empty (the "log" member comes from the first). Without `withGroups` there are no groups
// and the two layout flags have no effect. Throws when the JSON cannot be written.
QString makeCoreConfiguration(const QList<URLTestEntry>& entries, bool perProfileGroups, bool withGroups,
    const QString& testURL, const std::optional<QString>& interfaceName, bool authenticated);

// The converter's VLESS outbound for the entry with the entry's tag and, when an interface
// is given, "bind_interface"; none when the converter produced no VLESS outbound.
std::optional<nlohmann::json> makeProfileOutbound(const URLTestEntry& entry, const std::optional<QString>& interfaceName);

nlohmann::json makeSingleGroup(const URLTestEntry& entry, const QString& testURL);

// The group of entries start to start+3 (fewer at the end), tagged with start / 4.
nlohmann::json makeChunkGroup(qsizetype start, const QList<URLTestEntry>& entries, const QString& testURL);

} // namespace kelvra::KelvraZovavuURLTestService
