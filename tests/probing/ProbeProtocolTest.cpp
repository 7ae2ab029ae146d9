// The records both sides of the probe agree on: request and frame coding, the frame status
// rule, the frame writer and the child's request rules.

#include "ApplicationLibrary/probing/FrameWriter.h"
#include "ApplicationLibrary/probing/KelvraEncryptedProfileProbe.h"
#include "ApplicationLibrary/probing/KelvraProbeDirectory.h"
#include "ApplicationLibrary/probing/KelvraProbeStatus.h"
#include "Library/network/PhysicalInterfaces.h"
#include "tests/probing/ProbingTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace kelvra;
using namespace kelvra::KelvraEncryptedProfileProbe;

namespace {

// Yields the first interface of this machine whose name passes the name rule, or nothing when none
// does. The array ends at an entry with index 0, and each name is copied into a QString before the
// array is freed.
std::optional<QString> existingInterfaceName()
{
    std::optional<QString> found;
    if (struct if_nameindex* names = ::if_nameindex()) {
        for (struct if_nameindex* item = names; item->if_index != 0 && !found; ++item) {
            const QString name = QString::fromLocal8Bit(item->if_name);
            if (PhysicalInterfaces::isValidName(name)) {
                found = name;
            }
        }
        ::if_freenameindex(names);
    }
    return found;
}

// Ties a real probe directory to a scope, so that a test which leaves early through an ASSERT
// still removes the tree from the shared temporary directory.
class ProbeDirectory {
public:
    ProbeDirectory() : m_path(*KelvraProbeDirectory::create()) {}
    ~ProbeDirectory() { KelvraProbeDirectory::removeTree(m_path); }
    const QString& path() const { return m_path; }

private:
    QString m_path;
};

// Pairs a profile that has every member with one that has a null link and no country, so both
// shapes go through each test. Whether acceptsRequest takes the result depends on the arguments:
// the interface has to exist on this machine and the directory has to meet the directory rule.
Request validRequest(const QString& interfaceName, const QString& directory)
{
    return { 1, directory, interfaceName,
        { { QStringLiteral("a"), QStringLiteral("Germany"), QStringLiteral("vless://x"), QStringLiteral("DE") },
            { QStringLiteral("b"), QStringLiteral("Japan"), QString(), std::nullopt } } };
}

} // namespace

TEST(ProbeProtocol, RequestRoundTripKeepsEveryMemberAndOmitsAbsentCountry)
{
    const Request request = validRequest(QStringLiteral("en0"), QStringLiteral("/tmp/klvp-0123456789ABCDEF"));
    // Only the first profile has a country, so the key may appear once; a second hit would mean
    // that an absent country was written out, for example as null. The null link of the second
    // profile still compares equal after decoding, because QString treats null and empty as equal.
    const QByteArray encoded = encodeRequest(request);
    EXPECT_FALSE(encoded.contains('\n'));
    EXPECT_EQ(encoded.count("\"country\""), 1);
    EXPECT_EQ(decodeRequest(encoded), request);
}

TEST(ProbeProtocol, DecodingIgnoresUnknownMembersReadsNullAsAbsentAndRefusesWrongShapes)
{
    const auto request = decodeRequest(R"({"version":1,"extra":[1],"directory":"/d","interfaceName":"en0",
        "profiles":[{"id":"a","name":"n","uri":"u","country":null,"more":true}]})");
    ASSERT_TRUE(request);
    EXPECT_FALSE(request->profiles[0].country);

    // In order: no JSON at all, an array, an object without members, a version given as text, a
    // numeric id, a numeric country, and a missing interfaceName. A null country counts as absent,
    // but a value of another type refuses the whole request.
    for (const char* bad : { "", "[]", "{}", R"({"version":"1","directory":"/d","interfaceName":"e","profiles":[]})",
             R"({"version":1,"directory":"/d","interfaceName":"e","profiles":[{"id":1,"name":"n","uri":"u"}]})",
             R"({"version":1,"directory":"/d","interfaceName":"e","profiles":[{"id":"a","name":"n","uri":"u","country":7}]})",
             R"({"version":1,"directory":"/d","profiles":[]})" }) {
        EXPECT_FALSE(decodeRequest(QByteArray(bad))) << bad;
    }
    // Decoding checks shape only. This frame decodes although authenticated_https without a time
    // breaks the status rule, which hasAcceptableStatus applies separately.
    const auto frame = decodeFrame(R"({"status":"authenticated_https","id":"a","milliseconds":null,"x":1})");
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->milliseconds);
    EXPECT_FALSE(decodeFrame(R"({"id":"a","status":"authenticated_https","milliseconds":"5"})"));
    EXPECT_FALSE(decodeFrame(R"({"id":"a"})"));
}

