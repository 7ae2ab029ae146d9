/*
 * Shows one endpoint as a form that is thrown away and built anew whenever the view model signals
 * a change. rebuild looks the endpoint up by its tag, then statusSection and groupSection make the
 * rows, the latter through peerRow. Because the rows and the looked-up endpoint are short-lived,
 * click handlers that need a record capture a copy of it. Detail pages are created on the click
 * and go through push to the navigation stack. When an endpoint that was present is gone, rebuild
 * takes its page off the stack.
 */
#include "ApplicationLibrary/tailscale/TailscaleEndpointView.h"

#include "ApplicationLibrary/foundation/AccentPlainButton.h"
#include "ApplicationLibrary/foundation/FormRows.h"
#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/GroupedForm.h"
#include "ApplicationLibrary/foundation/NavigationLinks.h"
#include "ApplicationLibrary/foundation/NavigationStackCompat.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/qr/URLQRCodeSheet.h"
#include "ApplicationLibrary/settings/SymbolLabel.h"
#include "ApplicationLibrary/tailscale/TailscaleExitNodePickerView.h"
#include "ApplicationLibrary/tailscale/TailscalePeerBadges.h"
#include "ApplicationLibrary/tailscale/TailscalePeerView.h"
#include "ApplicationLibrary/tailscale/TailscaleRowParts.h"
#include "ApplicationLibrary/tailscale/TailscaleSSHLauncher.h"
#include "ApplicationLibrary/tailscale/TailscaleSSHPeerStore.h"
#include "ApplicationLibrary/tailscale/TailscaleStatusViewModel.h"

#include <QAction>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

namespace kelvra {
namespace {

using TailscaleRowParts::plainLabel;

// A link row whose page is made when it is followed, from the status of that moment.
NavigationLink* lazyLink(QWidget* label, std::function<void()> follow)
{
    // The link gets no page of its own; the click handler does the navigation. With `link` as the
    // context object, the connection ends together with the row.
    auto* link = new NavigationLink(label, static_cast<QWidget*>(nullptr));
    QObject::connect(link, &QAbstractButton::clicked, link, std::move(follow));
    return link;
}

QWidget* labelWithValue(const QString& title, const QString& symbol, const QString& value, const char* valueName)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(symbolLabel(title, symbol));
    // The stretch takes the spare width, which keeps the title at the left edge and the value at
    // the right.
    layout->addStretch(1);
    QLabel* text = plainLabel(value);
    FormTextStyle::makeSecondary(text);
    text->setObjectName(QString::fromLatin1(valueName));
    layout->addWidget(text);
    return row;
}

} // namespace

// `model` must not be null here, because the initialiser list already calls peerStore() on it.
// Afterwards it is reached through the QPointer m_model, which turns null when the model is
// destroyed.
TailscaleEndpointView::TailscaleEndpointView(TailscaleStatusViewModel* model, QString endpointTag, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_endpointTag(std::move(endpointTag))
    , m_launcher(new TailscaleSSHLauncher(this, model->peerStore()))
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("kelvra.tailscale.endpoint"));
    // The parameter endpointTag has been moved from by now, so the member is read instead.
    setWindowTitle(m_endpointTag);
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(model, &TailscaleStatusViewModel::endpointsChanged, this, &TailscaleEndpointView::rebuild);
    m_hadEndpoint = model->endpoint(m_endpointTag).has_value();
    rebuild();
}

void TailscaleEndpointView::open(QWidget* from, TailscaleStatusViewModel* model, const QString& endpointTag)
{
    if (auto* stack = NavigationStackCompat::of(from)) {
        // The page is created only once a stack is found, so there is nothing to free when there
        // is none.
        stack->push(new TailscaleEndpointView(model, endpointTag));
    }
}

