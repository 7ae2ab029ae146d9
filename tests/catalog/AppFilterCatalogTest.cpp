/*
 * Runs the app filter catalogue against a small made-up desktop and checks what it lists, what it
 * turns into rules and what it refuses. SetUp builds that desktop before each test and points PATH
 * and the XDG variables at it, so lookups by folder and by program name end there. The tests then
 * call the catalogue's static functions, and inspectionFailure turns a thrown InspectionError into
 * a value they can compare. A few checks use real system paths such as /usr/bin/env, because files
 * in the test's home cannot count as the system's.
 */
#include "tests/catalog/CatalogServiceTestSupport.h"

#include "ApplicationLibrary/catalog/KelvraAppFilterCatalog.h"
#include "Library/storage/KelvraAppFilterError.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;
using InspectionCase = KelvraAppFilterCatalog::InspectionError::Case;

namespace {

// A small desktop: data folders with desktop entries and a bin folder on PATH, all in the
// test's own home.
class AppFilterCatalogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = home() + QStringLiteral("/desktop");
        bin = root + QStringLiteral("/bin");
        QDir().mkpath(bin);
        // The test's bin comes first, so a bare name such as editor in an Exec line is found there
        // before the machine's own programs are searched.
        qputenv("PATH", (bin + QStringLiteral(":/usr/bin:/bin")).toUtf8());
        qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data-home")).toUtf8());
        // The second folder ends in a slash on purpose: the folder list must still come out
        // without a doubled slash.
        qputenv("XDG_DATA_DIRS", (root + QStringLiteral("/system-one:") + root + QStringLiteral("/system-two/")).toUtf8());

        // The literal is split after \x7f because E is a hex digit and would otherwise be read as
        // part of the escape.
        program(QStringLiteral("editor"), QByteArray("\x7f" "ELF fake program", 16));
        program(QStringLiteral("beta-tool"), "\x7f" "ELF");
        program(QStringLiteral("kelvra-system"), "\x7f" "ELF");
        // Executable like the others, but its first bytes name an interpreter, which is what
        // inspection has to notice.
        program(QStringLiteral("script"), "#!/bin/sh\necho hi\n");
        program(QStringLiteral("empty"), "");
        // Written without the execute permission that program() adds, so it serves as the file
        // that is no program.
        writeFile(bin + QStringLiteral("/plain"), "data");
        // A second name for editor. Rules keep the link as the path that was chosen and store the
        // target as the resolved path.
        QFile::link(bin + QStringLiteral("/editor"), bin + QStringLiteral("/editor-link"));
        // A real, readable image, so that the icon checks can tell a loaded icon from a null one.
        QImage icon(8, 8, QImage::Format_ARGB32);
        icon.fill(Qt::red);
        ASSERT_TRUE(icon.save(root + QStringLiteral("/icon.png")));

