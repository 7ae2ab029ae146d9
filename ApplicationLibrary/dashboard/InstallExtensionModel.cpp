#include "ApplicationLibrary/dashboard/InstallExtensionModel.h"

#include "ApplicationLibrary/dashboard/DashboardWords.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/SystemExtension.h"

#include <QPointer>

namespace kelvra {

InstallExtensionModel::InstallExtensionModel(QString action, Install install, Callback callback, QObject* parent)
    : BaseViewModel(parent), m_action(std::move(action)), m_install(std::move(install)), m_callback(std::move(callback))
{
}

QCoro::Task<std::optional<QString>> InstallExtensionModel::installTunnelProfile()
{
    co_await ExtensionProfile::install();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> InstallExtensionModel::installTunnelHost()
{
    const std::optional<int> result = co_await SystemExtension::install(false, false);
    if (result == int(SystemExtension::willCompleteAfterReboot)) {
        co_return DashboardWords::standard(DashboardWords::needReboot);
    }
    co_return std::nullopt;
}

QCoro::Task<void> InstallExtensionModel::run()
{
    if (isLoading()) {
        co_return;
    }
    QPointer<InstallExtensionModel> self(this);
    // The callables live in this frame: a coroutine lambda's captures belong to its closure, and
    // the page reload that a finished installation causes deletes the button and this model
    // while they still run.
    const Install install = m_install;
    const Callback callback = m_callback;
    setLoading(true);
    std::optional<QString> notice;
    try {
        notice = co_await install();
    } catch (...) {
        if (self) {
            setLoading(false);
            presentError(std::current_exception(), m_action);
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    setLoading(false);
    if (notice) {
        setAlert(AlertState::fromErrorMessage(*notice));
    }
    if (callback) {
        co_await callback();
    }
}

} // namespace kelvra
