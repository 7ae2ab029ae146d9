/*
 * Builds the tools page once in the constructor and then keeps it current through small sync
 * methods, which signals and showEvent() call again. Endpoint changes rebuild the endpoint rows, a
 * change of remote server shows or hides the Debug section, and the settings model feeds the flag
 * row. The SSH menu is made anew at each request from the endpoints known at that moment, and its
 * choice goes through quickConnect() to the launcher. The environments and the tunnel are kept by
 * pointer in the callbacks, so they have to outlive the page.
 */
#include "ApplicationLibrary/tools/ToolsView.h"

#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/foundation/FormRows.h"
#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/GroupedForm.h"
#include "ApplicationLibrary/foundation/LocalizedBoolText.h"
#include "ApplicationLibrary/foundation/NavigationLinks.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/settings/SettingViewModel.h"
#include "ApplicationLibrary/settings/SymbolLabel.h"
#include "ApplicationLibrary/tailscale/TailscaleEndpointView.h"
#include "ApplicationLibrary/tailscale/TailscaleSSHLauncher.h"
#include "ApplicationLibrary/tailscale/TailscaleStatusViewModel.h"
#include "ApplicationLibrary/tools/NetworkQualityView.h"
#include "ApplicationLibrary/tools/PlainTextLabel.h"
#include "ApplicationLibrary/tools/ReportListView.h"
#include "ApplicationLibrary/tools/STUNTestView.h"
#include "ApplicationLibrary/tools/TailscaleStatusObserver.h"
#include "Library/storage/ReportManager.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/TunnelControl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace kelvra {

