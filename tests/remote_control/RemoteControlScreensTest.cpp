// Remote control screens: the URL check and the store (secrets only in the test session's
// Secret Service), the server editor, the Remote Control page, the toolbar menu and the
// uptime label. Every state is rendered for a person to look at.

#include "ApplicationLibrary/engine/EngineNotifications.h"
#include "ApplicationLibrary/foundation/NavigationStackCompat.h"
#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "ApplicationLibrary/settings/EditRemoteServerView.h"
#include "ApplicationLibrary/settings/RemoteControlMenuItems.h"
#include "ApplicationLibrary/settings/RemoteControlView.h"
#include "ApplicationLibrary/settings/RemoteControlViewModel.h"
#include "ApplicationLibrary/settings/RemoteUptimeText.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "Library/core/CancellableSleep.h"
#include "Library/core/DomainError.h"
#include "Library/core/FilePath.h"
#include "Library/core/SharedInstance.h"
#include "Library/storage/RemoteServerManager.h"
#include "Library/storage/InMemorySecretBackend.h"
#include "Library/storage/SecretStore.h"
#include "Library/tunnel/RemoteControlSettings.h"
#include "Library/tunnel/CommandClient.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "tests/foundation/LanguageScope.h"
#include "tests/support/ScriptedCommandPeer.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDirIterator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;

namespace {

// An application that does not come to rest is a test failure here, not a silent timeout.
void settle() { EXPECT_TRUE(waitUntilIdle()); }

// Grabs the whole top-level window and not just the widget, so what surrounds it is in the picture
// too. The window is shown and left to settle first, so that layout and pending updates are done
// before the grab.
void savePicture(QWidget* widget, const QString& name)
{
    QWidget* window = widget->window();
    window->show();
    settle();
    keepPicture(window->grab().toImage(), QStringLiteral("settings"), name);
}

// Returns the server as the store gives it back and not the one passed in, because callers need
// the id it carries.
RemoteServer stored(RemoteServerManager& store, std::optional<QString> name, const QString& url, const QString& secret = {})
{
    RemoteServer server;
    server.name = std::move(name);
    server.url = url;
    server.secret = secret;
    return await(store.create(server));
}

// A keyring that refuses to remove the secret of one server: one deletion fails, the others go.
class RefusingRemoval : public SecretStore::Backend {
public:
    // The account is the string that RemoteServerManager::secretAccount makes for a server, not
    // the server's name.
    explicit RefusingRemoval(QString account) : m_account(std::move(account)) {}
    SecretStore::ReadResult read(const QString& service, const QString& account) override
    {
        // Entries are keyed by service and account joined with a slash, so equal accounts under
        // two services stay apart.
        const auto found = m_items.find(service + QLatin1Char('/') + account);
        return found == m_items.end() ? SecretStore::ReadResult { SecretStore::Status::notFound, {} }
                                      : SecretStore::ReadResult { SecretStore::Status::ok, *found };
    }
    SecretStore::Status write(const QString& service, const QString& account, const QByteArray& data) override
    {
        m_items.insert(service + QLatin1Char('/') + account, data);
        return SecretStore::Status::ok;
    }
    SecretStore::Status remove(const QString& service, const QString& account) override
    {
        // Compares the account alone, for whatever service, and returns before the entry is
        // touched, so the refused secret stays readable.
        if (account == m_account) {
            return SecretStore::Status::unavailable;
        }
        // The hash reports whether the key was there, so removing the same secret a second time
        // gives notFound.
        return m_items.remove(service + QLatin1Char('/') + account) ? SecretStore::Status::ok : SecretStore::Status::notFound;
    }

private:
    QString m_account;
    QHash<QString, QByteArray> m_items;
};

// Each test gets fresh members, and its own pages and models, being locals of the test body, go
// before the store and environments they refer to. Many tests swap the process-wide secret backend
// midway, so SetUp and TearDown both set it and no test depends on what the one before left.
class RemoteControlScreensTest : public ::testing::Test {
protected:
    // The test session's Secret Service: the secrets must really go there.
    void SetUp() override { SecretStore::useKeychainBackend(); }

    void TearDown() override
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            widget->close();
            // A dialog with a parent is a top-level widget as well, so deleting the parent at once
            // could leave a dangling pointer further on in this list. The deletions are put off
            // until the loop is over.
            widget->deleteLater();
        }
        // Lets the closed windows finish while the backend they were using is still in place.
        settle();
        SecretStore::useInMemoryBackend();
    }

    // Waits for the editor to appear and remembers it in the same step. A timeout gives null, so
    // callers must check the result before using it.
    EditRemoteServerView* openEditor(RemoteControlView& page)
    {
        EditRemoteServerView* editor = nullptr;
        waitUntil([&] { return (editor = page.editor()) != nullptr; });
        return editor;
    }

    // The page shown in a navigation stack.
    std::unique_ptr<NavigationStackCompat> showPage()
    {
        // Tests hold only the stack. They get back to the view through root() and cast it to
        // RemoteControlView.
        auto page = std::make_unique<NavigationStackCompat>(new RemoteControlView(environments, store, listenerSecrets));
        page->resize(560, 420);
        page->show();
        return page;
    }

    // The assertion leaves only this helper, so a wrong field name is reported but the calling
    // test goes on. setText replaces the whole text and, unlike real typing, does not emit
    // textEdited.
    void type(EditRemoteServerView* editor, const char* field, const QString& text)
    {
        auto* edit = editor->findChild<QLineEdit*>(QLatin1String(field));
        ASSERT_NE(edit, nullptr) << field;
        edit->setText(text);
    }

    // Shared by all the pages and models of one test, so a server selected through one of them is
    // seen by the others.
    ExtensionEnvironments environments;
    RemoteServerManager store;
    EngineNotifications notifications;
    // This machine's remote-control secret, apart from the servers' secrets.
    SecretStore listenerSecrets { std::make_unique<InMemorySecretBackend>(false) };
};

} // namespace

