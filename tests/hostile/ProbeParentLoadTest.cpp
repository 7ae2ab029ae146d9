// The probe parent fed by a hostile child: bytes that are no frames between good ones, half
// a frame and then silence, a flood of lines. Every batch ends within the watchdog's time
// with one result per profile, the frames before the trouble stand, and the parent keeps
// no descriptor of the child once the batch is over.

#include "ApplicationLibrary/probing/KelvraEncryptedProfileProbe.h"
#include "ApplicationLibrary/probing/KelvraProbeStatus.h"
#include "Library/core/Variant.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

using namespace kelvra::KelvraEncryptedProfileProbe;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

int ownDescriptors() { return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size()); }

class ProbeParentLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        Variant::useSystemExtension = true;
        setInterfaceLookup([] { return std::optional(QStringLiteral("kpa")); });
        setParentLimits({ 3s, 300ms });
    }

    void TearDown() override
    {
        setInterfaceLookup({});
        setOwnExecutable({});
        setParentLimits({});
    }

    // A child that reads its request and then runs `body` (shell).
    void useChild(const QByteArray& body)
    {
        const QString path = m_folder.filePath(QStringLiteral("child-%1").arg(++m_children));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\ncat > /dev/null\n" + body + "\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        setOwnExecutable(path);
    }

    static ProbeResults run()
    {
        QList<KelvraServerProfile> profiles;
        for (const char* id : { "a", "b" }) {
            KelvraServerProfile profile;
            profile.id = QString::fromLatin1(id);
            profile.countryName = QStringLiteral("Germany");
            profile.vlessUri = QStringLiteral("vless://3f2a9c1e-7b4d-4e8a-9c21-5d6e7f8a9b0c@203.0.113.7:443?security=reality&sni=a.test&pbk=KEY");
            profiles.append(profile);
        }
        return await(measureProfiles(profiles, QStringLiteral("batch-1"), QStringLiteral("gen-1")));
    }

    static QString statusOf(const ProbeResults& results, const char* id)
    {
        return textOf(results.value(QString::fromLatin1(id)).result.diagnosticStatus).value_or(QString());
    }

    QTemporaryDir m_folder;
    int m_children = 0;
};

TEST_F(ProbeParentLoad, AHostileChildNeverCostsMoreThanItsBatch)
{
    const QByteArray good = R"(printf '{"id":"a","milliseconds":20,"status":"authenticated_https"}\n')";
    const struct {
        const char* name;
        QByteArray body;
        QString statusOfA;
    } children[] = {
        { "garbage between frames", "head -c 100000 /dev/urandom\nprintf '\\n'\n" + good + "\nhead -c 50000 /dev/urandom\nexit 0",
            KelvraProbeStatus::authenticatedHttps },
        { "half a frame, then silence", good + "\nprintf '{\"id\":\"b\",\"millisec'\nexec sleep 60", KelvraProbeStatus::authenticatedHttps },
        { "a flood of frames for nobody",
            good + "\nwhile :; do printf '{\"id\":\"zz\",\"milliseconds\":1,\"status\":\"authenticated_https\"}\\n'; done",
            KelvraProbeStatus::authenticatedHttps },
        { "a flood without line ends", "while :; do printf 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'; done", KelvraProbeStatus::unmeasuredProcess },
        { "a child that ignores the terminate signal", "trap '' TERM\n" + good + "\nwhile :; do sleep 1; done",
            KelvraProbeStatus::authenticatedHttps },
    };
    // The probe's own thread and queue are made by the first batch and kept.
    useChild(good);
    run();
    const int descriptorsBefore = ownDescriptors();
    for (const auto& child : children) {
        SCOPED_TRACE(child.name);
        useChild(child.body);
        const auto started = Clock::now();
        const ProbeResults results = run();
        EXPECT_LT(Clock::now() - started, 6s) << "the batch outlived its watchdog";
        EXPECT_EQ(results.size(), 2);
        EXPECT_EQ(statusOf(results, "a"), child.statusOfA);
        EXPECT_EQ(statusOf(results, "b"), KelvraProbeStatus::unmeasuredProcess);
        EXPECT_EQ(ownDescriptors(), descriptorsBefore) << "a descriptor of the child was kept";
    }
}

} // namespace
} // namespace kelvra::test
