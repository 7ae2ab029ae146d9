/*
 * Builds the crash and memory report list pages on a shared base that keeps a form and a toolbar
 * in step with a view model. A model change queues one rebuild, which empties both and fills them
 * again: the reports first, then the settings and toolbar entries that a derived page supplies
 * through virtual methods. Controls write to the model instead of changing the page, and a rebuild
 * shows the result. Choosing a row hands its report to the destination registered in the base
 * constructor.
 */
#include "ApplicationLibrary/tools/ReportListView.h"

#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/foundation/FormRows.h"
#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/GroupedForm.h"
#include "ApplicationLibrary/foundation/NavigationLinks.h"
#include "ApplicationLibrary/foundation/ToggleSection.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/tools/ReportDetailView.h"
#include "ApplicationLibrary/tools/ReportLabel.h"
#include "ApplicationLibrary/tools/ReportPageLayout.h"
#include "ApplicationLibrary/tools/ReportToolbar.h"
#include "Library/tunnel/ExtensionEnvironments.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvra {
namespace {

// Returned without a parent; the caller has to put it in a layout, which gives it one.
QLabel* footerLabel(const QString& english)
{
    auto* footer = new QLabel(KelvraBundleWords::standard(english));
    footer->setObjectName(QStringLiteral("kelvra.form.sectionFooter"));
    footer->setTextFormat(Qt::PlainText);
    footer->setWordWrap(true);
    footer->setFont(FormTextStyle::subheadline());
    FormTextStyle::makeSecondary(footer);
    FormTextStyle::alignLeading(footer);
    footer->setContentsMargins(16, 0, 16, 0);
    return footer;
}

} // namespace

// Takes over a model that the derived constructor has just created. It does not call refresh():
// virtual calls made here would not reach the derived buildToolbar() and addSettings(), so a
// derived constructor has to do it once its own members are set.
ReportListView::ReportListView(ReportListViewModel* model, const QString& title, const QString& footer, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_footer(footer)
{
    // From here on the model is destroyed together with the page.
    m_model->setParent(this);
    setWindowTitle(KelvraBundleWords::standard(title));
    const ReportPageLayout layout = ReportPageLayout::make(this, QStringLiteral("kelvra.reportList"));
    m_toolbar = layout.toolbar;
    m_form = layout.form;
    m_progress = layout.progress;

    // Handles the EngineReport values that the rows' links carry. The environments can be gone by
    // the time a row is chosen, and then there is no page to build.
    valueDestination<EngineReport>(this, [this](const EngineReport& report) -> QWidget* {
        if (!m_model->environments()) {
            return nullptr;
        }
        if (report.type == ReportType::crash) {
            return new CrashReportDetailView(*m_model->environments(), report);
        }
        // Every type other than crash ends here.
        return new OOMReportDetailView(*m_model->environments(), report);
    });
    // Connected to the queued form and not to refresh(), which would delete controls while one of
    // them may still be sending its signal.
    QObject::connect(m_model, &ReportListViewModel::changed, this, &ReportListView::scheduleRefresh);
    AlertPresenter::attach(this, m_model);
}

void ReportListView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each time the page comes on screen, also on return from a report.
    if (!event->spontaneous()) {
        // Nothing waits for this task; the page hears of the outcome through the model's signals.
        // Spontaneous events, such as restoring a minimized window, do not start it.
        [[maybe_unused]] auto task = m_model->appear();
    }
}

// Called by refresh() only after loading has ended, so "Empty" here means that there are no
// reports, not that they are still to come.
FormSection* ReportListView::reportsSection()
{
    auto* section = new FormSection(KelvraBundleWords::standard(QStringLiteral("Reports")));
    section->setObjectName(QStringLiteral("kelvra.reportList.reports"));
    // A local copy of the list keeps the loop steady whatever happens to the model's own list.
    const QList<EngineReport> reports = m_model->reports();
    if (reports.isEmpty()) {
        QLabel* empty = localizedLabel(QStringLiteral("Empty"));
        empty->setObjectName(QStringLiteral("kelvra.reportList.empty"));
        FormTextStyle::makeSecondary(empty);
        section->addRow(empty);
    }
    for (const EngineReport& report : reports) {
        // The link carries the whole report, and its type, EngineReport, ties it to the
        // destination set up in the constructor. The read state is fixed in the label, so a
        // changed one shows only after a rebuild.
        NavigationLink* link = valueLink(report, new ReportLabel(report.date, report.isRead, report.origin));
        link->setObjectName(QStringLiteral("kelvra.reportList.report.") + report.id);
        section->addRow(link);
    }
    // The footer sits below the section's box, as the design has it.
    section->layout()->addWidget(footerLabel(m_footer));
    return section;
}