// A time is required with authenticated_https, from 0 to 120000 inclusive, and refused with the
// failed and unmeasured statuses. An unfamiliar reason after probe_unmeasured_ is accepted, so a
// new reason doesn't break the reader, while other unknown statuses are refused with or without a
// time.
TEST(ProbeProtocol, FrameStatusRule)
{
    struct Case {
        const char* status;
        std::optional<qint64> milliseconds;
        bool accepted;
    };
    const Case cases[] = {
        { "authenticated_https", 0, true },
        { "authenticated_https", 120000, true },
        { "authenticated_https", std::nullopt, false },
        { "authenticated_https", -1, false },
        { "authenticated_https", 120001, false },
        { "authenticated_probe_failed", std::nullopt, true },
        { "authenticated_probe_failed", 5, false },
        { "probe_unmeasured_service", std::nullopt, true },
        { "probe_unmeasured_some_new_reason", std::nullopt, true },
        { "probe_unmeasured_process", 3, false },
        { "tcp_handshake", std::nullopt, false },
        { "authenticated", 10, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hasAcceptableStatus({ QStringLiteral("a"), c.milliseconds, QString::fromLatin1(c.status) }), c.accepted) << c.status;
    }
}

TEST(ProbeProtocol, FramesWrittenFromManyThreadsArriveAsWholeLines)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    QByteArray output;
    // The reader has to run before the writers start. 1600 frames with ids of over 100 characters
    // come to more than 160000 bytes, which exceeds the usual pipe buffer, so without a reader the
    // writers would block and the joins would never return.
    std::thread reader([&] {
        char buffer[4096];
        ssize_t count = 0;
        while ((count = ::read(fds[0], buffer, sizeof(buffer))) > 0) {
            output.append(buffer, count);
        }
    });
    {
        FrameWriter writer(fds[1]);
        std::vector<std::thread> writers;
        for (int t = 0; t < 8; ++t) {
            writers.emplace_back([&writer, t] {
                for (int i = 0; i < 200; ++i) {
                    writer.write({ QStringLiteral("profile-%1-%2-").arg(t).arg(i) + QString(100, QLatin1Char('x')), i,
                        KelvraProbeStatus::authenticatedHttps });
                }
            });
        }
        for (auto& thread : writers) {
            thread.join();
        }
    }
    ::close(fds[1]);
    // Closing the write end is what makes read return 0 and ends the reader. Joining it comes
    // before output is inspected, since nothing else synchronises that buffer between the two
    // threads.
    reader.join();
    ::close(fds[0]);
    // 8 threads times 200 frames. The line count alone would also hold if frames were mixed into
    // each other, so the second check counts the lines that still decode.
    EXPECT_EQ(output.count('\n'), 1600);
    EXPECT_EQ(kelvra::test::framesOf(output).size(), 1600);
}

TEST(ProbeProtocol, InterfaceNameRule)
{
    // The last name has 15 characters, the longest that fits the kernel's 16-byte name field with
    // its terminator; the refused list holds the same name with one character more. Letters
    // outside ASCII, punctuation, a trailing space and the loopback name are refused too.
    for (const char* good : { "en0", "en10", "eth0", "wlp2s0", "enp0s31f6", "abcdefghijklmno" }) {
        EXPECT_TRUE(PhysicalInterfaces::isValidName(QString::fromLatin1(good))) << good;
    }
    for (const char* bad : { "", "lo", "en0.1", "bridge-1", "abcdefghijklmnop", "wl_an0", "en0 ", "ens\xc3\xa9" }) {
        EXPECT_FALSE(PhysicalInterfaces::isValidName(QString::fromUtf8(bad))) << bad;
    }
}

