// The writer the kill test kills: started with the name of one of the program's files, it
// loads that file through the program's own store (as a restarted program would) and
// reports the version it found, then rewrites the file with one new version after another
// until it is killed, or once with --once. Lines on standard output: "loaded <version>"
// (or "unreadable <reason>", exit 3), then "wrote" after the first completed write.
// With --over-damage it writes once whatever it loaded, as the program does after reading
// a damaged file; a store that refuses to write ends it with 4. With --prepare it makes
// what the writers need, so that the test process itself opens none of the files.

#include "Library/core/Error.h"
#include "Library/core/SystemLog.h"
#include "Library/tunnel/KelvraPlatformInstances.h"
#include "Library/storage/SqliteDatabase.h"
#include "tests/hostile/KilledFile.h"

#include <QCoreApplication>

#include <cstring>
#include <unistd.h>

namespace {

void say(const QByteArray& line)
{
    const QByteArray whole = line + '\n';
    [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, whole.constData(), size_t(whole.size()));
}

} // namespace

int main(int argc, char** argv)
{
    const kelvra::SharedInstance<kelvra::SqliteDatabase>::Installed<> database;
    QCoreApplication application(argc, argv);
    // The tunnel state file's writer is the one a program builds at its start.
    const kelvra::KelvraPlatformInstances platform;
    kelvra::SystemLog::setStderrEnabled(false);
    const auto file = argc >= 2 ? kelvra::test::killedFileNamed(QString::fromLocal8Bit(argv[1])) : std::nullopt;
    if (!file) {
        return 64;
    }
    const bool once = argc >= 3 && std::strcmp(argv[2], "--once") == 0;
    if (argc >= 3 && std::strcmp(argv[2], "--prepare") == 0) {
        kelvra::test::prepare(*file);
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[2], "--over-damage") == 0) {
        try {
            kelvra::test::loadedVersion(*file);
        } catch (const std::exception&) {
        }
        try {
            kelvra::test::writeVersion(*file, 1);
        } catch (const std::exception& error) {
            say("refused " + kelvra::describeError(error).toUtf8());
            return 4;
        }
        return 0;
    }
    qint64 version = 0;
    try {
        version = kelvra::test::loadedVersion(*file);
    } catch (const std::exception& error) {
        say("unreadable " + kelvra::describeError(error).toUtf8());
        return 3;
    }
    say("loaded " + QByteArray::number(version));
    for (bool first = true;; first = false) {
        kelvra::test::writeVersion(*file, ++version);
        if (first) {
            kelvra::test::completeWrites(*file);
            say("wrote");
        }
        if (once) {
            return 0;
        }
    }
}
