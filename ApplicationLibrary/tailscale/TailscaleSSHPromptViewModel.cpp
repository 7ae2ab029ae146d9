/*
 * Holds the options of one SSH sheet, checks them and remembers them per peer. load() fills in the
 * stored choices, the setters announce real changes, and the two text setters also work out
 * canConnect again. connect() checks once more, starts saving in the background and returns the
 * session without waiting for the save. The quick-connect mark takes another path: it is stored as
 * soon as it is switched and then passed to the shared peer store. Both kinds of save take the
 * same lock around reading and writing.
 */
#include "ApplicationLibrary/tailscale/TailscaleSSHPromptViewModel.h"

#include "ApplicationLibrary/tailscale/TailscaleSSHPeerStore.h"
#include "Library/storage/TailscaleSSHPreferences.h"

#include <QUuid>

#include <mutex>

namespace kelvra {
namespace {

// Each save reads what is stored and writes it back changed in one job on a worker, one save at a
// time, queued when the user saves: a sheet saved while an earlier sheet's save still waited used
// to have its entry written over by the map the earlier save had read before it.
std::mutex rememberedChoicesLock;

// This peer's entry of a remembered map; another sheet's entries stay.
void rememberFor(const Preference<QMap<QString, QString>>& preference, const QString& stableID, const QString& value,
                 const QString& defaultValue)
{
    QMap<QString, QString> map = preference.get();
    // A default is kept as a missing entry. load() then finds an empty string for the peer and
    // leaves the field as it is.
    if (value == defaultValue) {
        map.remove(stableID);
    } else {
        map.insert(stableID, value);
    }
    preference.set(map);
}

QCoro::Task<void> rememberChoices(QString stableID, QString username, QString terminalType, bool forwardAgent)
{
    co_await BlockingIO::run([stableID, username, terminalType, forwardAgent] {
        // Taken inside the job, so a save that has to wait blocks a worker and not the thread that
        // asked for it.
        const std::lock_guard<std::mutex> oneAtATime(rememberedChoicesLock);
        rememberFor(SharedPreferences::tailscaleSSHRememberedUsernames, stableID, username, TailscaleSSHPresentedSession::defaultUsername);
        rememberFor(SharedPreferences::tailscaleSSHRememberedTerminalTypes, stableID, terminalType,
            TailscaleSSHPresentedSession::defaultTerminalType);
        // Agent forwarding is a single value for every peer, unlike the two maps above.
        SharedPreferences::tailscaleSSHForwardAgent.set(forwardAgent);
    });
}

} // namespace

TailscaleSSHPromptViewModel::TailscaleSSHPromptViewModel(TailscalePeerData peer, QString endpointTag, TailscaleSSHPeerStore* peerStore,
                                                         QObject* parent)
    : QObject(parent)
    , m_peer(std::move(peer))
    , m_endpointTag(std::move(endpointTag))
    , m_peerStore(peerStore)
{
}

// Refuses an empty name, a leading hyphen, and white space, control or format characters anywhere:
// "admin" passes, while "-admin" and "ad min" do not.
bool TailscaleSSHPromptViewModel::acceptsUsername(const QString& username)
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

// Allows ASCII letters, digits and the four signs listed: "xterm-256color" passes, "xterm 256"
// fails at the space. An empty text passes because the loop never runs; connect() puts the default
// in its place.
bool TailscaleSSHPromptViewModel::acceptsTerminalType(const QString& terminalType)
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

void TailscaleSSHPromptViewModel::setUsername(const QString& username)
{
    if (m_username != username) {
        // Stored before the signal, so a view that writes the value back finds it equal and the
        // exchange stops.
        m_username = username;
        Q_EMIT usernameChanged();
        setCanConnect();
    }
}

void TailscaleSSHPromptViewModel::setTerminalType(const QString& terminalType)
{
    if (m_terminalType != terminalType) {
        m_terminalType = terminalType;
        Q_EMIT terminalTypeChanged();
        setCanConnect();
    }
}

void TailscaleSSHPromptViewModel::setForwardAgent(bool forwardAgent)
{
    if (m_forwardAgent != forwardAgent) {
        m_forwardAgent = forwardAgent;
        Q_EMIT forwardAgentChanged();
    }
}

void TailscaleSSHPromptViewModel::setQuickConnect(bool on)
{
    if (m_quickConnect == on) {
        return;
    }
    m_quickConnect = on;
    Q_EMIT quickConnectChanged();
    [[maybe_unused]] auto task = rememberQuickConnect(on);
}

bool TailscaleSSHPromptViewModel::canConnect() const { return m_canConnect; }

void TailscaleSSHPromptViewModel::setCanConnect()
{
    // Tests the trimmed texts, as connect() does, so a space around a valid name does not disable
    // the button.
    const bool can = acceptsUsername(m_username.trimmed()) && acceptsTerminalType(m_terminalType.trimmed());
    if (m_canConnect != can) {
        m_canConnect = can;
        Q_EMIT canConnectChanged();
    }
}

QCoro::Task<void> TailscaleSSHPromptViewModel::load()
{
    // The sheet may close during the waits below, so the model is reached through this pointer
    // afterwards, and the identifier is copied beforehand.
    QPointer<TailscaleSSHPromptViewModel> self(this);
    const QString stableID = m_peer.stableID;
    const auto usernames = co_await SharedPreferences::tailscaleSSHRememberedUsernames.getAsync();
    const auto terminalTypes = co_await SharedPreferences::tailscaleSSHRememberedTerminalTypes.getAsync();
    const auto marked = co_await SharedPreferences::tailscaleSSHQuickConnectPeers.getAsync();
    const bool forwardAgent = co_await SharedPreferences::tailscaleSSHForwardAgent.getAsync();
    if (!self) {
        co_return;
    }
    if (!usernames.value(stableID).isEmpty()) {
        self->setUsername(usernames.value(stableID));
    }
    if (!terminalTypes.value(stableID).isEmpty()) {
        self->setTerminalType(terminalTypes.value(stableID));
    }
    // What is stored is no change of the user's: nothing to store again.
    if (self->m_quickConnect != marked.contains(stableID)) {
        // Set directly, because setQuickConnect() would save it. It is set before the signal, so
        // when the view's switch follows and calls that setter, the values match and it returns
        // early.
        self->m_quickConnect = marked.contains(stableID);
        Q_EMIT self->quickConnectChanged();
    }
    self->setForwardAgent(forwardAgent);
    Q_EMIT self->loaded();
}

std::optional<TailscaleSSHPresentedSession> TailscaleSSHPromptViewModel::connect()
{
    const QString username = m_username.trimmed();
    QString terminalType = m_terminalType.trimmed();
    if (terminalType.isEmpty()) {
        terminalType = TailscaleSSHPresentedSession::defaultTerminalType;
    }
    // canConnect does not cover the addresses, so they are checked here; first() below needs a
    // non-empty list.
    if (!acceptsUsername(username) || !acceptsTerminalType(terminalType) || m_peer.tailscaleIPs.isEmpty()) {
        return std::nullopt;
    }
    [[maybe_unused]] auto task = rememberChoices(m_peer.stableID, username, terminalType, m_forwardAgent);
    // A fresh identifier for each call, so two sessions to the same peer can be told apart.
    return TailscaleSSHPresentedSession { QUuid::createUuid(), m_endpointTag, m_peer.hostName, m_peer.tailscaleIPs.first(), username,
        terminalType, m_peer.sshHostKeys, m_forwardAgent };
}

QCoro::Task<void> TailscaleSSHPromptViewModel::rememberQuickConnect(bool on)
{
    // Copied before the wait, because the model may be gone afterwards; nothing below touches it,
    // and the mark is still saved and published when the sheet has closed.
    QPointer<TailscaleSSHPeerStore> store = m_peerStore;
    const QString stableID = m_peer.stableID;
    const QSet<QString> marked = co_await BlockingIO::run([stableID, on] {
        const std::lock_guard<std::mutex> oneAtATime(rememberedChoicesLock);
        QSet<QString> peers = SharedPreferences::tailscaleSSHQuickConnectPeers.get();
        if (on) {
            peers.insert(stableID);
        } else {
            peers.remove(stableID);
        }
        SharedPreferences::tailscaleSSHQuickConnectPeers.set(peers);
        // The whole set is returned, with marks made by other sheets, because the store replaces
        // its set with what it is given.
        return peers;
    });
    if (store) {
        store->setQuickConnectPeerIDs(marked);
    }
}

} // namespace kelvra