TEST(RemoteServerURLTest, TypedURLsAreNormalisedOrRefusedWithAClearError)
{
    struct Case {
        const char* typed;
        const char* stored; // null: refused
    };
    // The accepted form is https, a host and a port. "  Box.Example.ORG:9000  " loses its blanks
    // and capitals but keeps 9000; "host" gains both the scheme and port 8443; a lone trailing
    // slash is dropped. A path, query, fragment or user part is refused instead of being cut off,
    // and so are the ports 0 and 70000, which lie outside 1 to 65535.
    const Case cases[] = {
        { "host", "https://host:8443" },
        { "https://Host:8443/", "https://host:8443" },
        { "  Box.Example.ORG:9000  ", "https://box.example.org:9000" },
        { "192.168.1.20:7000", "https://192.168.1.20:7000" },
        { "https://[::1]:9443", "https://[::1]:9443" },
        { "HTTPS://host", "https://host:8443" },
        { "http://host", nullptr },
        { "https://host/p", nullptr },
        { "https://u@host", nullptr },
        { "https://u:p@host:1", nullptr },
        { "https://host:0", nullptr },
        { "https://host:70000", nullptr },
        { "https://host:port", nullptr },
        { "https://host?q=1", nullptr },
        { "https://host#f", nullptr },
        { "https://::1:80", nullptr },
        // fuzz/corpus/remote_server_url/regression-ipv6-zone: a zone's "%1" was once filled
        // in with the port ("https://[::8443]:%2").
        { "  https://[::%1]:8443/ ", nullptr },
        { "https://[fe80::1%eth0]", nullptr },
        { "https://bad_host", nullptr },
        { "", nullptr },
        { "   ", nullptr },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.typed);
        if (item.stored) {
            EXPECT_EQ(RemoteServer::validateURL(QString::fromUtf8(item.typed)), QString::fromUtf8(item.stored));
        } else {
            try {
                RemoteServer::validateURL(QString::fromUtf8(item.typed));
                // Reached only when nothing was thrown. It records a failure without throwing, so
                // the loop still goes through the remaining rows.
                ADD_FAILURE() << "accepted";
            } catch (const DomainError& error) {
                EXPECT_EQ(error.domain(), QStringLiteral("KelvraRemoteServer"));
                EXPECT_FALSE(error.description().isEmpty());
            }
        }
    }
    // The reason fits what was typed: only an address of hex groups hears about brackets.
    const std::pair<const char*, const char*> reasons[] = {
        { "https://::1:80", "brackets" },
        { "fe80::1", "brackets" },
        { "this: is not: a server", "not a server's URL" },
        { "https://what:ever:else", "not a server's URL" },
    };
    // The table above asks only that a refusal has some text; here the text must also suit the
    // input. "fe80::1" could be an address lacking its brackets, while "what:ever:else" has
    // letters that no hex group contains.
    for (const auto& [typed, reason] : reasons) {
        SCOPED_TRACE(typed);
        try {
            RemoteServer::validateURL(QString::fromUtf8(typed));
            ADD_FAILURE() << "accepted";
        } catch (const DomainError& error) {
            EXPECT_TRUE(error.description().contains(QLatin1String(reason))) << error.description().toStdString();
        }
    }
    // Without a name the display falls back to host and port, with the scheme left out; a name,
    // once set, takes precedence.
    RemoteServer unnamed;
    unnamed.url = QStringLiteral("https://[::1]:9443");
    EXPECT_EQ(unnamed.displayName(), QStringLiteral("[::1]:9443"));
    unnamed.name = QStringLiteral("Office");
    EXPECT_EQ(unnamed.displayName(), QStringLiteral("Office"));
}

