/*
 * Converts a remote import request to and from a JSON object with the keys "name" and "url".
 */
#include "ApplicationLibrary/profiles/editors/NewProfileRequests.h"

namespace kelvra {

QJsonObject NewProfileImportRequest::toJson() const
{
    return { { QStringLiteral("name"), name }, { QStringLiteral("url"), url } };
}

std::optional<NewProfileImportRequest> NewProfileImportRequest::fromJson(const QJsonObject& object)
{
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue url = object.value(QStringLiteral("url"));
    // A missing key yields an undefined value, which is not a string, so it is refused just like a
    // number; empty strings pass.
    if (!name.isString() || !url.isString()) {
        return std::nullopt;
    }
    return NewProfileImportRequest { name.toString(), url.toString() };
}

} // namespace kelvra
