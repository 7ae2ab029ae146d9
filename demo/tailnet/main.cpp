// kelvra-demo-tailnet: this computer's tailscaled as the demo has it, started by scripts/run
// beside the application (KelvraDemoTailnet.h). Never started by kelvra itself.
//
//   kelvra-demo-tailnet --directory <dir> [--ready-file <file>]
//
// KELVRA_HOME must name the demo's home, where the engine profile is stored. Once everything
// runs it writes, to --ready-file, the lines "socket=<tailscaled socket>", "ssh_port=<port>",
// "agent=<ssh-agent socket>" and "profile=<engine profile id>". Ends on SIGTERM or SIGINT,
// stopping sshd and the agent.

#include "Library/core/AtomicFile.h"
#include "Library/core/Error.h"
#include "Library/core/SharedInstance.h"
#include "Library/core/SystemLog.h"
#include "Library/storage/SqliteDatabase.h"
#include "demo/QuitOnSignals.h"
#include "demo/tailnet/KelvraDemoTailnet.h"

#include <QCommandLineParser>
#include <QCoreApplication>

int main(int argc, char** argv)
{
    const kelvra::SystemLog log("DemoTailnet");
    // The engine profile goes into the demo home's database.
    const kelvra::SharedInstance<kelvra::SqliteDatabase>::Installed<> database;
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvra-demo-tailnet"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The Kelvra demo's tailnet on this computer's loopback interface."));
    parser.addHelpOption();
    const QCommandLineOption directoryOption(QStringLiteral("directory"), QStringLiteral("Folder of the socket, sshd and agent."), QStringLiteral("dir"));
    const QCommandLineOption readyOption(QStringLiteral("ready-file"), QStringLiteral("File that receives where everything is once it runs."), QStringLiteral("file"));
    parser.addOptions({ directoryOption, readyOption });
    parser.process(application);
    if (!parser.isSet(directoryOption) || qEnvironmentVariableIsEmpty("KELVRA_HOME")) {
        log.error(QStringLiteral("--directory and KELVRA_HOME (the demo's home) are needed"));
        return 64;
    }
    kelvra::quitOnSignals(application);
    kelvra::KelvraDemoTailnet tailnet(parser.value(directoryOption));
    if (const auto failure = tailnet.start()) {
        log.error(QStringLiteral("the demo tailnet did not start: %1").arg(*failure));
        return 1;
    }
    if (parser.isSet(readyOption)) {
        const QString ready = QStringLiteral("socket=%1\nssh_port=%2\nagent=%3\nprofile=%4\n")
                                  .arg(tailnet.socketPath())
                                  .arg(tailnet.sshPort())
                                  .arg(tailnet.agentSocket())
                                  .arg(tailnet.profileID());
        try {
            kelvra::AtomicFile::write(parser.value(readyOption), ready.toUtf8());
        } catch (const std::exception& error) {
            log.error(QStringLiteral("cannot write %1: %2").arg(parser.value(readyOption), kelvra::describeError(error)));
            return 1;
        }
    }
    return QCoreApplication::exec();
}