TEST_F(RemoteControlScreensTest, TheEditorStoresTrimmedNamesAndSecretsOnlyInTheSecretService)
{
    // Distinctive enough to search for in files, and with blanks at both ends, because a secret
    // must be stored exactly as typed while a name is trimmed.
    const QString marker = QStringLiteral(" s-Kq7vX2-remote ");
    struct Case {
        QString name;
        std::optional<QString> storedName;
        QString secret;
    };
    // "  Box  " is stored as "Box", and a name of blanks only becomes no name at all, the same as
    // an empty one. The secret " s " keeps its blanks.
    const QList<Case> cases = { { QStringLiteral("  Box  "), QStringLiteral("Box"), QStringLiteral(" s ") },
        { QStringLiteral(" \t "), std::nullopt, marker }, { QString(), std::nullopt, QString() } };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name.toStdString());
        bool changed = false;
        // The callback writes to a local by reference, which is sound because the save is awaited
        // before the loop body ends.
        auto* editor = new EditRemoteServerView(store, std::nullopt, [&changed]() -> QCoro::Task<void> {
            changed = true;
            co_return;
        });
        type(editor, "kelvra.remote.editor.name", item.name);
        type(editor, "kelvra.remote.editor.url", QStringLiteral("https://Host:8443/"));
        type(editor, "kelvra.remote.editor.secret", item.secret);
        await(editor->save());
        EXPECT_TRUE(changed);
        EXPECT_FALSE(editor->model()->alert().has_value());
        const QList<RemoteServer> servers = await(store.list());
        ASSERT_FALSE(servers.isEmpty());
        // The servers of the earlier rounds stay in the store, so the one just saved is the last
        // in the list.
        const RemoteServer& last = servers.last();
        EXPECT_EQ(last.name, item.storedName);
        EXPECT_EQ(last.url, QStringLiteral("https://host:8443"));
        EXPECT_EQ(last.secret, item.secret);
        // Asks the secret store directly, without going through the server store, which shows
        // where the secret was really put.
        const auto kept = SecretStore::shared().read(RemoteServerManager::secretService(), RemoteServerManager::secretAccount(*last.id));
        // An empty secret leaves no entry behind, not an entry without content. The data of a
        // notFound result is empty, so the comparison after this holds in both cases.
        EXPECT_EQ(kept.status, item.secret.isEmpty() ? SecretStore::Status::notFound : SecretStore::Status::ok);
        EXPECT_EQ(QString::fromUtf8(kept.data), item.secret);
        delete editor;
    }
    // Nothing under the home holds the secret's bytes: not the database, its journal or a setting.
    QDirIterator files(home(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        // A file that cannot be opened fails the test, since skipping it would leave a place
        // unsearched.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        // The search uses the trimmed marker, so a copy that had lost its outer blanks would be
        // found as well.
        EXPECT_FALSE(file.readAll().contains(marker.trimmed().toUtf8())) << file.fileName().toStdString();
    }
}

TEST_F(RemoteControlScreensTest, BadURLsAndFailingStoresRaiseAlertsAndChangeNothing)
{
    // Stored while the backend still works. The failed edit further down is compared with this
    // whole record, name and secret included.
    const RemoteServer office = stored(store, QStringLiteral("Office"), QStringLiteral("https://office:8443"), QStringLiteral("old"));
    {
        SCOPED_TRACE("bad URL");
        auto* editor = new EditRemoteServerView(store, std::nullopt, {});
        type(editor, "kelvra.remote.editor.url", QStringLiteral("http://host"));
        await(editor->save());
        // The alert is dereferenced next, so its absence must end the test here.
        ASSERT_TRUE(editor->model()->alert().has_value());
        EXPECT_EQ(editor->model()->alert()->title, QStringLiteral("Failed to parse server URL"));
        EXPECT_EQ(await(store.list()).size(), 1);
        delete editor;
    }
    {
        SCOPED_TRACE("failing store");
        auto* editor = new EditRemoteServerView(store, office, {});
        type(editor, "kelvra.remote.editor.name", QStringLiteral("Renamed"));
        type(editor, "kelvra.remote.editor.secret", QStringLiteral("new"));
        // Switched only after the form is filled, so it is the save that meets the failing
        // backend.
        SecretStore::useInMemoryBackend(true);
        await(editor->save());
        ASSERT_TRUE(editor->model()->alert().has_value());
        EXPECT_EQ(editor->model()->alert()->title, QStringLiteral("Failed to save server"));
        // The button must come back after a failure, or the user could not try again with the same
        // input.
        EXPECT_TRUE(editor->findChild<QPushButton*>(QStringLiteral("kelvra.remote.editor.save"))->isEnabled());
        editor->resize(520, 420);
        savePicture(editor, QStringLiteral("remote-editor-alert-en"));
        // Needed before the list is read: listing fetches the secrets too, and would fail on the
        // refusing backend.
        SecretStore::useKeychainBackend();
        const QList<RemoteServer> servers = await(store.list());
        ASSERT_EQ(servers.size(), 1);
        // The new name must not have been kept when the new secret was refused. An edit takes
        // effect as a whole or not at all, so the record is still "Office" with "old".
        EXPECT_EQ(servers.first(), office) << servers.first().name.value_or(QStringLiteral("-")).toStdString() << " "
                                           << servers.first().secret.toStdString() << " " << servers.first().url.toStdString();
        delete editor;
    }
}