// Rebuilds from nothing instead of updating rows, so widgets from an earlier pass must not be
// kept. While the model is loading the form stays empty and only the progress bar shows, but the
// toolbar is still built.
void ReportListView::refresh()
{
    m_progress->setVisible(m_model->isLoading());
    m_form->clear();
    if (!m_model->isLoading()) {
        m_form->add(reportsSection());
        addSettings(m_form);
    }
    ReportToolbar::clear(m_toolbar);
    // The old button went with the cleared toolbar. buildToolbar() may add none, and
    // othersButton() must then return null, not a deleted widget.
    m_others = nullptr;
    buildToolbar();
}

void ReportListView::scheduleRefresh()
{
    // Three changes in one event-loop turn queue a single rebuild: the first sets the flag and the
    // other two return here.
    if (m_refreshScheduled) {
        return;
    }
    m_refreshScheduled = true;
    // With the page as context object, Qt drops the queued call if the page is destroyed first.
    QMetaObject::invokeMethod(this, [this] {
        // Reset before the rebuild, so a change that arrives during it queues another one instead
        // of being lost.
        m_refreshScheduled = false;
        refresh();
    }, Qt::QueuedConnection);
}

// By default the toolbar stays empty.
void ReportListView::buildToolbar() { }

// Appends the entry to a menu that the derived page has already created; whether there is
// something to delete is for the caller to check.
void ReportListView::addDeleteAll(QMenu* menu)
{
    QAction* deleteAll = ReportToolbar::addItem(menu, QStringLiteral("Delete All"), QStringLiteral("trash.fill"), true);
    deleteAll->setObjectName(QStringLiteral("kelvra.reportList.deleteAll"));
    // The closure holds a guarded pointer, so an action triggered after the model is gone does
    // nothing.
    QPointer<ReportListViewModel> model(m_model);
    QObject::connect(deleteAll, &QAction::triggered, this, [model] {
        if (model) {
            [[maybe_unused]] auto task = model->deleteAll();
        }
    });
}

CrashReportListView::CrashReportListView(ExtensionEnvironments& environments, QWidget* parent)
    : ReportListView(new ReportListViewModel(environments, ReportType::crash), QStringLiteral("Crash Report"),
          QStringLiteral("You will receive a report when a crash occurs."), parent)
{
    setObjectName(QStringLiteral("kelvra.crashReports"));
    // By now virtual calls reach this class, so the first pass uses its own toolbar.
    refresh();
}

void CrashReportListView::buildToolbar()
{
    // Without reports there is nothing to delete, so no button is made and m_others stays null as
    // refresh() left it.
    if (model()->reports().isEmpty()) {
        return;
    }
    m_others = ReportToolbar::othersMenu(m_toolbar);
    QMenu* menu = m_others->menu();
#ifdef KELVRA_CRASH_TRIGGERS
    // Only in a build made to try crash reports end to end.
    QMenu* triggers = menu->addMenu(KelvraBundleWords::standard(QStringLiteral("Crash Triggers")));
    QPointer<ReportListViewModel> model(this->model());
    // Each action copies its own value of "native": false gives "Go Crash", true gives "Native
    // Crash".
    for (const bool native : { false, true }) {
        QAction* action = triggers->addAction(KelvraBundleWords::standard(native ? QStringLiteral("Native Crash") : QStringLiteral("Go Crash")));
        QObject::connect(action, &QAction::triggered, this, [model, native] {
            if (model) {
                [[maybe_unused]] auto task = model->triggerCrash(native);
            }
        });
    }
#endif
    addDeleteAll(menu);
}

