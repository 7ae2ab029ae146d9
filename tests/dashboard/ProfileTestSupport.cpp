/*
 * Puts profiles into the store, loads a dashboard model from it and gives tests ways to read and
 * operate the widgets on screen. Stored profiles come with a written configuration, so they can be
 * read and shared at once. A ProfileOwner sees the store as it was at its last reload(), so
 * profiles added later need another call.
 */
#include "tests/dashboard/ProfileTestSupport.h"

#include "Library/core/FilePath.h"
#include "Library/storage/ProfileManager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>

namespace kelvra::test {

namespace {

// One direct outbound is enough content for the profiles; both store helpers write this same text.
const QString kConfiguration = QStringLiteral("{\"outbounds\":[{\"type\":\"direct\",\"tag\":\"direct\"}]}");

} // namespace

qint64 storeRemoteProfile(const QString& name, const QString& url, std::optional<QDateTime> lastUpdated)
{
    Profile profile;
    // The id is drawn before the record is created because the content path is derived from it.
    profile.id = ProfileManager::blocking::nextID();
    profile.name = name;
    profile.type = ProfileType::remote;
    profile.remoteURL = url;
    profile.lastUpdated = lastUpdated;
    profile.path = Profile::ownContentPath(*profile.id);
    // create() returns the stored record, which is used from here on so that the content and the
    // returned id belong to it.
    profile = ProfileManager::blocking::create(profile);
    profile.write(kConfiguration);
    return *profile.id;
}

qint64 storeICloudProfile(const QString& name)
{
    Profile profile;
    profile.name = name;
    profile.type = ProfileType::iCloud;
    // The path is relative and built from the name, so two profiles of one name would share a
    // file.
    profile.path = name + QStringLiteral(".json");
    profile = ProfileManager::blocking::create(profile);
    profile.write(kConfiguration);
    return *profile.id;
}

QStringList namesOf(const QList<ProfilePreview>& list)
{
    QStringList names;
    for (const ProfilePreview& entry : list) {
        names.append(entry.name);
    }
    return names;
}

QStringList storedNames()
{
    QStringList names;
    for (const Profile& profile : ProfileManager::blocking::list()) {
        names.append(profile.name);
    }
    return names;
}

ProfileOwner::ProfileOwner(ExtensionEnvironments& environments) : dashboard(std::make_unique<DashboardViewModel>())
{
    dashboard->setEnvironments(&environments);
    reload();
}

// Blocks until the model has finished loading, so the list can be read right afterwards.
void ProfileOwner::reload() { await(dashboard->reload()); }

qint64 ProfileOwner::idOf(const QString& name) const
{
    for (const ProfilePreview& entry : dashboard->profileList()) {
        if (entry.name == name) {
            return entry.id;
        }
    }
    // A wrong name fails the test here, and -1 lets the caller carry on.
    ADD_FAILURE() << "no profile " << name.toStdString();
    return -1;
}

QMessageBox* openAlert()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

void press(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* button : box->buttons()) {
        // Qt marks keyboard mnemonics with an ampersand, so "&Delete" is compared as "Delete".
        // text() returns a copy, and the button keeps its label.
        if (button->text().remove(QLatin1Char('&')) == text) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
}

// Collects object names, not shown texts, so the result doesn't depend on the language.
QStringList actionNames(const QMenu* menu)
{
    QStringList names;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            names.append(action->objectName());
        }
    }
    return names;
}

QImage withPopup(QWidget& window, QWidget* popup)
{
    QApplication::processEvents();
    QImage picture = window.grab().toImage();
    if (popup) {
        const QImage over = popup->grab().toImage();
        const QPoint at = window.mapFromGlobal(popup->mapToGlobal(QPoint(0, 0)));
        // The canvas grows right and down to hold a popup that overhangs: a 520x320 window with a
        // 200x300 popup at (400, 100) gives 600x400.
        QImage canvas(picture.size().expandedTo(QSize(at.x() + over.width(), at.y() + over.height())), QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        painter.drawImage(0, 0, picture);
        painter.drawImage(at, over);
        painter.end();
        picture = canvas;
    }
    return picture;
}

void savePictureImage(const QImage& picture, const QString& name, const QString& language)
{
    keepPicture(picture, QStringLiteral("dashboard"), QStringLiteral("%1-%2").arg(name, language));
}

} // namespace kelvra::test
