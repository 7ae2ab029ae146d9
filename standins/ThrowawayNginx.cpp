/*
 * Fills a temporary folder with files to serve, writes an nginx configuration for a free loopback
 * port and runs nginx on it as a child process. The constructor checks for the tool, the folder
 * and the files before it starts the server, and stops at the first failure with its text in
 * m_failure. Each start attempt takes a new port and rewrites both the configuration and the JSON
 * document, whose URLs contain the port. The access log's format is set in the configuration and
 * parsed again by accessLog(), so the two must change together.
 */
#include "standins/ThrowawayNginx.h"

#include "standins/EventLoopWait.h"
#include "standins/FreeLoopbackPort.h"
#include "standins/StandInFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace kelvra::test {
namespace {

const QString kNginx = QStringLiteral("/usr/sbin/nginx");
// Everything nginx serves or reads may be read by anyone: nothing of it is secret.
constexpr QFile::Permissions kReadable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;

// The user a root test runs nginx as, so the server holds no privilege of the test's.
struct Unprivileged {
    // The default of zero is root's id, so a value must be filled from a user's entry before it is
    // used.
    uid_t uid = 0;
    gid_t gid = 0;
};

// None has two meanings: the test is not root and needs no change of user, or it is root and there
// is no user nobody. startServer() tells them apart by looking at the effective user again.
std::optional<Unprivileged> unprivilegedUser()
{
    if (::geteuid() != 0) {
        return std::nullopt;
    }
    const passwd* user = ::getpwnam("nobody");
    if (!user) {
        return std::nullopt;
    }
    return Unprivileged { user->pw_uid, user->pw_gid };
}

} // namespace

std::optional<QString> ThrowawayNginx::missingTools()
{
    if (!QFileInfo(kNginx).isExecutable()) {
        return QStringLiteral("%1 is not installed (Debian package nginx)").arg(kNginx);
    }
    return std::nullopt;
}

ThrowawayNginx::ThrowawayNginx(Options options)
    : m_options(options)
    , m_directory(QDir::tempPath() + QStringLiteral("/kelvra-nginx-XXXXXX"))
{
    if (const auto missing = missingTools()) {
        m_failure = *missing;
        return;
    }
    if (!m_directory.isValid()) {
        m_failure = QStringLiteral("cannot make a folder for nginx: %1").arg(m_directory.errorString());
        return;
    }
    // The files must exist before the server starts: as root, startServer() changes their owner
    // and gives up if one is missing.
    if (writeFiles()) {
        startServer();
    }
}

ThrowawayNginx::~ThrowawayNginx()
{
    // The process has to end before m_directory, destroyed after this body, removes the folder
    // that nginx writes its logs to.
    if (m_server && m_server->state() != QProcess::NotRunning) {
        // A fast shutdown: the master stops its workers, then ends.
        m_server->terminate();
        if (!m_server->waitForFinished(10000)) {
            m_server->kill();
            m_server->waitForFinished(5000);
        }
    }
}

bool ThrowawayNginx::isRunning() const { return m_server && m_server->state() == QProcess::Running; }

QString ThrowawayNginx::path(const QString& name) const { return m_directory.path() + QLatin1Char('/') + name; }

QString ThrowawayNginx::url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }

QString ThrowawayNginx::largeFilePath() const { return path(QStringLiteral("www/large")); }

QString ThrowawayNginx::errorLog() const { return readText(path(QStringLiteral("error.log"))); }

