// Sharing: the share button's states and alert, the share menu at the button, the file
// manager request over D-Bus, and the profile's share file on disk.

#include "ApplicationLibrary/foundation/ProfileShareButton.h"
#include "ApplicationLibrary/foundation/ShareButtonCompat.h"
#include "ApplicationLibrary/foundation/ShareMenu.h"
#include "ApplicationLibrary/foundation/SharingServicePicker.h"
#include "Library/core/DomainError.h"
#include "Library/core/FilePath.h"
#include "Library/storage/Profile.h"
#include "Library/storage/ZovavuProfileContent.h"
#include "tests/foundation/LanguageScope.h"
#include "tests/foundation/RenderSupport.h"
#include "tests/support/QStringPrinting.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace kelvra {
namespace {

// Stands in for the object that shows alerts: an empty optional means that none was raised. The
// sink captures this object's address, so the owner must outlive the button that holds the sink
// and must not be moved.
struct Owner {
    std::optional<AlertState> alert;
    AlertSink sink()
    {
        return [this](AlertState state) { alert = std::move(state); };
    }
};

// A window with the share button at a known place.
struct ShareWindow {
    QWidget window;
    ShareButtonCompat* button = nullptr;
    QList<ShareMenu*> menus;

    // Expects a button made with new and without a parent: adding it to the layout makes it a
    // child of the window, which deletes it.
    explicit ShareWindow(ShareButtonCompat* shareButton)
        : button(shareButton)
    {
        auto* layout = new QVBoxLayout(&window);
        // The margin and the stretch below keep the button near the top with free space under it,
        // where the menu is expected to open.
        layout->setContentsMargins(40, 40, 40, 40);
        layout->addWidget(button);
        layout->addStretch(1);
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.resize(320, 200);
        // A fixed window position makes the global coordinates of button and menu repeatable.
        window.move(0, 0);
        window.show();
        // The connection captures this, so the object must stay where it was built. It has to be
        // made before the first tap, or the menu's signal would be missed.
        QObject::connect(button->picker(), &SharingServicePicker::menuShown, [this](ShareMenu* menu) { menus.append(menu); });
    }
};

// Makes a new label on each call, since a widget can have only one parent.
QLabel* label()
{
    return new QLabel(QStringLiteral("Share"));
}

TEST(ShareButtonTest, FailingRequestSetsTheAlertAndOpensNothing)
{
    Owner owner;
    int requests = 0;
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. Without
    // it the exception would leave the call itself instead of being stored in the task and coming
    // out where the task is awaited.
    ShareWindow share(new ShareButtonCompat(label(), [&requests]() -> QCoro::Task<QUrl> {
        ++requests;
        throw DomainError(QStringLiteral("KelvraProfile"), 3, QStringLiteral("The profile file is missing."));
        co_return QUrl();
    }, owner.sink()));
    test::tap(share.button);
    // Two rounds of events also run what the first round queued, so a menu that opened late by
    // mistake would be seen below.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(requests, 1);
    ASSERT_TRUE(owner.alert.has_value());
    EXPECT_EQ(owner.alert->title, QStringLiteral("Failed to prepare share file"));
    EXPECT_EQ(owner.alert->message, QStringLiteral("The profile file is missing."));
    EXPECT_TRUE(share.menus.isEmpty());
    // After a failure the button is back in its idle state, with neither a pending presentation
    // nor an item.
    EXPECT_FALSE(share.button->sharePresented());
    EXPECT_TRUE(share.button->shareItemURL().isEmpty());
}

TEST(ShareButtonTest, SucceedingRequestOpensTheMenuOnceAtTheButtonAndResets)
{
    Owner owner;
    // The space and the ampersand show that the name survives the way through a URL: the clipboard
    // text further down must be the plain local path, not its encoded form.
    const QUrl file = QUrl::fromLocalFile(test::home() + QStringLiteral("/home & away.json"));
    ShareWindow share(new ShareButtonCompat(label(), [file]() -> QCoro::Task<QUrl> { co_return file; }, owner.sink()));
    test::tap(share.button);
    ASSERT_TRUE(test::waitUntil([&] { return !share.menus.isEmpty(); }));
    // Further rounds after the first menu give a second one the chance to appear, so that the size
    // check proves it opened once.
    QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_EQ(share.menus.size(), 1);
    ShareMenu* menu = share.menus.first();
    EXPECT_EQ(menu->file(), file);
    EXPECT_TRUE(menu->isVisible());
    // bottomLeft() is still inside the button: with a height of 30 it is row 29. The menu is
    // therefore expected one row lower, with one pixel of leeway.
    const QPoint corner = share.button->mapToGlobal(share.button->rect().bottomLeft());
    EXPECT_NEAR(menu->geometry().left(), corner.x(), 1);
    EXPECT_NEAR(menu->geometry().top(), corner.y() + 1, 1);
    // The menu is still open here, so the button's state is cleared when the menu opens and not
    // when it closes.
    EXPECT_FALSE(share.button->sharePresented());
    EXPECT_TRUE(share.button->shareItemURL().isEmpty());
    EXPECT_FALSE(owner.alert.has_value());

    // Copy offers the file to file managers and its path to text fields.
    menu->findChild<QAction*>(QStringLiteral("kelvra.share.copy"))->trigger();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->urls(), QList<QUrl> {file});
    EXPECT_EQ(copied->text(), file.toLocalFile());
}

