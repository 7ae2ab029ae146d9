/*
 * Runs an sshd on a loopback port out of the caller's folder, with host and user keys freshly made
 * by ssh-keygen, and on request an ssh-agent that holds the user key. The constructor makes the
 * keys before it starts the server, because the configuration refers to them, and stops at the
 * first failure with its text in m_failure. sshd's output goes to a log file, which tells
 * startServer() that the server listens and later answers waitForLog(). The destructor stops both
 * processes and leaves the files in the folder.
 */
#include "standins/ThrowawaySshd.h"

#include "standins/EventLoopWait.h"
#include "standins/FreeLoopbackPort.h"
#include "standins/StandInFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

namespace kelvra::test {
namespace {

// An absolute path is required: sshd executes itself again for its connections and refuses to
// start when called by a bare name.
const QString kSshd = QStringLiteral("/usr/sbin/sshd");
constexpr std::chrono::seconds kToolTime(30);

// Runs a tool to its end; the error text (with the tool's output) when it failed.
std::optional<QString> runTool(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment = {})
{
    QProcess process;
    // Without an environment of its own the tool inherits that of the test.
    if (!environment.isEmpty()) {
        process.setProcessEnvironment(environment);
    }
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Waits up to 30000 ms. The result is also false when the program could not be started, so
    // that case gives the same text.
    if (!process.waitForFinished(int(std::chrono::milliseconds(kToolTime).count()))) {
        process.kill();
        process.waitForFinished();
        return QStringLiteral("%1 did not finish").arg(program);
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return QStringLiteral("%1 failed: %2").arg(program, QString::fromUtf8(process.readAll()));
    }
    return std::nullopt;
}

// Accepts a null or already ended process. It asks with SIGTERM, kills after five seconds, and
// leaves the pointer null, so that processId() then gives 0.
void stop(std::unique_ptr<QProcess>& process)
{
    if (process && process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    process.reset();
}

} // namespace

std::optional<QString> ThrowawaySshd::missingTools()
{
    if (!QFileInfo(kSshd).isExecutable()) {
        return QStringLiteral("%1 is not installed (Debian package openssh-server)").arg(kSshd);
    }
    for (const char* tool : { "ssh-keygen", "ssh-agent", "ssh-add" }) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
            return QStringLiteral("%1 is not installed (Debian package openssh-client)").arg(QLatin1String(tool));
        }
    }
    return std::nullopt;
}

QString ThrowawaySshd::bannerURL() { return QStringLiteral("https://login.example.test/a/7f3c2e"); }

QString ThrowawaySshd::bannerText() { return QStringLiteral("To authenticate, visit:\n\n\t%1\n\n").arg(bannerURL()); }

ThrowawaySshd::ThrowawaySshd(const QString& directory, const QString& banner)
    : m_directory(directory)
    , m_banner(banner)
{
    if (const auto missing = missingTools()) {
        m_failure = *missing;
        return;
    }
    // mkpath() makes the missing parents too, so this also creates the folder itself.
    if (!QDir().mkpath(m_directory + QStringLiteral("/home"))) {
        m_failure = QStringLiteral("cannot make %1").arg(m_directory);
        return;
    }
    // As root, sshd wants its privilege-separation directory, which a machine that never ran
    // it lacks; making it changes nothing for a system sshd.
    if (::geteuid() == 0 && !QDir().mkpath(QStringLiteral("/run/sshd"))) {
        m_failure = QStringLiteral("cannot make /run/sshd");
        return;
    }
    if (makeKeys()) {
        startServer();
    }
}

ThrowawaySshd::~ThrowawaySshd()
{
    stop(m_agent);
    stop(m_server);
}

bool ThrowawaySshd::isRunning() const { return m_server && m_server->state() == QProcess::Running; }
qint64 ThrowawaySshd::processId() const { return m_server ? m_server->processId() : 0; }