TEST_F(RemoteControlScreensTest, TheEditorModelEndsItsSavingStateOnAFailureAndTheNextSaveStores)
{
    int changes = 0;
    // The model is driven without a form here, which lets its state, its signal and its callback
    // be checked apart from any widget.
    EditRemoteServerViewModel model(store, std::nullopt, [&changes]() -> QCoro::Task<void> {
        ++changes;
        co_return;
    });
    QSignalSpy saved(&model, &EditRemoteServerViewModel::saved);
    SecretStore::useInMemoryBackend(true);
    await(model.save(QStringLiteral("Box"), QStringLiteral("box:9000"), QStringLiteral("refused-secret")));
    // A saving state left on after the failure would stand in the way of the second save below.
    EXPECT_FALSE(model.isSaving());
    ASSERT_TRUE(model.alert().has_value());
    EXPECT_EQ(model.alert()->title, QStringLiteral("Failed to save server"));
    // Neither the signal nor the callback may report a save that failed, because listeners would
    // take it as stored.
    EXPECT_EQ(saved.count(), 0);
    EXPECT_EQ(changes, 0);

    SecretStore::useKeychainBackend();
    // Cleared by hand, so the absence of an alert further down speaks of the second save alone.
    model.setAlert(std::nullopt);
    await(model.save(QStringLiteral("Box"), QStringLiteral("box:9000"), QStringLiteral("kept-secret")));
    EXPECT_FALSE(model.alert().has_value());
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(model.origin().has_value()) << "the form's record is not the stored one";
    const QList<RemoteServer> servers = await(store.list());
    // One server after two attempts: the refused first save left no record without its secret
    // behind.
    ASSERT_EQ(servers.size(), 1);
    EXPECT_EQ(servers.first().secret, QStringLiteral("kept-secret"));
}

TEST_F(RemoteControlScreensTest, ASaveEndingAfterTheFormClosedStoresTheServerAndCallsNothingOfTheForm)
{
    int changes = 0;
    auto* model = new EditRemoteServerViewModel(store, std::nullopt, [&changes]() -> QCoro::Task<void> {
        ++changes;
        co_return;
    });
    // The task is kept and not awaited, so the save has begun, as isSaving shows, but has not
    // ended when the model is deleted.
    QCoro::Task<void> saving = model->save(QString(), QStringLiteral("box:9000"), QStringLiteral("s"));
    EXPECT_TRUE(model->isSaving());
    delete model;
    // Held until after the await. From here on the save may not touch the deleted model, and
    // whatever it still needs must have been taken from it earlier.
    const auto scribble = scribbleOver<EditRemoteServerViewModel>();
    await(std::move(saving));
    // The counter outlives the model, so a callback made after the form closed would show up here.
    // The server is stored nonetheless, since closing the form does not undo a save already begun.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(await(store.list()).size(), 1);
}

TEST_F(RemoteControlScreensTest, TwoQuickPressesOfSaveMakeOneServer)
{
    // Not deleted in this test. Without a parent it counts as a top-level widget, and TearDown
    // disposes of those.
    auto* editor = new EditRemoteServerView(store, std::nullopt, {});
    type(editor, "kelvra.remote.editor.url", QStringLiteral("box:9000"));
    auto* save = editor->findChild<QPushButton*>(QStringLiteral("kelvra.remote.editor.save"));
    save->click();
    EXPECT_FALSE(save->isEnabled());
    // A disabled button ignores click(), so this press must have no effect.
    save->click();
    // Goes past the button, so a second save has to be turned away by the editor or its model and
    // not only by the disabled state.
    editor->save();
    ASSERT_TRUE(waitUntil([&] { return await(store.list()).size() >= 1; }));
    // Gives a wrongly started second save the time to reach the store; the wait above already ends
    // with the first server.
    settle();
    EXPECT_EQ(await(store.list()).size(), 1);
}

TEST_F(RemoteControlScreensTest, ThePageListsServersAndOpensTheEditorFromThePlusButtonAndTheRows)
{
    // The store is empty until the round for "en" adds two servers at its end, and rounds after
    // that one see them. The second loop waits for exactly these two, so "en" must be among the
    // languages.
    for (const QString& language : LanguageScope::renderLanguages()) {
        // Set before the page is built, so that its texts are made in this language.
        LanguageScope scope(language);
        auto page = showPage();
        auto* view = static_cast<RemoteControlView*>(page->root());
        ASSERT_TRUE(waitUntil([&] { return !view->model()->isLoading(); }));
        // Holds only for the rounds before the servers are added.
        if (await(store.list()).isEmpty()) {
            EXPECT_NE(view->findChild<QLabel*>(QStringLiteral("kelvra.remote.empty")), nullptr);
        }
        savePicture(view, QStringLiteral("remote-page-empty-") + language);
        QTest::mouseClick(view->findChild<QToolButton*>(QStringLiteral("kelvra.remote.add")), Qt::LeftButton);
        EditRemoteServerView* editor = openEditor(*view);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->title(), KelvraBundleWords::standard(QStringLiteral("New Server")));
        savePicture(editor, QStringLiteral("remote-editor-new-") + language);
        // The sheet is closed and the loop left to settle before the page under it goes away.
        PlatformSheet::dismiss(editor);
        settle();
        page.reset();
        if (language != QLatin1String("en")) {
            continue;
        }
        stored(store, QStringLiteral("Office"), QStringLiteral("https://office.example.org:8443"));
        stored(store, std::nullopt, QStringLiteral("https://192.168.1.20:7000"));
    }
    for (const QString& language : LanguageScope::renderLanguages()) {
        LanguageScope scope(language);
        auto page = showPage();
        auto* view = static_cast<RemoteControlView*>(page->root());
        // Loading is asynchronous, so the rows can be looked up only once the model holds both
        // servers.
        ASSERT_TRUE(waitUntil([&] { return view->model()->servers().size() == 2; }));
        QWidget* named = view->findChild<QWidget*>(QStringLiteral("kelvra.remote.row.0"));
        QWidget* unnamed = view->findChild<QWidget*>(QStringLiteral("kelvra.remote.row.1"));
        ASSERT_NE(named, nullptr);
        ASSERT_NE(unnamed, nullptr);
        EXPECT_EQ(named->findChild<QLabel*>(QStringLiteral("kelvra.remote.row.title"))->text(), QStringLiteral("Office"));
        EXPECT_EQ(named->findChild<QLabel*>(QStringLiteral("kelvra.remote.row.url"))->text(), QStringLiteral("https://office.example.org:8443"));
        // The server without a name shows its host and port as the title and has no URL label,
        // whereas the named one shows both.
        EXPECT_EQ(unnamed->findChild<QLabel*>(QStringLiteral("kelvra.remote.row.title"))->text(), QStringLiteral("192.168.1.20:7000"));
        EXPECT_EQ(unnamed->findChild<QLabel*>(QStringLiteral("kelvra.remote.row.url")), nullptr);
        savePicture(view, QStringLiteral("remote-page-filled-") + language);
        // The point is given because QTest clicks the centre of a widget when it has none; this
        // one lies near the row's top left corner.
        QTest::mouseClick(named, Qt::LeftButton, {}, QPoint(20, 10));
        EditRemoteServerView* editor = openEditor(*view);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->findChild<QLineEdit*>(QStringLiteral("kelvra.remote.editor.name"))->text(), QStringLiteral("Office"));
        savePicture(editor, QStringLiteral("remote-editor-edit-") + language);
        PlatformSheet::dismiss(editor);
        settle();
    }
}

