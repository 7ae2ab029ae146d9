/*
 * Builds the page of a single device from a copy of its peer data, taken once in the constructor;
 * its rows are not rebuilt afterwards. What changes later is the copy marks, the ping section and
 * the SSH prompt that the launcher shows. Each copyable row registers its button in m_copyButtons,
 * and syncCopyButtons() draws them all from m_copiedAddress, which copy() sets and a scheduled
 * reset clears. The ping view model belongs to the page, so hideEvent() can stop it even though a
 * separate section displays it.
 */
#include "ApplicationLibrary/tailscale/TailscalePeerView.h"

#include "ApplicationLibrary/foundation/AccentPlainButton.h"
#include "ApplicationLibrary/foundation/FormRows.h"
#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/GroupedForm.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/foundation/RelativeDateFormat.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/tailscale/TailscaleRowParts.h"
#include "ApplicationLibrary/settings/SettingsRows.h"
#include "ApplicationLibrary/settings/SymbolLabel.h"
#include "ApplicationLibrary/tailscale/TailscalePingSection.h"
#include "ApplicationLibrary/tailscale/TailscalePingViewModel.h"
#include "ApplicationLibrary/tailscale/TailscaleSSHLauncher.h"
#include "ApplicationLibrary/tailscale/TailscaleSSHPeerStore.h"
#include "Library/engine/ZovavuFormat.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvra {
namespace {

using TailscaleRowParts::plainLabel;

// The first pair of parentheses fetches the shared clock function and the second calls it, so a
// replaced clock takes effect on the next text made. The text is computed once and does not
// advance while the page stays open.
QString relative(qint64 moment)
{
    return RelativeDateFormat::format(QDateTime::fromSecsSinceEpoch(moment), QDateTime::fromSecsSinceEpoch(TailscalePeerView::clock()()),
        TailscaleRowParts::wordsLocale());
}

} // namespace

// Returns a reference to a single function shared by all pages, so assigning to it replaces the
// clock for each of them. It must not be set to an empty function, since relative() calls it
// without a check.
std::function<qint64()>& TailscalePeerView::clock()
{
    static std::function<qint64()> now = [] { return QDateTime::currentSecsSinceEpoch(); };
    return now;
}

