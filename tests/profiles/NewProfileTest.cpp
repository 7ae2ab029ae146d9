// Creating engine profiles: the form's messages, each kind's content file and record on disk
// (the remote kind downloaded from the loopback fixture server), a rejected download, a taken
// name; and the form opened for the two kinds of import.

#include "ApplicationLibrary/profiles/editors/NewProfileView.h"
#include "ApplicationLibrary/profiles/editors/NewProfileViewModel.h"
#include "Library/core/AtomicFile.h"
#include "Library/core/FilePath.h"
#include "Library/storage/ProfileManager.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "standins/FixtureServer.h"
#include "tests/profiles/ProfileEditorsSupport.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

// Runs one creation and records what its callbacks report. The callbacks capture this, so an
// instance must stay where it was built until the work is done, and configured must come before
// the model whose hook counts in it.
struct Creation {
    ExtensionEnvironments environments;
    int configured = 0;
    NewProfileViewModel model;
    std::optional<Profile> succeeded;
    int dismissed = 0;

    // With neither request the model starts as a blank form. A remote request fills in name and
    // URL, a local one name and file. The hook handed over as the environment only counts its
    // calls, so tests can tell which kinds of profile run it.
    explicit Creation(std::optional<NewProfileImportRequest> request = std::nullopt,
                      std::optional<NewProfileLocalImportRequest> local = std::nullopt)
        : model(std::move(request), std::move(local), NewProfileViewModel::Environment { [this]() -> QCoro::Task<void> {
              ++configured;
              co_return;
          } })
    {
    }

    // Raises the saving flag before the call, so the check at the end proves that createProfile
    // lowers it again after a success and after a refusal alike. The await runs the work to its
    // end, so results can be read right after this returns.
    void create()
    {
        model.setSaving(true);
        await(model.createProfile(environments, [this] { ++dismissed; }, [this](Profile profile) -> QCoro::Task<void> {
            succeeded = profile;
            co_return;
        }));
        EXPECT_FALSE(model.isSaving());
    }
    // Gives an empty string when there is no alert, so it can be used in failure messages without
    // a check.
    QString alertMessage() const { return model.alert() ? model.alert()->message : QString(); }
};

TEST(NewProfileModelTest, TheThreeMessagesInOrder)
{
    Creation creation;
    // This kind needs a path as well, so name and path are both missing now. The first message
    // shows that the name is checked first.
    creation.model.setProfileType(ProfileType::iCloud);
    creation.create();
    EXPECT_EQ(creation.alertMessage(), QStringLiteral("Missing profile name"));
    // A blank is a name: only emptiness is refused.
    creation.model.setProfileName(QStringLiteral(" "));
    creation.create();
    EXPECT_EQ(creation.alertMessage(), QStringLiteral("Missing path"));
    // Path and URL are the same model value, remotePath, which is still empty. Changing the type
    // therefore changes only the wording of the refusal.
    creation.model.setProfileType(ProfileType::remote);
    creation.create();
    EXPECT_EQ(creation.alertMessage(), QStringLiteral("Missing URL"));
    EXPECT_TRUE(await(ProfileManager::list()).isEmpty());
    EXPECT_FALSE(creation.succeeded.has_value());
}

TEST(NewProfileModelTest, ALocalProfileStartsAsAnEmptyObjectInAPrivateFile)
{
    Creation creation;
    creation.model.setProfileName(QStringLiteral("Work"));
    QSignalSpy updates(&creation.environments, &ExtensionEnvironments::profileUpdate);
    creation.create();
    ASSERT_TRUE(creation.succeeded.has_value()) << creation.alertMessage().toStdString();
    const Profile profile = *creation.succeeded;
    // The path is built from the id and is relative to the shared directory, which is why the next
    // line puts that directory in front.
    EXPECT_EQ(profile.path, Profile::ownContentPath(*profile.id));
    const QString file = FilePath::sharedDirectory() + QLatin1Char('/') + profile.path;
    EXPECT_EQ(AtomicFile::read(file), QByteArray("{}"));
    // The mode is octal: the owner may read and write, group and others get nothing.
    EXPECT_EQ(posixMode(file), 0600);
    EXPECT_EQ(updates.count(), 1);
    EXPECT_EQ(creation.dismissed, 1);
    EXPECT_TRUE(creation.model.createSucceeded());
    EXPECT_TRUE(creation.model.profileName().isEmpty()) << "reset after a success";
    // A local profile does not run the environment hook, while the remote one further down runs it
    // once.
    EXPECT_EQ(creation.configured, 0);

    // A taken name gets the store's free variant; the file name follows the id only.
    Creation second;
    // "Work" is already stored by the first creation, so the store answers with "Work (2)". The
    // content file is not affected, because its name comes from the id.
    second.model.setProfileName(QStringLiteral("Work"));
    second.create();
    ASSERT_TRUE(second.succeeded.has_value());
    EXPECT_EQ(second.succeeded->name, QStringLiteral("Work (2)"));
    EXPECT_EQ(second.succeeded->path, Profile::ownContentPath(*second.succeeded->id));
}

