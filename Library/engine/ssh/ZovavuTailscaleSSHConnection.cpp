/*
 * Runs one interactive SSH shell on a thread of its own. The public methods only queue commands or
 * adjust counters in Shared and wake the thread through an eventfd; Run alone touches the libssh
 * session. Run connects, checks the host key, signs in and opens the shell, then loops over input,
 * output and agent relays until the shell ends, the connection fails or a close is taken. Output
 * pauses while too much is unsent, so the owner must keep calling reportUnsent. The handler is
 * called on the session's thread.
 */
#include "Library/engine/ssh/ZovavuTailscaleSSHConnection.h"

#include "Library/core/SystemLog.h"
#include "Library/engine/ZovavuCommandError.h"
#include "Library/engine/ssh/ZovavuTailscaleSSHAgentRelay.h"
#include "Library/engine/ssh/ZovavuTailscaleSSHCheck.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace kelvra {
namespace {

const SystemLog kZovavuTailscaleSSHConnectionLog("ZovavuTailscaleSSHConnection");

// While setting up, libssh may wait for the socket to become writable, which the thread does
// not poll for; a short turn keeps it moving.
constexpr int kSetupTurnMs = 50;
// The longest sleep when nothing waits to be sent; commands and readable sockets end it sooner.
constexpr int kIdleTurnMs = 1000;
// The poll watches for reading only, so unsent data is tried again after at most this long.
constexpr int kWriteTurnMs = 20;

// One request from the owner to the session's thread. Only input uses bytes, and only resize uses
// columns and rows.
struct Command {
    enum class Kind { input, resize, close };
    Kind kind;
    QByteArray bytes;
    qint32 columns = 0;
    qint32 rows = 0;
};

// The session was closed from our side: it ends without a report.
struct Closed {};
// It ends with onError and this text.
struct Failure {
    QString message;
};

// Takes leave of the server before freeing. Channels and relays of the session must be gone by
// then.
struct SessionDeleter {
    void operator()(ssh_session session) const
    {
        ssh_disconnect(session);
        ssh_free(session);
    }
};
struct KeyDeleter {
    void operator()(ssh_key key) const { ssh_key_free(key); }
};
using SessionHandle = std::unique_ptr<ssh_session_struct, SessionDeleter>;
using KeyHandle = std::unique_ptr<ssh_key_struct, KeyDeleter>;

// Turns libssh's bit mask into text for the sign-in failure: the password and publickey bits
// together give "password, publickey", and 0 gives "none listed".
QString methodNames(int methods)
{
    QStringList names;
    for (const auto& [bit, name] : { std::pair { SSH_AUTH_METHOD_NONE, "none" }, std::pair { SSH_AUTH_METHOD_PASSWORD, "password" },
             std::pair { SSH_AUTH_METHOD_PUBLICKEY, "publickey" }, std::pair { SSH_AUTH_METHOD_HOSTBASED, "hostbased" },
             std::pair { SSH_AUTH_METHOD_INTERACTIVE, "keyboard-interactive" }, std::pair { SSH_AUTH_METHOD_GSSAPI_MIC, "gssapi-with-mic" } }) {
        if (methods & int(bit)) {
            names.append(QLatin1String(name));
        }
    }
    return names.isEmpty() ? QStringLiteral("none listed") : names.join(QStringLiteral(", "));
}

} // namespace

// What the owner's side and the session's thread have in common. Both hold it by shared_ptr, so
// the wake descriptor stays open until the last of them is gone.
struct ZovavuTailscaleSSHConnection::Shared {
    std::mutex mutex;
    std::deque<Command> commands;
    int wakeDescriptor = -1;
    // Output handed to the handler and not yet reported delivered, and what the receiver's
    // socket still holds.
    std::atomic<qint64> handedOver { 0 };
    // Replaced by each report, whereas handedOver is counted up by readOutput and down by
    // reportUnsent.
    std::atomic<qint64> socketUnsent { 0 };
    // Set by the session's thread when it stops reading for lack of room; whoever clears it
    // decides whether a wake is needed.
    std::atomic<bool> waitingForRoom { false };

    ~Shared()
    {
        if (wakeDescriptor >= 0) {
            ::close(wakeDescriptor);
        }
    }