TEST_F(RemoteControlScreensTest, AWeakSecretOfThisMachinesListenerIsNoticedAboveTheServers)
{
    SecretStore::useInMemoryBackend();
    stored(store, QStringLiteral("Office"), QStringLiteral("https://office.example.org:8443"));
    // Written to the fixture's own listener store, which is separate from the backend that holds
    // the servers' secrets.
    const auto storeListenerSecret = [&](const QByteArray& secret) {
        listenerSecrets.write(RemoteControlSettings::secretService(), RemoteControlSettings::secretAccount(), secret);
    };
    const auto notice = [](const RemoteControlView& view) { return view.findChild<QLabel*>(QStringLiteral("kelvra.remote.weakSecret.text")); };
    // Both loads are awaited by hand, so a missing notice means that the check ran and found
    // nothing to say, not that it was still to come.
    const auto expectNoNotice = [&] {
        RemoteControlView view(environments, store, listenerSecrets);
        await(view.model()->loadServers());
        await(view.model()->checkListenerSecret());
        EXPECT_FALSE(view.model()->listenerSecretIsWeak());
        EXPECT_EQ(notice(view), nullptr);
    };
    // Fifteen characters, one short of the sixteen the notice asks for. Nine of them are
    // different, which would be enough, so the length alone makes it weak.
    storeListenerSecret("fifteen-letters");
    // Not set to listen: the secret guards nothing, and nothing is said.
    expectNoNotice();
    // With the address set, the same stored secret now matters, and the notice has to appear
    // without any other change.
    qputenv("KELVRA_REMOTE_CONTROL_LISTEN", "127.0.0.1:8443");
    for (const QString& language : LanguageScope::renderLanguages()) {
        LanguageScope scope(language);
        auto page = showPage();
        auto* view = static_cast<RemoteControlView*>(page->root());
        // The list and the secret are checked separately and the label follows the model, so all
        // three are waited for before the text is read.
        ASSERT_TRUE(waitUntil([&] { return !view->model()->isLoading() && view->model()->listenerSecretIsWeak() && notice(*view); }));
        EXPECT_EQ(notice(*view)->text(),
            KelvraBundleWords::standard(QStringLiteral("Other computers cannot control this one: the stored remote-control secret is too "
                                                       "weak. It needs at least 16 characters, 8 of them different; kelvra-system "
                                                       "--generate-remote-control-secret makes and stores a strong one.")));
        EXPECT_EQ(view->model()->servers().size(), 1);
        savePicture(view, QStringLiteral("remote-page-weak-secret-") + language);
    }
    // Long enough and varied enough. The listening address is still set, so only the better secret
    // can account for the notice being gone.
    storeListenerSecret("a strong secret of many letters");
    expectNoNotice();
    // The variable belongs to the whole process and would otherwise reach the tests that run
    // later.
    qunsetenv("KELVRA_REMOTE_CONTROL_LISTEN");
}

