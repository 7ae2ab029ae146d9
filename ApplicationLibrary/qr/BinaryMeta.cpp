/*
 * Packs byte strings into one length-prefixed buffer and takes them apart again, and on top of
 * that carries a file together with a small JSON header. Writing goes from headerJson through
 * packParts; reading goes through unpackParts, a check for exactly two parts, and decodeHeader.
 * Malformed framing is reported as invalidBuffer and a malformed header as invalidMeta.
 */
#include "ApplicationLibrary/qr/BinaryMeta.h"

#include "ApplicationLibrary/qr/MetaError.h"
#include "Library/core/CanonicalJson.h"

#include <QtEndian>

#include <nlohmann/json.hpp>

#include <limits>
#include <stdexcept>

namespace kelvra::BinaryMeta {

namespace {

constexpr qsizetype lengthFieldSize = 4;

// An absent field is left out rather than written as null; with both absent the header is an empty
// object, which decodeHeader accepts.
nlohmann::json headerJson(const std::optional<QString>& filename, const std::optional<QString>& contentType)
{
    nlohmann::json header = nlohmann::json::object();
    if (filename) {
        header["filename"] = filename->toStdString();
    }
    if (contentType) {
        header["contentType"] = contentType->toStdString();
    }
    return header;
}

// A member that is missing or null is absent; any other type than text is not a header.
std::optional<QString> optionalText(const nlohmann::json& header, const char* key)
{
    const auto member = header.find(key);
    if (member == header.end() || member->is_null()) {
        return std::nullopt;
    }
    if (!member->is_string()) {
        throw MetaError(MetaError::Code::invalidMeta);
    }
    return QString::fromStdString(member->get<std::string>());
}

FileHeaderMeta decodeHeader(const QByteArray& json)
{
    nlohmann::json header;
    try {
        header = nlohmann::json::parse(json.constBegin(), json.constEnd());
    } catch (const nlohmann::json::exception&) {
        throw MetaError(MetaError::Code::invalidMeta);
    }
    // find() on a JSON array or number just returns end(), so without this test such a value would
    // pass as a header with neither field.
    if (!header.is_object()) {
        throw MetaError(MetaError::Code::invalidMeta);
    }
    return FileHeaderMeta { optionalText(header, "filename"), optionalText(header, "contentType") };
}

} // namespace

QByteArray packParts(const QList<QByteArray>& parts)
{
    qsizetype total = 0;
    for (const QByteArray& part : parts) {
        // The length is narrowed to 32 bits below, so a larger part has to be refused here, before
        // anything is written.
        if (quint64(part.size()) > std::numeric_limits<quint32>::max()) {
            throw std::length_error("a stream payload part must be shorter than 4 GiB");
        }
        total += lengthFieldSize + part.size();
    }
    QByteArray buffer;
    buffer.reserve(total);
    for (const QByteArray& part : parts) {
        char length[lengthFieldSize];
        qToBigEndian(quint32(part.size()), length);
        buffer.append(length, lengthFieldSize);
        buffer.append(part);
    }
    return buffer;
}

// An empty buffer gives an empty list. For the bytes 00 00 00 02 41 42, the position moves from 0
// to 4 past the length and to 6 past the data, giving the single part "AB".
QList<QByteArray> unpackParts(QByteArrayView buffer)
{
    QList<QByteArray> parts;
    qsizetype position = 0;
    while (position < buffer.size()) {
        if (buffer.size() - position < lengthFieldSize) {
            throw MetaError(MetaError::Code::invalidBuffer);
        }
        const quint32 length = qFromBigEndian<quint32>(buffer.data() + position);
        position += lengthFieldSize;
        // Comparing with the bytes that remain avoids adding an unchecked length to the position,
        // and keeps sliced() within its bounds.
        if (quint64(length) > quint64(buffer.size() - position)) {
            throw MetaError(MetaError::Code::invalidBuffer);
        }
        parts.append(buffer.sliced(position, length).toByteArray());
        position += length;
    }
    return parts;
}

QByteArray appendFileHeaderMeta(const QByteArray& file, const std::optional<QString>& filename,
                                const std::optional<QString>& contentType)
{
    QByteArray header;
    try {
        header = CanonicalJson::write(headerJson(filename, contentType));
    } catch (const std::exception&) {
        // When the header cannot be written, the result is the bare file without any length
        // prefix. packParts stays outside the try, so its length_error still reaches the caller.
        return file;
    }
    return packParts({ header, file });
}

FileWithMeta readFileHeaderMeta(QByteArrayView payload)
{
    const QList<QByteArray> parts = unpackParts(payload);
    // An empty file still counts, as a second part of length 0.
    if (parts.size() != 2) {
        throw MetaError(MetaError::Code::invalidBuffer);
    }
    const FileHeaderMeta header = decodeHeader(parts[0]);
    return FileWithMeta {
        parts[1],
        header.filename,
        header.contentType.value_or(QString::fromLatin1(defaultContentType)),
    };
}

} // namespace kelvra::BinaryMeta
