#pragma once
// The JSON header that travels in front of a file inside an animated QR stream payload.
// Both fields are whatever the sender wrote: the file name is display text from another
// machine and never a path on this one.

#include <QString>

#include <optional>

namespace kelvra {

struct FileHeaderMeta {
    std::optional<QString> filename;
    std::optional<QString> contentType;

    bool operator==(const FileHeaderMeta&) const = default;
};

} // namespace kelvra