TailscalePeerView::TailscalePeerView(TailscalePeerData peer, QString endpointTag, bool isSelf, QString networkName, bool canLogout,
    std::function<void()> onLogout, TailscaleSSHPeerStore* peerStore, QWidget* parent)
    : QWidget(parent)
    , m_peer(std::move(peer))
    , m_endpointTag(std::move(endpointTag))
    , m_isSelf(isSelf)
    , m_ping(new TailscalePingViewModel(this))
    , m_launcher(new TailscaleSSHLauncher(this, peerStore))
    , m_schedule([](std::chrono::milliseconds delay, QObject* context, std::function<void()> reset) {
        // With a context object, Qt drops the timer when that object is destroyed, so the reset
        // does not run for a page that is gone.
        QTimer::singleShot(delay, context, std::move(reset));
    })
{
    setObjectName(QStringLiteral("kelvra.tailscale.peer"));
    // The subtitle has no place of its own in the stack's bar, so it follows the title.
    setWindowTitle(TailscaleStatusRecords::displayName(m_peer) + QStringLiteral(" — ")
        + (m_peer.online ? KelvraBundleWords::standard("Connected") : KelvraBundleWords::standard("Not Connected")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new GroupedForm;
    layout->addWidget(form);

    // An empty callback counts as no permission, so a button that could do nothing is not offered.
    const bool logout = canLogout && onLogout;
    // The section appears just for this machine and only if it would have at least one row: a name
    // without logout gives one row, neither gives no section.
    if (m_isSelf && (!networkName.isEmpty() || logout)) {
        QList<QWidget*> rows;
        if (!networkName.isEmpty()) {
            rows.append(copyableRow(networkName, QStringLiteral("Network")));
        }
        if (logout) {
            rows.append(destructiveSymbolButton(QStringLiteral("Log out"), QStringLiteral("rectangle.portrait.and.arrow.right"), onLogout,
                QStringLiteral("kelvra.tailscale.peer.logout")));
        }
        FormSection* network = headerSection(QStringLiteral("Network"), rows);
        network->setObjectName(QStringLiteral("kelvra.tailscale.peer.network"));
        form->add(network);
    }

    QList<QWidget*> addresses;
    if (!m_peer.dnsName.isEmpty()) {
        addresses.append(copyableRow(ZovavuFormatFQDN(m_peer.dnsName), QStringLiteral("MagicDNS")));
    }
    if (!m_peer.hostName.isEmpty()) {
        addresses.append(copyableRow(m_peer.hostName, KelvraBundleWords::standard("Hostname")));
    }
    for (const QString& address : m_peer.tailscaleIPs) {
        // A colon occurs in IPv6 text and not in dotted IPv4 text, so it is enough to pick the
        // caption.
        addresses.append(copyableRow(address, address.contains(QLatin1Char(':')) ? QStringLiteral("IPv6") : QStringLiteral("IPv4")));
    }
    FormSection* addressSection = headerSection(QStringLiteral("Tailscale Addresses"), addresses);
    addressSection->setObjectName(QStringLiteral("kelvra.tailscale.peer.addresses"));
    form->add(addressSection);

    // The check for an empty list also guards first() below, which needs at least one element.
    // Only the first address is pinged, even if the peer has several.
    if (!m_isSelf && m_peer.online && !m_peer.tailscaleIPs.isEmpty()) {
        form->add(new TailscalePingSection(m_ping, m_endpointTag, m_peer.tailscaleIPs.first()));
    }

    FormSection* details = headerSection(QStringLiteral("Details"), detailRows());
    details->setObjectName(QStringLiteral("kelvra.tailscale.peer.details"));
    form->add(details);
    // The copy buttons have no icon until this call, so it has to come after the last
    // copyableRow().
    syncCopyButtons();
}

// Collects the rows from top to bottom. The key expiry row is always there, while the others
// depend on the data, so the section is never empty. Object names are set through rows.last(),
// which therefore must directly follow the append it belongs to.
QList<QWidget*> TailscalePeerView::detailRows()
{
    QList<QWidget*> rows;
    // The expired flag is checked before the timestamp. A positive timestamp is shown as relative
    // time however far off it is, without the 30-day limit that the badges use.
    if (m_peer.expired) {
        rows.append(detailRow(QStringLiteral("Key Expiry"), QStringLiteral("key"), KelvraBundleWords::standard("Expired"), KelvraColors::danger()));
    } else if (m_peer.keyExpiry <= 0) {
        rows.append(detailRow(QStringLiteral("Key Expiry"), QStringLiteral("key"), KelvraBundleWords::standard("Disabled"), FormTextStyle::secondary(palette())));
    } else {
        rows.append(detailRow(QStringLiteral("Key Expiry"), QStringLiteral("key"), relative(m_peer.keyExpiry), std::nullopt));
    }
    rows.last()->setObjectName(QStringLiteral("kelvra.tailscale.peer.keyExpiry"));
    if (!m_peer.os.isEmpty()) {
        rows.append(detailRow(QStringLiteral("OS"), QStringLiteral("desktopcomputer"), m_peer.os, std::nullopt));
        rows.last()->setObjectName(QStringLiteral("kelvra.tailscale.peer.os"));
    }
    // An online peer has no use for this row, and a time of 0 or less would otherwise show as a
    // moment around 1970.
    if (!m_peer.online && m_peer.lastSeen > 0) {
        rows.append(detailRow(QStringLiteral("Last Seen"), QStringLiteral("clock"), relative(m_peer.lastSeen), std::nullopt));
        rows.last()->setObjectName(QStringLiteral("kelvra.tailscale.peer.lastSeen"));
    }
    // A peer can be both in use and on offer; the role in use then wins, and the row says "Active"
    // rather than "Available".
    if (m_peer.exitNode || m_peer.exitNodeOption) {
        rows.append(detailRow(QStringLiteral("Exit Node"), QStringLiteral("arrow.triangle.turn.up.right.diamond"),
            m_peer.exitNode ? KelvraBundleWords::standard("Active") : KelvraBundleWords::standard("Available"), std::nullopt));
        rows.last()->setObjectName(QStringLiteral("kelvra.tailscale.peer.exitNode"));
    }
    if (m_peer.shareeNode) {
        rows.append(detailRow(QStringLiteral("Shared in"), QStringLiteral("person.crop.circle.badge.exclamationmark"), KelvraBundleWords::standard("Yes"), std::nullopt));
        rows.last()->setObjectName(QStringLiteral("kelvra.tailscale.peer.sharing"));
    }
    if (!m_peer.sshHostKeys.isEmpty()) {
        // Connecting needs another device that is online and has an address. If one of these
        // fails, as for this machine or an offline peer, the row only states that SSH is available
        // and cannot be clicked.
        if (m_peer.online && !m_isSelf && !m_peer.tailscaleIPs.isEmpty()) {
            auto* label = new QWidget;
            auto* layout = new QHBoxLayout(label);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(symbolLabel(QStringLiteral("Connect via SSH"), QStringLiteral("terminal")));
            layout->addStretch(1);
            auto* chevron = new QLabel;
            chevron->setPixmap(KelvraIcons::icon(QStringLiteral("chevron.right")).pixmap(10, 10));
            layout->addWidget(chevron);
            // The handler passes the page's own m_peer, which lives as long as the page, so
            // nothing has to be captured by value.
            auto* button = new AccentPlainButton(label, [this] { m_launcher->showPrompt(m_peer, m_endpointTag); });
            button->setObjectName(QStringLiteral("kelvra.tailscale.peer.connectSSH"));
            rows.append(button);
        } else {
            rows.append(detailRow(QStringLiteral("SSH"), QStringLiteral("terminal"), KelvraBundleWords::standard("Available"), std::nullopt));
            rows.last()->setObjectName(QStringLiteral("kelvra.tailscale.peer.ssh"));
        }
    }
    return rows;
}

QWidget* TailscalePeerView::detailRow(const QString& title, const QString& symbol, const QString& value, std::optional<QColor> color)
{
    QLabel* text = plainLabel(value);
    text->setObjectName(QStringLiteral("kelvra.tailscale.peer.value"));
    QWidget* row = selectableLabelRow(title, symbol, text);
    // Without a colour the text keeps the look the row gave it; only the expired and disabled key
    // states pass one.
    if (color) {
        TailscaleRowParts::tintText(text, *color);
    }
    return row;
}

// Builds a value above its small caption, with a copy button beside them. The button gets no icon
// here: it is recorded in m_copyButtons, and syncCopyButtons() must run afterwards to draw it.
QWidget* TailscalePeerView::copyableRow(const QString& value, const QString& label)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("kelvra.tailscale.peer.copyRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    QLabel* valueText = plainLabel(value);
    valueText->setObjectName(QStringLiteral("kelvra.tailscale.peer.copyValue"));
    valueText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(valueText);
    QLabel* caption = plainLabel(label);
    caption->setObjectName(QStringLiteral("kelvra.tailscale.peer.copyLabel"));
    QFont font = caption->font();
    font.setPixelSize(FormTextStyle::captionSize);
    caption->setFont(font);
    FormTextStyle::makeSecondary(caption);
    column->addWidget(caption);
    layout->addLayout(column, 1);
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("kelvra.tailscale.peer.copy"));
    button->setAutoRaise(true);
    button->setAccessibleName(KelvraBundleWords::standard(QStringLiteral("Copy")));
    // The value is captured by copy because the reference ends with this call, while the button
    // can be clicked much later.
    connect(button, &QToolButton::clicked, this, [this, value] { copy(value); });
    layout->addWidget(button);
    m_copyButtons.append({ value, button });
    return row;
}

void TailscalePeerView::copy(const QString& value)
{
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(value);
    // Remembers the value and not the button, so two rows with the same text, such as equal
    // network and host names, are marked together.
    m_copiedAddress = value;
    syncCopyButtons();
    // Only the mark of this very copy goes: a later copy of another value keeps its own.
    m_schedule(copiedMarkDuration, this, [self = QPointer<TailscalePeerView>(this), value] {
        // Copying A at 0 s and B at 1 s makes the reset of A run at 2 s, find B and leave it; B
        // loses its mark at 3 s. The pointer check covers a replaced schedule that ignores the
        // context.
        if (self && self->m_copiedAddress == value) {
            self->m_copiedAddress.reset();
            self->syncCopyButtons();
        }
    });
}

// Redraws every registered button from m_copiedAddress, so that the icons and the state cannot
// drift apart. Call it after each change of that field.
void TailscalePeerView::syncCopyButtons()
{
    for (const auto& [value, button] : std::as_const(m_copyButtons)) {
        // The list holds guarded pointers, so a button that was deleted reads as null here instead
        // of dangling.
        if (!button) {
            continue;
        }
        // An unset optional equals no string, not even an empty one, so without a recent copy no
        // button is marked.
        const bool copied = m_copiedAddress == value;
        button->setIcon(copied ? KelvraIcons::tinted(QStringLiteral("checkmark"), FormTextStyle::secondary(palette()))
                               : KelvraIcons::tinted(QStringLiteral("doc.on.doc"), TailscaleRowParts::readableTint(KelvraColors::info(), this)));
        button->setProperty("copied", copied);
    }
}

void TailscalePeerView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // No ping outlives its page; minimizing the window is no leaving. The stop redraws the
    // ping section, so it waits until the hide has run its course: a window that goes hides
    // its widgets while it takes them down, and they must not change under it.
    if (!event->spontaneous() && m_ping->isRunning()) {
        // Being queued, the call runs from the event loop, and Qt discards it if the view model is
        // destroyed before then.
        QMetaObject::invokeMethod(m_ping, &TailscalePingViewModel::stop, Qt::QueuedConnection);
    }
}

} // namespace kelvra
