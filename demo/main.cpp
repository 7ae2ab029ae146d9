// kelvra-demo-service: the loopback stand-in for the outside world that scripts/run starts
// beside the application. Never started by kelvra itself.
//
//   kelvra-demo-service [--port <port>] [--state <file>] [--ready-file <file>] [--stun-file <file>]
//                       [--silent-region | --every-region-answers]
//
// Listens on 127.0.0.1 (a free port unless one is given) and prints its address; with
// --ready-file it also writes the address there once it answers, for scripts to wait on.
// A STUN server answers on 127.0.0.1 and 127.0.0.2 (two ports each); with --stun-file its
// "127.0.0.1:<port>" is written there before the ready file.
// One region shows an unavailable one: offered without a link the application can use, so
// it is marked at once; with --silent-region its server never answers instead, so the
// application's latency probe waits its limits for it; with --every-region-answers none.
// Sign-in codes are printed on standard output. Ends on SIGTERM or SIGINT.

#include "Library/core/AtomicFile.h"
#include "Library/core/Error.h"
#include "demo/KelvraDemoRegions.h"
#include "demo/KelvraDemoService.h"
#include "demo/QuitOnSignals.h"
#include "standins/FixtureServer.h"
#include "standins/FixtureStunServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {

void printLine(const QString& line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvra-demo-service"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The Kelvra demo service on this computer's loopback interface."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (default: a free one)."), QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption stateOption(QStringLiteral("state"), QStringLiteral("File that keeps accounts and sessions."), QStringLiteral("file"));
    const QCommandLineOption readyOption(QStringLiteral("ready-file"), QStringLiteral("File that receives the address once the service answers."), QStringLiteral("file"));
    const QCommandLineOption stunOption(QStringLiteral("stun-file"), QStringLiteral("File that receives the STUN server's address."), QStringLiteral("file"));
    const QCommandLineOption everyRegionOption(QStringLiteral("every-region-answers"), QStringLiteral("No region is unavailable on purpose."));
    const QCommandLineOption silentRegionOption(QStringLiteral("silent-region"),
        QStringLiteral("The unavailable region's server never answers, instead of being offered without a usable link."));
    parser.addOptions({ portOption, stateOption, readyOption, stunOption, everyRegionOption, silentRegionOption });
    parser.process(application);
    if (parser.isSet(everyRegionOption) && parser.isSet(silentRegionOption)) {
        std::fprintf(stderr, "kelvra-demo-service: --silent-region and --every-region-answers exclude each other\n");
        return 64;
    }
    using Reachability = kelvra::demo::KelvraDemoRegions::Reachability;
    const Reachability reachability = parser.isSet(everyRegionOption) ? Reachability::everyRegion
        : parser.isSet(silentRegionOption)                             ? Reachability::oneSilent
                                                                       : Reachability::oneUnavailable;

    bool portValid = false;
    const uint port = parser.value(portOption).toUInt(&portValid);
    if (!portValid || port > 65535) {
        std::fprintf(stderr, "kelvra-demo-service: --port needs a number from 0 to 65535\n");
        return 64;
    }
    kelvra::quitOnSignals(application);
    try {
        kelvra::demo::KelvraDemoRegions regions(reachability);
        kelvra::demo::KelvraDemoService service(regions, parser.value(stateOption), printLine);
        kelvra::test::FixtureServer server { quint16(port) };
        if (server.port() == 0) {
            std::fprintf(stderr, "kelvra-demo-service: cannot listen on 127.0.0.1:%u\n", port);
            return 69;
        }
        server.setRecording(false);
        server.setHandler([&service](const kelvra::test::FixtureRequest& request) { return service.handle(request); });
        const QString address = server.baseUrl().toString();
        printLine(QStringLiteral("Kelvra demo service on %1").arg(address));
        for (const kelvra::demo::DemoRegion& region : regions.regions()) {
            const QString where = region.reachable ? QStringLiteral("[::1]:%1").arg(region.port)
                : region.unusable                  ? QStringLiteral("unavailable on purpose (no link the application can use)")
                                                   : QStringLiteral("never answers on purpose (--silent-region)");
            printLine(QStringLiteral("  region %1 (%2): %3").arg(region.id, region.countryName, where));
        }
        kelvra::test::FixtureStunServer stun;
        if (stun.port() != 0) {
            printLine(QStringLiteral("  STUN server on %1 (alternate 127.0.0.2)").arg(stun.server()));
            if (parser.isSet(stunOption)) {
                kelvra::AtomicFile::write(parser.value(stunOption), stun.server().toUtf8());
            }
        }
        if (parser.isSet(readyOption)) {
            kelvra::AtomicFile::write(parser.value(readyOption), address.toUtf8());
        }
        return QCoreApplication::exec();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kelvra-demo-service: %s\n", kelvra::describeError(error).toUtf8().constData());
        return 70;
    }
}
