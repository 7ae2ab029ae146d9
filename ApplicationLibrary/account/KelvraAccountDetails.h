#pragma once
// The account as one service answer describes it: the session fields, the device limit and
// the devices in the answer's order.

#include "ApplicationLibrary/account/AuthSession.h"
#include "ApplicationLibrary/account/KelvraAccountDevice.h"

#include <QList>

namespace kelvra {

struct KelvraAccountDetails {
    AuthSession session;
    qint64 deviceLimit = 3; // at least 1
    QList<KelvraAccountDevice> devices;

    bool operator==(const KelvraAccountDetails&) const = default;
};

} // namespace kelvra
