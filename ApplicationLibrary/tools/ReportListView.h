#pragma once
// A report list page: a "Reports" section of one row per report (newest first), each
// opening the report's detail page, "Empty" when there are none, a progress indicator until
// the first reload ends, and a toolbar. CrashReportListView ("Crash Report") offers
// "Delete All" while there are reports; OOMReportListView ("OOM Report") adds the memory-
// limit settings and the memory report trigger.

#include "ApplicationLibrary/tools/OOMReportListViewModel.h"
#include "ApplicationLibrary/tools/ReportListViewModel.h"

#include <QWidget>

class QComboBox;
class QMenu;
class QProgressBar;
class QToolButton;

namespace kelvra {

class FormSection;
class GroupedForm;
class ToggleSection;

class ReportListView : public QWidget {
    Q_OBJECT

public:
    ReportListViewModel* model() const { return m_model; }
    QToolButton* othersButton() const { return m_others; }

protected:
    ReportListView(ReportListViewModel* model, const QString& title, const QString& footer, QWidget* parent);

    void showEvent(QShowEvent* event) override;
    // Rebuilds the form and the toolbar from the model.
    void refresh();
    // The same at the next event-loop turn, once for any number of changes: a change can
    // come from a control that the rebuild replaces.
    void scheduleRefresh();
    // Sections below the reports.
    virtual void addSettings(GroupedForm* form) { Q_UNUSED(form); }
    virtual void buildToolbar();
    void addDeleteAll(QMenu* menu);

    QWidget* m_toolbar = nullptr;
    QToolButton* m_others = nullptr;

private:
    FormSection* reportsSection();

    ReportListViewModel* m_model;
    QString m_footer;
    GroupedForm* m_form = nullptr;
    QProgressBar* m_progress = nullptr;
    bool m_refreshScheduled = false;
};

class CrashReportListView : public ReportListView {
    Q_OBJECT

public:
    explicit CrashReportListView(ExtensionEnvironments& environments, QWidget* parent = nullptr);

protected:
    void buildToolbar() override;
};

class OOMReportListView : public ReportListView {
    Q_OBJECT

public:
    OOMReportListView(ExtensionEnvironments& environments, TunnelControl& tunnel, QWidget* parent = nullptr);

    OOMReportListViewModel* oomModel() const { return m_oomModel; }

protected:
    void addSettings(GroupedForm* form) override;
    void buildToolbar() override;

private:
    OOMReportListViewModel* m_oomModel;
};

} // namespace kelvra
