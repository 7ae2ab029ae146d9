#pragma once
// The system HTTP proxy card: its header and a switch at the trailing edge. Only the
// user's flip of the switch calls the toggle action; a value read back from the engine is
// shown without calling it, so a read-back never writes the preference or restarts the
// service.

#include "ApplicationLibrary/dashboard/DashboardCardView.h"

#include <QCoroTask>

#include <functional>

namespace kelvra {

class FormSwitch;

class HTTPProxyCard : public DashboardCardView {
    Q_OBJECT

public:
    using Toggle = std::function<QCoro::Task<void>(bool)>;

    HTTPProxyCard(bool systemProxyEnabled, Toggle onToggle, QWidget* parent = nullptr);

    // Shows `enabled` without calling the toggle action.
    void setSystemProxyEnabled(bool enabled);
    bool systemProxyEnabled() const;
    FormSwitch* proxySwitch() const { return m_switch; }

private:
    FormSwitch* m_switch;
    Toggle m_onToggle;
};

} // namespace kelvra
