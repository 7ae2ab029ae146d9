/*
 * Converts an editor's profile ID and read-only flag to a JSON object and back; reading is strict
 * and never fills in a default.
 */
#include "ApplicationLibrary/profiles/editors/EditProfileContentContext.h"

#include <QJsonValue>

namespace kelvra {

QJsonObject EditProfileContentContext::toJson() const
{
    return { { QStringLiteral("profileID"), profileID }, { QStringLiteral("readOnly"), readOnly } };
}

std::optional<EditProfileContentContext> EditProfileContentContext::fromJson(const QJsonObject& object)
{
    const QJsonValue id = object.value(QStringLiteral("profileID"));
    const QJsonValue readOnly = object.value(QStringLiteral("readOnly"));
    if (!id.isDouble() || !readOnly.isBool()) {
        return std::nullopt;
    }
    const double number = id.toDouble();
    // JSON numbers arrive as doubles, so a fractional ID is refused: 1.5 casts to 1, which differs
    // from 1.5.
    if (number != static_cast<double>(static_cast<qint64>(number))) {
        return std::nullopt;
    }
    return EditProfileContentContext { static_cast<qint64>(number), readOnly.toBool() };
}

} // namespace kelvra
