#pragma once
// Which profile a content editor opens, and whether read-only: the value of the editor
// window group (one window per value). Coded as the JSON object {"profileID", "readOnly"},
// both keys required.

#include <QJsonObject>
#include <QtGlobal>

#include <optional>

namespace kelvra {

struct EditProfileContentContext {
    qint64 profileID = 0;
    bool readOnly = false;

    bool operator==(const EditProfileContentContext&) const = default;

    QJsonObject toJson() const;
    // None when a key is missing or of another type.
    static std::optional<EditProfileContentContext> fromJson(const QJsonObject& object);
};

} // namespace kelvra