QList<ThrowawayNginx::LoggedRequest> ThrowawayNginx::accessLog() const
{
    QList<LoggedRequest> requests;
    const QStringList lines = readText(path(QStringLiteral("access.log"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QStringList fields = line.split(QLatin1Char(' '));
        // Matches the four fields of the log format: "7 GET /small 200" becomes connection 7,
        // method GET, path /small, status 200. Lines with another number of fields are skipped.
        if (fields.size() == 4) {
            requests.append({ fields[0].toLongLong(), fields[1], fields[2], fields[3].toInt() });
        }
    }
    return requests;
}

bool ThrowawayNginx::writeFiles()
{
    QFile large(largeFilePath());
    // The chain stops at the first failure, and its order counts: www must exist before the two
    // files in it can be created.
    const bool written = QDir().mkpath(path(QStringLiteral("www"))) && QDir().mkpath(path(QStringLiteral("temp")))
        && writeText(path(QStringLiteral("www/small")), QStringLiteral("x"), kReadable) && large.open(QIODevice::WriteOnly)
        // Grown, not written: the file reads as zeros and takes no room on the disk.
        && large.resize(m_options.largeBytes);
    if (!written) {
        m_failure = QStringLiteral("cannot write the files to serve in %1").arg(m_directory.path());
    }
    return written;
}

bool ThrowawayNginx::writeConfiguration()
{
    const QString document = QStringLiteral(R"({"version":1,"urls":{"small_download_url":"%1","large_download_url":"%2","upload_url":"%3"}})")
                                    .arg(url(QStringLiteral("/small")), url(QStringLiteral("/large")), url(QStringLiteral("/upload")));
    const QString temp = path(QStringLiteral("temp"));
    // "daemon off" keeps nginx as the direct child, so its process id is the one startServer()
    // expects in the pid file. "reuseport" gives each worker a listening socket of its own. The
    // temporary paths lie in the folder because an unprivileged nginx may not write to the
    // system's. The arguments fill the lowest placeholders left: first the workers (at least 1,
    // even for 0), then folder and temp, then the port.
    const QString configuration = QStringLiteral(
        "daemon off;\n"
        "worker_processes %1;\n"
        "pid %2/nginx.pid;\n"
        "error_log %2/error.log notice;\n"
        "events { worker_connections 512; }\n"
        "http {\n"
        "    types { application/json json; }\n"
        "    default_type application/octet-stream;\n"
        "    log_format quality '$connection $request_method $uri $status';\n"
        "    access_log %2/access.log quality;\n"
        "    client_body_temp_path %3/body;\n"
        "    proxy_temp_path %3/proxy;\n"
        "    fastcgi_temp_path %3/fastcgi;\n"
        "    uwsgi_temp_path %3/uwsgi;\n"
        "    scgi_temp_path %3/scgi;\n"
        "    sendfile on;\n"
        "    server {\n"
        "        listen 127.0.0.1:%4 reuseport;\n"
        "        root %2/www;\n"
        "        location = /upload {\n"
        "            client_max_body_size 0;\n"
        // nginx answers at once and reads the rest of the body before the connection serves
        // another request; a slow client may take its time over a large body.
        "            lingering_time 10m;\n"
        "            return 204;\n"
        "        }\n"
        "    }\n"
        "}\n")
                                      .arg(std::max(1, m_options.workers))
                                      .arg(m_directory.path(), temp)
                                      .arg(m_port);
    return writeText(path(QStringLiteral("www/config.json")), document, kReadable)
        && writeText(path(QStringLiteral("nginx.conf")), configuration, kReadable);
}

bool ThrowawayNginx::startServer()
{
    const std::optional<Unprivileged> user = unprivilegedUser();
    if (::geteuid() == 0 && !user) {
        m_failure = QStringLiteral("running as root, and there is no user nobody to run nginx as");
        return false;
    }
    // Another process may take the free port before nginx binds it: try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = freeLoopbackPort();
        // Neither failure is retried: another port would not make the folder writable.
        if (m_port == 0 || !writeConfiguration()) {
            m_failure = QStringLiteral("cannot pick a port or write the nginx configuration");
            return false;
        }
        if (user) {
            // QTemporaryDir gives access to its owner alone, here root, so nobody could neither
            // enter the folder nor create logs in it. The empty name stands for the folder itself.
            for (const QString& name : { QString(), QStringLiteral("www"), QStringLiteral("temp"), QStringLiteral("www/small"),
                     QStringLiteral("www/large"), QStringLiteral("www/config.json"), QStringLiteral("nginx.conf") }) {
                if (::chown(QFile::encodeName(name.isEmpty() ? m_directory.path() : path(name)).constData(), user->uid, user->gid) != 0) {
                    m_failure = QStringLiteral("cannot hand %1 to the user nobody").arg(m_directory.path());
                    return false;
                }
            }
        }
        // Removes what an earlier attempt left, so that a pid file found below was written by this
        // one.
        QFile::remove(path(QStringLiteral("nginx.pid")));
        m_server = std::make_unique<QProcess>();
        m_server->setProcessChannelMode(QProcess::MergedChannels);
        // A file and not a pipe: it cannot fill up and block nginx, and it can still be read for
        // the failure text after nginx has ended.
        m_server->setStandardOutputFile(path(QStringLiteral("nginx.out")));
        // Runs in the child before nginx is executed. Groups go first and the user last, because
        // after setuid() the process may no longer change its groups. If a step fails the child
        // exits, so nginx does not run as root.
        m_server->setChildProcessModifier([user] {
            if (user && (::setgroups(0, nullptr) != 0 || ::setgid(user->gid) != 0 || ::setuid(user->uid) != 0)) {
                ::_exit(126);
            }
            // After the change of user, which would clear it: nginx ends when its starter does.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        });
        // -e names the error log for the time before the configuration is read; without it nginx
        // would first try its built-in location.
        m_server->start(kNginx, { QStringLiteral("-p"), m_directory.path(), QStringLiteral("-c"), path(QStringLiteral("nginx.conf")),
                                    QStringLiteral("-e"), path(QStringLiteral("error.log")) });
        if (!m_server->waitForStarted(10000)) {
            m_failure = QStringLiteral("nginx did not start: %1").arg(m_server->errorString());
            m_server.reset();
            return false;
        }
        // nginx writes its pid file once its listening socket is bound.
        const QString pid = QString::number(m_server->processId());
        // Also ends when nginx exits early, for instance because the port was taken, so the state
        // is tested again below to tell the two apart.
        waitUntil([&] { return m_server->state() == QProcess::NotRunning || readText(path(QStringLiteral("nginx.pid"))).trimmed() == pid; },
            std::chrono::seconds(20));
        if (isRunning() && readText(path(QStringLiteral("nginx.pid"))).trimmed() == pid) {
            return true;
        }
        // Read before the next attempt starts. The text stays even if a later attempt succeeds, so
        // isRunning() and not failure() tells the outcome.
        m_failure = QStringLiteral("nginx did not listen: %1 %2").arg(readText(path(QStringLiteral("nginx.out"))), errorLog());
        m_server->kill();
        m_server->waitForFinished(5000);
        m_server.reset();
    }
    return false;
}

} // namespace kelvra::test