TEST_F(RemoteControlScreensTest, DeletingTheControlledServerSwitchesToTheLocalDeviceFirstEvenWhenTheDeletionFails)
{
    const RemoteServer office = stored(store, QStringLiteral("Office"), QStringLiteral("https://office:8443"));
    RemoteControlViewModel model(environments, store, listenerSecrets);
    await(model.loadServers());
    environments.selectRemoteServer(office);
    ASSERT_TRUE(environments.currentRemoteServer().has_value());
    // Makes the deletion fail. The controlled server must be let go all the same, which shows that
    // the switch to the local device comes first and does not wait for the outcome.
    SecretStore::useInMemoryBackend(true);
    await(model.deleteServer(office));
    EXPECT_FALSE(environments.currentRemoteServer().has_value());
    ASSERT_TRUE(model.alert().has_value());
    EXPECT_EQ(model.alert()->title, QStringLiteral("Failed to delete server"));
    SecretStore::useKeychainBackend();
    model.setAlert(std::nullopt);

    // Selected anew, since the failed attempt has already switched away; otherwise the second
    // deletion would not be that of a controlled server.
    environments.selectRemoteServer(office);
    await(model.deleteServer(office));
    EXPECT_FALSE(environments.currentRemoteServer().has_value());
    EXPECT_FALSE(model.alert().has_value());
    EXPECT_TRUE(model.servers().isEmpty());
}

TEST_F(RemoteControlScreensTest, DeletingSeveralGoesOnAfterAFailure)
{
    SecretStore::useInMemoryBackend();
    const RemoteServer a = stored(store, QStringLiteral("A"), QStringLiteral("https://a:1"), QStringLiteral("x"));
    const RemoteServer b = stored(store, QStringLiteral("B"), QStringLiteral("https://b:1"), QStringLiteral("x"));
    const RemoteServer c = stored(store, QStringLiteral("C"), QStringLiteral("https://c:1"), QStringLiteral("x"));
    // Only B's removal is refused. The backend needs the account string made from B's id, so the
    // servers have to be stored first.
    auto backend = std::make_unique<RefusingRemoval>(RemoteServerManager::secretAccount(*b.id));
    // The new backend starts out empty, and the secrets written when the servers were created are
    // in the one it replaces. They are put in again under the same accounts, so that the removals
    // find them.
    for (const RemoteServer& server : { a, b, c }) {
        backend->write(RemoteServerManager::secretService(), RemoteServerManager::secretAccount(*server.id), "x");
    }
    // The backend is handed over here, so it has to be filled before this line.
    SecretStore::setBackend(std::move(backend));
    RemoteControlViewModel model(environments, store, listenerSecrets);
    await(model.loadServers());
    ASSERT_EQ(model.servers().size(), 3);
    // The positions refer to the list as it stands at the call: C, A and B. Resolved one by one
    // against a shrinking list, position 1 would lie past the end once C and A were gone.
    await(model.deleteServers({ 2, 0, 1 }));
    ASSERT_EQ(model.servers().size(), 1);
    EXPECT_EQ(model.servers().first().name, QStringLiteral("B"));
    ASSERT_TRUE(model.alert().has_value());
    EXPECT_EQ(model.alert()->title, QStringLiteral("Failed to delete server"));
}

TEST_F(RemoteControlScreensTest, AListOrADeletionEndingAfterThePageClosedChangesNothingOfIt)
{
    SecretStore::useInMemoryBackend();
    stored(store, QStringLiteral("Office"), QStringLiteral("https://office:8443"), QStringLiteral("s"));
    {
        auto* model = new RemoteControlViewModel(environments, store, listenerSecrets);
        // The list is requested but not awaited, so the load ends only after its model is gone.
        QCoro::Task<void> loading = model->loadServers();
        delete model;
        const auto scribble = scribbleOver<RemoteControlViewModel>();
        await(std::move(loading));
    }
    auto* model = new RemoteControlViewModel(environments, store, listenerSecrets);
    // Loaded to the end first, because position 0 in the deletion below needs a server to refer
    // to.
    await(model->loadServers());
    QCoro::Task<void> deleting = model->deleteServers({ 0 });
    delete model;
    const auto scribble = scribbleOver<RemoteControlViewModel>();
    // The deletion works on the store, which outlives the model, so it must run to its end without
    // using the model again.
    await(std::move(deleting));
    EXPECT_TRUE(await(store.list()).isEmpty()) << "the deletion itself still ends";
}

TEST_F(RemoteControlScreensTest, AFailingFirstLoadShowsNoServersAndAnAlert)
{
    stored(store, QStringLiteral("Office"), QStringLiteral("https://office:8443"), QStringLiteral("s"));
    // The server was stored with its secret while the backend worked. Reading that secret is what
    // fails now, and it fails the whole list instead of giving a server without its secret.
    SecretStore::useInMemoryBackend(true);
    RemoteControlView view(environments, store, listenerSecrets);
    // The page counts as loading from its construction on, before any answer has come.
    EXPECT_TRUE(view.model()->isLoading());
    await(view.model()->loadServers());
    EXPECT_FALSE(view.model()->isLoading());
    EXPECT_TRUE(view.model()->servers().isEmpty());
    // After the failure the page shows its empty state as well as the alert, and does not stay in
    // the loading state.
    EXPECT_NE(view.findChild<QLabel*>(QStringLiteral("kelvra.remote.empty")), nullptr);
    ASSERT_TRUE(view.model()->alert().has_value());
    EXPECT_EQ(view.model()->alert()->title, QStringLiteral("Failed to load server list"));
}

