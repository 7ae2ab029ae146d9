#pragma once
// The base of the engine screens' view models: the alert a failed operation leaves for its
// view (AlertPresenter shows it and clears it when dismissed) and a loading flag that the
// subclasses raise around their own work.

#include "Library/core/AlertState.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace kelvra {

class BaseViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasAlert READ hasAlert NOTIFY alertChanged)
    Q_PROPERTY(bool isLoading READ isLoading WRITE setLoading NOTIFY isLoadingChanged)

public:
    using Operation = std::function<QCoro::Task<void>()>;

    explicit BaseViewModel(QObject* parent = nullptr);

    const std::optional<AlertState>& alert() const { return m_alert; }
    bool hasAlert() const { return m_alert.has_value(); }
    // Replaces the shown alert; none clears it (what the view does when it is dismissed).
    void setAlert(std::optional<AlertState> alert);

    bool isLoading() const { return m_loading; }
    void setLoading(bool loading);

    // The failure of `action` becomes the alert, replacing any alert already shown.
    void presentError(std::exception_ptr error, const QString& action);
    void presentError(const std::exception& error, const QString& action);

    // Awaits `operation`; when it throws, its error becomes the alert of `action`. Never
    // throws. A cancellation is no failure the user needs to hear of: it leaves the alert
    // as it was. Leaves isLoading alone.
    QCoro::Task<void> runWithAlert(Operation operation, QString action);
    // The same, with the alert written on the view model's own thread whatever thread the
    // operation ended on.
    QCoro::Task<void> runWithAlertOnMain(Operation operation, QString action);

Q_SIGNALS:
    void alertChanged();
    void isLoadingChanged();

private:
    void presentFailure(std::exception_ptr error, const QString& action);

    std::optional<AlertState> m_alert;
    bool m_loading = false;
};

} // namespace kelvra
