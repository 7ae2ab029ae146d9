/*
 * Builds the files, rules and editor that tests of the per-application rules editor run on. The
 * free functions write small programs, scripts and desktop entries to disk or assemble rules in
 * memory. The fixture's constructor joins two stores and a scripted tunnel into one environment,
 * whose callbacks note what the editor asks for in the fixture's public counters and lists. open()
 * builds the editor on that environment and waits for it through settle(). view() and model()
 * dereference the editor, so open() has to run before either is used.
 */
#include "tests/routing/appfilter/MacAppFilterTestSupport.h"

#include "ApplicationLibrary/catalog/KelvraAppFilterCatalog.h"
#include "ApplicationLibrary/localization/KelvraStringCatalog.h"
#include "Library/core/FilePath.h"
#include "Library/core/KelvraProtectedFile.h"
#include "Library/core/Variant.h"
#include "Library/tunnel/SystemExtension.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace kelvra::test {

using namespace std::chrono_literals;

namespace {

// QCoro tasks start eagerly and this one never suspends, so the policy is already in the list when
// the caller receives the task.
QCoro::Task<void> record(QList<KelvraRoutingPolicy>* applied, KelvraRoutingPolicy policy)
{
    applied->append(std::move(policy));
    co_return;
}

// The permissions are set after the file is written and closed, because creating it gives only
// default ones. An existing file is overwritten. The directory must exist, as QFile does not
// create it.
void writeFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    file.close();
    file.setPermissions(permissions);
}

constexpr QFileDevice::Permissions kExecutable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
    | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;

} // namespace

QString makeProgram(const QString& directory, const QString& name)
{
    QFile binary(QStringLiteral("/usr/bin/true"));
    EXPECT_TRUE(binary.open(QIODevice::ReadOnly));
    const QString path = directory + QLatin1Char('/') + name;
    writeFile(path, binary.readAll(), kExecutable);
    return path;
}

QString makeScript(const QString& directory, const QString& name)
{
    const QString path = directory + QLatin1Char('/') + name;
    writeFile(path, "#!/bin/sh\nexit 0\n", kExecutable);
    return path;
}

