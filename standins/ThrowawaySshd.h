#pragma once
// A throwaway OpenSSH server on 127.0.0.1 for end-to-end tests of SSH sessions and for the
// demo's tailnet: its own host key, user key, configuration, banner, authorized keys, pid
// file, log and its shells' home, all in a directory of the test's; optionally a test
// ssh-agent holding the user key. It never reads or changes the machine's own sshd
// configuration, keys or ~/.ssh. Everything it started is stopped in its destructor.

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QProcess;

namespace kelvra::test {

class ThrowawaySshd {
public:
    // Why the tools are not there (sshd, ssh-keygen, ssh-agent, ssh-add), or none.
    static std::optional<QString> missingTools();

    // Makes the keys and starts sshd in `directory` (created when missing), sending `banner`
    // before authentication. Check isRunning(); failure() tells why it did not start.
    explicit ThrowawaySshd(const QString& directory, const QString& banner = bannerText());
    ~ThrowawaySshd();
    ThrowawaySshd(const ThrowawaySshd&) = delete;
    ThrowawaySshd& operator=(const ThrowawaySshd&) = delete;

    bool isRunning() const;
    // The listening sshd's process; each connection is served by a child of it.
    qint64 processId() const;
    const QString& failure() const { return m_failure; }
    quint16 port() const { return m_port; }
    const QString& directory() const { return m_directory; }
    // The host's public key as "type base64 comment".
    QString hostKeyLine() const;
    // The user key (no passphrase) and its public half; the public key is authorized.
    QString userKeyPath() const;
    QString userPublicKeyPath() const;
    // The tests' banner, sent before authentication; it holds bannerURL().
    static QString bannerText();
    static QString bannerURL();

    // Copies the user key into `home`/.ssh/id_ed25519 (0600), for a client whose HOME is
    // `home` to find as its default key file.
    bool installUserKey(const QString& home) const;

    // Starts ssh-agent on a socket in the directory and adds the user key; returns the
    // socket path (SSH_AUTH_SOCK), or an empty text on failure (see failure()).
    QString startAgent();

    // sshd's log (stderr, LogLevel VERBOSE) so far.
    QString log() const;
    // Waits until the log holds `text`.
    bool waitForLog(const QString& text, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

private:
    bool makeKeys();
    bool writeConfiguration();
    bool startServer();

    QString m_directory;
    QString m_banner;
    QString m_failure;
    quint16 m_port = 0;
    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_agent;
};

} // namespace kelvra::test
