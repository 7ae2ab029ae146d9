#pragma once
// A throwaway nginx on 127.0.0.1 that serves a network-quality configuration, for the tests and
// the benchmark that hold the network-quality test against a real web server rather than our
// own fixture. Its configuration, files, logs, pid file and temporary folders lie in a folder
// of its own, removed with it; the machine's nginx configuration is never read. Over HTTP/1.1 it
// serves
//   /config.json  {"version":1,"urls":{"small_download_url","large_download_url","upload_url"}}
//   /small        one byte
//   /large        `largeBytes` zero bytes (a sparse file: nothing of it is written to the disk)
//   /upload       reads a request's body, of any size, and answers 204
// and logs each request with the number of the connection that carried it (accessLog()).
// It runs as an unprivileged child (as root it becomes the user nobody), is stopped by the
// destructor, and is told to stop when the thread that started it ends.

#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

class QProcess;

namespace kelvra::test {

class ThrowawayNginx {
public:
    struct Options {
        qint64 largeBytes = 64LL * 1024 * 1024;
        // Worker processes; each takes connections of its own (the listening port is shared).
        int workers = 1;
    };

    // One request as the access log has it.
    struct LoggedRequest {
        qint64 connection = 0;
        QString method;
        QString path;
        int status = 0;

        bool operator==(const LoggedRequest&) const = default;
    };

    // Why nginx is not there, or none.
    static std::optional<QString> missingTools();

    // Writes the files and starts nginx; check isRunning(), failure() tells why it did not start.
    explicit ThrowawayNginx(Options options);
    ThrowawayNginx() : ThrowawayNginx(Options {}) {}
    ~ThrowawayNginx();
    ThrowawayNginx(const ThrowawayNginx&) = delete;
    ThrowawayNginx& operator=(const ThrowawayNginx&) = delete;

    bool isRunning() const;
    const QString& failure() const { return m_failure; }
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by `path`.
    QString url(const QString& path) const;
    QString configURL() const { return url(QStringLiteral("/config.json")); }
    // The file served at /large, for a client that uploads the same amount.
    QString largeFilePath() const;

    // The requests served so far, in the order they ended.
    QList<LoggedRequest> accessLog() const;
    // nginx's error log so far.
    QString errorLog() const;

private:
    bool writeFiles();
    bool writeConfiguration();
    bool startServer();
    QString path(const QString& name) const;

    Options m_options;
    QTemporaryDir m_directory;
    QString m_failure;
    quint16 m_port = 0;
    std::unique_ptr<QProcess> m_server;
};

} // namespace kelvra::test