TEST(NewProfileModelTest, ALocalImportCopiesThePickedFileAndAnUnreadableOneWritesNothing)
{
    const QString picked = home() + QStringLiteral("/picked.json");
    AtomicFile::write(picked, validConfiguration.toUtf8());
    Creation creation(std::nullopt, NewProfileLocalImportRequest { QStringLiteral("Picked"), QUrl::fromLocalFile(picked) });
    EXPECT_TRUE(creation.model.fileImport());
    creation.create();
    ASSERT_TRUE(creation.succeeded.has_value()) << creation.alertMessage().toStdString();
    // The profile's own file now holds the text of the picked one.
    EXPECT_EQ(creation.succeeded->read(), validConfiguration);

    // The file named here does not exist. The refusal must come before a record is stored, so the
    // list below still counts only the profile "Picked".
    Creation refused(std::nullopt, NewProfileLocalImportRequest { QStringLiteral("Gone"),
                                       QUrl::fromLocalFile(home() + QStringLiteral("/missing.json")) });
    refused.create();
    EXPECT_EQ(refused.alertMessage(), QStringLiteral("Missing access to selected file"));
    EXPECT_EQ(refused.model.alert()->title, QStringLiteral("Failed to create profile"));
    EXPECT_EQ(await(ProfileManager::list()).size(), 1);
}

TEST(NewProfileModelTest, ICloudKeepsAnExistingFileAndFillsAMissingOne)
{
    const QString folder = FilePath::iCloudDirectory();
    QDir().mkpath(folder);
    AtomicFile::write(folder + QStringLiteral("/kept.json"), QByteArray("{\"kept\":true}"));
    // One name has a file in the folder and the other has none. Both creations must succeed and
    // keep the path as typed, relative to the iCloud folder, unlike a local profile whose path is
    // derived from its id.
    for (const QString& name : { QStringLiteral("kept.json"), QStringLiteral("new.json") }) {
        SCOPED_TRACE(name.toStdString());
        Creation creation;
        creation.model.setProfileName(name);
        creation.model.setProfileType(ProfileType::iCloud);
        creation.model.setRemotePath(name);
        creation.create();
        ASSERT_TRUE(creation.succeeded.has_value()) << creation.alertMessage().toStdString();
        EXPECT_EQ(creation.succeeded->path, name);
    }
    // The empty object is written only where no file was found, so the existing content must
    // survive its profile being created.
    EXPECT_EQ(AtomicFile::read(folder + QStringLiteral("/kept.json")), QByteArray("{\"kept\":true}"));
    EXPECT_EQ(AtomicFile::read(folder + QStringLiteral("/new.json")), QByteArray("{}"));

    // A name that climbs out of the folder writes nothing anywhere.
    Creation escape;
    escape.model.setProfileName(QStringLiteral("Escape"));
    escape.model.setProfileType(ProfileType::iCloud);
    // Joined to the folder, this path would land beside it, which is the place the last check
    // looks at.
    escape.model.setRemotePath(QStringLiteral("../escape.json"));
    escape.create();
    EXPECT_FALSE(escape.succeeded.has_value());
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/../escape.json")));
}