// The cast is valid because this constructor itself passes an OOMReportListViewModel to the base.
// The typed pointer gives access to the settings that the base model type does not offer here.
OOMReportListView::OOMReportListView(ExtensionEnvironments& environments, TunnelControl& tunnel, QWidget* parent)
    : ReportListView(new OOMReportListViewModel(environments, tunnel), QStringLiteral("OOM Report"),
          QStringLiteral("When memory limit is enabled, you will receive a report if the service memory exceeds the limit. You can also "
                         "manually trigger report collection."),
          parent)
    , m_oomModel(static_cast<OOMReportListViewModel*>(model()))
{
    setObjectName(QStringLiteral("kelvra.oomReports"));
    // The base follows only the changed signal, so settings need their own connection. Both lead
    // to the same flag, and a change of reports and settings in one turn still costs one rebuild.
    QObject::connect(m_oomModel, &OOMReportListViewModel::settingsChanged, this, [this] { scheduleRefresh(); });
    refresh();
}

// The limit and "Kill Connections" depend on the first switch: while it is off the method returns
// after adding it, and the other two appear at the rebuild after it is turned on.
void OOMReportListView::addSettings(GroupedForm* form)
{
    QPointer<OOMReportListViewModel> model(m_oomModel);
    ToggleSection* enabled = toggleSection(QStringLiteral("Enable Memory Limit"),
        QStringLiteral("Provide a soft memory limit for the service. The service will perform multiple processes to try to stay within this "
                       "memory limit."),
        // The first row carries the "Settings" header.
        m_oomModel->oomKillerEnabled(), QStringLiteral("Settings"), immediateChange([model](bool on) {
            if (model) {
                model->setOomKillerEnabled(on);
            }
        }));
    enabled->setObjectName(QStringLiteral("kelvra.oomReports.enabled"));
    form->add(enabled);
    if (!m_oomModel->oomKillerEnabled()) {
        return;
    }
    auto* picker = new QComboBox;
    picker->setObjectName(QStringLiteral("kelvra.oomReports.limit"));
    for (const int megabytes : OOMReportListViewModel::memoryLimitChoices()) {
        // Each item carries its number of megabytes as data, so the label can be worded or
        // translated freely without affecting what is stored.
        picker->addItem(OOMReportListViewModel::memoryLimitLabel(megabytes), megabytes);
    }
    // Looks the current limit up by value. A limit that is not among the choices gives -1, and the
    // box then shows no selection.
    picker->setCurrentIndex(picker->findData(m_oomModel->oomMemoryLimitMB()));
    // activated is sent for a choice by the user only, so setting the index in code never writes
    // back to the model.
    QObject::connect(picker, &QComboBox::activated, this, [model, picker](int index) {
        if (model) {
            model->setOomMemoryLimitMB(picker->itemData(index).toInt());
        }
    });
    QWidget* row = hiddenLabelsRow(KelvraBundleWords::standard(QStringLiteral("Memory Limit")), picker);
    auto* limitSection = new FormSection;
    limitSection->addRow(row);
    form->add(limitSection);
    ToggleSection* kill = toggleSection(QStringLiteral("Kill Connections"),
        QStringLiteral("Kill all connections to free memory when the service memory exceeds the limit."), m_oomModel->oomKillerKillConnections(),
        std::nullopt, immediateChange([model](bool on) {
            if (model) {
                model->setOomKillerKillConnections(on);
            }
        }));
    kill->setObjectName(QStringLiteral("kelvra.oomReports.killConnections"));
    form->add(kill);
}

// The model decides which toolbar applies. With fetchMenu the menu exists even without reports and
// then holds just the fetch entry; "Delete All" joins it, as the last entry, once there are
// reports.
void OOMReportListView::buildToolbar()
{
    const OOMReportListViewModel::Toolbar kind = m_oomModel->toolbar();
    if (kind == OOMReportListViewModel::Toolbar::none) {
        return;
    }
    m_others = ReportToolbar::othersMenu(m_toolbar);
    QMenu* menu = m_others->menu();
    if (kind == OOMReportListViewModel::Toolbar::fetchMenu) {
        QAction* fetch = ReportToolbar::addItem(menu, QStringLiteral("Fetch Memory Report"), QStringLiteral("memorychip"));
        fetch->setObjectName(QStringLiteral("kelvra.oomReports.fetch"));
        QPointer<OOMReportListViewModel> model(m_oomModel);
        QObject::connect(fetch, &QAction::triggered, this, [model] {
            if (model) {
                [[maybe_unused]] auto task = model->fetchMemoryReport();
            }
        });
    }
    if (!m_oomModel->reports().isEmpty()) {
        addDeleteAll(menu);
    }
}

} // namespace kelvra