    // The command is queued before the wake, so the woken thread finds it. The lock is released
    // first, so that thread need not wait for it.
    void push(Command command)
    {
        {
            std::lock_guard lock(mutex);
            commands.push_back(std::move(command));
        }
        wake();
    }
    // Wakes add up in the eventfd's counter and one read clears them all. The result can be
    // ignored: a write refused because the counter is full means the descriptor is readable
    // already.
    void wake() const
    {
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wakeDescriptor, &one, sizeof(one));
    }
    // Asked before each read, not after, so the total can pass the limit by almost one chunk.
    bool hasRoom() const { return handedOver.load() + socketUnsent.load() < kMaxUnsentOutput; }
};

// The session's thread: everything from the connection to the end, top to bottom.
class ZovavuTailscaleSSHConnection::Run {
public:
    // Built on the thread that creates the connection. Without local credentials the agent path
    // stays empty, which rules out both signing in through the agent and forwarding it. The size
    // is taken from m_options because the parameter has been moved from by then.
    Run(ZovavuTailscaleSSHOptions options, Credentials credentials, quint16 port, std::shared_ptr<ZovavuTailscaleSSHHandler> handler,
        std::shared_ptr<Shared> shared)
        : m_options(std::move(options))
        , m_credentials(credentials)
        , m_port(port)
        , m_handler(std::move(handler))
        , m_shared(std::move(shared))
        , m_agentSocket(credentials == Credentials::local ? qEnvironmentVariable("SSH_AUTH_SOCK") : QString())
        , m_columns(m_options.columns)
        , m_rows(m_options.rows)
    {
    }

    // Runs the session from start to end. After onReady it ends with onExit, onError or, when
    // closed from our side, neither. A handler must not destroy the connection from inside one of
    // its calls: the destructor joins this very thread.
    void operator()()
    {
        kZovavuTailscaleSSHConnectionLog.info(QStringLiteral("SSH session to %1 port %2 starting").arg(m_options.peerAddress).arg(m_port));
        try {
            setUp();
            m_handler->onReady();
            serve();
            kZovavuTailscaleSSHConnectionLog.info(QStringLiteral("SSH session to %1 ended").arg(m_options.peerAddress));
        } catch (const Closed&) {
            kZovavuTailscaleSSHConnectionLog.info(QStringLiteral("SSH session to %1 closed").arg(m_options.peerAddress));
        } catch (const Failure& failure) {
            kZovavuTailscaleSSHConnectionLog.info(QStringLiteral("SSH session to %1 failed: %2").arg(m_options.peerAddress, failure.message));
            m_handler->onError(failure.message);
        }
        // The relays and the channel belong to the session: freed before it, on this thread.
        m_relays.clear();
        if (m_channel) {
            ssh_channel_free(m_channel);
            m_channel = nullptr;
        }
        m_session.reset();
    }

private:
    void setUp();
    void connect();
    void verifyHostKey();
    void authenticate();
    bool tryAgent();
    bool tryKeyFiles();
    void openShell();
    void serve();

    // Repeats a non-blocking libssh call while it says "again", waiting on the socket between
    // turns; banners, commands and the set-up deadline are looked at every turn.
    template <typename Call>
    int repeat(int again, Call call)
    {
        // The deadline is looked at only after "again", so a call that completes late still
        // counts. takeCommands may throw Closed, which lets a close interrupt the set-up at any of
        // these waits.
        for (;;) {
            const int result = call();
            reportBanner();
            if (result != again) {
                return result;
            }
            if (std::chrono::steady_clock::now() > m_deadline) {
                throw Failure { QStringLiteral("%1 did not answer in time.").arg(m_options.peerAddress) };
            }
            waitFor(kSetupTurnMs, true);
            takeCommands();
        }
    }
    void waitFor(int timeoutMs, bool sshReadable);
    void takeCommands();
    void reportBanner();
    // Sends the queued input and resizes in the order they came, as far as the server's
    // window lets the input go.
    void writeOutgoing();
    // Reads output while there is room; returns whether the channel has nothing more to give.
    bool readOutput();
    bool channelEnded();
    void pumpRelays(const std::vector<pollfd>& polled);
    QString sshError() const { return QString::fromUtf8(ssh_get_error(m_session.get())); }