        // Lies in the user's data home, which is searched first, so this entry wins over the
        // others that share its file name or its program. The %F is a placeholder for files and no
        // part of the program name.
        entry(QStringLiteral("data-home/applications/zeta.desktop"),
            QStringLiteral("Name=zeta Editor\nExec=editor %F\nIcon=") + root + QStringLiteral("/icon.png"));
        // Same desktop-file id as the user's entry but in a later folder, so neither its name nor
        // its program may turn up.
        entry(QStringLiteral("system-one/applications/zeta.desktop"), QStringLiteral("Name=Shadowed\nExec=beta-tool"));
        // A quoted absolute path, and through the link the same program as the user's zeta entry.
        entry(QStringLiteral("system-one/applications/alpha.desktop"), QStringLiteral("Name=Alpha\nExec=\"") + bin + QStringLiteral("/editor-link\""));
        // Three things at once: a subfolder that goes into the id, a translated name that must not
        // replace the plain one, and an env prefix with a variable to skip before the program is
        // reached.
        entry(QStringLiteral("system-one/applications/sub/beta.desktop"), QStringLiteral("Name=Beta Tool\nName[xx]=Other\nExec=env FOO=1 beta-tool --x"));
        // Two folders below applications, one level more than the listing goes down.
        entry(QStringLiteral("system-one/applications/sub/deeper/gamma.desktop"), QStringLiteral("Name=Gamma\nExec=empty"));
        entry(QStringLiteral("system-two/applications/hidden.desktop"), QStringLiteral("Name=Hidden\nExec=empty\nHidden=true"));
        entry(QStringLiteral("system-two/applications/.dot.desktop"), QStringLiteral("Name=Dot\nExec=empty"));
        entry(QStringLiteral("system-two/applications/web.desktop"), QStringLiteral("Name=Web\nExec=empty"), QStringLiteral("Link"));
        // Its program is not on PATH. The listing still shows the entry, while inspecting it for a
        // rule fails.
        entry(QStringLiteral("system-two/applications/lost.desktop"), QStringLiteral("Name=lost program\nExec=no-such-program"));
        // Starts a protected component of Kelvra: it may be listed, but no rule can be made for
        // it.
        entry(QStringLiteral("system-two/applications/tunnel.desktop"), QStringLiteral("Name=Tunnel\nExec=kelvra-system"));
        writeFile(root + QStringLiteral("/system-two/applications/broken.desktop"), "Name=No group\n");
    }

    // Writes a file into bin and makes it executable, which is what separates it from plain for
    // the inspection.
    void program(const QString& name, const QByteArray& bytes)
    {
        const QString path = bin + QLatin1Char('/') + name;
        writeFile(path, bytes);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    }

    // Wraps the body in a complete entry. The comment in front and the action group behind are
    // there to be skipped: a reader that ran on into the last group would take the name Action for
    // the application's.
    void entry(const QString& relative, const QString& body, const QString& type = QStringLiteral("Application"))
    {
        writeFile(root + QLatin1Char('/') + relative,
            (QStringLiteral("# comment\n[Desktop Entry]\nType=") + type + QLatin1Char('\n') + body + QStringLiteral("\n[Desktop Action x]\nName=Action\n")).toUtf8());
    }

    QString path(const QString& relative) const { return root + QLatin1Char('/') + relative; }

    // Gives the case of an InspectionError, or nothing if the action went through. Other
    // exceptions pass on to the caller, so refusals of protected components, which throw
    // KelvraAppFilterError, are checked with EXPECT_THROW instead.
    static std::optional<InspectionCase> inspectionFailure(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const KelvraAppFilterCatalog::InspectionError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    }

    QString root;
    QString bin;
};

} // namespace

TEST_F(AppFilterCatalogTest, LooksInTheXdgFoldersInOrder)
{
    const QStringList directories = KelvraAppFilterCatalog::applicationDirectories();
    ASSERT_GE(directories.size(), 4);
    // The order decides which entry wins when two share an id: the user's data home first, then
    // XDG_DATA_DIRS from left to right, then the user's flatpak exports.
    EXPECT_EQ(directories.mid(0, 4),
        (QStringList { path(QStringLiteral("data-home/applications")), path(QStringLiteral("system-one/applications")),
            path(QStringLiteral("system-two/applications")), path(QStringLiteral("data-home/flatpak/exports/share/applications")) }));
    // Just its presence is checked, since its position after the first four is left open.
    EXPECT_TRUE(directories.contains(QStringLiteral("/var/lib/flatpak/exports/share/applications")));
}

