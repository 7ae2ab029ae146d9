#pragma once
// A profile file waiting to be saved where the user chooses: the bytes, the name offered in
// the save dialog and the kind of content, which picks the dialog's file filter.

#include <QByteArray>
#include <QString>

namespace kelvra {

struct ProfileAnyExportDocument {
    enum class ContentType { data, json };

    QByteArray data;
    QString defaultFileName;
    ContentType contentType = ContentType::data;

    bool operator==(const ProfileAnyExportDocument&) const = default;

    // Replaces `path` whole with the bytes (QSaveFile): a failed write leaves any file that
    // was there as it was. Throws DomainError("KelvraFiles", …).
    void write(const QString& path) const;
};

} // namespace kelvra