    // libssh calls these as plain functions, with the Run in userdata. They run inside libssh
    // calls made by the session's thread, so they use its members without a lock.
    static ssh_channel openAgentChannel(ssh_session session, void* userdata);
    static void exitStatus(ssh_session, ssh_channel, int status, void* userdata);
    static void exitSignal(ssh_session, ssh_channel, const char* signal, int core, const char* errmsg, const char* lang, void* userdata);

    const ZovavuTailscaleSSHOptions m_options;
    const Credentials m_credentials;
    const quint16 m_port;
    const std::shared_ptr<ZovavuTailscaleSSHHandler> m_handler;
    const std::shared_ptr<Shared> m_shared;
    const QString m_agentSocket;
    // One limit for the whole set-up, not for each step, counted from construction. serve does not
    // use repeat, so a running shell is not bound by it.
    std::chrono::steady_clock::time_point m_deadline = std::chrono::steady_clock::now() + kSetupTimeout;

    SessionHandle m_session;
    ssh_channel m_channel = nullptr;
    // libssh keeps a pointer to these two structs and to this Run, so they are members, and the
    // Run must not move once connect has begun.
    ssh_callbacks_struct m_sessionCallbacks {};
    ssh_channel_callbacks_struct m_channelCallbacks {};
    bool m_forwardingAgent = false;
    std::vector<std::unique_ptr<ZovavuTailscaleSSHAgentRelay>> m_relays;

    QString m_lastBanner;
    // Input and resizes not yet sent. A resize waits behind the input typed before it, so a
    // command typed right after a resize sees the new size.
    std::deque<Command> m_outgoing;
    QByteArray m_readBuffer { kMaxOutputChunk, Qt::Uninitialized };
    // The latest size wanted, updated as soon as a resize is taken, even before there is a channel
    // to send it on.
    qint32 m_columns;
    qint32 m_rows;
    // Empty until the server reports a status, which lets channelEnded tell "not yet known" from a
    // status of 0.
    std::optional<qint32> m_exitCode;
    std::optional<QString> m_exitSignal;
    std::optional<QString> m_exitMessage;
};

// The order matters: the host key is verified before any sign-in, so no agent or key file is used
// with an unknown server. Each step throws to stop the rest.
void ZovavuTailscaleSSHConnection::Run::setUp()
{
    connect();
    verifyHostKey();
    authenticate();
    openShell();
}

void ZovavuTailscaleSSHConnection::Run::connect()
{
    m_session.reset(ssh_new());
    if (!m_session) {
        throw Failure { QStringLiteral("Cannot set up an SSH session.") };
    }
    ssh_session session = m_session.get();
    const QByteArray host = m_options.peerAddress.toUtf8();
    const QByteArray user = m_options.username.toUtf8();
    // Offering only the algorithms of the known keys keeps the server from presenting a key of
    // another type, which verifyHostKey could not match.
    const QByteArray algorithms = ZovavuTailscaleSSHCheck::hostKeyAlgorithms(ZovavuTailscaleSSHCheck::hostKeys(m_options.hostKeys)).toLatin1();
    const QByteArray sshDirectory = QFile::encodeName(QDir::homePath() + QStringLiteral("/.ssh"));
    const unsigned int port = m_port;
    const int no = 0;
    // The user's ssh configuration is not read (it could name a proxy command or another
    // host), nor is known_hosts: the tailnet's keys are the ones trusted. The user name comes
    // after the host, so an "@" in the host cannot choose it.
    if (ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &no) != SSH_OK || ssh_options_set(session, SSH_OPTIONS_HOST, host.constData()) != SSH_OK
        || ssh_options_set(session, SSH_OPTIONS_USER, user.constData()) != SSH_OK || ssh_options_set(session, SSH_OPTIONS_PORT, &port) != SSH_OK
        || ssh_options_set(session, SSH_OPTIONS_SSH_DIR, sshDirectory.constData()) != SSH_OK
        || ssh_options_set(session, SSH_OPTIONS_KNOWNHOSTS, "/dev/null") != SSH_OK
        || ssh_options_set(session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null") != SSH_OK
        || ssh_options_set(session, SSH_OPTIONS_HOSTKEYS, algorithms.constData()) != SSH_OK) {
        throw Failure { QStringLiteral("Cannot set up an SSH session to %1: %2").arg(m_options.peerAddress, sshError()) };
    }
    ssh_callbacks_init(&m_sessionCallbacks);
    m_sessionCallbacks.userdata = this;
    m_sessionCallbacks.channel_open_request_auth_agent_function = &Run::openAgentChannel;
    ssh_set_callbacks(session, &m_sessionCallbacks);
    // From here libssh calls return "again" instead of waiting, which is why the set-up calls that
    // need an answer go through repeat.
    ssh_set_blocking(session, 0);
    if (repeat(SSH_AGAIN, [&] { return ssh_connect(session); }) != SSH_OK) {
        throw Failure { QStringLiteral("Cannot connect to %1: %2").arg(m_options.peerAddress, sshError()) };
    }
}

