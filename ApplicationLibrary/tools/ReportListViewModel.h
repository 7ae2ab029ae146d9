#pragma once
// The state of a report list page: the manager's current reports (read afresh each time),
// a loading flag that ends with the first reload, reload on each visit and delete-all.
// Memory reports add their settings and trigger (OOMReportListViewModel). Main thread.

#include "Library/core/AlertState.h"
#include "Library/storage/EngineReport.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

namespace kelvra {

class ExtensionEnvironments;
class ReportManager;

class ReportListViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)

public:
    ReportListViewModel(ExtensionEnvironments& environments, ReportType type, QObject* parent = nullptr);

    ReportType type() const { return m_type; }
    QList<EngineReport> reports() const;
    bool isLoading() const { return m_isLoading; }
    ExtensionEnvironments* environments() const;

    const std::optional<AlertState>& alert() const { return m_alert; }
    void setAlert(std::optional<AlertState> alert);

    // Each time the page comes on screen: reload, then the list shows.
    virtual QCoro::Task<void> appear();
    QCoro::Task<void> deleteAll();
    // The follow-up of a report trigger: one second later the list is read again, so a
    // report the engine has just written shows.
    QCoro::Task<void> reloadAfterTrigger();

#ifdef KELVRA_CRASH_TRIGGERS
    // Asks the running tunnel host to crash (`native`: as a native crash would); a failure
    // is dropped, and the list is read again a second later.
    QCoro::Task<void> triggerCrash(bool native);
#endif

    static constexpr std::chrono::milliseconds triggerReloadDelay { 1000 };

Q_SIGNALS:
    // The reports or the loading flag changed.
    void changed();
    void alertChanged();

protected:
    ReportManager* manager() const;
    void finishLoading();

private:
    QPointer<ExtensionEnvironments> m_environments;
    ReportType m_type;
    bool m_isLoading = true;
    std::optional<AlertState> m_alert;
};

} // namespace kelvra
