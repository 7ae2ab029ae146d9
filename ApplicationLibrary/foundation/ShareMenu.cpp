#include "ApplicationLibrary/foundation/ShareMenu.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "Library/core/SystemLog.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeData>

#include <functional>

namespace kelvra {

namespace {

// A file manager that takes longer than this to answer is passed over for the folder view.
constexpr int showItemsTimeoutMs = 10000;

const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");

const SystemLog& shareMenuLog()
{
    static const SystemLog instance("ShareMenu");
    return instance;
}

bool openFolderOf(const QUrl& file)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath()));
}

// Running, or started by the bus when first called.
bool fileManagerOnBus()
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus) {
        return false;
    }
    if (bus->isServiceRegistered(fileManagerService)) {
        return true;
    }
    const QDBusReply<QStringList> activatable = bus->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(fileManagerService);
}

} // namespace

ShareMenu::ShareMenu(const QUrl& file, QWidget* parent)
    : QMenu(parent)
    , m_file(file)
{
    setObjectName(QStringLiteral("kelvra.share.menu"));
    setAttribute(Qt::WA_DeleteOnClose);
    QAction* copyAction = addAction(KelvraBundleWords::standard(QStringLiteral("Copy")), this, [file] { copy(file); });
    copyAction->setObjectName(QStringLiteral("kelvra.share.copy"));
    QAction* show = addAction(KelvraBundleWords::standard(QStringLiteral("Show in file manager")), this,
                              [file] { showInFileManager(file); });
    show->setObjectName(QStringLiteral("kelvra.share.showInFileManager"));
    QAction* open = addAction(KelvraBundleWords::standard(QStringLiteral("Open with default application")), this,
                              [file] { openWithDefaultApplication(file); });
    open->setObjectName(QStringLiteral("kelvra.share.open"));
}

void ShareMenu::copy(const QUrl& file)
{
    auto* data = new QMimeData;
    data->setUrls({file});
    data->setText(file.toLocalFile());
    // File managers of GNOME lineage paste files only from their own clipboard form.
    data->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + file.toEncoded());
    QApplication::clipboard()->setMimeData(data);
}

namespace {

// Asks the file manager to show `url` by `method`; `fallback` runs when none is there or
// it refuses.
bool askFileManager(const QString& method, const QUrl& url, std::function<bool()> fallback)
{
    if (!fileManagerOnBus()) {
        return fallback();
    }
    QDBusMessage call = QDBusMessage::createMethodCall(fileManagerService, QStringLiteral("/org/freedesktop/FileManager1"),
        fileManagerService, method);
    call << QStringList {QString::fromUtf8(url.toEncoded())} << QString();
    // The answer can take long (the file manager may first have to start), so it is not
    // waited for; a refusal still gets the folder opened.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, showItemsTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [fallback](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        if (finished->isError()) {
            shareMenuLog().info(QStringLiteral("no file manager answered (%1); opening the folder").arg(finished->error().name()));
            fallback();
        }
    });
    return true;
}

} // namespace

bool ShareMenu::showInFileManager(const QUrl& file)
{
    return askFileManager(QStringLiteral("ShowItems"), file, [file] { return openFolderOf(file); });
}

bool ShareMenu::showFolderInFileManager(const QUrl& folder)
{
    return askFileManager(QStringLiteral("ShowFolders"), folder, [folder] { return QDesktopServices::openUrl(folder); });
}

void ShareMenu::openWithDefaultApplication(const QUrl& file)
{
    QDesktopServices::openUrl(file);
}

} // namespace kelvra