// Compares the server's public key with each announced key and returns at the first match. Having
// no match, or no key that can be imported, ends the session.
void ZovavuTailscaleSSHConnection::Run::verifyHostKey()
{
    ssh_key received = nullptr;
    if (ssh_get_server_publickey(m_session.get(), &received) != SSH_OK) {
        throw Failure { QStringLiteral("%1 sent no host key.").arg(m_options.peerAddress) };
    }
    // Owned from here on, so the key is freed on the match as well as on the throw.
    const KeyHandle server(received);
    for (const auto& known : ZovavuTailscaleSSHCheck::hostKeys(m_options.hostKeys)) {
        ssh_key imported = nullptr;
        const QByteArray type = known.type.toLatin1();
        if (ssh_pki_import_pubkey_base64(known.base64.toLatin1().constData(), ssh_key_type_from_name(type.constData()), &imported) != SSH_OK) {
            // The form check in hostKeys does not prove that the blob is a key; one that fails
            // here cannot vouch for the server, but the others still can.
            continue;
        }
        const KeyHandle key(imported);
        if (ssh_key_cmp(key.get(), server.get(), SSH_KEY_CMP_PUBLIC) == 0) {
            return;
        }
    }
    throw Failure { QStringLiteral("The host key of %1 is not one the tailnet announces for it.").arg(m_options.peerAddress) };
}

void ZovavuTailscaleSSHConnection::Run::authenticate()
{
    // "none" is how a Tailscale SSH server admits the tailnet identity.
    if (repeat(SSH_AUTH_AGAIN, [&] { return ssh_userauth_none(m_session.get(), nullptr); }) == SSH_AUTH_SUCCESS) {
        return;
    }
    // Tried from left to right and stopped at the first success, so key files are read only when
    // the agent did not sign us in. Other credentials end after "none".
    if (m_credentials == Credentials::local && (tryAgent() || tryKeyFiles())) {
        return;
    }
    // Used for the message only: it tells the user which ways the server would take.
    const int methods = ssh_userauth_list(m_session.get(), nullptr);
    throw Failure { QStringLiteral("%1 accepted none of the ways this app signs in (none, agent, key files without a passphrase); it offers: %2.")
                        .arg(m_options.peerAddress, methodNames(methods)) };
}

bool ZovavuTailscaleSSHConnection::Run::tryAgent()
{
    if (m_agentSocket.isEmpty()) {
        return false;
    }
    // The null user name means the one set as an option in connect.
    return repeat(SSH_AUTH_AGAIN, [&] { return ssh_userauth_agent(m_session.get(), nullptr); }) == SSH_AUTH_SUCCESS;
}

// Offers the keys one after another until the server accepts one. Missing files are passed over,
// and a refused key does not end the search.
bool ZovavuTailscaleSSHConnection::Run::tryKeyFiles()
{
    const QString folder = QDir::homePath() + QStringLiteral("/.ssh/");
    for (const char* name : { "id_ed25519", "id_ecdsa", "id_rsa" }) {
        const QByteArray path = QFile::encodeName(folder + QLatin1String(name));
        if (!QFile::exists(QFile::decodeName(path))) {
            continue;
        }
        // No passphrase and no prompt: a protected key fails to load and is skipped.
        ssh_key loaded = nullptr;
        if (ssh_pki_import_privkey_file(path.constData(), nullptr, nullptr, nullptr, &loaded) != SSH_OK) {
            continue;
        }
        const KeyHandle key(loaded);
        if (repeat(SSH_AUTH_AGAIN, [&] { return ssh_userauth_publickey(m_session.get(), nullptr, key.get()); }) == SSH_AUTH_SUCCESS) {
            return true;
        }
    }
    return false;
}

