/*
 * Shows one of five pages, chosen afresh from the state of the environments and the coordinator.
 * Signals from both lead to refresh, which asks chooseContent for the page and replaces the
 * current widget only if the choice or its tunnel profile has changed. The coordinator and the
 * card configuration belong to this view and outlive the single pages, which receive them as
 * needed. Import requests take a separate path and open as a sheet over whatever page is showing.
 */
#include "ApplicationLibrary/dashboard/DashboardView.h"

#include "ApplicationLibrary/dashboard/ActiveDashboardView.h"
#include "ApplicationLibrary/dashboard/DashboardCardConfiguration.h"
#include "ApplicationLibrary/dashboard/DashboardProgress.h"
#include "ApplicationLibrary/dashboard/DashboardViewModel.h"
#include "ApplicationLibrary/dashboard/DashboardWords.h"
#include "ApplicationLibrary/dashboard/InstallProfileButton.h"
#include "ApplicationLibrary/dashboard/InstallSystemExtensionButton.h"
#include "ApplicationLibrary/dashboard/RemoteDashboardView.h"
#include "ApplicationLibrary/dashboard/WindowReturnWatch.h"
#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/foundation/GroupedForm.h"
#include "ApplicationLibrary/foundation/NavigationSheet.h"
#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "ApplicationLibrary/profiles/editors/NewProfileView.h"
#include "Library/core/Variant.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/RunningProfileStatus.h"

#include <QStackedLayout>

namespace kelvra {

DashboardView::DashboardView(ExtensionEnvironments& environments, EngineWindowContext context, QWidget* parent)
    : QWidget(parent)
    , m_environments(environments)
    , m_context(std::move(context))
    , m_coordinator(new DashboardViewModel(DashboardViewModel::Environment::standard(), this))
    , m_cardConfiguration(new DashboardCardConfiguration(this))
    , m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("dashboard.page"));
    AlertPresenter::attach(this, m_coordinator);
    connect(m_coordinator, &DashboardViewModel::systemExtensionInstalledChanged, this, &DashboardView::refresh);
    connect(m_coordinator, &DashboardViewModel::isLoadingChanged, this, &DashboardView::refresh);
    connect(new RunningProfileStatus(environments, this), &RunningProfileStatus::profileChanged, this, &DashboardView::refresh);
    connect(&environments, &ExtensionEnvironments::extensionProfileLoadingChanged, this, &DashboardView::refresh);
    // A switch to or from a remote engine reconnects the shared client.
    connect(environments.commandClient(), &CommandClient::isConnectedChanged, this, &DashboardView::refresh);
    connect(&environments, &ExtensionEnvironments::pendingImportRemoteProfileChanged, this, &DashboardView::presentImport);
    // The active dashboard reloads the profile list itself. Before it shows (no tunnel
    // configuration installed yet, or still loading) the list it will show is reloaded here:
    // the product stores its engine profile just before its first connect installs one.
    connect(&environments, &ExtensionEnvironments::profileUpdate, this, [this] {
        if (m_content != Content::active) {
            m_coordinator->reload();
        }
    });
    // The version serves as a change signal: the configuration reads the stored lists again when
    // it moves, and so picks up edits made through another instance.
    m_context.cardConfigurationVersion.onChange(this, [this] { m_cardConfiguration->load(); });
    new WindowReturnWatch(this, [this] {
        // The extension's state may have changed while the user was away from the window. A load
        // already under way is left to finish instead of being started twice.
        if (Variant::useSystemExtension && !m_coordinator->isLoading()) {
            m_coordinator->reload();
        }
    });
    // Puts a first page in place at once, before the view is shown or anything has been reloaded.
    refresh();
}

// Runs at each showing, not just the first. The coordinator gets its environments before the
// reload, and the import check is repeated because presentImport turns down requests that arrive
// while the view is hidden.
void DashboardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_coordinator->setEnvironments(&m_environments);
    m_coordinator->reload();
    presentImport();
}

