#pragma once
// The records with which other screens open the new-profile form: a remote profile to import
// (from a scanned link; JSON {"name", "url"}, identified by its URL) and a local file to import
// (identified by the file's URL).

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace kelvra {

struct NewProfileImportRequest {
    QString name;
    QString url;

    bool operator==(const NewProfileImportRequest&) const = default;
    QString id() const { return url; }
    QJsonObject toJson() const;
    static std::optional<NewProfileImportRequest> fromJson(const QJsonObject& object);
};

struct NewProfileLocalImportRequest {
    QString name;
    QUrl fileURL;

    bool operator==(const NewProfileLocalImportRequest&) const = default;
    QString id() const { return fileURL.toString(QUrl::FullyEncoded); }
};

} // namespace kelvra