// Opens the channel, then asks for forwarding, a terminal and a shell, in that order. Only a
// refused forwarding is tolerated. The exit callbacks are set before the shell starts, so that
// even a very short shell has its status recorded.
void ZovavuTailscaleSSHConnection::Run::openShell()
{
    m_channel = ssh_channel_new(m_session.get());
    if (!m_channel || repeat(SSH_AGAIN, [&] { return ssh_channel_open_session(m_channel); }) != SSH_OK) {
        throw Failure { QStringLiteral("%1 refused a session: %2").arg(m_options.peerAddress, sshError()) };
    }
    ssh_callbacks_init(&m_channelCallbacks);
    m_channelCallbacks.userdata = this;
    m_channelCallbacks.channel_exit_status_function = &Run::exitStatus;
    m_channelCallbacks.channel_exit_signal_function = &Run::exitSignal;
    ssh_set_channel_callbacks(m_channel, &m_channelCallbacks);
    if (m_options.forwardAgent && !m_agentSocket.isEmpty()) {
        // A server that refuses forwarding still gives a shell, without the agent.
        m_forwardingAgent = repeat(SSH_AGAIN, [&] { return ssh_channel_request_auth_agent(m_channel); }) == SSH_OK;
        if (!m_forwardingAgent) {
            kZovavuTailscaleSSHConnectionLog.info(QStringLiteral("%1 refused agent forwarding").arg(m_options.peerAddress));
        }
    }
    // Example: a session begun at 80×24 gets a resize to 100×30 while connecting. The terminal is
    // then requested at 100×30 and the queued resize is dropped as already covered, while input
    // typed meanwhile stays queued.
    const QByteArray terminal = m_options.terminalType.toUtf8();
    // The terminal is requested at the latest size; a resize taken after this one is sent.
    std::erase_if(m_outgoing, [](const Command& command) { return command.kind == Command::Kind::resize; });
    if (repeat(SSH_AGAIN, [&] { return ssh_channel_request_pty_size(m_channel, terminal.constData(), m_columns, m_rows); }) != SSH_OK) {
        throw Failure { QStringLiteral("%1 refused a terminal: %2").arg(m_options.peerAddress, sshError()) };
    }
    if (repeat(SSH_AGAIN, [&] { return ssh_channel_request_shell(m_channel); }) != SSH_OK) {
        throw Failure { QStringLiteral("%1 refused a shell: %2").arg(m_options.peerAddress, sshError()) };
    }
}

// One turn takes commands, writes, reads, serves the relays and then sleeps. It returns only after
// onExit; the other ends leave by an exception.
void ZovavuTailscaleSSHConnection::Run::serve()
{
    for (;;) {
        takeCommands();
        writeOutgoing();
        // The end counts only once the output is drained. While there is no room readOutput
        // returns false, so onExit waits until the receiver has caught up and cannot overtake
        // output. The code is -1 when no status came.
        if (readOutput() && channelEnded()) {
            m_handler->onExit(m_exitCode.value_or(-1), m_exitSignal, m_exitMessage);
            return;
        }
        // Tested after reading, so output that had already arrived is handed over before the loss
        // is reported.
        if (ssh_is_connected(m_session.get()) == 0) {
            throw Failure { QStringLiteral("The connection to %1 was lost: %2").arg(m_options.peerAddress, sshError()) };
        }
        // Reading the session channel also reads the agent channels' packets into their buffers,
        // which no descriptor would announce; an agent exchange is a few short turns.
        pumpRelays({});
        // Open relays count as writing too, since their channel data may sit in libssh's buffers
        // where no poll sees it.
        const bool writing = !m_outgoing.empty() || !m_relays.empty() || (ssh_get_poll_flags(m_session.get()) & SSH_WRITE_PENDING);
        if (!m_shared->hasRoom()) {
            // The flag goes up before the second check. In the other order, a report falling
            // between the two would wake nobody and the thread would sleep on although there is
            // room.
            m_shared->waitingForRoom = true;
            // The receiver may have made room between the check and the flag.
            if (m_shared->hasRoom()) {
                m_shared->waitingForRoom = false;
            }
        }
        // Without room the SSH socket is left out of the poll; its unread data would otherwise end
        // each poll at once and keep the thread spinning.
        waitFor(writing ? kWriteTurnMs : kIdleTurnMs, m_shared->hasRoom());
    }
}

