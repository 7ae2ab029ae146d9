#include "ApplicationLibrary/foundation/ShareMenu.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "Library/core/SystemLog.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeData>

namespace kelvra {

namespace {

// A file manager that takes longer than this to answer is passed over for the folder view.
constexpr int showItemsTimeoutMs = 5000;

const SystemLog& log()
{
    static const SystemLog instance("ShareMenu");
    return instance;
}

void openFolderOf(const QUrl& file)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath()));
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

void ShareMenu::showInFileManager(const QUrl& file)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolderOf(file);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << QStringList {QString::fromUtf8(file.toEncoded())} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, showItemsTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, file] {
        if (watcher->isError()) {
            log().info(QStringLiteral("no file manager answered (%1); opening the folder").arg(watcher->error().name()));
            openFolderOf(file);
        }
        watcher->deleteLater();
    });
}

void ShareMenu::openWithDefaultApplication(const QUrl& file)
{
    QDesktopServices::openUrl(file);
}

} // namespace kelvra
