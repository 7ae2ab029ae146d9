#include "Library/core/AtomicFile.h"
#include "Library/core/CanonicalJson.h"
#include "Library/core/DomainError.h"
#include "Library/core/FilePath.h"
#include "Library/core/KelvraProtectedFile.h"
#include "Library/core/RegularFiles.h"
#include "Library/core/Sha256.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kelvra;

TEST(FilePath, DirectoriesLieUnderKelvraHomeWithMode0700)
{
    const QString home = test::home();
    for (const QString& dir : { FilePath::sharedDirectory(), FilePath::workingDirectory(), FilePath::cacheDirectory(),
             FilePath::runtimeDirectory(), FilePath::settingsDirectory() }) {
        EXPECT_TRUE(dir.startsWith(home)) << dir.toStdString();
        EXPECT_EQ(test::posixMode(dir), 0700);
    }
}

// Folders made below the roots are private each on its own, the missing parents too; a
// folder that exists keeps its mode.
TEST(FilePath, EveryFolderMadeOnTheWayIsPrivate)
{
    const QString base = FilePath::cacheDirectory();
    ASSERT_TRUE(QDir().mkdir(base + QStringLiteral("/open")));
    QFile::setPermissions(base + QStringLiteral("/open"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    ASSERT_TRUE(FilePath::createPrivatePath(base + QStringLiteral("/open/a/b/c")));
    EXPECT_EQ(test::posixMode(base + QStringLiteral("/open")), 0705);
    for (const char* folder : { "/open/a", "/open/a/b", "/open/a/b/c" }) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(test::posixMode(base + QLatin1String(folder)), 0700);
    }
    EXPECT_TRUE(FilePath::createPrivatePath(base + QStringLiteral("/open/a/b/c")));
    AtomicFile::write(base + QStringLiteral("/file"), "not a folder");
    EXPECT_FALSE(FilePath::createPrivatePath(base + QStringLiteral("/file/below")));
}

TEST(AtomicFile, FailedReplaceKeepsTheOldContentAndLeavesNoTemporaryFile)
{
    const QString dir = FilePath::sharedDirectory();
    const QString path = dir + QStringLiteral("/data.json");
    AtomicFile::write(path, "first");
    EXPECT_EQ(AtomicFile::read(path), "first");
    AtomicFile::write(path, "second");
    EXPECT_EQ(AtomicFile::read(path), "second");

    // A non-empty directory where the file should go makes the final rename fail.
    const QString blocked = dir + QStringLiteral("/blocked.json");
    QDir().mkpath(blocked + QStringLiteral("/inner"));
    EXPECT_THROW(AtomicFile::write(blocked, "never"), DomainError);
    EXPECT_TRUE(QFileInfo(blocked).isDir());
    const QStringList left = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList { QStringLiteral("data.json") });
}

TEST(AtomicFile, ATemporaryLeftByAKilledWriterGoesAtTheFirstWriteOfALaterProcess)
{
    // A writer killed between linking its bytes in and renaming them over the file leaves
    // them under a name of its own; the kill test found such names piling up.
    const QString path = FilePath::sharedDirectory() + QStringLiteral("/killed-writer.json");
    const pid_t gone = ::fork();
    if (gone == 0) {
        ::_exit(0);
    }
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    const QString abandoned = QStringLiteral("%1.%2-1.tmp").arg(path).arg(gone);
    const QString running = QStringLiteral("%1.%2-900.tmp").arg(path).arg(::getpid());
    const QString unrelated = path + QStringLiteral(".backup");
    for (const QString& name : { abandoned, running, unrelated }) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("half");
    }

    AtomicFile::write(path, "first");
    EXPECT_EQ(AtomicFile::read(path), "first");
    EXPECT_FALSE(QFile::exists(abandoned));
    EXPECT_TRUE(QFile::exists(running)) << "a running writer's temporary is its own";
    EXPECT_TRUE(QFile::exists(unrelated));
}

TEST(AtomicFile, KeepsPermissionsAndWritesThroughALink)
{
    const QString dir = FilePath::sharedDirectory();
    const QString path = dir + QStringLiteral("/private.json");
    AtomicFile::write(path, "first", AtomicFile::Access::userDefault);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    const QString link = dir + QStringLiteral("/link.json");
    ASSERT_TRUE(QFile::link(path, link));

    AtomicFile::write(link, "second", AtomicFile::Access::userDefault);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(AtomicFile::read(path), "second");
    EXPECT_EQ(test::posixMode(path), 0640);

    // Private files are the owner's alone from the start, whatever the file had before.
    AtomicFile::write(link, "third");
    EXPECT_EQ(test::posixMode(path), 0600);
    AtomicFile::write(dir + QStringLiteral("/new.json"), "new");
    EXPECT_EQ(test::posixMode(dir + QStringLiteral("/new.json")), 0600);

    EXPECT_EQ(AtomicFile::setAside(path), path + QStringLiteral(".damaged"));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(AtomicFile::read(path + QStringLiteral(".damaged")), "third");
}