// Sleeps until a wake, a readable socket or the time-out. The list holds the wake descriptor
// first, then the SSH socket if wanted, then the relays in the order of m_relays.
void ZovavuTailscaleSSHConnection::Run::waitFor(int timeoutMs, bool sshReadable)
{
    std::vector<pollfd> descriptors { { m_shared->wakeDescriptor, POLLIN, 0 } };
    // There may be no socket yet early in the connection; it is then left out and the time-out
    // alone paces the turns.
    const int sshDescriptor = m_session ? ssh_get_fd(m_session.get()) : -1;
    if (sshReadable && sshDescriptor >= 0) {
        descriptors.push_back({ sshDescriptor, POLLIN, 0 });
    }
    // 2 with the SSH socket in the list and 1 without it. pumpRelays matches entries to relays by
    // position, so this must be taken before they are added.
    const size_t firstRelay = descriptors.size();
    for (const auto& relay : m_relays) {
        descriptors.push_back({ relay->descriptor(), POLLIN, 0 });
    }
    if (::poll(descriptors.data(), descriptors.size(), timeoutMs) > 0 && (descriptors[0].revents & POLLIN)) {
        // Clears the counter, whatever its value; left set, it would make the next polls return
        // immediately.
        uint64_t count = 0;
        [[maybe_unused]] const auto read = ::read(m_shared->wakeDescriptor, &count, sizeof(count));
    }
    // Runs after a time-out or a failed poll as well. The entries then show no events, and only
    // the channel side of the relays moves.
    pumpRelays({ descriptors.begin() + qsizetype(firstRelay), descriptors.end() });
}

// Gives each relay a turn and keeps those that go on. A relay whose pump returns false stays
// behind in the old vector and is destroyed by the assignment, which closes its channel and
// socket.
void ZovavuTailscaleSSHConnection::Run::pumpRelays(const std::vector<pollfd>& polled)
{
    // Relays opened while polling have no entry yet; they are read on the next turn.
    std::vector<std::unique_ptr<ZovavuTailscaleSSHAgentRelay>> kept;
    // Goes by index because pumping reads the channel, which can make libssh open another relay
    // and grow m_relays in the middle of the loop.
    for (size_t i = 0; i < m_relays.size(); ++i) {
        // Hang-up and error count as readable so that the relay's recv meets them and ends the
        // relay.
        const bool readable = i < polled.size() && (polled[i].revents & (POLLIN | POLLHUP | POLLERR));
        if (m_relays[i]->pump(readable)) {
            kept.push_back(std::move(m_relays[i]));
        }
    }
    m_relays = std::move(kept);
}

// Moves the shared queue into m_outgoing, joining neighbours of the same kind. The swap keeps the
// lock short, so callers hardly wait.
void ZovavuTailscaleSSHConnection::Run::takeCommands()
{
    std::deque<Command> commands;
    {
        std::lock_guard lock(m_shared->mutex);
        commands.swap(m_shared->commands);
    }
    for (Command& command : commands) {
        switch (command.kind) {
        case Command::Kind::close:
            // A close does not wait for earlier input: what is still unsent is dropped.
            throw Closed {};
        case Command::Kind::input:
            // "l" and then "s" become one "ls", but input, resize, input stays three entries, so
            // nothing crosses a resize.
            if (!m_outgoing.empty() && m_outgoing.back().kind == Command::Kind::input) {
                m_outgoing.back().bytes.append(command.bytes);
            } else {
                m_outgoing.push_back(std::move(command));
            }
            break;
        case Command::Kind::resize:
            m_columns = command.columns;
            m_rows = command.rows;
            // Of several resizes in a row only the last is sent; the sizes between would be
            // outdated at once.
            if (!m_outgoing.empty() && m_outgoing.back().kind == Command::Kind::resize) {
                m_outgoing.back() = std::move(command);
            } else {
                m_outgoing.push_back(std::move(command));
            }
            break;
        }
    }
}

// repeat calls this after each try, and libssh may give the same banner each time, so only a
// changed text reaches the handler. The string is ours to free.
void ZovavuTailscaleSSHConnection::Run::reportBanner()
{
    if (!m_session) {
        return;
    }
    char* banner = ssh_get_issue_banner(m_session.get());
    if (!banner) {
        return;
    }
    const QString text = QString::fromUtf8(banner);
    ssh_string_free_char(banner);
    if (text != m_lastBanner) {
        m_lastBanner = text;
        m_handler->onAuthBanner(text);
    }
}

