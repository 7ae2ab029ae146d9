#include "ApplicationLibrary/tailscale/TailscaleSSHPromptView.h"

#include "ApplicationLibrary/foundation/FormRows.h"
#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/FormSwitch.h"
#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/GroupedForm.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/tailscale/TailscaleRowParts.h"
#include "ApplicationLibrary/tailscale/TailscaleSSHPeerStore.h"
#include "Library/core/Variant.h"
#include "Library/storage/TailscaleSSHPreferences.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvra {
namespace {

using TailscaleRowParts::plainLabel;

// A section's footer: wrapped secondary text; words between "**" are bold.
QLabel* footer(const QString& text)
{
    QString html = text.toHtmlEscaped();
    bool open = false;
    qsizetype at;
    while ((at = html.indexOf(QLatin1String("**"))) >= 0) {
        html.replace(at, 2, open ? QStringLiteral("</b>") : QStringLiteral("<b>"));
        open = !open;
    }
    html.replace(QLatin1String("\n"), QLatin1String("<br>"));
    auto* label = new QLabel(html);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(FormTextStyle::subheadlineSize);
    label->setFont(font);
    FormTextStyle::makeSecondary(label);
    label->setContentsMargins(12, 4, 12, 8);
    return label;
}

QLineEdit* field(const char* name, const QString& placeholder)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    edit->setPlaceholderText(placeholder);
    edit->setAlignment(Qt::AlignRight);
    edit->setMinimumWidth(180);
    edit->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    return edit;
}

// Writes this peer's entry of a remembered map as read now: another sheet's entries stay.
QCoro::Task<void> rememberFor(const Preference<QMap<QString, QString>>* preference, QString stableID, QString value, QString defaultValue)
{
    QMap<QString, QString> map = co_await preference->getAsync();
    if (value == defaultValue) {
        map.remove(stableID);
    } else {
        map.insert(stableID, value);
    }
    co_await preference->setAsync(map);
}

QCoro::Task<void> rememberChoices(QString stableID, QString username, QString terminalType, bool forwardAgent)
{
    co_await rememberFor(&SharedPreferences::tailscaleSSHRememberedUsernames, stableID, username,
        TailscaleSSHPresentedSession::defaultUsername);
    co_await rememberFor(&SharedPreferences::tailscaleSSHRememberedTerminalTypes, stableID, terminalType,
        TailscaleSSHPresentedSession::defaultTerminalType);
    co_await SharedPreferences::tailscaleSSHForwardAgent.setAsync(forwardAgent);
}

} // namespace

TailscaleSSHPromptView::TailscaleSSHPromptView(TailscalePeerData peer, QString endpointTag, OnConnect onConnect,
    TailscaleSSHPeerStore* peerStore, QWidget* parent)
    : QWidget(parent)
    , m_peer(std::move(peer))
    , m_endpointTag(std::move(endpointTag))
    , m_onConnect(std::move(onConnect))
    , m_peerStore(peerStore)
    , m_username(field("kelvra.sshPrompt.username", KelvraBundleWords::standard("Required")))
    , m_terminalType(field("kelvra.sshPrompt.terminalType", TailscaleSSHPresentedSession::defaultTerminalType))
    , m_forwardAgent(new FormSwitch)
    , m_remember(new FormSwitch)
    , m_connect(new QPushButton(KelvraBundleWords::standard("Connect")))
{
    setObjectName(QStringLiteral("kelvra.sshPrompt"));
    setWindowTitle(m_peer.hostName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_username->setText(TailscaleSSHPresentedSession::defaultUsername);
    m_terminalType->setText(TailscaleSSHPresentedSession::defaultTerminalType);
    m_forwardAgent->setObjectName(QStringLiteral("kelvra.sshPrompt.forwardAgent"));
    m_forwardAgent->setEnabled(Variant::useSystemExtension);
    m_remember->setObjectName(QStringLiteral("kelvra.sshPrompt.remember"));

    QList<QWidget*> options { hiddenLabelsRow(KelvraBundleWords::standard("Username"), m_username), hiddenLabelsRow(KelvraBundleWords::standard("Terminal Type"), m_terminalType),
        hiddenLabelsRow(KelvraBundleWords::standard("Forward Agent"), m_forwardAgent) };
    if (!Variant::useSystemExtension) {
        auto* note = new QLabel(KelvraBundleWords::standard("Only available in the standalone version"));
        note->setObjectName(QStringLiteral("kelvra.sshPrompt.standaloneOnly"));
        note->setTextFormat(Qt::PlainText);
        QFont font = note->font();
        font.setPixelSize(FormTextStyle::captionSize);
        note->setFont(font);
        note->setStyleSheet(QStringLiteral("color: %1;").arg(KelvraColors::danger().name()));
        options.append(note);
    }
    auto* form = new GroupedForm;
    form->add(headerSection(QStringLiteral("SSH Options"), options));
    form->add(footer(KelvraBundleWords::standard("You can customize the terminal appearance by editing the Ghostty Configuration in App Settings.")));
    form->add(headerSection(QStringLiteral("Quick Connect"), QList<QWidget*> { hiddenLabelsRow(KelvraBundleWords::standard("Remember SSH Options"), m_remember) }));
    form->add(footer(KelvraBundleWords::standard("If enabled, you can quickly connect to this peer via the **context menu** (right-click) on the Tailscale "
                          "entry in Tools and on peer entries in the peer list.")
        + QStringLiteral("\n\n") + KelvraBundleWords::standard("This peer will also appear in the **New Window** menu when connected to other peers via SSH.")));
    layout->addWidget(form, 1);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(20, 12, 20, 20);
    auto* cancel = new QPushButton(KelvraBundleWords::standard("Cancel"));
    cancel->setObjectName(QStringLiteral("kelvra.sshPrompt.cancel"));
    m_connect->setObjectName(QStringLiteral("kelvra.sshPrompt.connect"));
    m_connect->setDefault(true);
    bar->addStretch(1);
    bar->addWidget(cancel);
    bar->addWidget(m_connect);
    layout->addLayout(bar);

    connect(cancel, &QPushButton::clicked, this, [this] { PlatformSheet::dismiss(this); });
    connect(m_connect, &QPushButton::clicked, this, &TailscaleSSHPromptView::connectPressed);
    connect(m_username, &QLineEdit::textChanged, this, &TailscaleSSHPromptView::syncConnect);
    connect(m_terminalType, &QLineEdit::textChanged, this, &TailscaleSSHPromptView::syncConnect);
    connect(m_remember, &QAbstractButton::toggled, this, [this](bool on) {
        if (!m_loading) {
            [[maybe_unused]] auto task = rememberQuickConnect(on);
        }
    });
    syncConnect();
    [[maybe_unused]] auto task = load();
}

bool TailscaleSSHPromptView::acceptsUsername(const QString& username)
{
    if (username.isEmpty() || username.startsWith(QLatin1Char('-'))) {
        return false;
    }
    for (const QChar c : username) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            return false;
        }
    }
    return true;
}