TEST(ShareButtonTest, PresentedWithoutItemWaitsForTheItem)
{
    SharingServicePicker picker;
    QList<ShareMenu*> menus;
    QObject::connect(&picker, &SharingServicePicker::menuShown, [&](ShareMenu* menu) { menus.append(menu); });
    // Being presented without an item is a valid waiting state: the flag stays set and no menu
    // opens until setItem supplies a file.
    picker.setPresented(true);
    QApplication::processEvents();
    EXPECT_TRUE(menus.isEmpty());
    EXPECT_TRUE(picker.isPresented());
    picker.setItem(QUrl::fromLocalFile(QStringLiteral("/tmp/x.json")));
    QApplication::processEvents();
    EXPECT_EQ(menus.size(), 1);
    menus.first()->close();
    // Closing takes effect on the flag through the event loop, so it is read only after this
    // round.
    QApplication::processEvents();
    EXPECT_FALSE(picker.isPresented());
}

// A file manager of our own on a private session bus, answering ShowItems.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // One entry per call, holding the URIs of that call, so the test can compare both the number
    // of calls and their content.
    QList<QStringList> calls;

public Q_SLOTS:
    // The slot's name and its parameter types form the D-Bus signature that callers address, and
    // the class info above gives the interface name. Changing any of them means the request no
    // longer reaches this object.
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId);
        calls.append(uris);
    }
};