// Sends from the front of the queue until it is empty or the server takes no more. If 4 of 10
// bytes are accepted, the other 6 stay in front and a resize behind them waits.
void ZovavuTailscaleSSHConnection::Run::writeOutgoing()
{
    while (!m_outgoing.empty()) {
        Command& next = m_outgoing.front();
        if (next.kind == Command::Kind::resize) {
            ssh_channel_change_pty_size(m_channel, next.columns, next.rows);
            m_outgoing.pop_front();
            continue;
        }
        // A non-blocking write stops where the server's window ends; the rest waits its turn.
        const int written = ssh_channel_write(m_channel, next.bytes.constData(), uint32_t(next.bytes.size()));
        if (written == SSH_ERROR) {
            throw Failure { QStringLiteral("The connection to %1 was lost: %2").arg(m_options.peerAddress, sshError()) };
        }
        if (written <= 0) {
            break;
        }
        next.bytes.remove(0, written);
        if (next.bytes.isEmpty()) {
            m_outgoing.pop_front();
        }
    }
    // A write may leave packets in libssh's own buffer; this pushes them towards the socket, with
    // a time-out of 0 so as not to wait.
    if (ssh_get_poll_flags(m_session.get()) & SSH_WRITE_PENDING) {
        ssh_blocking_flush(m_session.get(), 0);
    }
}

// Room is checked again before each chunk. True means only that nothing is left to read now, so
// serve also asks channelEnded; false means that reading stopped for lack of room.
bool ZovavuTailscaleSSHConnection::Run::readOutput()
{
    QByteArray& buffer = m_readBuffer;
    while (m_shared->hasRoom()) {
        int read = ssh_channel_read_nonblocking(m_channel, buffer.data(), uint32_t(buffer.size()), 0);
        // The last argument selects standard error, read when standard output has nothing. The end
        // of one stream does not mean the other is drained. Both go to the same onOutput.
        if (read == 0 || read == SSH_EOF) {
            read = ssh_channel_read_nonblocking(m_channel, buffer.data(), uint32_t(buffer.size()), 1);
        }
        if (read == SSH_ERROR) {
            throw Failure { QStringLiteral("The connection to %1 was lost: %2").arg(m_options.peerAddress, sshError()) };
        }
        if (read <= 0) {
            return true;
        }
        // Counted before the hand-over, since the receiver may report the bytes delivered from
        // another thread before onOutput returns, which would take the count below zero.
        m_shared->handedOver += read;
        // left gives the handler bytes of its own: a part is copied, and a full chunk shares the
        // buffer only until the next data() call detaches it.
        m_handler->onOutput(buffer.left(read));
    }
    return false;
}

// The end of the data alone is not enough, because the exit status comes as a separate message.
// The shell has ended once the channel is closed, or once its data has ended and a status or
// signal is known.
bool ZovavuTailscaleSSHConnection::Run::channelEnded()
{
    if (ssh_channel_is_eof(m_channel) && !m_exitCode && !m_exitSignal) {
        // Past the end of its data libssh reads no more packets for the channel when it is
        // read; the exit status and the close that follow are read here (without waiting: the
        // session is non-blocking).
        ssh_channel_get_exit_status(m_channel);
    }
    return ssh_channel_is_closed(m_channel) || (ssh_channel_is_eof(m_channel) && (m_exitCode || m_exitSignal));
}

// Called by libssh when the server wants a channel to our agent; null refuses it. Once open
// succeeds the relay owns the channel, and libssh gets only the pointer to accept it.
ssh_channel ZovavuTailscaleSSHConnection::Run::openAgentChannel(ssh_session session, void* userdata)
{
    auto* run = static_cast<Run*>(userdata);
    // Only a forwarding this session asked for is served.
    if (!run->m_forwardingAgent) {
        return nullptr;
    }
    ssh_channel channel = ssh_channel_new(session);
    if (!channel) {
        return nullptr;
    }
    auto relay = ZovavuTailscaleSSHAgentRelay::open(channel, run->m_agentSocket);
    if (!relay) {
        // Without a relay the channel is still ours, so it must be freed here.
        ssh_channel_free(channel);
        return nullptr;
    }
    run->m_relays.push_back(std::move(relay));
    return channel;
}