TEST_F(RemoteControlScreensTest, TheMenuMarksTheControlledEngineAndSwitches)
{
    const RemoteServer office = stored(store, QStringLiteral("Office & Lab"), QStringLiteral("https://office:8443"));
    const RemoteServer lab = stored(store, std::nullopt, QStringLiteral("https://lab:9000"));
    // Stands for a controlled server that is no longer in the list: the same record under an id
    // that neither stored server has.
    RemoteServer missing = office;
    missing.id = 999;
    // The menu is filled from the state at the time of the call, so the test builds a new one
    // after each switch it wants to see.
    const auto build = [&](const QList<RemoteServer>& servers) {
        auto menu = std::make_unique<QMenu>();
        RemoteControlMenuItems::fill(menu.get(), environments, servers, notifications);
        return menu;
    };
    // The mark is the action's icon. The entry for managing servers is left out, because an icon
    // there does not mean that it is chosen.
    const auto marked = [](QMenu* menu) {
        QStringList names;
        for (QAction* action : menu->actions()) {
            if (!action->icon().isNull() && action->objectName() != QLatin1String("kelvra.remote.menu.manage")) {
                names.append(action->objectName());
            }
        }
        return names;
    };
    int changes = 0;
    QObject::connect(&environments, &ExtensionEnvironments::currentRemoteServerChanged, [&] { ++changes; });

    // Without servers there is nothing to switch between, and the menu gets no entries, not even
    // the local one.
    EXPECT_TRUE(build({})->actions().isEmpty());
    auto menu = build({ office, lab });
    EXPECT_EQ(marked(menu.get()), QStringList { QStringLiteral("kelvra.remote.menu.local") });
    auto* entry = menu->findChild<QAction*>(QStringLiteral("kelvra.remote.menu.server.%1").arg(*office.id));
    ASSERT_NE(entry, nullptr);
    // A single ampersand in an action's text marks the shortcut letter, so it is doubled for the
    // name to show as "Office & Lab".
    EXPECT_EQ(entry->text(), QStringLiteral("Office && Lab"));
    entry->trigger();
    EXPECT_EQ(environments.currentRemoteServer(), office);
    EXPECT_EQ(changes, 1);

    menu = build({ office, lab });
    EXPECT_EQ(marked(menu.get()), QStringList { QStringLiteral("kelvra.remote.menu.server.%1").arg(*office.id) });
    menu->findChild<QAction*>(QStringLiteral("kelvra.remote.menu.server.%1").arg(*office.id))->trigger();
    // The count stays at one, so choosing the current server again does not announce a change to
    // the rest of the application.
    EXPECT_EQ(changes, 1) << "choosing the marked server calls nothing";

    environments.selectRemoteServer(missing);
    menu = build({ office, lab });
    // Nothing is marked, the local device included, since a remote server is still selected even
    // though the list lacks it.
    EXPECT_TRUE(marked(menu.get()).isEmpty());
    EXPECT_TRUE(build({})->actions().isEmpty());

    // The way back from a server that has disappeared: the local entry must work although no entry
    // is marked.
    menu->findChild<QAction*>(QStringLiteral("kelvra.remote.menu.local"))->trigger();
    EXPECT_FALSE(environments.currentRemoteServer().has_value());
    menu = build({ office, lab });
    menu->findChild<QAction*>(QStringLiteral("kelvra.remote.menu.local"))->trigger();
    EXPECT_FALSE(environments.currentRemoteServer().has_value());

    // Stays empty if the signal does not arrive, so the comparison below fails in that case too.
    std::optional<SettingsPage> opened;
    QObject::connect(&notifications, &EngineNotifications::navigateToSettingsPage, [&](SettingsPage page) { opened = page; });
    menu->findChild<QAction*>(QStringLiteral("kelvra.remote.menu.manage"))->trigger();
    EXPECT_EQ(opened, SettingsPage::remoteControl);

    environments.selectRemoteServer(office);
    for (const QString& language : LanguageScope::renderLanguages()) {
        LanguageScope scope(language);
        auto shown = build({ office, lab });
        // popup() returns at once, whereas exec() would block here until someone closed the menu.
        shown->popup(QPoint(0, 0));
        settle();
        keepPicture(shown->grab().toImage(), QStringLiteral("settings"), QStringLiteral("remote-menu-") + language);
        shown->close();
    }
    environments.selectLocalDevice();
}

TEST(RemoteUptimeTextTest, ElapsedTimesFormatAsMinutesOrHours)
{
    // Hours appear from 3600 seconds on and are not turned into days: 90061 is 25 times 3600, plus
    // 60, plus 1, which gives "25:01:01". Fractions are cut off and not rounded, so 59.9 stays
    // "0:59".
    const std::pair<double, const char*> cases[] = { { 0, "0:00" }, { 59, "0:59" }, { 59.9, "0:59" }, { 3599, "59:59" }, { 3600, "1:00:00" },
        { 90061, "25:01:01" } };
    for (const auto& [seconds, text] : cases) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(RemoteUptimeText::uptimeText(seconds), QString::fromUtf8(text));
    }
    // Cutting -0.5 to whole seconds would give 0 and the text "0:00", so the sign has to be
    // checked before the fraction is dropped.
    EXPECT_FALSE(RemoteUptimeText::uptimeText(-0.5).has_value());
}

