#pragma once
// The container an animated QR stream carries: a list of length-prefixed parts (32-bit
// big-endian lengths, nothing else), and the two-part payload of a JSON file header
// followed by the file's bytes.

#include "ApplicationLibrary/qr/FileHeaderMeta.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace kelvra::BinaryMeta {

inline constexpr auto defaultContentType = "application/octet-stream";

// Throws std::length_error for a part of 4 GiB or more, whose length cannot be written.
QByteArray packParts(const QList<QByteArray>& parts);
// Throws MetaError(invalidBuffer).
QList<QByteArray> unpackParts(QByteArrayView buffer);

QByteArray appendFileHeaderMeta(const QByteArray& file, const std::optional<QString>& filename,
                                const std::optional<QString>& contentType);

struct FileWithMeta {
    QByteArray file;
    // Untrusted text from the sender; show it, never open or create a file by it.
    std::optional<QString> filename;
    QString contentType;
};

// Throws MetaError(invalidBuffer) or MetaError(invalidMeta).
FileWithMeta readFileHeaderMeta(QByteArrayView payload);

} // namespace kelvra::BinaryMeta