TEST_F(AppFilterCatalogTest, ListsEachApplicationOnceSortedByName)
{
    const QList<KelvraAppFilterCandidate> found = KelvraAppFilterCatalog::installedApplications();

    // The expected order ignores case: "lost program" stands between "Beta Tool" and "Tunnel",
    // whereas a plain comparison would put both lower-case names last.
    QStringList names;
    for (const auto& candidate : found) {
        names.append(candidate.displayName);
    }
    // alpha starts the same program as the user's zeta entry, which came first; the system
    // zeta is shadowed by the user's; gamma lies too deep; hidden, link and dot entries and
    // the file without a desktop group are no applications.
    EXPECT_EQ(names, (QStringList { QStringLiteral("Beta Tool"), QStringLiteral("lost program"), QStringLiteral("Tunnel"),
                         QStringLiteral("zeta Editor") }));
    const KelvraAppFilterCandidate& beta = found[0];
    EXPECT_EQ(beta.kind, KelvraAppFilterRule::Kind::application);
    // The id is the path below applications with the slash turned into a hyphen, so
    // sub/beta.desktop becomes sub-beta.desktop.
    EXPECT_EQ(beta.bundleIdentifier, QStringLiteral("sub-beta.desktop"));
    EXPECT_EQ(beta.path, path(QStringLiteral("system-one/applications/sub/beta.desktop")));
    EXPECT_EQ(beta.id(), QStringLiteral("app:") + beta.path);
    EXPECT_EQ(found[3].bundleIdentifier, QStringLiteral("zeta.desktop"));
    // The path shows which of the two zeta entries was kept.
    EXPECT_EQ(found[3].path, path(QStringLiteral("data-home/applications/zeta.desktop")));
    EXPECT_FALSE(KelvraAppFilterCatalog::candidateIcon(found[3]).isNull());
}

TEST_F(AppFilterCatalogTest, CommonExecutablesComeFromTheFixedList)
{
    const QStringList fixed { QStringLiteral("/usr/bin/curl"), QStringLiteral("/usr/bin/ssh"), QStringLiteral("/usr/bin/git"),
        QStringLiteral("/usr/bin/python3"), QStringLiteral("/opt/homebrew/bin/node"), QStringLiteral("/usr/local/bin/node"),
        QStringLiteral("/opt/homebrew/bin/wget"), QStringLiteral("/usr/local/bin/wget"), QStringLiteral("/opt/homebrew/bin/git"),
        QStringLiteral("/usr/local/bin/git"), QStringLiteral("/opt/homebrew/bin/python3"), QStringLiteral("/usr/local/bin/python3") };
    // Starting below zero lets the first list entry pass. Each index must then be larger than the
    // one before, which covers three things: the path is in the list, the order is kept and
    // nothing repeats. Curl at 0 followed by git at 2 is fine, so programs missing on the machine
    // do no harm.
    qsizetype previous = -1;
    for (const KelvraAppFilterCandidate& candidate : KelvraAppFilterCatalog::commonExecutables()) {
        const qsizetype index = fixed.indexOf(candidate.path);
        EXPECT_GT(index, previous) << candidate.path.toStdString();
        previous = index;
        EXPECT_EQ(candidate.kind, KelvraAppFilterRule::Kind::executable);
        EXPECT_EQ(candidate.displayName, candidate.path.section(QLatin1Char('/'), -1));
        EXPECT_FALSE(candidate.bundleIdentifier);
    }
}