TEST(RemoteUptimeTextTest, TheStartTimeIsFetchedPerConnectionAndAStaleOneIsDropped)
{
    ScriptedCommandPeer peer;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The start time travels as milliseconds since the epoch. It lies 125 seconds back, which
    // reads as 2:05.
    peer.answer(QStringLiteral("command.getStartedAt"), { { "startedAt", now.addSecs(-125).toMSecsSinceEpoch() } });
    CommandClient client({ CommandClient::ConnectionType::status }, 10);
    client.connect();
    ASSERT_TRUE(waitUntil([&] { return client.isConnected(); }));

    // Shown for a client that is connected already: the fetch starts at once.
    {
        RemoteUptimeText label(&client);
        label.show();
        ASSERT_TRUE(waitUntil([&] { return label.startedAt().has_value(); }));
        // A second may pass between taking the time and reading the label, so 2:06 is accepted as
        // well.
        EXPECT_TRUE(label.text() == QLatin1String("2:05") || label.text() == QLatin1String("2:06")) << label.text().toStdString();
        client.disconnect();
        EXPECT_TRUE(label.text().isEmpty()) << "a disconnect hides the time at once";
    }
    const struct {
        qint64 startedAt;
        const char* why;
    } hidden[] = { { 0, "zero" }, { -5, "negative" }, { now.addSecs(600).toMSecsSinceEpoch(), "in the future" } };
    for (const auto& item : hidden) {
        SCOPED_TRACE(item.why);
        // The answer is replaced before the client connects again, because the label fetches the
        // start time anew for each connection.
        peer.answer(QStringLiteral("command.getStartedAt"), { { "startedAt", item.startedAt } });
        RemoteUptimeText label(&client);
        label.show();
        client.connect();
        ASSERT_TRUE(waitUntil([&] { return client.isConnected(); }));
        // Lets the fetch finish, so that an empty label means the value was turned down and not
        // that it had yet to arrive.
        settle();
        EXPECT_TRUE(label.text().isEmpty());
        client.disconnect();
    }

}

TEST(RemoteUptimeTextTest, AFetchForAnEarlierConnectionThatEndsAfterAReconnectIsDropped)
{
    ScriptedCommandPeer peer;
    CommandClient client({ CommandClient::ConnectionType::status }, 10);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Two hours back against ten seconds, far enough apart that the two fetches cannot be mistaken
    // for each other.
    const qint64 earlier = now.addSecs(-7200).toMSecsSinceEpoch();
    const qint64 fresh = now.addSecs(-10).toMSecsSinceEpoch();
    int calls = 0;
    bool releaseFirst = false;
    // Stands in for the label's own fetch. The first call hangs until it is released and then
    // returns the old time; later calls return the new time at once. That way the older fetch ends
    // last.
    RemoteUptimeText label(&client, [&]() -> QCoro::Task<qint64> {
        if (++calls == 1) {
            while (!releaseFirst) {
                // Waits without blocking the thread, so the client can disconnect and connect
                // again in the meantime.
                co_await sleepFor(std::chrono::milliseconds(20));
            }
            co_return earlier;
        }
        co_return fresh;
    });
    label.show();
    client.connect();
    // The first fetch must really be under way before the connection is dropped, or there would be
    // no late answer to test.
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
    client.disconnect();
    client.connect();
    ASSERT_TRUE(waitUntil([&] { return label.startedAt().has_value(); }));
    // Released only after the second fetch has set the label. The late answer belongs to a
    // connection that is gone and must not replace the newer start time.
    releaseFirst = true;
    settle();
    EXPECT_EQ(label.startedAt()->toMSecsSinceEpoch(), fresh);
    EXPECT_TRUE(label.text() == QLatin1String("0:10") || label.text() == QLatin1String("0:11")) << label.text().toStdString();

    // The toolbar's button: the uptime beside the disconnect symbol.
    for (const QString& language : LanguageScope::renderLanguages()) {
        LanguageScope scope(language);
        QWidget box;
        auto* row = new QHBoxLayout(&box);
        row->setSpacing(8);
        // The client is still connected, so the fetch starts without a new connection. The start
        // time is captured by value, so the lambda depends on no local of the test.
        auto* uptime = new RemoteUptimeText(&client, [fresh]() -> QCoro::Task<qint64> { co_return fresh; });
        row->addWidget(uptime);
        auto* disconnect = new QToolButton;
        disconnect->setToolButtonStyle(Qt::ToolButtonIconOnly);
        disconnect->setIcon(KelvraIcons::icon(QStringLiteral("antenna.radiowaves.left.and.right.slash")));
        disconnect->setToolTip(KelvraBundleWords::standard(QStringLiteral("Disconnect")));
        // The layout gives the button to the box as its parent, so it goes away with the box at
        // the end of the round.
        row->addWidget(disconnect);
        box.show();
        // The text appears only once the fetch has ended; without this wait the picture could show
        // the button alone.
        ASSERT_TRUE(waitUntil([&] { return !uptime->text().isEmpty(); }));
        savePicture(&box, QStringLiteral("remote-disconnect-uptime-") + language);
    }
}
