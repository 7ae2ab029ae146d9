#pragma once
// Where the root helper of the per-application filter stands, as the helper service reports
// it. It never holds anything up: the gate ignores it and only shows a line for it.

#include <QObject>

namespace kelvra {

class KelvraHelperSetup {
    Q_GADGET

public:
    enum class State { unknown, enabled, requiresApproval, notRegistered };
    Q_ENUM(State)

    KelvraHelperSetup() = delete;
};

using KelvraHelperSetupState = KelvraHelperSetup::State;

} // namespace kelvra