// The order of the tests sets the priority. A missing system extension outranks everything, and a
// selected remote engine comes before the loading test, so waiting for the local tunnel does not
// hide the remote page. For example, with no extension needed, no remote server, nothing loading
// and no profile, the result is installProfile.
DashboardView::Content DashboardView::chooseContent() const
{
    if (Variant::useSystemExtension && !m_coordinator->systemExtensionInstalled()) {
        return Content::installSystemExtension;
    }
    if (m_environments.currentRemoteServer()) {
        return Content::remote;
    }
    // Either kind of loading is enough, even with a profile present: the active page then gives
    // way to the progress page and is built anew afterwards.
    if (m_environments.extensionProfileLoading() || m_coordinator->isLoading()) {
        return Content::loading;
    }
    if (m_environments.extensionProfile()) {
        return Content::active;
    }
    return Content::installProfile;
}

void DashboardView::refresh()
{
    const Content content = chooseContent();
    // The local dashboard is bound to one tunnel configuration.
    const bool sameProfile = content != Content::active || m_contentProfile == m_environments.extensionProfile();
    // m_built forces the first build, when m_content does not yet stand for a page that exists.
    if (m_built && content == m_content && m_contentWidget && sameProfile) {
        return;
    }
    m_built = true;
    m_content = content;
    if (m_contentWidget) {
        m_stack->removeWidget(m_contentWidget);
        // Deferred deletion matters because refresh can be reached from a handler that began in
        // the old page, such as an install button's; that code must be able to return first.
        m_contentWidget->deleteLater();
    }
    // Remembered for the comparison above, so that the next refresh can tell whether the active
    // page still fits the profile.
    m_contentProfile = m_environments.extensionProfile();
    m_contentWidget = makeContent(content);
    m_stack->addWidget(m_contentWidget);
    m_stack->setCurrentWidget(m_contentWidget);
}

QWidget* DashboardView::makeContent(Content content)
{
    switch (content) {
    case Content::installSystemExtension: {
        // The button receives a callback from the coordinator; the reload after an installation
        // leads back to refresh through the coordinator's signals.
        GroupedForm* form = groupedForm({ new InstallSystemExtensionButton(m_coordinator->reloadAfterHostInstall()) });
        form->setObjectName(QStringLiteral("dashboard.installSystemExtensionForm"));
        return form;
    }
    case Content::remote:
        return new RemoteDashboardView(m_environments, m_environments.commandClient(), m_cardConfiguration, m_context.pages);
    case Content::loading:
        return dashboardProgress();
    case Content::active:
        return new ActiveDashboardView(m_environments, m_environments.extensionProfile(), m_coordinator, m_cardConfiguration);
    case Content::installProfile: {
        GroupedForm* form = groupedForm({ new InstallProfileButton(m_coordinator->reloadAfterProfileInstall(m_environments)) });
        form->setObjectName(QStringLiteral("dashboard.installProfileForm"));
        return form;
    }
    }
    // Reached only by a value outside the enumerators; it gives every path a widget to return.
    return dashboardProgress();
}

// Called both when the pending request changes and when the view is shown, so it must tolerate
// repeated calls. An open sheet blocks a second one, and a request met while hidden stays pending
// until showEvent.
void DashboardView::presentImport()
{
    const std::optional<ImportRemoteProfileRequest>& request = m_environments.pendingImportRemoteProfile();
    if (!request || m_importSheet || !isVisible()) {
        return;
    }
    auto* form = new NewProfileView(m_environments, NewProfileView::ImportRequest { request->name, request->url });
    auto* sheet = new NavigationSheet(DashboardWords::standard(DashboardWords::importProfile), NavigationSheet::SheetSize::large, false, {}, form);
    sheet->setWindowTitle(DashboardWords::standard(DashboardWords::importProfile));
    auto* platformSheet = new PlatformSheet(sheet, PlatformSheetSize { 600, 560 }, this);
    platformSheet->setObjectName(QStringLiteral("dashboard.importSheet"));
    platformSheet->setAttribute(Qt::WA_DeleteOnClose);
    // The form only asks to be closed; the dismissal starts from the form, inside the sheet. With
    // the sheet as context, the connection ends when the sheet is destroyed.
    connect(form, &NewProfileView::dismissRequested, platformSheet, [form] { PlatformSheet::dismiss(form); });
    // finished is emitted for acceptance and rejection alike, so a cancelled import is cleared
    // too. A request left pending would bring the sheet up again at the next showing.
    connect(platformSheet, &QDialog::finished, this, [this] { m_environments.setPendingImportRemoteProfile(std::nullopt); });
    m_importSheet = platformSheet;
    // open returns at once, unlike exec, so the result is handled in the finished connection
    // above.
    platformSheet->open();
}

} // namespace kelvra