// Empty while the key file does not exist, for example after a failed makeKeys().
QString ThrowawaySshd::hostKeyLine() const { return readText(m_directory + QStringLiteral("/host_ed25519.pub")).trimmed(); }
QString ThrowawaySshd::userKeyPath() const { return m_directory + QStringLiteral("/user_ed25519"); }
QString ThrowawaySshd::userPublicKeyPath() const { return userKeyPath() + QStringLiteral(".pub"); }
QString ThrowawaySshd::log() const { return readText(m_directory + QStringLiteral("/sshd.log")); }

bool ThrowawaySshd::waitForLog(const QString& text, std::chrono::milliseconds timeout) const
{
    // Reads the whole log again on each poll, from the start of the current server: text logged
    // before the call is found at once, so it cannot be used to wait for a second occurrence.
    return waitUntil([&] { return log().contains(text); }, timeout);
}

bool ThrowawaySshd::makeKeys()
{
    for (const auto& [name, comment] : { std::pair { "host_ed25519", "throwaway-host" }, std::pair { "user_ed25519", "throwaway-user" } }) {
        const QString path = m_directory + QLatin1Char('/') + QLatin1String(name);
        // The caller's folder may hold keys of an earlier run, and ssh-keygen asks before it
        // overwrites a file, which nobody would answer here.
        QFile::remove(path);
        QFile::remove(path + QStringLiteral(".pub"));
        if (const auto error = runTool(QStringLiteral("ssh-keygen"),
                { QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"), QString(),
                    QStringLiteral("-C"), QLatin1String(comment), QStringLiteral("-f"), path })) {
            m_failure = *error;
            return false;
        }
        // The ssh client ignores a private key that other users can read.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }
    const QFile::Permissions readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    // QFile::copy() does not overwrite, so an old file would make the copy below fail.
    QFile::remove(m_directory + QStringLiteral("/authorized_keys"));
    if (!QFile::copy(userPublicKeyPath(), m_directory + QStringLiteral("/authorized_keys"))
        || !QFile::setPermissions(m_directory + QStringLiteral("/authorized_keys"), readable)
        || !writeText(m_directory + QStringLiteral("/banner.txt"), m_banner, readable)) {
        m_failure = QStringLiteral("cannot write the authorized keys or the banner in %1").arg(m_directory);
        return false;
    }
    return true;
}

bool ThrowawaySshd::writeConfiguration()
{
    // Leaves public keys as the way to log in; "prohibit-password" lets a test that runs as root
    // do the same. "StrictModes no" is needed because sshd would otherwise reject authorized_keys
    // for the owner or mode of the folders above it, which the caller chooses. The first argument
    // fills the port, the second each %2 with the folder.
    const QString configuration = QStringLiteral(
        "ListenAddress 127.0.0.1\n"
        "Port %1\n"
        "HostKey %2/host_ed25519\n"
        "PidFile %2/sshd.pid\n"
        "AuthorizedKeysFile %2/authorized_keys\n"
        "Banner %2/banner.txt\n"
        "StrictModes no\n"
        "PermitRootLogin prohibit-password\n"
        "PubkeyAuthentication yes\n"
        "PasswordAuthentication no\n"
        "KbdInteractiveAuthentication no\n"
        "UsePAM no\n"
        "AllowAgentForwarding yes\n"
        "PrintMotd no\n"
        "PrintLastLog no\n"
        // A shell starts in a home of its own without start-up files: the user's could take a
        // lock that another shell holds, or wait on the network, and leave the session silent.
        "SetEnv HOME=%2/home\n"
        "LogLevel VERBOSE\n")
                                      .arg(m_port)
                                      .arg(m_directory);
    return writeText(m_directory + QStringLiteral("/sshd_config"), configuration, QFile::ReadOwner | QFile::WriteOwner);
}

bool ThrowawaySshd::startServer()
{
    // Another process may take the free port before sshd binds it: try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = freeLoopbackPort();
        // Ends the attempts at once, since a new port would not help when the folder cannot be
        // written.
        if (m_port == 0 || !writeConfiguration()) {
            m_failure = QStringLiteral("cannot pick a port or write the sshd configuration");
            return false;
        }
        const QString logPath = m_directory + QStringLiteral("/sshd.log");
        // Each attempt begins with an empty log, so a listening line found in it comes from this
        // server.
        QFile::remove(logPath);
        m_server = std::make_unique<QProcess>();
        m_server->setProcessChannelMode(QProcess::MergedChannels);
        m_server->setStandardOutputFile(logPath);
        // -D keeps sshd in the foreground as the child that stop() can end; -e sends its log to
        // standard error, which the merged channels write to the log file.
        m_server->start(kSshd, { QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), m_directory + QStringLiteral("/sshd_config") });
        if (!m_server->waitForStarted(10000)) {
            m_failure = QStringLiteral("sshd did not start: %1").arg(m_server->errorString());
            m_server.reset();
            return false;
        }
        // sshd's own message once the port is bound. This wording appears at the configured log
        // level, and the wait below depends on it.
        const QString listening = QStringLiteral("Server listening on 127.0.0.1 port %1").arg(m_port);
        waitUntil([&] { return m_server->state() == QProcess::NotRunning || log().contains(listening); }, std::chrono::seconds(20));
        // Both are tested again because the wait also ends on an early exit or a time-out, and a
        // server that listened and then ended is of no use.
        if (log().contains(listening) && isRunning()) {
            return true;
        }
        // The log has to be read now, as the next attempt removes it. If the fifth attempt fails
        // too, this is the text that remains.
        m_failure = QStringLiteral("sshd did not listen: %1").arg(log());
        stop(m_server);
    }
    return false;
}

