// The program as kelvra runs it (the scene, the product's services, the launch steps), for a
// user who is not signed in, that signs in when the benchmark asks: a line on its standard
// input asks the service for a code for the e-mail address given as the first argument, and
// the next line is the code (the benchmark reads it from the service), with which it signs in
// through the account store, as the sign-in screen does. Once signed in it writes "signed-in"
// on the first-paint report (KELVRA_FIRST_PAINT_FD); the program's own report then tells when
// the home is complete again. The second argument is the kelvra program, whose probe child
// measures the regions. For startup_silent_region.

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/account/KelvraAuthStorage.h"
#include "ApplicationLibrary/foundation/background/KelvraAppBackground.h"
#include "ApplicationLibrary/foundation/KelvraFontRegistration.h"
#include "ApplicationLibrary/home/KelvraHomeView.h"
#include "ApplicationLibrary/probing/KelvraEncryptedProfileProbe.h"
#include "app/KelvraRunningProgram.h"
#include "Library/core/Error.h"
#include "Library/core/SharedInstance.h"
#include "Library/storage/SecretStore.h"
#include "Library/storage/SqliteDatabase.h"
#include "MacLibrary/FirstPaintReport.h"
#include "MacLibrary/SingleInstance.h"

#include <QApplication>
#include <QCoroTask>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

using namespace kelvra;

void report(const QByteArray& line)
{
    bool valid = false;
    const int descriptor = qEnvironmentVariableIntValue("KELVRA_FIRST_PAINT_FD", &valid);
    if (valid && descriptor > STDERR_FILENO) {
        const QByteArray text = line + '\n';
        [[maybe_unused]] const ssize_t written = ::write(descriptor, text.constData(), size_t(text.size()));
    }
}

QCoro::Task<void> signIn(QString email, QString code)
{
    try {
        co_await KelvraAccountStore::shared().verifyCode(email, code);
        report("signed-in");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_sign_in: %s\n", describeError(error).toUtf8().constData());
        QCoreApplication::exit(1);
    }
}

QCoro::Task<void> requestCode(QString email)
{
    try {
        co_await KelvraAccountStore::shared().requestEmailCode(email);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_sign_in: %s\n", describeError(error).toUtf8().constData());
        QCoreApplication::exit(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_sign_in <e-mail> <kelvra program>\n");
        return 64;
    }
    const SharedInstance<SqliteDatabase>::Installed<> database;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvra"));
    const QString email = QString::fromLocal8Bit(argv[1]);
    KelvraEncryptedProfileProbe::setOwnExecutable(QString::fromLocal8Bit(argv[2]));
    FirstPaintReport::installFromEnvironment(FirstPaintReport::Lines::firstFrameScreenAndCompletion);
    KelvraAppBackground::setMakesPicturesAside(true);
    auto instance = std::make_unique<SingleInstance>(SingleInstanceLock::take());
    if (!instance->becomePrimary()) {
        std::fprintf(stderr, "bench_sign_in: another program holds this home\n");
        return 1;
    }
    const SharedInstance<SecretStore>::Installed<> secrets;
    KelvraAuthStorage::readAhead();
    KelvraFontRegistration::ensureRegistered();
    KelvraHomeView::prepareTextFaces();
    const KelvraRunningProgram program(std::move(instance), {});

    // The first line asks for the code, the second is the code.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray lines;
    int received = 0;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char piece[256];
        const ssize_t count = ::read(STDIN_FILENO, piece, sizeof(piece));
        if (count <= 0) {
            input.setEnabled(false);
            return;
        }
        lines.append(piece, count);
        for (qsizetype end; (end = lines.indexOf('\n')) >= 0;) {
            const QString line = QString::fromUtf8(lines.left(end)).trimmed();
            lines.remove(0, end + 1);
            if (++received == 1) {
                requestCode(email);
            } else if (received == 2) {
                signIn(email, line);
            }
        }
    });
    return QApplication::exec();
}