ToolsView::ToolsView(ExtensionEnvironments& environments, TunnelControl& tunnel, ControlledServer remoteServer, TailscaleSSHPeerStore* peerStore,
    QWidget* parent)
    : QWidget(parent)
    , m_settings(new SettingViewModel(this))
    , m_tailscale(new TailscaleStatusViewModel(&environments.commandTarget(), this))
    , m_launcher(new TailscaleSSHLauncher(this, peerStore))
    , m_remoteServer(std::move(remoteServer))
{
    m_tailscale->setPeerStore(peerStore);
    // The Debug section and the status stream ask the same question.
    TunnelControl* control = &tunnel;
    // The observer gets functions instead of values, so it can ask for the present state whenever
    // it needs it. An empty m_remoteServer is turned into "no remote server" here, because calling
    // an empty std::function throws.
    m_observer = new TailscaleStatusObserver(m_tailscale, [this] { return m_remoteServer ? m_remoteServer() : std::nullopt; },
        [control] { return control->status(); }, this);
    connect(&tunnel, &TunnelControl::statusChanged, m_observer, &TailscaleStatusObserver::localStatusChanged);
    connect(&environments, &ExtensionEnvironments::currentRemoteServerChanged, this, [this] {
        m_observer->remoteServerChanged();
        syncDebug();
    });

    setObjectName(QStringLiteral("kelvra.tools"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new GroupedForm;
    layout->addWidget(form);

    // The section has to exist before endpointsChanged is connected, as syncEndpoints() uses it
    // without a null check.
    m_endpoints = new FormSection(KelvraBundleWords::standard(QStringLiteral("Endpoints")));
    m_endpoints->setObjectName(QStringLiteral("kelvra.tools.endpoints"));
    form->add(m_endpoints);
    connect(m_tailscale, &TailscaleStatusViewModel::endpointsChanged, this, &ToolsView::syncEndpoints);
    AlertPresenter::attach(this, m_tailscale);

    ExtensionEnvironments* engine = &environments;
    NavigationLink* quality = destinationLink([engine] { return new NetworkQualityView(engine); },
        symbolLabel(QStringLiteral("Network Quality"), QStringLiteral("network")));
    quality->setObjectName(QStringLiteral("kelvra.tools.networkQuality"));
    NavigationLink* stun = destinationLink([engine] { return new STUNTestView(engine); },
        symbolLabel(QStringLiteral("STUN Test"), QStringLiteral("arrow.triangle.swap")));
    stun->setObjectName(QStringLiteral("kelvra.tools.stunTest"));
    form->add(headerSection(QStringLiteral("Network"), QList<QWidget*> { quality, stun }));

    QWidget* crash = reportLink(QStringLiteral("Crash Report"), QStringLiteral("ladybug.fill"), environments.crashReportManager(),
        [engine] { return new CrashReportListView(*engine); });
    crash->setObjectName(QStringLiteral("kelvra.tools.crashReport"));
    QWidget* oom = reportLink(QStringLiteral("OOM Report"), QStringLiteral("memorychip"), environments.oomReportManager(),
        [engine, control] { return new OOMReportListView(*engine, *control); });
    oom->setObjectName(QStringLiteral("kelvra.tools.oomReport"));
    auto* flagCell = new QWidget;
    auto* flagLayout = new QHBoxLayout(flagCell);
    flagLayout->setContentsMargins(0, 0, 0, 0);
    flagLayout->addStretch(1);
    m_flag = plainTextLabel(QString());
    m_flag->setObjectName(QStringLiteral("kelvra.tools.flagValue"));
    m_flag->setFont(FormTextStyle::monospacedCaption());
    m_flag->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_flag->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    flagLayout->addWidget(m_flag);
    QWidget* flag = selectableLabelRow(QStringLiteral("Taiwan Flag Available"), QStringLiteral("touchid"), flagCell);
    flag->setObjectName(QStringLiteral("kelvra.tools.flag"));
    m_debug = headerSection(QStringLiteral("Debug"), QList<QWidget*> { crash, oom, flag });
    m_debug->setObjectName(QStringLiteral("kelvra.tools.debug"));
    form->add(m_debug);

    // Both signals lead to the same method, which reads the model afresh, so the order in which
    // they arrive does not matter.
    connect(m_settings, &SettingViewModel::isLoadingChanged, this, &ToolsView::syncFlag);
    connect(m_settings, &SettingViewModel::taiwanFlagAvailableChanged, this, &ToolsView::syncFlag);
    // The page is not visible yet, so this call can show the "Loading..." text but cannot start
    // the load; showEvent() calls it again for that.
    syncFlag();
    syncDebug();
    syncEndpoints();
}

void ToolsView::syncEndpoints()
{
    // Rows are rebuilt from scratch on every change instead of being matched to the new list.
    // Deleting a link also ends its connections and deletes an SSH menu still open on it, since
    // that menu is its child.
    for (QWidget* row : m_endpoints->rows()) {
        delete row;
    }
    const QList<TailscaleEndpointData>& endpoints = m_tailscale->endpoints();
    m_endpoints->setVisible(!endpoints.isEmpty());
    for (const TailscaleEndpointData& endpoint : endpoints) {
        QWidget* label = symbolLabel(QStringLiteral("Tailscale"), QStringLiteral("point.3.filled.connected.trianglepath.dotted"));
        // A single endpoint needs no tag to be told apart. With the tags "home" and "work", the
        // untranslated rows read "Tailscale: home" and "Tailscale: work".
        if (endpoints.size() > 1) {
            // The tag is a name of the configuration, shown as it is.
            label->findChild<QLabel*>(QString::fromLatin1(FormRowNames::title))
                ->setText(KelvraBundleWords::standard(QStringLiteral("Tailscale: %1")).arg(endpoint.endpointTag));
        }
        auto* link = new NavigationLink(label, static_cast<QWidget*>(nullptr));
        link->setObjectName(QStringLiteral("kelvra.tools.endpoint"));
        link->setProperty("endpointTag", endpoint.endpointTag);
        // The handler runs long after this loop, when the list behind the endpoint reference may
        // have been replaced, so it keeps its own copy of the tag and a guarded pointer to the
        // model.
        QPointer<TailscaleStatusViewModel> model = m_tailscale;
        const QString tag = endpoint.endpointTag;
        connect(link, &QAbstractButton::clicked, this, [this, model, tag] {
            if (model) {
                TailscaleEndpointView::open(this, model, tag);
            }
        });
        link->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(link, &QWidget::customContextMenuRequested, this, [this, link](const QPoint& at) {
            QMenu* menu = sshMenu(link);
            // A menu that never opens never closes either, so WA_DeleteOnClose would not free it;
            // it is deleted by hand.
            if (menu->isEmpty()) {
                delete menu;
                return;
            }
            // popup() returns at once, while the menu is still open, so the menu has to delete
            // itself when it closes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(link->mapToGlobal(at));
        });
        m_endpoints->addRow(link);
    }
}

QList<SSHPeerInfo> ToolsView::sshPeerInfos() const { return ToolsSSHMenu::sshPeerInfos(m_tailscale->endpoints()); }

QMenu* ToolsView::sshMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("kelvra.tools.sshMenu"));
    // The caller may choose a parent other than this page, so the menu can outlive it; the guarded
    // pointer then makes a click do nothing.
    QPointer<ToolsView> self(this);
    ToolsSSHMenu::fill(menu, sshPeerInfos(), [self](const SSHPeerInfo& info) {
        if (self) {
            self->quickConnect(info);
        }
    });
    return menu;
}