TEST(ShareMenuTest, ShowInFileManagerAsksTheFileManagerOverDBus)
{
    // Our own bus, started before anything in this process opens the session bus.
    QProcess daemon;
    // Without forking, the daemon stays the direct child of this QProcess, so terminate() reaches
    // it. The printed address arrives on its standard output, which is read below.
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    ASSERT_TRUE(daemon.waitForStarted(5000));
    // Waits for a whole line, since reading earlier could yield a truncated address.
    ASSERT_TRUE(test::waitUntil([&] { return daemon.canReadLine(); }));
    const QByteArray address = daemon.readLine().trimmed();
    // Code that opens the session bus from here on finds the private daemon through this variable.
    // Qt keeps its session bus connection once opened, so setting it after the menu's request
    // would be too late.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    FakeFileManager manager;
    // A separate, named connection plays the file manager's side; the same name is needed to close
    // it at the end.
    QDBusConnection service = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("file-manager"));
    ASSERT_TRUE(service.isConnected());
    // The object is registered before the service name, so that whoever sees the name on the bus
    // also finds the object behind it.
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    // The space and the hash must reach the file manager as %20 and %23. A bare hash would start a
    // URL fragment and cut the path off after "my profile".
    const QUrl file = QUrl::fromLocalFile(test::home() + QStringLiteral("/share/my profile#1.json"));
    ShareMenu menu(file);
    // The action works without the menu being shown, so no window or tap is needed here.
    menu.findChild<QAction*>(QStringLiteral("kelvra.share.showInFileManager"))->trigger();
    // The fake manager lives in this same process, so its slot runs only while events are
    // processed during the wait.
    ASSERT_TRUE(test::waitUntil([&] { return !manager.calls.isEmpty(); }));
    EXPECT_EQ(manager.calls, QList<QStringList> {QStringList {QString::fromUtf8(file.toEncoded())}});

    // The connection is dropped while the daemon still runs; Qt would otherwise keep it under its
    // name after the bus has gone.
    QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
    daemon.terminate();
    daemon.waitForFinished(5000);
}

// The id is fixed at 7, so the profiles made here share one content path and only one of them can
// be in use with its own content at a time. The path is set before write(), which is given nothing
// but the text.
Profile storedProfile(const QString& name, const QByteArray& content)
{
    Profile profile;
    profile.id = 7;
    profile.name = name;
    profile.path = Profile::ownContentPath(7);
    profile.write(QString::fromUtf8(content));
    return profile;
}

TEST(ProfileShareFileTest, ShareFileIsPrivateNamedAfterTheProfileAndStaysInItsFolder)
{
    const QByteArray content = R"({"outbounds":[{"type":"vless","uuid":"secret"}]})";
    const QString folder = Profile::shareDirectory();
    const QStringList names {QStringLiteral("Home"), QStringLiteral("../../escape"), QStringLiteral(".hidden"), QStringLiteral(" ")};
    // Matches names by position. In "../../escape" each slash becomes an underscore and the
    // leading dots go, leaving "_.._escape"; ".hidden" loses its dot, and a blank name falls back
    // to "profile".
    const QStringList expected {QStringLiteral("Home.bpf"), QStringLiteral("_.._escape.bpf"), QStringLiteral("hidden.bpf"),
                                QStringLiteral("profile.bpf")};
    for (qsizetype i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names.at(i).toStdString());
        const QUrl url = test::await(storedProfile(names.at(i), content).generateShareFileAsync());
        ASSERT_TRUE(url.isLocalFile());
        const QString path = url.toLocalFile();
        // The comparison is with the exact parent folder, so a name that climbed out or made a
        // subfolder would fail here.
        EXPECT_EQ(QFileInfo(path).absolutePath(), folder);
        EXPECT_EQ(QFileInfo(path).fileName(), expected.at(i));
        // Readable and writable by the owner alone, because the shared configuration can hold
        // credentials, as the sample does.
        EXPECT_EQ(test::posixMode(path), 0600);
        const ZovavuProfileContent shared = ZovavuProfileContent::fromFile(path);
        // Only the file's name is cleaned up: the content keeps the profile's name as given, even
        // "../../escape" or a single space.
        EXPECT_EQ(shared.name, names.at(i));
        EXPECT_EQ(shared.config, QString::fromUtf8(content));
    }
    EXPECT_EQ(test::posixMode(folder), 0700);
    EXPECT_TRUE(folder.startsWith(FilePath::cacheDirectory()));

    Profile missing;
    missing.name = QStringLiteral("gone");
    // Nothing was written for id 404, so the failure to read the content has to come out of the
    // awaited task as an exception.
    missing.path = Profile::ownContentPath(404);
    EXPECT_THROW(test::await(missing.generateShareFileAsync()), std::exception);
}

