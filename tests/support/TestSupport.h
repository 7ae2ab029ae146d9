#pragma once
// Small helpers shared by the tests.

#include "standins/EventLoopWait.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

#include <chrono>
#include <functional>

class QFont;
class QWidget;
class QImage;

namespace kelvra::test {

// Runs the coroutine to completion in a nested event loop and returns its value or
// rethrows its exception. (QCoro::waitFor never returns when the task throws, so tests use
// this instead.)
template <typename T>
T await(QCoro::Task<T>&& task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                result.emplace(true);
            } else {
                result.emplace(co_await std::move(task));
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done) {
        loop.exec();
    }
    if (error) {
        std::rethrow_exception(error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    }
}

// Memory of the size of an `Owner` just destroyed, handed out again and scribbled over: a
// coroutine that still reads its owner then reads garbage (AddressSanitizer reports the
// read either way). Keep it alive while the coroutine ends.
template <typename Owner>
std::unique_ptr<std::array<char, sizeof(Owner)>> scribbleOver()
{
    auto scribble = std::make_unique<std::array<char, sizeof(Owner)>>();
    scribble->fill('\xff');
    return scribble;
}

// Runs the event loop until nothing is left to do now: every posted event handled (objects
// deleted later included) and no work running on the blocking pool or Qt's global pool, whose
// results come back as events. What a timer brings later is not waited for: a case that
// expects it waits for its signal. False when the loop never came to rest within `timeout`.
bool waitUntilIdle(std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Folder for artefacts a person may look at (rendered PNGs): $KELVRA_TEST_OUTPUT/<area>.
QString outputDirectory(const QString& area);

// Waits until the window system shows the window of `widget` (its window is exposed).
bool waitUntilExposed(const QWidget& widget);

// Waits until no animation among the descendants of `root` runs (a slide or fade has come
// to rest).
bool waitForAnimations(const QObject& root, std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Writes `image` as <name>.png into outputDirectory(area); an empty picture, or one that
// cannot be written, fails the test.
void keepPicture(const QImage& image, const QString& area, const QString& name);

// The number of different colours among every `step`-th pixel of every `step`-th row: an
// empty or one-colour picture has one or two.
int distinctColours(const QImage& image, int step = 7);

// Whether `font`, as it is drawn, gives every character the same advance: what a monospaced
// font means, whatever flag fontconfig or Qt keeps for it.
bool isMonospaced(const QFont& font);

// Makes `language` (a raw value: "en", "ar", "ja") the system language of the standard word
// lookups and the default locale, and gives new widgets its direction.
void useSystemLanguage(const QString& language);

// The permission bits of a file (such as 0600), or -1 when it does not exist.
int posixMode(const QString& path);

// Held by tests that use the real keyring of scripts/with-test-session, so they write to
// it one at a time (concurrent writers can make the daemon ask for an unlock prompt).
class RealKeyringLock {
public:
    RealKeyringLock();
    ~RealKeyringLock();
    RealKeyringLock(const RealKeyringLock&) = delete;
    RealKeyringLock& operator=(const RealKeyringLock&) = delete;

private:
    int m_fd = -1;
};

// The KELVRA_HOME of this test process.
QString home();

// A file of the build tree, such as the program "extension/kelvra-system", and a file of the
// source tree, such as a folder of fixtures. Both are found from the test program's own place
// at run time, so no path of this clone enters a compile line (clones share compile results).
QString buildTreePath(const QString& relative);
QString sourceTreePath(const QString& relative);
// The tunnel host the tests start, from this build tree.
QString kelvraSystemProgram();

// Sets an environment variable for the lifetime of the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_name;
    std::optional<QByteArray> m_saved;
};

// Collects what is written to standard error while it lives.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    // The lines written so far.
    QStringList lines();

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace kelvra::test