// A valid name is klvp- followed by exactly 16 upper-case hexadecimal digits. The refused names
// each differ in one respect: lower case, 15 digits, 17 digits, another prefix.
TEST(ProbeDirectory, NamesAreTheSixteenUpperCaseDigitsOfAFreshUuid)
{
    const QString name = KelvraProbeDirectory::makeName();
    EXPECT_TRUE(KelvraProbeDirectory::isValidName(name)) << name.toStdString();
    EXPECT_NE(name, KelvraProbeDirectory::makeName());
    EXPECT_FALSE(KelvraProbeDirectory::isValidName(QStringLiteral("klvp-0123456789abcdef")));
    EXPECT_FALSE(KelvraProbeDirectory::isValidName(QStringLiteral("klvp-0123456789ABCDE")));
    EXPECT_FALSE(KelvraProbeDirectory::isValidName(QStringLiteral("klvp-0123456789ABCDEF0")));
    EXPECT_FALSE(KelvraProbeDirectory::isValidName(QStringLiteral("klvq-0123456789ABCDEF")));
}

TEST(ProbeDirectory, CreatedWithMode0700WhateverTheUmask)
{
    // With a umask of 0 the system masks nothing off, so the mode found below is the one that
    // create itself asked for. The umask belongs to the whole process and is put back before the
    // first assertion can leave the test.
    const mode_t previous = ::umask(0);
    const auto path = KelvraProbeDirectory::create();
    ::umask(previous);
    ASSERT_TRUE(path);
    EXPECT_EQ(QFileInfo(*path).absolutePath(), QDir::tempPath());
    EXPECT_EQ(kelvra::test::posixMode(*path), 0700);
    EXPECT_TRUE(KelvraProbeDirectory::satisfiesRule(*path));
    KelvraProbeDirectory::removeTree(*path);
    EXPECT_FALSE(QFileInfo::exists(*path));
}

TEST(ProbeDirectory, RuleRefusesOtherModesLinksNamesAndPlaces)
{
    ProbeDirectory directory;
    ASSERT_EQ(::chmod(QFile::encodeName(directory.path()).constData(), 0755), 0);
    EXPECT_FALSE(KelvraProbeDirectory::satisfiesRule(directory.path()));
    // Restoring 0700 and checking acceptance again shows that the mode alone caused the refusal
    // above, and gives the link below a target that is itself acceptable.
    ASSERT_EQ(::chmod(QFile::encodeName(directory.path()).constData(), 0700), 0);
    EXPECT_TRUE(KelvraProbeDirectory::satisfiesRule(directory.path()));

    // The link has a valid name, lies in the right place and points to an accepted directory, so
    // it can only be refused for being a link. Removing it leaves the target in place.
    const QString link = QDir::tempPath() + QLatin1Char('/') + KelvraProbeDirectory::makeName();
    ASSERT_TRUE(QFile::link(directory.path(), link));
    EXPECT_FALSE(KelvraProbeDirectory::satisfiesRule(link));
    QFile::remove(link);

    // This name is fixed, so the directory is removed straight after the check; left behind, it
    // would make mkdir fail on the next run.
    const QString lowerCase = QDir::tempPath() + QStringLiteral("/klvp-0123456789abcdef");
    ASSERT_EQ(::mkdir(QFile::encodeName(lowerCase).constData(), 0700), 0);
    EXPECT_FALSE(KelvraProbeDirectory::satisfiesRule(lowerCase));
    KelvraProbeDirectory::removeTree(lowerCase);

    QTemporaryDir elsewhere;
    // Name and mode are right here and only the parent differs from the temporary directory. The
    // last check shows that even a trailing slash on an accepted path is refused.
    const QString nested = elsewhere.filePath(KelvraProbeDirectory::makeName());
    ASSERT_EQ(::mkdir(QFile::encodeName(nested).constData(), 0700), 0);
    EXPECT_FALSE(KelvraProbeDirectory::satisfiesRule(nested));
    EXPECT_FALSE(KelvraProbeDirectory::satisfiesRule(directory.path() + QLatin1Char('/')));
}

TEST(ProbeDirectory, RemovalNeverFollowsSymbolicLinks)
{
    QTemporaryDir outside;
    QFile kept(outside.filePath(QStringLiteral("kept.txt")));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("keep me");
    kept.close();

    const auto path = KelvraProbeDirectory::create();
    ASSERT_TRUE(path);
    // One link leads to a directory two levels down and the other to a file at the top, so both
    // the descent and the deletion of entries meet a link. The tree must vanish, links included,
    // while kept.txt outside survives.
    ASSERT_TRUE(QDir(*path).mkpath(QStringLiteral("work/deeper")));
    ASSERT_TRUE(QFile::link(outside.path(), *path + QStringLiteral("/work/deeper/link-to-outside")));
    ASSERT_TRUE(QFile::link(kept.fileName(), *path + QStringLiteral("/file-link")));
    KelvraProbeDirectory::removeTree(*path);

    EXPECT_FALSE(QFileInfo::exists(*path));
    EXPECT_TRUE(QFile::exists(kept.fileName()));
}