void ToolsView::quickConnect(const SSHPeerInfo& info)
{
    // The task is dropped on purpose: a QCoro coroutine goes on running after its task object is
    // destroyed, and nothing here waits for the result.
    [[maybe_unused]] auto task = m_launcher->connectVia(info.peer, info.endpointTag);
}

bool ToolsView::remoteServerControlled() const { return m_remoteServer && m_remoteServer().has_value(); }

// The badge follows the manager's unread count: 3 shows "3", while 0 hides it. Without a manager
// the count is taken as 0 and nothing is connected, so the badge stays hidden.
QWidget* ToolsView::reportLink(const QString& title, const QString& symbol, ReportManager* manager, const std::function<QWidget*()>& destination)
{
    QWidget* label = symbolLabel(title, symbol);
    QLabel* badge = plainTextLabel(QString());
    badge->setObjectName(QStringLiteral("kelvra.tools.badge"));
    badge->setFont(FormTextStyle::monospacedCaption());
    // The cast is unchecked: it relies on symbolLabel() laying its label out in a QHBoxLayout.
    static_cast<QHBoxLayout*>(label->layout())->addWidget(badge);
    const auto sync = [badge, manager] {
        const int count = manager ? manager->unreadCount() : 0;
        badge->setText(QString::number(count));
        badge->setVisible(count > 0);
    };
    sync();
    if (manager) {
        // The badge is the connection's context, so the captured pointer is not used after the
        // badge is gone.
        connect(manager, &ReportManager::reportsChanged, badge, sync);
    }
    return destinationLink(destination, label);
}

void ToolsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Both are asked again at each show: the remote server may have changed meanwhile, and
    // isVisible() is true by now, which lets syncFlag() start the load.
    syncDebug();
    syncFlag();
    m_observer->appeared();
}

void ToolsView::syncDebug() { m_debug->setVisible(!remoteServerControlled()); }

void ToolsView::syncFlag()
{
    if (m_settings->isLoading()) {
        m_flag->setText(KelvraBundleWords::standard(QStringLiteral("Loading...")));
        // The value loads the first time its "Loading..." is on screen, on a later turn of the
        // event loop: the test draws text, which the first time looks through the system's
        // fonts, and the page is drawn first.
        if (!m_flagLoadStarted && isVisible()) {
            // The mark is never cleared, so one page starts at most one load, however often it is
            // shown.
            m_flagLoadStarted = true;
            // The model is the timer's context: if it is destroyed before the timer fires, the
            // call is dropped.
            QTimer::singleShot(0, m_settings, [settings = m_settings] { [[maybe_unused]] auto task = settings->load(); });
        }
        return;
    }
    m_flag->setText(localizedBoolText(m_settings->taiwanFlagAvailable()));
}

} // namespace kelvra
