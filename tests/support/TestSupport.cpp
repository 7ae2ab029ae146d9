/*
 * Gives tests their file paths, event loop waits, picture and font checks, and guards that change
 * process-wide state and put it back. Paths start from the folder of the running program: the
 * build tree is found by climbing from there, and the source tree is read from that build's cache
 * file. The waits turn the event loop until a condition holds or time runs out, and report which
 * it was. The guards act in their constructors and undo it in their destructors, so their scope
 * decides how long the change lasts.
 */
#include "tests/support/TestSupport.h"

#include "Library/core/BlockingIO.h"

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QSet>
#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLocale>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvra::test {

namespace {

// The folder of CMakeCache.txt above the running test program.
QString buildRoot()
{
    static const QString root = [] {
        QDir dir(QCoreApplication::applicationDirPath());
        // The program's own folder is tested before the first step up; cdUp() returns false at the
        // filesystem root, which ends the search.
        do {
            if (dir.exists(QStringLiteral("CMakeCache.txt"))) {
                return dir.absolutePath();
            }
        } while (dir.cdUp());
        // qFatal ends the process, so the return after it only satisfies the lambda's return type.
        qFatal("the test program does not lie in a build tree");
        return QString();
    }();
    return root;
}

QString sourceRoot()
{
    static const QString root = [] {
        QFile cache(buildRoot() + QStringLiteral("/CMakeCache.txt"));
        if (cache.open(QIODevice::ReadOnly)) {
            const QByteArray key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
            while (!cache.atEnd()) {
                const QByteArray line = cache.readLine().trimmed();
                if (line.startsWith(key)) {
                    // A line "CMAKE_HOME_DIRECTORY:INTERNAL=/src/app" gives "/src/app".
                    return QString::fromUtf8(line.mid(key.size()));
                }
            }
        }
        qFatal("the build tree names no source tree");
        return QString();
    }();
    return root;
}

} // namespace

QString buildTreePath(const QString& relative) { return buildRoot() + QLatin1Char('/') + relative; }

QString sourceTreePath(const QString& relative) { return sourceRoot() + QLatin1Char('/') + relative; }

QString kelvraSystemProgram() { return buildTreePath(QStringLiteral("extension/kelvra-system")); }

namespace {

// Counts the events delivered to the objects of the main thread.
class EventCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent*) override
    {
        ++count;
        // False lets the event travel on to its receiver; true would swallow it.
        return false;
    }
};

bool poolsIdle()
{
    return BlockingIO::pool()->activeThreadCount() == 0 && QThreadPool::globalInstance()->activeThreadCount() == 0;
}

} // namespace

// Each round samples the pools, then delivers events, and ends the loop only if the pools were
// idle beforehand and the counter stayed at 0. Call it from the main thread, whose events the
// application's filter sees.
bool waitUntilIdle(std::chrono::milliseconds timeout)
{
    EventCounter counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    QElapsedTimer timer;
    timer.start();
    bool idle = false;
    while (!idle && timer.elapsed() <= timeout.count()) {
        // A worker posts its result before it counts as idle, so a round that finds the
        // pools idle and delivers nothing has seen every result.
        const bool workersIdle = poolsIdle();
        counter.count = 0;
        // Deferred deletions are sent explicitly because processEvents() alone leaves out those
        // whose loop level has not been left yet.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        idle = workersIdle && counter.count == 0;
        if (!workersIdle) {
            // Sleeps only while workers are busy, to avoid spinning; with idle pools the next
            // round starts at once.
            QThread::msleep(1);
        }
    }
    QCoreApplication::instance()->removeEventFilter(&counter);
    return idle;
}

bool waitUntilExposed(const QWidget& widget)
{
    return waitUntil([&widget] {
        // The handle is null until the native window exists, which counts as not exposed yet.
        const QWindow* window = widget.window()->windowHandle();
        return window && window->isExposed();
    });
}

bool waitForAnimations(const QObject& root, std::chrono::milliseconds timeout)
{
    return waitUntil(
        [&root] {
            const QList<QAbstractAnimation*> animations = root.findChildren<QAbstractAnimation*>();
            return std::none_of(animations.begin(), animations.end(),
                [](const QAbstractAnimation* animation) { return animation->state() == QAbstractAnimation::Running; });
        },
        timeout);
}

