/*
 * Starts the running test executable again with a filter for one case, on a private X display, and
 * reports how it ended. A marker in the child's environment lets the same binary tell which of the
 * two it is.
 */
#include "tests/ghostty_terminal/X11Child.h"

#include "tests/support/VirtualDisplay.h"

#include <QCoreApplication>
#include <QProcess>

namespace kelvra::test {

namespace {

const char* const childVariable = "KELVRA_TERMINAL_X11_CHILD";

} // namespace

bool isX11Child()
{
    return !qEnvironmentVariableIsEmpty(childVariable);
}

X11ChildResult runInX11(const QString& childCase, const QProcessEnvironment& extra)
{
    X11ChildResult result;
    VirtualDisplay server;
    if (server.display().isEmpty()) {
        result.output = QStringLiteral("no X server came up");
        return result;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The caller's values go in before the marker, display and platform, so they cannot replace
    // those three.
    environment.insert(extra);
    environment.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("DISPLAY"), server.display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=") + childCase });
    result.ran = child.waitForFinished(60000);
    result.output = QString::fromLocal8Bit(child.readAll());
    // A filter that matches nothing can still exit with 0, so the summary must also report exactly
    // one pass.
    result.passed = result.ran && child.exitCode() == 0 && result.output.contains(QLatin1String("[  PASSED  ] 1 test"));
    return result;
}

} // namespace kelvra::test
