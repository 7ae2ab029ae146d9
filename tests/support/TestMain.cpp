// Entry of every test executable: offscreen platform, a private KELVRA_HOME for the
// process (CTest runs each test case in its own process), and the Qt application that
// coroutines, timers and widgets need. NetworkManager is looked for on the test session's
// bus, where none runs unless a test brings its own stand-in (on a bus of its own), so no
// test sees the machine's network. Secrets go to an in-memory keyring unless a test asks
// for the real one (SecretStore::useKeychainBackend), so parallel tests never compete for
// the private keyring of scripts/with-test-session. The database and the platform's
// one-per-run instances are built as the programs build them.

#include <QApplication>
#include <QTemporaryDir>

#include "Library/storage/SecretStore.h"
#include "Library/storage/SqliteDatabase.h"
#include "Library/tunnel/KelvraPlatformInstances.h"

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
    if (qEnvironmentVariableIsEmpty("KELVRA_NETWORKMANAGER_BUS")) {
        qputenv("KELVRA_NETWORKMANAGER_BUS", "session");
    }
    // Outlives the application: windows a test left open write preferences as they go.
    const kelvra::SharedInstance<kelvra::SqliteDatabase>::Installed<> database;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kelvra-tests"));
    const kelvra::KelvraPlatformInstances platform;
    kelvra::SecretStore::useInMemoryBackend();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
