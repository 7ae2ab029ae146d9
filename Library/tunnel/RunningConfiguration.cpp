/*
 * Parses the profile's text, edits its tun inbounds and writes it out again only if an edit
 * reported a change.
 */
#include "Library/tunnel/RunningConfiguration.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kelvra::RunningConfiguration {

QString build(const QString& configuration, const PacketTunnelOptions& options, const ProfileOverrides& overrides)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(configuration.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return configuration;
    }
    QJsonObject root = document.object();
    QJsonArray inbounds = root.value(QStringLiteral("inbounds")).toArray();
    bool changed = false;
    for (qsizetype index = 0; index < inbounds.size(); ++index) {
        QJsonObject inbound = inbounds.at(index).toObject();
        // An entry that is not an object reads as an empty one, has no type and is skipped.
        if (inbound.value(QStringLiteral("type")).toString() != QLatin1String("tun")) {
            continue;
        }
        bool inboundChanged = overrides.applySubRanges(inbound);
        // The |= operator does not short-circuit, so each step runs even when an earlier one has
        // already changed the inbound.
        inboundChanged |= overrides.applyExclusions(inbound);
        inboundChanged |= options.applyTo(inbound);
        if (inboundChanged) {
            // The inbound is a copy, as is the array taken from the root; without writing both
            // back the edits would be lost.
            inbounds.replace(index, inbound);
            changed = true;
        }
    }
    if (!changed) {
        return configuration;
    }
    root.insert(QStringLiteral("inbounds"), inbounds);
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented));
}

} // namespace kelvra::RunningConfiguration
