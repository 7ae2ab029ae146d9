// Entry of every test executable: offscreen platform, a private KELVRA_HOME for the
// process (CTest runs each test case in its own process), and the Qt application that
// coroutines, timers and widgets need.

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/kelvra-test-XXXXXX"));
    if (!home.isValid()) {
        return 2;
    }
    qputenv("KELVRA_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kelvra-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
