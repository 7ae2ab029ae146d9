#pragma once
// Pieces the Tailscale pages share: the state and online dots, the badge capsules, and the
// device label (dot, short name, first address, badges) of the endpoint page and the
// exit-node picker.

#include "ApplicationLibrary/tailscale/TailscalePeerBadges.h"
#include "ApplicationLibrary/tailscale/TailscaleStatusRecords.h"

#include <QColor>
#include <QList>
#include <QLocale>
#include <QString>

class QLabel;
class QWidget;

namespace kelvra::TailscaleRowParts {

// The locale of the language the words come in, for the relative times.
QLocale wordsLocale();
// A label showing `text` exactly as given.
QLabel* plainLabel(const QString& text);

// Green "Running", orange "NeedsLogin" and "NeedsMachineAuth", yellow "Starting", else gray
// (exact comparison).
QColor backendStateColor(const ZovavuTailscaleBackendState& backendState);
QColor onlineColor(bool online);
// A filled circle of 8 points.
QWidget* dot(const QColor& color);
// `label`'s text in `tint` (a status colour made for any background), moved just far enough
// to read on the page: green and orange are too light on a light page.
void tintText(QLabel* label, const QColor& tint);
// The same colour, for an icon next to such a text.
QColor readableTint(const QColor& tint, const QWidget* on);
// A capsule of the badge's tint holding its text in the light text colour; the tint is
// darkened until the text reads on it.
QLabel* badge(const PeerBadge& badge);
// The dot, then the short name over the first address and the badges.
QWidget* deviceLabel(const TailscalePeerData& peer, const QList<PeerBadge>& badges);

} // namespace kelvra::TailscaleRowParts