// Puts the key where ssh looks by default, so a client with this home needs no option to find it.
// An existing id_ed25519 there is replaced.
bool ThrowawaySshd::installUserKey(const QString& home) const
{
    const QString folder = home + QStringLiteral("/.ssh");
    const QString target = folder + QStringLiteral("/id_ed25519");
    QFile::remove(target);
    // The steps run in order and stop at the first failure: the folder is made and closed to
    // others before the private key is copied into it.
    return QDir().mkpath(folder) && QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
        && QFile::copy(userKeyPath(), target) && QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
}

// Returns the socket's path, or an empty text with the reason in m_failure. A second call replaces
// the running agent.
QString ThrowawaySshd::startAgent()
{
    const QString socket = m_directory + QStringLiteral("/agent.sock");
    stop(m_agent);
    // A socket file left behind would keep the new agent from binding, and would end the wait
    // below before the agent is ready.
    QFile::remove(socket);
    m_agent = std::make_unique<QProcess>();
    m_agent->setProcessChannelMode(QProcess::MergedChannels);
    // -D keeps the agent in the foreground as a child, where it would otherwise fork away from
    // QProcess; -a fixes the socket's path, so it need not be read from the output.
    m_agent->start(QStringLiteral("ssh-agent"), { QStringLiteral("-D"), QStringLiteral("-a"), socket });
    if (!m_agent->waitForStarted(10000) || !waitUntil([&] { return QFileInfo::exists(socket); }, std::chrono::seconds(20))) {
        m_failure = QStringLiteral("ssh-agent did not start");
        stop(m_agent);
        return {};
    }
    // The variable is set for ssh-add alone; the environment of the test's own process stays as it
    // was.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SSH_AUTH_SOCK"), socket);
    if (const auto error = runTool(QStringLiteral("ssh-add"), { QStringLiteral("-q"), userKeyPath() }, environment)) {
        m_failure = *error;
        // An agent without the key is not handed out: it is stopped, and the caller gets the empty
        // path.
        stop(m_agent);
        return {};
    }
    return socket;
}

} // namespace kelvra::test
