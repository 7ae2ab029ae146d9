#pragma once
// A button that installs a missing piece of the tunnel (its configuration, or the tunnel
// host itself) through its model, shows the model's alert, and is disabled while the
// installation runs, so a second press cannot start a second one.

#include "ApplicationLibrary/dashboard/InstallExtensionModel.h"
#include "ApplicationLibrary/foundation/AccentPlainButton.h"

#include <QCoroTask>

namespace kelvra {

class InstallExtensionButton : public AccentPlainButton {
    Q_OBJECT

public:
    using Callback = InstallExtensionModel::Callback;
    using Install = InstallExtensionModel::Install;

    InstallExtensionButton(const QString& title, const QString& action, Install install, Callback callback, QWidget* parent = nullptr);

    InstallExtensionModel* alerts() const { return m_model; }
    QCoro::Task<void> run() { return m_model->run(); }

private:
    InstallExtensionModel* m_model;
};

} // namespace kelvra
