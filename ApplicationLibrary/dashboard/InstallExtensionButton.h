#pragma once
// A button that installs a missing piece of the tunnel (its configuration, or the tunnel
// host itself), shows an alert when that fails, and then hands back to its caller through
// an awaited callback. It is disabled while its installation runs, so a second press
// cannot start a second one.

#include "ApplicationLibrary/foundation/AccentPlainButton.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace kelvra {

class BaseViewModel;

class InstallExtensionButton : public AccentPlainButton {
    Q_OBJECT

public:
    using Callback = std::function<QCoro::Task<void>()>;
    // Installs; an answer of its own (the host needs a reboot) becomes an alert, a throw the
    // failure alert, and only a success runs the callback.
    using Install = std::function<QCoro::Task<std::optional<QString>>()>;

    InstallExtensionButton(const QString& title, const QString& action, Install install, Callback callback, QWidget* parent = nullptr);

    BaseViewModel* alerts() const { return m_alerts; }
    QCoro::Task<void> run();

private:
    QString m_action;
    Install m_install;
    Callback m_callback;
    BaseViewModel* m_alerts;
};

} // namespace kelvra
