#pragma once
// The installation behind a button that installs a missing piece of the tunnel (its
// configuration, or the tunnel host itself): an answer of the installation's own (the host
// needs a reboot) becomes the alert, a throw the failure alert of the button's action, and
// only a success runs the callback, which hands back to the button's owner. isLoading is
// true while the installation runs, and a run asked for meanwhile does nothing.

#include "ApplicationLibrary/foundation/BaseViewModel.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace kelvra {

class InstallExtensionModel : public BaseViewModel {
    Q_OBJECT

public:
    using Callback = std::function<QCoro::Task<void>()>;
    using Install = std::function<QCoro::Task<std::optional<QString>>()>;

    InstallExtensionModel(QString action, Install install, Callback callback, QObject* parent = nullptr);

    // The two installations the dashboard offers.
    static QCoro::Task<std::optional<QString>> installTunnelProfile();
    static QCoro::Task<std::optional<QString>> installTunnelHost();

    // Never throws.
    QCoro::Task<void> run();

private:
    QString m_action;
    Install m_install;
    Callback m_callback;
};

} // namespace kelvra