TEST(KelvraProtectedFile, SetsMode0600AndFailsForMissingFiles)
{
    const QString path = FilePath::sharedDirectory() + QStringLiteral("/secret.json");
    AtomicFile::write(path, "{}");
    KelvraProtectedFile::protect(path);
    EXPECT_EQ(test::posixMode(path), 0600);
    EXPECT_THROW(KelvraProtectedFile::protect(path + QStringLiteral(".missing")), DomainError);
}

TEST(CanonicalJson, WritesCompactSortedEscapedUtf8)
{
    const auto value = nlohmann::json::parse(R"({"z":1,"a":{"y":[true,null,1.5],"b":"a/b"},"m":"é\"\\\n\u0001"})");
    EXPECT_EQ(CanonicalJson::write(value), QByteArray(R"({"a":{"b":"a\/b","y":[true,null,1.5]},"m":"é\"\\\n\u0001","z":1})"));
    nlohmann::ordered_json ordered;
    ordered["b"] = 2;
    ordered["a"] = 1;
    EXPECT_EQ(CanonicalJson::write(ordered), QByteArray(R"({"a":1,"b":2})"));
    EXPECT_THROW(CanonicalJson::write(nlohmann::json(std::string("\xff"))), DomainError);
    EXPECT_EQ(Sha256::hex("abc"), QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

// Integers, booleans and null are written without nlohmann's dump, and the members of a
// plain object straight from its map: the text stays nlohmann's for every edge, and an
// ordered object with the same members writes the same bytes.
TEST(CanonicalJson, ScalarsAndKeyOrderMatchTheReferenceText)
{
    const auto value = nlohmann::json::parse(R"({"é":0,"Z":-1,"a":[9223372036854775807,-9223372036854775808,18446744073709551615],)"
                                             R"("b":[false,true,null,0.1,-0.0,1e300],"":{"a\u0000":1,"a":2}})");
    EXPECT_EQ(CanonicalJson::write(value),
        QByteArray(R"({"":{"a":2,"a\u0000":1},"Z":-1,"a":[9223372036854775807,-9223372036854775808,18446744073709551615],)"
                   R"("b":[false,true,null,0.1,-0.0,1e+300],"é":0})"));
    const auto ordered = nlohmann::ordered_json::parse(value.dump());
    nlohmann::ordered_json reversed = nlohmann::ordered_json::object();
    for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) {
        reversed[it.key()] = it.value();
    }
    EXPECT_EQ(CanonicalJson::write(reversed), CanonicalJson::write(value));
}

// Elements inserted while writing land where they would stand in the array, in order,
// before an element or at the end, in an empty array too, with the commas right.
TEST(CanonicalJson, InsertedElementsAreWrittenWhereTheyWouldStand)
{
    const auto value = nlohmann::json::parse(R"({"a":[1,2,3],"b":[],"c":[{"z":1}]})");
    const auto emit = [](std::vector<nlohmann::json> elements) {
        return [elements](const std::function<void(const nlohmann::json&)>& write) {
            for (const nlohmann::json& element : elements) {
                write(element);
            }
        };
    };
    const nlohmann::json& a = value["a"];
    const nlohmann::json& b = value["b"];
    const nlohmann::json& c = value["c"];
    const CanonicalJson::Insertions insertions {
        { &a, 2, emit({ "x/y", nlohmann::json::parse(R"({"q":2,"p":1})") }) },
        { &b, 0, emit({ 7, 8 }) },
        { &c, 5, emit({ nullptr }) },
    };
    EXPECT_EQ(CanonicalJson::write(value, insertions), QByteArray(R"({"a":[1,2,"x\/y",{"p":1,"q":2},3],"b":[7,8],"c":[{"z":1},null]})"));
    EXPECT_EQ(CanonicalJson::write(value, { { &a, 0, emit({}) } }), CanonicalJson::write(value));
}

// A path from outside opens only as a regular file: a pipe under the name is refused at
// once (no writer needed), a link is followed to the file behind it.
TEST(RegularFiles, AnOutsidePathOpensOnlyARegularFileAndNeverWaitsOnAPipe)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("profile.bpf"));
    const QString pipe = folder.filePath(QStringLiteral("pipe.bpf"));
    const QString link = folder.filePath(QStringLiteral("link.bpf"));
    AtomicFile::write(file, "bytes");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(file, link));
    const struct {
        const char* name;
        QString path;
        int error; // 0: opens
    } cases[] = {
        { "a file", file, 0 },
        { "a link to a file", link, 0 },
        { "a pipe", pipe, EINVAL },
        { "a folder", folder.path(), EINVAL },
        { "a device", QStringLiteral("/dev/null"), EINVAL },
        { "nothing", folder.filePath(QStringLiteral("missing.bpf")), ENOENT },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        QFile opened;
        errno = 0;
        EXPECT_EQ(RegularFiles::openRegularFile(opened, entry.path), entry.error == 0);
        if (entry.error == 0) {
            EXPECT_EQ(opened.readAll(), QByteArray("bytes"));
        } else {
            EXPECT_EQ(errno, entry.error);
        }
    }
}