TEST(NewProfileModelTest, ARemoteProfileIsDownloadedCheckedWrittenDatedAndScheduled)
{
    FixtureServer server;
    server.on("GET", QStringLiteral("/good.json"), FixtureResponse::json(200, validConfiguration.toUtf8()));
    // The server answers 200 for this file too, so the refusal can come only from checking the
    // content: the outbound type "warp" is not accepted.
    server.on("GET", QStringLiteral("/bad.json"), FixtureResponse::json(200, R"({"outbounds":[{"type":"warp"}]})"));
    // The bound is set one second early so that a stored time without its fraction still passes. A
    // download at 5.7 seconds stored as 5 is earlier than 5.7 but later than 4.7.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);

    Creation creation(NewProfileImportRequest { QStringLiteral("Remote"), server.baseUrl().toString() + QStringLiteral("/good.json") });
    // The request alone sets the kind to remote and switches automatic updates on. The test sets
    // none of these values itself.
    EXPECT_TRUE(creation.model.isImport());
    EXPECT_EQ(creation.model.profileType(), ProfileType::remote);
    EXPECT_TRUE(creation.model.autoUpdate());
    EXPECT_EQ(creation.model.autoUpdateInterval(), 60);
    creation.create();
    ASSERT_TRUE(creation.succeeded.has_value()) << creation.alertMessage().toStdString();
    // Fetched again from the store, so the checks below cover what was saved and not just the copy
    // handed to the callback.
    const Profile profile = *await(ProfileManager::get(*creation.succeeded->id));
    EXPECT_EQ(profile.read(), validConfiguration);
    EXPECT_EQ(posixMode(profile.contentPath()), 0600);
    EXPECT_EQ(profile.remoteURL, server.baseUrl().toString() + QStringLiteral("/good.json"));
    ASSERT_TRUE(profile.lastUpdated.has_value());
    EXPECT_GE(*profile.lastUpdated, before);
    // The hook runs once for a remote profile with automatic updates on.
    EXPECT_EQ(creation.configured, 1);

    Creation rejected(NewProfileImportRequest { QStringLiteral("Rejected"), server.baseUrl().toString() + QStringLiteral("/bad.json") });
    const qint64 nextID = await(ProfileManager::nextID());
    rejected.create();
    EXPECT_EQ(rejected.model.alert()->title, QStringLiteral("Failed to create profile"));
    // The one record is the accepted profile. The rejected one must not be stored, even though its
    // download went through.
    EXPECT_EQ(await(ProfileManager::list()).size(), 1);
    Profile unwritten;
    unwritten.path = Profile::ownContentPath(nextID + 1);
    EXPECT_FALSE(QFile::exists(unwritten.contentPath()));
    // Counting the files in the directory does not depend on which id the rejected attempt would
    // have received. The one file belongs to the accepted profile.
    EXPECT_EQ(QDir(Profile::contentDirectory()).entryList(QDir::Files).size(), 1);
}

TEST(NewProfileFormTest, OpenedForEachKindOfRequest)
{
    ExtensionEnvironments environments;
    // The form is never shown. Its fields have to exist, already filled from the request, when the
    // constructor returns.
    NewProfileView remote(environments, NewProfileImportRequest { QStringLiteral("Office"), QStringLiteral("https://example.test/a") });
    EXPECT_EQ(remote.windowTitle(), QStringLiteral("Import Profile"));
    EXPECT_EQ(child<QLineEdit>(&remote, QStringLiteral("newProfile.name"))->text(), QStringLiteral("Office"));
    EXPECT_EQ(child<QLineEdit>(&remote, QStringLiteral("newProfile.url"))->text(), QStringLiteral("https://example.test/a"));
    EXPECT_EQ(child<QComboBox>(&remote, QStringLiteral("newProfile.type"))->currentText(), QStringLiteral("Remote"));

    // The empty first request marks this as no remote import, so the title stays "New Profile"
    // although a file is being imported.
    NewProfileView local(environments, std::nullopt,
        NewProfileLocalImportRequest { QStringLiteral("Work.Profile"), QUrl::fromLocalFile(QStringLiteral("/tmp/Work.Profile.JSON")) });
    EXPECT_EQ(local.windowTitle(), QStringLiteral("New Profile"));
    EXPECT_EQ(child<QComboBox>(&local, QStringLiteral("newProfile.fileImport"))->currentText(), QStringLiteral("Import"));
    // The button shows the last part of the file's URL with its suffix, while the profile name
    // comes separately from the request.
    EXPECT_EQ(child<QPushButton>(&local, QStringLiteral("newProfile.chooseFile"))->text(), QStringLiteral("Work.Profile.JSON"));

    // The kind changes, what was typed stays: the URL reappears as the iCloud path.
    child<QComboBox>(&remote, QStringLiteral("newProfile.type"))->setCurrentIndex(1);
    // The path field belongs to the other kind and may appear only after the form has rebuilt its
    // rows, so it is waited for before its text is read.
    ASSERT_TRUE(waitUntil([&] { return child<QLineEdit>(&remote, QStringLiteral("newProfile.path")) != nullptr; }));
    EXPECT_EQ(child<QLineEdit>(&remote, QStringLiteral("newProfile.path"))->text(), QStringLiteral("https://example.test/a"));
}

} // namespace
} // namespace kelvra::test
