#pragma once
// A remote-profile import the user confirmed and the dashboard has yet to carry out.

#include <QString>

namespace kelvra {

struct ImportRemoteProfileRequest {
    QString name;
    QString url;
    QString host;

    bool operator==(const ImportRemoteProfileRequest&) const = default;
};

} // namespace kelvra
