#pragma once
// The fixed table of the 32 countries the service's servers are named by, and the
// matching of a server's loose country name or code to one of them. It sits with the
// server catalog because turning a server into a region item needs it; the region list
// and latency probing use it from here.

#include "ApplicationLibrary/catalog/KelvraCountry.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace kelvra::KelvraCountryCatalog {

// In table order.
const QList<KelvraCountry>& countries();

// Code (lower case) to the country's Japanese name, 32 entries.
const QHash<QString, QString>& japaneseNames();

// The first country whose code equals `code` ignoring case; nothing for an absent code.
std::optional<KelvraCountry> find(const std::optional<QString>& code);

// By code first (ignoring case); else by name: trimmed and lower-cased, it must equal a
// lower-cased Russian or English name or a code, or the untouched name must equal a
// Chinese name. Never a partial match.
std::optional<KelvraCountry> match(const QString& name, const std::optional<QString>& code);

} // namespace kelvra::KelvraCountryCatalog
