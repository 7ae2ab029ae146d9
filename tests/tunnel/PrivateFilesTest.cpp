// Everything both programs create below the private roots is private on its own: after the
// application's stores were written, a tunnel ran, the host wrote a report and the report
// was packed for sharing, no file or
// folder below KELVRA_HOME gives its group or others any right. The roots are 0700 as well,
// but a file must not rely on that (a copy or a backup of it would not keep the root).

#include "Library/storage/ReportArchive.h"
#include "Library/storage/UserDefaults.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/TunnelStatus.h"
#include "Library/tunnel/CommandTarget.h"
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"
#include "tests/support/TestSupport.h"
#include "tests/tunnel/TunnelTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QUrl>

#include <sys/stat.h>

namespace kelvra::test {
namespace {

// Every entry below `root` that grants its group or others a right, with its mode.
QStringList sharedEntries(const QString& root)
{
    QStringList shared;
    QDirIterator entries(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISLNK(info.st_mode) && (info.st_mode & 077) != 0) {
            shared.append(QStringLiteral("%1 %2").arg(QString::number(info.st_mode & 07777, 8), path.mid(root.size() + 1)));
        }
    }
    return shared;
}

class PrivateFilesTest : public TunnelTest {};

TEST_F(PrivateFilesTest, NothingBelowThePrivateRootsIsOpenToOthers)
{
    UserDefaults::standard().set(QStringLiteral("private_files_test"), true);
    UserDefaults::standard().synchronize();
    const auto listener = this->listener();
    selectProfile(loopbackConfiguration(listener->serverPort(), closedPort()));
    ExtensionProfile* profile = await(ExtensionProfile::connect({}));
    ASSERT_EQ(profile->status(), TunnelStatus::connected);
    await(CommandTarget::localClient()->triggerOOMReport());
    await(ExtensionProfile::stopAll());
    ASSERT_TRUE(hostGone());
    // The report as the user shares it: a copy and an archive in the cache.
    const QString reports = ReportArchive::reportDirectory(ReportType::oom);
    const QStringList written = QDir(reports).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(written.size(), 1);
    ReportArchive::exportReportArchive(ReportArchive::directoryName(ReportType::oom), written.first(),
        QUrl::fromLocalFile(reports + QLatin1Char('/') + written.first()), true);

    const QString home = qEnvironmentVariable("KELVRA_HOME");
    const QStringList shared = sharedEntries(home);
    EXPECT_TRUE(shared.isEmpty()) << "below " << home.toStdString() << ":\n" << shared.join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace kelvra::test