TEST_F(AppFilterCatalogTest, InspectsADesktopEntryIntoAnApplicationRule)
{
    // Alpha's Exec line names the link, so the rule shows both sides: executablePath keeps
    // editor-link, and the resolved list holds the editor it leads to.
    const KelvraAppFilterRule rule
        = KelvraAppFilterCatalog::inspectApplication(path(QStringLiteral("system-one/applications/alpha.desktop")), KelvraAppFilterAction::direct);

    EXPECT_FALSE(rule.id.isNull());
    EXPECT_EQ(rule.kind, KelvraAppFilterRule::Kind::application);
    EXPECT_EQ(rule.displayName, QStringLiteral("Alpha"));
    EXPECT_EQ(rule.bundleIdentifier, QStringLiteral("alpha.desktop"));
    EXPECT_EQ(rule.bundlePath, path(QStringLiteral("system-one/applications/alpha.desktop")));
    EXPECT_EQ(rule.executablePath, bin + QStringLiteral("/editor-link"));
    EXPECT_EQ(rule.resolvedExecutablePaths, QStringList { bin + QStringLiteral("/editor") });
    // The program lies in the test's home and so cannot count as the system's; the rule is still
    // made, just without trust.
    EXPECT_FALSE(rule.signatureTrusted);
    EXPECT_FALSE(rule.appleSigned);
    EXPECT_FALSE(rule.teamIdentifier);
    EXPECT_EQ(rule.action, KelvraAppFilterAction::direct);
    // The difference is taken without its sign, so five seconds are allowed in either direction.
    EXPECT_LE(qAbs(rule.createdAt.secsTo(QDateTime::currentDateTimeUtc())), 5);
    // The key is built on the desktop-file id and not on the entry's path.
    EXPECT_EQ(rule.identityKey(), QStringLiteral("app:alpha.desktop"));

    // A subfolder's entry gets its desktop-file id; "env" prefixes are skipped.
    const KelvraAppFilterRule beta
        = KelvraAppFilterCatalog::inspectApplication(path(QStringLiteral("system-one/applications/sub/beta.desktop")), KelvraAppFilterAction::vpn);
    EXPECT_EQ(beta.bundleIdentifier, QStringLiteral("sub-beta.desktop"));
    EXPECT_EQ(beta.executablePath, bin + QStringLiteral("/beta-tool"));
}

TEST_F(AppFilterCatalogTest, RefusesWhatIsNoUsableApplication)
{
    // Returns the call without running it, so that inspectionFailure or EXPECT_THROW can run it
    // and catch what it throws.
    const auto inspect = [this](const QString& relative) {
        return [this, relative] { KelvraAppFilterCatalog::inspectApplication(path(relative), KelvraAppFilterAction::vpn); };
    };
    // The contents are a complete entry, so the upper-case ending alone is the reason for the
    // refusal.
    writeFile(path(QStringLiteral("system-two/applications/upper.DESKTOP")), "[Desktop Entry]\nType=Application\nName=U\nExec=empty\n");
    EXPECT_EQ(inspectionFailure(inspect(QStringLiteral("system-two/applications/upper.DESKTOP"))), InspectionCase::notAnApplication);
    EXPECT_EQ(inspectionFailure(inspect(QStringLiteral("bin/editor"))), InspectionCase::notAnApplication);
    // A program that cannot be found, a file without a desktop group and an entry of type Link
    // share one case: the ending was right, but the entry gives no usable application.
    EXPECT_EQ(inspectionFailure(inspect(QStringLiteral("system-two/applications/lost.desktop"))), InspectionCase::missingBundleIdentifier);
    EXPECT_EQ(inspectionFailure(inspect(QStringLiteral("system-two/applications/broken.desktop"))), InspectionCase::missingBundleIdentifier);
    EXPECT_EQ(inspectionFailure(inspect(QStringLiteral("system-two/applications/web.desktop"))), InspectionCase::missingBundleIdentifier);
    EXPECT_THROW(inspect(QStringLiteral("system-two/applications/tunnel.desktop"))(), KelvraAppFilterError);

    const KelvraAppFilterCatalog::InspectionError error(InspectionCase::interpreterScript);
    EXPECT_EQ(error.description(),
        QStringLiteral("Choose the actual interpreter or executable, not a script. Linux attributes a script's connections to its interpreter."));
}