// The id is the whole file name, so any suffix has to be part of it. Both values are filled in by
// one arg() call, so a "%2" inside the name stays as typed, and "%U" is left alone because no
// digit follows the percent sign. The program "/tmp/foo" gives "Exec=/tmp/foo %U".
QString makeDesktopEntry(const QString& applications, const QString& id, const QString& name, const QString& program)
{
    QDir().mkpath(applications);
    const QString path = applications + QLatin1Char('/') + id;
    writeFile(path,
        QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2 %U\nIcon=utilities-terminal\n").arg(name, program).toUtf8(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    return path;
}

KelvraAppFilterRule inspectedProgramRule(const QString& path, KelvraAppFilterAction action)
{
    return KelvraAppFilterCatalog::inspectExecutable(path, action);
}

KelvraAppFilterRule handRule(const QString& name, const QString& path, KelvraAppFilterAction action)
{
    KelvraAppFilterRule rule;
    // A fresh id for each call keeps two rules for the same path distinct.
    rule.id = QUuid::createUuid();
    rule.kind = KelvraAppFilterRule::Kind::executable;
    rule.displayName = name;
    rule.executablePath = path;
    rule.resolvedExecutablePaths = { path };
    rule.action = action;
    rule.createdAt = QDateTime::currentDateTimeUtc();
    return rule;
}

KelvraAppFilterPolicy policyOf(QList<KelvraAppFilterRule> rules)
{
    KelvraAppFilterPolicy policy;
    policy.rules = std::move(rules);
    return policy;
}

KelvraAppFilterCandidate programCandidate(const QString& path)
{
    return { KelvraAppFilterRule::Kind::executable, QFileInfo(path).fileName(), path, std::nullopt };
}

// ---- Fixture ----

MacAppFilterFixture::MacAppFilterFixture()
    : m_store(std::make_unique<KelvraAppFilterStore>(FilePath::sharedDirectory() + QLatin1Char('/') + KelvraAppFilterStore::fileName,
          [this](const QString& path) {
              ++saves;
              KelvraProtectedFile::protect(path);
          }))
    , m_routing(std::make_unique<KelvraRoutingStore>(
          KelvraRoutingStore::Environment { FilePath::sharedDirectory() + QLatin1Char('/') + KelvraRoutingStore::fileName, {}, {} }))
    , m_environment(KelvraAppFilterEditorEnvironment::with(*m_store, *m_routing, m_tunnel))
{
    // As the application's launch does.
    Variant::useSystemExtension = true;
    m_tunnel.setHasProfileNow(true);
    m_tunnel.setStatusNow(TunnelStatus::disconnected);
    m_environment.applyRoutingPolicy = [this](KelvraRoutingPolicy policy) { return record(&applied, std::move(policy)); };
    // The list is read at the time of the call, so a test can fill candidates after the fixture is
    // made.
    m_environment.listCandidates = [this] { return candidates; };
    m_environment.installTunnelService = [this]() -> QCoro::Task<std::optional<int>> {
        // This lambda is no coroutine itself: it notes the call at once and then hands on the task
        // that install() returns.
        setUpCalls.append(QStringLiteral("install"));
        return SystemExtension::install(true, false);
    };
    m_environment.openApprovalSettings = [this] { setUpCalls.append(QStringLiteral("openApprovalSettings")); };
    // Polls only where a test asks for them.
    m_environment.pollInterval = std::chrono::hours(1);
}

MacAppFilterFixture::~MacAppFilterFixture() { m_view.reset(); }

// The report and the date are set before the status, so both are in place once the tunnel reads as
// connected. Without an argument, an earlier report is replaced by none.
void MacAppFilterFixture::connect(std::optional<KelvraAppFilterStatus> report)
{
    m_tunnel.setAppFilterStatus(std::move(report));
    m_tunnel.setHasProfileNow(true);
    m_tunnel.setConnectedDateNow(QDateTime::currentDateTimeUtc());
    m_tunnel.setStatusNow(TunnelStatus::connected);
}

void MacAppFilterFixture::saveRules(QList<KelvraAppFilterRule> rules) { m_store->save(policyOf(std::move(rules))); }

// Starts from the current policy and changes two fields, so its other settings survive. Leaving
// out the country clears an earlier one.
void MacAppFilterFixture::setRoutingMode(KelvraRoutingMode mode, std::optional<KelvraDirectCountry> country)
{
    KelvraRoutingPolicy policy = m_routing->policy();
    policy.mode = mode;
    policy.directCountry = country;
    m_routing->save(policy);
}

KelvraMacAppFilterView& MacAppFilterFixture::open()
{
    m_view = std::make_unique<KelvraMacAppFilterView>(KelvraStringCatalog::strings(KelvraLanguage::current()), m_environment,
        [this] {
            ++backCount;
            m_view->hide();
        });
    // Has to be set before show(), which would otherwise put a real window on the screen.
    m_view->setAttribute(Qt::WA_DontShowOnScreen);
    m_view->resize(kEditorSize);
    m_view->show();
    settle();
    return *m_view;
}

// Without an editor there is nothing to wait for, so the condition holds at once. The extra
// processEvents() delivers what the last operation queued, such as repaints. False means the wait
// ran out; open() ignores that result, so a test that depends on it calls settle() itself.
bool MacAppFilterFixture::settle()
{
    const bool settled = waitUntil([this] { return !m_view || (!model().working() && !model().adding().loadingApps()); });
    QApplication::processEvents();
    return settled;
}

int callCount(const ScriptedTunnelControl& tunnel, const QString& call) { return int(tunnel.calls().count(call)); }

} // namespace kelvra::test