bool TailscaleSSHPromptView::acceptsTerminalType(const QString& terminalType)
{
    for (const QChar c : terminalType) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || QStringLiteral("._+-").contains(c);
        if (!plain) {
            return false;
        }
    }
    return true;
}

QCoro::Task<void> TailscaleSSHPromptView::load()
{
    QPointer<TailscaleSSHPromptView> self(this);
    const QString stableID = m_peer.stableID;
    const auto usernames = co_await SharedPreferences::tailscaleSSHRememberedUsernames.getAsync();
    const auto terminalTypes = co_await SharedPreferences::tailscaleSSHRememberedTerminalTypes.getAsync();
    const auto marked = co_await SharedPreferences::tailscaleSSHQuickConnectPeers.getAsync();
    const bool forwardAgent = co_await SharedPreferences::tailscaleSSHForwardAgent.getAsync();
    if (!self) {
        co_return;
    }
    self->m_loading = true;
    if (!usernames.value(stableID).isEmpty()) {
        self->m_username->setText(usernames.value(stableID));
    }
    if (!terminalTypes.value(stableID).isEmpty()) {
        self->m_terminalType->setText(terminalTypes.value(stableID));
    }
    self->m_remember->setChecked(marked.contains(stableID));
    self->m_forwardAgent->setChecked(forwardAgent);
    self->m_loading = false;
    Q_EMIT self->loaded();
}

void TailscaleSSHPromptView::syncConnect()
{
    m_connect->setEnabled(acceptsUsername(m_username->text().trimmed()) && acceptsTerminalType(m_terminalType->text().trimmed()));
}

void TailscaleSSHPromptView::connectPressed()
{
    const QString username = m_username->text().trimmed();
    QString terminalType = m_terminalType->text().trimmed();
    if (terminalType.isEmpty()) {
        terminalType = TailscaleSSHPresentedSession::defaultTerminalType;
    }
    if (!acceptsUsername(username) || !acceptsTerminalType(terminalType) || m_peer.tailscaleIPs.isEmpty()) {
        return;
    }
    const bool forwardAgent = m_forwardAgent->isChecked();
    [[maybe_unused]] auto task = rememberChoices(m_peer.stableID, username, terminalType, forwardAgent);
    const TailscaleSSHPresentedSession session { QUuid::createUuid(), m_endpointTag, m_peer.hostName, m_peer.tailscaleIPs.first(), username,
        terminalType, m_peer.sshHostKeys, forwardAgent };
    if (m_onConnect) {
        m_onConnect(session);
    }
    PlatformSheet::dismiss(this);
}

QCoro::Task<void> TailscaleSSHPromptView::rememberQuickConnect(bool on)
{
    QPointer<TailscaleSSHPeerStore> store = m_peerStore;
    const QString stableID = m_peer.stableID;
    QSet<QString> marked = co_await SharedPreferences::tailscaleSSHQuickConnectPeers.getAsync();
    if (on) {
        marked.insert(stableID);
    } else {
        marked.remove(stableID);
    }
    co_await SharedPreferences::tailscaleSSHQuickConnectPeers.setAsync(marked);
    if (store) {
        store->setQuickConnectPeerIDs(marked);
    }
}

} // namespace kelvra
