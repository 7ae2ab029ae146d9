// Makes the KELVRA_HOME it runs in the home of a returning user of the service at
// KELVRA_API_BASE, for the start-up benchmarks: asks for a sign-in code for the e-mail address
// given as its argument, reads the code (which the service prints) from its standard input,
// signs in with it and keeps the session as the program does. With --started-by-user as a
// second argument it also leaves what the user's last connect left (the VPN disclosure
// accepted, the tunnel configuration installed, the tunnel started by the user), so a launch
// at login connects. Ends with 0 when
// the session is kept.

#include "ApplicationLibrary/account/KelvraApiClient.h"
#include "ApplicationLibrary/account/KelvraAuthService.h"
#include "ApplicationLibrary/account/KelvraAuthStorage.h"
#include "ApplicationLibrary/screens/KelvraVPNDisclosure.h"
#include "Library/core/Error.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/KelvraPlatformInstances.h"
#include "Library/storage/SqliteDatabase.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace kelvra;
    const kelvra::SharedInstance<kelvra::SqliteDatabase>::Installed<> database;
    QCoreApplication application(argc, argv);
    const KelvraPlatformInstances platform;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty()) {
        std::fprintf(stderr, "usage: bench_prepare_home <e-mail> [--started-by-user]\n");
        return 64;
    }
    const QString email = arguments.first();
    try {
        KelvraApiClient client;
        QCoro::waitFor(KelvraAuthService::requestCode(client, email));
        // The benchmark answers once it has read the code the service printed.
        std::printf("code requested\n");
        std::fflush(stdout);
        const QString code = QTextStream(stdin).readLine().trimmed();
        const AuthSession session = QCoro::waitFor(KelvraAuthService::verifyCode(client, email, code));
        if (!KelvraAuthStorage::save(session)) {
            std::fprintf(stderr, "bench_prepare_home: the session could not be kept\n");
            return 1;
        }
        if (arguments.contains(QStringLiteral("--started-by-user"))) {
            KelvraVPNDisclosure::accept();
            QCoro::waitFor(ExtensionProfile::install());
            SharedPreferences::startedByUser.set(true);
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_prepare_home: %s\n", describeError(error).toUtf8().constData());
        return 1;
    }
}