QString outputDirectory(const QString& area)
{
    QString root = qEnvironmentVariable("KELVRA_TEST_OUTPUT");
    if (root.isEmpty()) {
        root = QDir::tempPath() + QStringLiteral("/kelvra-test-output");
    }
    const QString path = root + QLatin1Char('/') + area;
    QDir().mkpath(path);
    return path;
}

// Both checks are non-fatal, so an empty image reports its own failure and the failed save as
// well.
void keepPicture(const QImage& image, const QString& area, const QString& name)
{
    const QString path = outputDirectory(area) + QLatin1Char('/') + name + QStringLiteral(".png");
    EXPECT_FALSE(image.isNull()) << path.toStdString();
    EXPECT_TRUE(image.save(path)) << path.toStdString();
}

// `step` must be positive, or the loops would not advance. With 7, a picture 20 pixels wide is
// read at x = 0, 7 and 14.
int distinctColours(const QImage& image, int step)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += step) {
        for (int x = 0; x < image.width(); x += step) {
            colours.insert(image.pixel(x, y));
        }
    }
    return int(colours.size());
}

bool isMonospaced(const QFont& font)
{
    const QFontMetricsF metrics(font);
    const qreal advance = metrics.horizontalAdvance(QLatin1Char('M'));
    // Mixes narrow and wide glyphs, digits, punctuation and a space, since a proportional font
    // gives these different advances.
    const QString sample = QStringLiteral("il.,:|MW@0_ ");
    return advance > 0 && std::all_of(sample.begin(), sample.end(), [&](QChar c) { return qFuzzyCompare(metrics.horizontalAdvance(c), advance); });
}

int posixMode(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return -1;
    }
    // The mask drops the file type bits and keeps setuid, setgid and sticky beside the nine
    // permission bits.
    return int(info.st_mode & 07777);
}

RealKeyringLock::RealKeyringLock()
{
    const QByteArray path = qgetenv("KELVRA_KEYRING_LOCK");
    if (path.isEmpty()) {
        // Without the variable m_fd stays -1, so no lock is taken and the destructor does nothing.
        return;
    }
    // O_CLOEXEC keeps programs the test starts from inheriting the descriptor, and with it a share
    // in the lock.
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_EX);
    }
}

RealKeyringLock::~RealKeyringLock()
{
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
    }
}

QString home() { return qEnvironmentVariable("KELVRA_HOME"); }

StderrCapture::StderrCapture()
{
    if (!m_file.open()) {
        return;
    }
    // Text buffered before the capture must reach the old target, or it would turn up among the
    // captured lines.
    std::fflush(stderr);
    m_saved = ::dup(STDERR_FILENO);
    ::dup2(m_file.handle(), STDERR_FILENO);
}

StderrCapture::~StderrCapture()
{
    if (m_saved >= 0) {
        // Flushed while descriptor 2 still points at the file, so late text does not spill into
        // the restored stream.
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
}

QStringList StderrCapture::lines()
{
    std::fflush(stderr);
    // Opened a second time by name: reading through m_file would move the offset it shares with
    // descriptor 2, and later writes would land in the wrong place.
    QFile file(m_file.fileName());
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void useSystemLanguage(const QString& language)
{
    const QString posix = language == QLatin1String("ar") ? QStringLiteral("ar_EG.UTF-8")
        : language == QLatin1String("ja")                 ? QStringLiteral("ja_JP.UTF-8")
                                                          : QStringLiteral("en_US.UTF-8");
    qputenv("LC_ALL", posix.toUtf8());
    QLocale::setDefault(QLocale(language));
    QGuiApplication::setLayoutDirection(language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
}

// Only the pointer `name` is kept, so the string must outlive the object; a literal does.
ScopedEnvironment::ScopedEnvironment(const char* name, const QByteArray& value) : m_name(name)
{
    if (qEnvironmentVariableIsSet(name)) {
        // Left without a value when the variable was unset, so the destructor can tell that from
        // one set to empty.
        m_saved = qgetenv(name);
    }
    qputenv(name, value);
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (m_saved) {
        qputenv(m_name, *m_saved);
    } else {
        qunsetenv(m_name);
    }
}

} // namespace kelvra::test