TEST_F(AppFilterCatalogTest, InspectsAProgramFile)
{
    // The "/./" is cleaned away, yet the link is not followed for the path or the name; its target
    // appears just in the resolved paths.
    const KelvraAppFilterRule rule = KelvraAppFilterCatalog::inspectExecutable(bin + QStringLiteral("/./editor-link"), KelvraAppFilterAction::block);
    EXPECT_EQ(rule.kind, KelvraAppFilterRule::Kind::executable);
    EXPECT_EQ(rule.displayName, QStringLiteral("editor-link"));
    EXPECT_EQ(rule.executablePath, bin + QStringLiteral("/editor-link"));
    EXPECT_EQ(rule.resolvedExecutablePaths, QStringList { bin + QStringLiteral("/editor") });
    EXPECT_FALSE(rule.bundleIdentifier || rule.bundlePath);
    EXPECT_FALSE(rule.signatureTrusted);

    // An empty program is not a script.
    EXPECT_NO_THROW(KelvraAppFilterCatalog::inspectExecutable(bin + QStringLiteral("/empty"), KelvraAppFilterAction::vpn));

    const auto inspect = [](const QString& file) {
        return [file] { KelvraAppFilterCatalog::inspectExecutable(file, KelvraAppFilterAction::vpn); };
    };
    // The script has the same permissions as the other programs, so its contents decide here.
    EXPECT_EQ(inspectionFailure(inspect(bin + QStringLiteral("/script"))), InspectionCase::interpreterScript);
    EXPECT_EQ(inspectionFailure(inspect(bin + QStringLiteral("/plain"))), InspectionCase::notExecutable);
    // A folder usually carries the execute permission too, so the permission alone cannot be the
    // test for a program.
    EXPECT_EQ(inspectionFailure(inspect(bin)), InspectionCase::notExecutable);
    EXPECT_EQ(inspectionFailure(inspect(bin + QStringLiteral("/missing"))), InspectionCase::notExecutable);
    EXPECT_THROW(inspect(bin + QStringLiteral("/kelvra-system"))(), KelvraAppFilterError);
}

TEST_F(AppFilterCatalogTest, SystemFilesCountAsTrustedAndOthersAsUnsigned)
{
    const KelvraCodeSignature system = KelvraAppFilterCatalog::codeSignature(QStringLiteral("/usr/bin/env"));
    EXPECT_FALSE(system.validationFailed);
    EXPECT_TRUE(system.appleAnchored);
    EXPECT_FALSE(system.teamIdentifier);
    EXPECT_TRUE(system.isTrusted());

    // The result of the signature check is carried over into the rule, unlike for programs in the
    // test's home.
    const KelvraAppFilterRule env = KelvraAppFilterCatalog::inspectExecutable(QStringLiteral("/usr/bin/env"), KelvraAppFilterAction::vpn);
    EXPECT_TRUE(env.signatureTrusted);
    EXPECT_TRUE(env.appleSigned);

    const KelvraCodeSignature own = KelvraAppFilterCatalog::codeSignature(bin + QStringLiteral("/editor"));
    EXPECT_TRUE(own.validationFailed);
    EXPECT_FALSE(own.isTrusted());
    // A file that is not there gives the unknown signature instead of an error.
    EXPECT_EQ(KelvraAppFilterCatalog::codeSignature(bin + QStringLiteral("/missing")), KelvraCodeSignature::unknown());

    // Only files under /usr and /opt can count as the system's.
    EXPECT_TRUE(KelvraAppFilterCatalog::codeSignature(QStringLiteral("/tmp")).validationFailed);
}

TEST_F(AppFilterCatalogTest, NamesAndIconsOfRules)
{
    // A desktop entry is named by its Name key, any other file by its own file name.
    EXPECT_EQ(KelvraAppFilterCatalog::displayName(path(QStringLiteral("data-home/applications/zeta.desktop"))), QStringLiteral("zeta Editor"));
    EXPECT_EQ(KelvraAppFilterCatalog::displayName(bin + QStringLiteral("/editor")), QStringLiteral("editor"));
    // The icon is found from the rule alone, so the rule must keep enough to lead back to the
    // desktop entry.
    const KelvraAppFilterRule rule
        = KelvraAppFilterCatalog::inspectApplication(path(QStringLiteral("data-home/applications/zeta.desktop")), KelvraAppFilterAction::vpn);
    EXPECT_FALSE(KelvraAppFilterCatalog::icon(rule).isNull());
}
