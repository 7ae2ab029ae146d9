#pragma once
// The detail page of one report: its files ("Files"; the metadata opens as a form, other
// files as text, a memory report's other files are listed without a link), a share control
// that packs the report as a ZIP archive ("Share", and "Share With Configuration" when the
// report holds its configuration) and "Delete". The crash and memory pages differ only in
// their report kind (CrashReportDetailView, OOMReportDetailView).

#include "ApplicationLibrary/tools/ReportDetailViewModel.h"

#include <QPointer>
#include <QWidget>

class QGridLayout;
class QLabel;
class QProgressBar;
class QToolButton;

namespace kelvra {

class GroupedForm;
class SharingServicePicker;

class ReportDetailView : public QWidget {
    Q_OBJECT

public:
    ReportDetailView(ExtensionEnvironments& environments, const EngineReport& report, QWidget* parent = nullptr);

    ReportDetailViewModel* model() const { return m_model; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void buildToolbar();
    QWidget* fileRow(const ReportFileRow& row) const;
    void presentShare();
    void dismiss();

    ReportDetailViewModel* m_model;
    QWidget* m_toolbar = nullptr;
    QToolButton* m_share = nullptr;
    QToolButton* m_delete = nullptr;
    GroupedForm* m_form = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_empty = nullptr;
    QPointer<SharingServicePicker> m_picker;
};

class CrashReportDetailView : public ReportDetailView {
    Q_OBJECT

public:
    CrashReportDetailView(ExtensionEnvironments& environments, const EngineReport& report, QWidget* parent = nullptr)
        : ReportDetailView(environments, report, parent)
    {
    }
};

class OOMReportDetailView : public ReportDetailView {
    Q_OBJECT

public:
    OOMReportDetailView(ExtensionEnvironments& environments, const EngineReport& report, QWidget* parent = nullptr)
        : ReportDetailView(environments, report, parent)
    {
    }
};

} // namespace kelvra