TEST(ProbeDirectory, StaleDirectoriesAreRemovedAndFreshOnesKept)
{
    ProbeDirectory fresh;
    const auto stale = KelvraProbeDirectory::create();
    ASSERT_TRUE(stale);
    ASSERT_TRUE(QDir(*stale).mkpath(QStringLiteral("work")));
    // The times are set after mkpath because creating an entry renews the modification time of its
    // parent. An age of 3600 seconds is well past the limit of 120 used below.
    const timespec old[2] = { { ::time(nullptr) - 3600, 0 }, { ::time(nullptr) - 3600, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(*stale).constData(), old, 0), 0);

    // The temporary directory is shared, so leftovers of other runs may be counted as well; hence
    // at least 1, not exactly 1.
    EXPECT_GE(KelvraProbeDirectory::removeStale(std::chrono::seconds(120)), 1);
    EXPECT_FALSE(QFileInfo::exists(*stale));
    EXPECT_TRUE(QFileInfo::exists(fresh.path()));
}

TEST(ProbeChildRules, RequestsAreCheckedInTheProtocolsOrder)
{
    const auto interfaceName = existingInterfaceName();
    if (!interfaceName) {
        GTEST_SKIP() << "this machine has no network interface with a plain name";
    }
    ProbeDirectory directory;
    const Request valid = validRequest(*interfaceName, directory.path());
    EXPECT_TRUE(acceptsRequest(valid));

    const QString threeByteCharacter = QString::fromUtf8("\xe2\x82\xac");
    struct Case {
        const char* what;
        std::function<void(Request&)> change;
        bool accepted;
    };
    // Each case changes a fresh copy of the valid request, so a refusal comes from that one
    // change. The limits are tested on both sides.
    const Case cases[] = {
        { "version 2", [](Request& r) { r.version = 2; }, false },
        { "no profiles", [](Request& r) { r.profiles.clear(); }, false },
        { "128 profiles", [](Request& r) {
              r.profiles.clear();
              for (int i = 0; i < 128; ++i) r.profiles.append({ QString::number(i), {}, {}, {} });
          }, true },
        { "129 profiles", [](Request& r) {
              // The valid request already holds the profiles a and b, so 127 more make 129, and
              // the numeric ids repeat neither of them.
              for (int i = 0; i < 127; ++i) r.profiles.append({ QString::number(i), {}, {}, {} });
          }, false },
        { "the same id twice", [](Request& r) { r.profiles[1].id = r.profiles[0].id; }, false },
        { "empty id", [](Request& r) { r.profiles[0].id.clear(); }, false },
        { "id of 128 bytes", [](Request& r) { r.profiles[0].id = QString(128, QLatin1Char('i')); }, true },
        { "id of 129 bytes", [](Request& r) { r.profiles[0].id = QString(129, QLatin1Char('i')); }, false },
        { "id of 43 three-byte characters", [&](Request& r) { r.profiles[0].id = threeByteCharacter.repeated(43); }, false },
        { "id of 42 three-byte characters", [&](Request& r) { r.profiles[0].id = threeByteCharacter.repeated(42); }, true },
        { "link of 16384 bytes", [](Request& r) { r.profiles[0].uri = QString(16384, QLatin1Char('u')); }, true },
        { "link of 16385 bytes", [](Request& r) { r.profiles[0].uri = QString(16385, QLatin1Char('u')); }, false },
        { "interface lo", [](Request& r) { r.interfaceName = QStringLiteral("lo"); }, false },
        { "interface en0.1", [](Request& r) { r.interfaceName = QStringLiteral("en0.1"); }, false },
        { "interface nobody has", [](Request& r) { r.interfaceName = QStringLiteral("kpnone99"); }, false },
        { "directory elsewhere", [](Request& r) { r.directory = QStringLiteral("/klvp-0123456789ABCDEF"); }, false },
    };
    for (const Case& c : cases) {
        Request request = valid;
        c.change(request);
        EXPECT_EQ(acceptsRequest(request), c.accepted) << c.what;
    }
}