void ZovavuTailscaleSSHConnection::Run::exitStatus(ssh_session, ssh_channel, int status, void* userdata)
{
    static_cast<Run*>(userdata)->m_exitCode = status;
}

void ZovavuTailscaleSSHConnection::Run::exitSignal(ssh_session, ssh_channel, const char* signal, int, const char* errmsg, const char*,
    void* userdata)
{
    auto* run = static_cast<Run*>(userdata);
    run->m_exitSignal = QString::fromUtf8(signal ? signal : "");
    // An empty message leaves m_exitMessage unset, so onExit can tell that there was none.
    if (errmsg && *errmsg) {
        run->m_exitMessage = QString::fromUtf8(errmsg);
    }
}

// The environment can choose another port: "2222" gives 2222, while an unset variable, "abc", "0"
// or "70000" gives 22.
quint16 ZovavuTailscaleSSHConnection::port()
{
    bool valid = false;
    const uint configured = qEnvironmentVariable("KELVRA_TAILSCALE_SSH_PORT").toUInt(&valid);
    return valid && configured >= 1 && configured <= 65535 ? quint16(configured) : quint16(22);
}

ZovavuTailscaleSSHConnection::ZovavuTailscaleSSHConnection(ZovavuTailscaleSSHOptions options, Credentials credentials, quint16 port,
    std::shared_ptr<ZovavuTailscaleSSHHandler> handler)
    : m_shared(std::make_shared<Shared>())
{
    // Made before the thread starts, since the thread polls it from the first wait. EFD_NONBLOCK
    // keeps both a wake and the read that clears it from blocking.
    m_shared->wakeDescriptor = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_shared->wakeDescriptor < 0) {
        throw ZovavuCommandError(ZovavuCommandError::unsupported, QStringLiteral("Cannot start an SSH session: no wake-up descriptor."));
    }
    // The Run is moved into the thread before it starts, so pointers to it, such as the callbacks'
    // userdata, may be taken only once it runs.
    m_thread = std::thread(Run(std::move(options), credentials, port, std::move(handler), m_shared));
}

// Asks the session to close and waits until its thread is done, so no handler call comes after
// this returns.
ZovavuTailscaleSSHConnection::~ZovavuTailscaleSSHConnection()
{
    close();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void ZovavuTailscaleSSHConnection::sendInput(const QByteArray& bytes)
{
    // An empty entry would be written as 0 bytes, which writeOutgoing takes for a full window, so
    // it could block the queue behind it.
    if (!bytes.isEmpty()) {
        m_shared->push({ Command::Kind::input, bytes });
    }
}

// A size outside 1 to kMaxTerminalSide is dropped without a report, and the terminal keeps its
// size.
void ZovavuTailscaleSSHConnection::resize(qint32 columns, qint32 rows, qint32, qint32)
{
    // The pixel size is not sent: libssh's window change carries only cells.
    if (columns >= 1 && rows >= 1 && columns <= ZovavuTailscaleSSHCheck::kMaxTerminalSide && rows <= ZovavuTailscaleSSHCheck::kMaxTerminalSide) {
        m_shared->push({ Command::Kind::resize, {}, columns, rows });
    }
}

// Only asks and returns at once; the destructor does the waiting. Calling it again, or after the
// session has ended, just queues a command that has no further effect.
void ZovavuTailscaleSSHConnection::close() { m_shared->push({ Command::Kind::close, {} }); }

// delivered is what left since the last report and is subtracted; unsent is the present total and
// replaces the old one. With 100 bytes handed over, reportUnsent(60, 20) leaves 40 and 20, so 60
// count against the limit.
void ZovavuTailscaleSSHConnection::reportUnsent(qint64 delivered, qint64 unsent)
{
    m_shared->handedOver -= delivered;
    m_shared->socketUnsent = unsent;
    // The counters change before the flag is tested, the mirror of serve's order, so one side
    // always notices the other. The exchange lets each pause cause one wake only.
    if (m_shared->hasRoom() && m_shared->waitingForRoom.exchange(false)) {
        m_shared->wake();
    }
}

} // namespace kelvra
