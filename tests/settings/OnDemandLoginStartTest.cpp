// The tunnel host's start at login while on-demand is on, as the real tools read it: the
// autostart entry checked by desktop-file-validate and launched by gio as a desktop does, from
// a program path and a home that hold blanks, quotes, "$", "%", a backtick and a backslash;
// the systemd user unit checked by systemd-analyze, from such a home and a program path that
// holds all of these but the quotes and the backslash, which systemd runs from no path; one
// kind at a time; a value that a start-up file cannot carry refused with nothing written.

#include "ApplicationLibrary/settings/LoginStartError.h"
#include "ApplicationLibrary/settings/OnDemandLoginStart.h"
#include "tests/support/QStringPrinting.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

using Kind = OnDemandLoginStart::Kind;

const QString kOdd = QStringLiteral(" with blanks \"quoted\" $HOME %h `tick` back\\slash");
const QString kOddForUnits = QStringLiteral(" with blanks $HOME %h `tick`");

struct Ran {
    int exitCode = -1;
    QString output;
};

Ran run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished(2000);
        return { -1, QString::fromUtf8(process.readAll()) };
    }
    return { process.exitCode(), QString::fromUtf8(process.readAll()).trimmed() };
}

// KELVRA_HOME set to another folder while it lives.
class HomeAt {
public:
    explicit HomeAt(const QString& path) : m_previous(qgetenv("KELVRA_HOME")) { qputenv("KELVRA_HOME", path.toUtf8()); }
    ~HomeAt() { qputenv("KELVRA_HOME", m_previous); }

private:
    QByteArray m_previous;
};

class OnDemandLoginStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QDir().mkpath(oddHome()));
        // Stand-ins for the host that write down how they were started.
        for (const QString& path : { program(), programForUnits() }) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
            QFile script(path);
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" \"KELVRA_HOME=$KELVRA_HOME\" > \"$KELVRA_TEST_LAUNCHED\"\n");
            script.close();
            ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
    }

    QString program() const { return folder.filePath(QStringLiteral("bin") + kOdd + QStringLiteral("/kelvra-system")); }
    QString programForUnits() const { return folder.filePath(QStringLiteral("unit bin") + kOddForUnits + QStringLiteral("/kelvra-system")); }
    QString oddHome() const { return folder.filePath(QStringLiteral("home") + kOdd); }

    QTemporaryDir folder;
};

TEST_F(OnDemandLoginStartTest, EachKindStartsTheHostUnchangedFromAnOddPathAndOnlyOneIsThere)
{
    HomeAt home(oddHome());

    // The autostart entry: valid, and run by a desktop's launcher exactly as written.
    OnDemandLoginStart::install(Kind::autostartEntry, program());
    EXPECT_EQ(OnDemandLoginStart::installed(), Kind::autostartEntry);
    EXPECT_TRUE(OnDemandLoginStart::entryPath().startsWith(oddHome() + QLatin1Char('/')));
    const Ran validated = run(QStringLiteral("desktop-file-validate"), { OnDemandLoginStart::entryPath() });
    EXPECT_EQ(validated.exitCode, 0) << validated.output.toStdString();
    EXPECT_EQ(validated.output, QString());
    const QString launched = folder.filePath(QStringLiteral("launched"));
    qputenv("KELVRA_TEST_LAUNCHED", launched.toUtf8());
    const Ran gio = run(QStringLiteral("gio"), { QStringLiteral("launch"), OnDemandLoginStart::entryPath() });
    ASSERT_EQ(gio.exitCode, 0) << gio.output.toStdString();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(launched).size() > 0; }));
    QFile record(launched);
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(record.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
        (QStringList { program(), OnDemandLoginStart::hostSwitch, QStringLiteral("KELVRA_HOME=") + oddHome() }));

    // The systemd user unit: valid with its program found where it is, enabled, and the
    // entry gone.
    OnDemandLoginStart::install(Kind::systemdUnit, programForUnits());
    EXPECT_EQ(OnDemandLoginStart::installed(), Kind::systemdUnit);
    EXPECT_FALSE(QFileInfo::exists(OnDemandLoginStart::entryPath()));
    EXPECT_EQ(QFileInfo(OnDemandLoginStart::unitLinkPath()).symLinkTarget(), QFileInfo(OnDemandLoginStart::unitPath()).absoluteFilePath());
    const Ran verified = run(QStringLiteral("systemd-analyze"), { QStringLiteral("verify"), OnDemandLoginStart::unitPath() });
    EXPECT_EQ(verified.exitCode, 0) << verified.output.toStdString();
    EXPECT_EQ(verified.output, QString());

    // Back to the entry: the unit and its link go.
    OnDemandLoginStart::install(Kind::autostartEntry, program());
    EXPECT_FALSE(QFileInfo::exists(OnDemandLoginStart::unitPath()));
    EXPECT_FALSE(QFileInfo(OnDemandLoginStart::unitLinkPath()).isSymLink());

    // On-demand off: nothing starts the host at login.
    OnDemandLoginStart::apply(false);
    EXPECT_EQ(OnDemandLoginStart::installed(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(OnDemandLoginStart::entryPath()));
}

TEST_F(OnDemandLoginStartTest, AValueAStartUpFileCannotCarryIsRefusedAndNothingIsWritten)
{
    QTemporaryDir lines;
    const QString broken = lines.filePath(QStringLiteral("line\nbreak"));
    const struct {
        const char* name;
        Kind kind;
        QString program;
        QString home;
        int code;
    } cases[] = {
        { "entry, program with a line break", Kind::autostartEntry, broken + QStringLiteral("/kelvra-system"), oddHome(), 1 },
        { "entry, home with a line break", Kind::autostartEntry, program(), broken, 1 },
        { "unit, program with a line break", Kind::systemdUnit, broken + QStringLiteral("/kelvra-system"), oddHome(), 1 },
        { "unit, home with a line break", Kind::systemdUnit, programForUnits(), broken, 1 },
        { "unit, program with quotes and a backslash", Kind::systemdUnit, program(), oddHome(), 3 },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        HomeAt home(row.home);
        try {
            OnDemandLoginStart::install(row.kind, row.program);
            ADD_FAILURE() << "written";
        } catch (const DomainError& error) {
            EXPECT_EQ(error.domain(), QStringLiteral("KelvraLoginStart"));
            EXPECT_EQ(error.code(), row.code);
        }
        EXPECT_EQ(OnDemandLoginStart::installed(), std::nullopt);
        EXPECT_FALSE(QFileInfo::exists(OnDemandLoginStart::unitPath()));
        EXPECT_FALSE(QFileInfo::exists(OnDemandLoginStart::entryPath()));
    }
}

} // namespace
} // namespace kelvra::test
