#pragma once
// One installation registered to the account, as the service lists it; `installId` is its
// identity in lists.

#include <QDateTime>
#include <QString>

#include <optional>

namespace kelvra {

struct KelvraAccountDevice {
    QString installId; // never empty
    QString deviceName;
    QString appVersion;
    std::optional<QDateTime> lastSeenAt;

    bool operator==(const KelvraAccountDevice&) const = default;
};

} // namespace kelvra