TEST(ProfileShareFileTest, FilesOlderThanADayAreRemoved)
{
    const QString folder = Profile::shareDirectory();
    const auto writeFile = [&](const QString& name, const QDateTime& modified) {
        QFile file(folder + QLatin1Char('/') + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
        // Flushed before the time is set: data still buffered would be written on closing and move
        // the modification time back to the present.
        file.flush();
        EXPECT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    };
    const QDateTime now = QDateTime::currentDateTime();
    writeFile(QStringLiteral("old.json"), now.addDays(-2));
    writeFile(QStringLiteral("recent.json"), now.addSecs(-3600));
    // Exactly one file is two days old. The count also relies on nothing else in the folder being
    // older than a day; files left by the tests above are fresh.
    EXPECT_EQ(Profile::removeStaleShareFiles(), 1);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/old.json")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/recent.json")));
}

TEST(ProfileShareButtonTest, SharesTheProfileShareFile)
{
    Owner owner;
    const Profile profile = storedProfile(QStringLiteral("Work"), "{}");
    ShareWindow share(new ProfileShareButton(owner.sink(), profile, label()));
    test::tap(share.button);
    ASSERT_TRUE(test::waitUntil([&] { return !share.menus.isEmpty(); }));
    // The file name comes from the profile's name, which shows that the button shares the
    // generated file and not the stored content.
    EXPECT_EQ(share.menus.first()->file().toLocalFile(), Profile::shareDirectory() + QStringLiteral("/Work.bpf"));
    EXPECT_FALSE(owner.alert.has_value());
}

TEST(ShareMenuTest, RendersTheOpenMenuInEachLanguage)
{
    for (const QString& language : test::LanguageScope::renderLanguages()) {
        // Created before the widgets, so that they are built under this language, and ended with
        // each pass so that the next starts afresh.
        const test::LanguageScope scope(language);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // The sink is left empty because this request does not fail and so has no alert to report.
        auto* button = new ShareButtonCompat(label(), [] () -> QCoro::Task<QUrl> { co_return QUrl::fromLocalFile(QStringLiteral("/tmp/Home.json")); }, {});
        // Leading alignment follows the layout direction: the button sits on the left, but on the
        // right in a right-to-left language, and the menu has to follow it.
        layout->addWidget(button, 0, Qt::AlignLeading | Qt::AlignTop);
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.resize(360, 160);
        window.show();
        ShareMenu* shown = nullptr;
        QObject::connect(button->picker(), &SharingServicePicker::menuShown, [&](ShareMenu* menu) { shown = menu; });
        test::tap(button);
        ASSERT_TRUE(test::waitUntil([&] { return shown != nullptr; }));
        // The window with the menu drawn where it opened, as the user sees them together.
        QImage image(window.size(), QImage::Format_ARGB32);
        image.fill(QApplication::palette().color(QPalette::Window));
        window.render(&image);
        // The menu is a window of its own with global coordinates, so its corner is mapped into
        // the picture of the other window.
        const QPoint at = window.mapFromGlobal(shown->geometry().topLeft());
        // The menu opens under the button, from its leading corner.
        const QRect anchor(button->mapTo(&window, QPoint(0, 0)), button->size());
        EXPECT_EQ(at.y(), anchor.bottom() + 1);
        if (language == QLatin1String("ar")) {
            // right() is the last column inside the button, hence the -1: a menu at x 100 with
            // width 200 ends in column 299. In a right-to-left layout the right edges must meet,
            // and the left ones need not.
            EXPECT_EQ(at.x() + shown->width() - 1, anchor.right());
        } else {
            EXPECT_EQ(at.x(), anchor.left());
        }
        shown->render(&image, at);
        test::savePng(image, QStringLiteral("share-menu-") + language);
        // Closed before the button and the window go out of scope, with a round of events to
        // finish the closing before the next language.
        shown->close();
        QApplication::processEvents();
    }
}

} // namespace
} // namespace kelvra

#include "ShareTest.moc"