// StrictMode makes malformed text invalid instead of letting QUrl repair it, and an address
// without a host is refused as well. A file path, for example, already fails the scheme test.
bool TailscaleEndpointView::opensAuthURL(const QString& authURL)
{
    const QUrl url(authURL, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

// Runs once from the constructor and again on each endpointsChanged. A model that has been
// destroyed counts as a missing endpoint.
void TailscaleEndpointView::rebuild()
{
    const auto endpoint = m_model ? m_model->endpoint(m_endpointTag) : std::nullopt;
    if (m_hadEndpoint && !endpoint) {
        // The endpoint left the status: so does its page.
        m_hadEndpoint = false;
        if (auto* stack = NavigationStackCompat::of(this)) {
            // Detail pages may lie on top of this one. With one peer page above it, the loop pops
            // that page, finds this one current and stops; the next pop then removes this page
            // itself.
            while (stack->depth() > 0 && stack->currentPage() != this) {
                stack->pop();
            }
            if (stack->depth() > 0 && stack->currentPage() == this) {
                stack->pop();
                // The page has left the stack, so no new form is built for it.
                return;
            }
        }
    }
    // Once set, the flag stays set until the endpoint disappears. A page opened before its
    // endpoint is known therefore shows an empty form and waits, instead of closing at the first
    // update.
    m_hadEndpoint = m_hadEndpoint || endpoint.has_value();
    // Read before m_form is replaced below; the first call has no form yet and takes 0.
    const int scroll = m_form ? m_form->verticalScrollBar()->value() : 0;
    if (m_form) {
        // Later: a context menu of one of its rows may be open right now.
        m_layout->removeWidget(m_form);
        m_form->hide();
        m_form->deleteLater();
    }
    m_form = new GroupedForm;
    m_form->setObjectName(QStringLiteral("kelvra.tailscale.endpoint.form"));
    if (endpoint) {
        m_form->add(statusSection(*endpoint));
        for (const TailscaleUserGroupData& group : endpoint->userGroups) {
            m_form->add(groupSection(*endpoint, group));
        }
    }
    m_layout->addWidget(m_form);
    m_form->verticalScrollBar()->setValue(scroll);
}

QWidget* TailscaleEndpointView::statusSection(const TailscaleEndpointData& endpoint)
{
    QList<QWidget*> rows;
    auto* state = new QWidget;
    auto* stateLayout = new QHBoxLayout(state);
    stateLayout->setContentsMargins(0, 0, 0, 0);
    stateLayout->setSpacing(6);
    stateLayout->addStretch(1);
    stateLayout->addWidget(TailscaleRowParts::dot(TailscaleRowParts::backendStateColor(endpoint.backendState)), 0, Qt::AlignVCenter);
    QLabel* stateText = plainLabel(endpoint.backendState.text());
    stateText->setObjectName(QStringLiteral("kelvra.tailscale.endpoint.stateText"));
    stateLayout->addWidget(stateText);
    QWidget* stateRow = selectableLabelRow(QStringLiteral("State"), QStringLiteral("power"), state);
    stateRow->setObjectName(QStringLiteral("kelvra.tailscale.endpoint.state"));
    rows.append(stateRow);

    // This Device and Exit Node need a running backend, while the login rows further down depend
    // only on the address.
    const bool running = endpoint.backendState.kind() == ZovavuTailscaleBackendState::Kind::running;
    if (running && endpoint.self_) {
        // Copied because `endpoint` refers to a local of rebuild, which is gone by the time the
        // row is clicked.
        const TailscalePeerData self = *endpoint.self_;
        const QString networkName = endpoint.networkName;
        // An endpoint with keyAuth set gets no logout on its device page.
        const bool canLogout = !endpoint.keyAuth;
        QPointer<TailscaleStatusViewModel> model = m_model;
        const QString tag = m_endpointTag;
        NavigationLink* link = lazyLink(labelWithValue(QStringLiteral("This Device"), QStringLiteral("laptopcomputer"),
                                            TailscaleStatusRecords::displayName(self), "kelvra.tailscale.endpoint.thisDeviceName"),
            [this, self, networkName, canLogout, model, tag] {
                push(new TailscalePeerView(self, tag, true, networkName, canLogout,
                    [model, tag] {
                        if (model) {
                            [[maybe_unused]] auto task = model->logout(tag);
                        }
                    },
                    model ? model->peerStore() : nullptr, model ? model->commandTarget() : nullptr));
            });
        link->setObjectName(QStringLiteral("kelvra.tailscale.endpoint.thisDevice"));
        rows.append(link);
    }
    if (running && TailscaleStatusRecords::hasExitNodeOptions(endpoint)) {
        // Without a chosen exit node the row still appears, with "Disabled" as its value.
        const QString current = endpoint.exitNode ? TailscaleStatusRecords::displayName(*endpoint.exitNode) : KelvraBundleWords::standard("Disabled");
        NavigationLink* link = lazyLink(labelWithValue(QStringLiteral("Exit Node"), QStringLiteral("arrow.triangle.turn.up.right.diamond"),
                                            current, "kelvra.tailscale.endpoint.exitNodeName"),
            [this] { push(new TailscaleExitNodePickerView(m_model, m_endpointTag)); });
        link->setObjectName(QStringLiteral("kelvra.tailscale.endpoint.exitNode"));
        rows.append(link);
    }
    // Both rows share this check, so an address that fails it is offered neither as a link nor as
    // a QR code.
    if (!endpoint.authURL.isEmpty() && opensAuthURL(endpoint.authURL)) {
        const QString url = endpoint.authURL;
        auto* openURL = new AccentPlainButton(symbolLabel(QStringLiteral("Open Auth URL"), QStringLiteral("arrow.up.forward.app")),
            [url] { QDesktopServices::openUrl(QUrl(url)); });
        openURL->setObjectName(QStringLiteral("kelvra.tailscale.endpoint.openAuthURL"));
        rows.append(openURL);
        auto* qr = new AccentPlainButton(symbolLabel(QStringLiteral("Open Auth URL as QR Code"), QStringLiteral("qrcode")),
            [this, url] { URLQRCodeSheet::present(this, url, KelvraBundleWords::standard("Auth URL")); });
        qr->setObjectName(QStringLiteral("kelvra.tailscale.endpoint.authURLQRCode"));
        rows.append(qr);
    }
    FormSection* section = headerSection(QStringLiteral("Status"), rows);
    section->setObjectName(QStringLiteral("kelvra.tailscale.endpoint.status"));
    return section;
}

QWidget* TailscaleEndpointView::groupSection(const TailscaleEndpointData& endpoint, const TailscaleUserGroupData& group)
{
    // A user without a display name is headed by the login name.
    auto* section = new FormSection(group.displayName.isEmpty() ? group.loginName : group.displayName);
    section->setObjectName(QStringLiteral("kelvra.tailscale.endpoint.group"));
    // The group sections share one object name; this property tells them apart.
    section->setProperty("userID", group.userID);
    for (const TailscalePeerData& peer : group.peers) {
        section->addRow(peerRow(endpoint, peer));
    }
    return section;
}

// Makes the link row for one device of a user. Its badges are computed here from the clock's
// current value, so they stay as they are until the next rebuild.
QWidget* TailscaleEndpointView::peerRow(const TailscaleEndpointData& endpoint, const TailscalePeerData& peer)
{
    const QString tag = m_endpointTag;
    QPointer<TailscaleStatusViewModel> model = m_model;
    NavigationLink* link = lazyLink(TailscaleRowParts::deviceLabel(peer, TailscalePeerBadges::badges(peer, TailscalePeerView::clock()())),
        [this, peer, tag, model] {
            // The same page class serves this device, but here it is told that the peer is another
            // one: no network name, no logout and an empty callback.
            push(new TailscalePeerView(
                peer, tag, false, QString(), false, {}, model ? model->peerStore() : nullptr, model ? model->commandTarget() : nullptr));
        });
    link->setObjectName(QStringLiteral("kelvra.tailscale.endpoint.peer"));
    link->setProperty("rowID", TailscaleStatusRecords::rowID(tag, peer));
    // This device can also be listed among its user's peers. Comparing stable IDs finds it there,
    // so that its row offers no SSH connection to itself.
    const bool isSelf = endpoint.self_ && endpoint.self_->stableID == peer.stableID;
    if (TailscaleStatusRecords::offersSSH(peer) && !isSelf) {
        // The peer and tag are captured by value, and both connections below use the view as
        // context, so the handler still works after the row is replaced.
        const auto connectVia = [this, peer, tag] { [[maybe_unused]] auto task = m_launcher->connectVia(peer, tag); };
        // This action is a child of the row and is deleted with it, which is why the menu below
        // gets an entry of its own.
        auto* connectSSH = new QAction(KelvraBundleWords::standard("Connect via SSH"), link);
        connectSSH->setObjectName(QStringLiteral("kelvra.tailscale.endpoint.connectSSH"));
        connect(connectSSH, &QAction::triggered, this, connectVia);
        link->addAction(connectSSH);
        // The menu runs no event loop inside the row and holds an entry of its own: a status
        // update replaces every row, also while the menu is open, and the entry still works.
        link->setContextMenuPolicy(Qt::CustomContextMenu);
        // `link` is used only while its own signal is being handled, to translate the click
        // position. The entry's handler doesn't touch it.
        connect(link, &QWidget::customContextMenuRequested, this, [this, link, connectVia](const QPoint& at) {
            auto* menu = new QMenu(this);
            // The menu belongs to the view, not the row, and deletes itself on closing; otherwise
            // each request would leave another menu behind until the view is destroyed.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            QAction* entry = menu->addAction(KelvraBundleWords::standard("Connect via SSH"));
            entry->setObjectName(QStringLiteral("kelvra.tailscale.endpoint.connectSSH"));
            connect(entry, &QAction::triggered, this, connectVia);
            menu->popup(link->mapToGlobal(at));
        });
    }
    return link;
}

// Takes ownership of `page`, which the callers create without a parent. If the view is in no
// navigation stack, nobody else would free the page, so it is deleted here.
void TailscaleEndpointView::push(QWidget* page)
{
    if (auto* stack = NavigationStackCompat::of(this)) {
        stack->push(page);
    } else {
        delete page;
    }
}

} // namespace kelvra
