#pragma once
// Set-up of the profile card's and picker's tests: stored profiles of every kind, the
// dashboard's model loaded from the store as the owner of the list and the selection, and
// the names the store holds in order.

#include "ApplicationLibrary/dashboard/DashboardViewModel.h"
#include "Library/storage/ProfilePreview.h"
#include "tests/dashboard/DashboardTestSupport.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

#include <memory>
#include <optional>

class QMessageBox;
class QMenu;

namespace kelvra::test {

inline constexpr int kSlowMs = 30000;

// A remote profile answering at `url`, with a small valid configuration stored.
qint64 storeRemoteProfile(const QString& name, const QString& url, std::optional<QDateTime> lastUpdated = std::nullopt);
// An iCloud profile (its file in the iCloud directory).
qint64 storeICloudProfile(const QString& name);
// The stored profiles' names in display order.
QStringList storedNames();
QStringList namesOf(const QList<ProfilePreview>& list);

// The dashboard's model as the owner of the list and the selection, loaded from the store;
// every switch of the selection is recorded.
struct ProfileOwner {
    explicit ProfileOwner(ExtensionEnvironments& environments);
    void reload();
    qint64 idOf(const QString& name) const;

    std::unique_ptr<DashboardViewModel> dashboard;
    QList<qint64> switches;
};

// The alert box open over the application, or null.
QMessageBox* openAlert();
// Presses the button labelled `text` in `box`.
void press(QMessageBox* box, const QString& text);
// The texts of a menu's actions, separators left out.
QStringList actionNames(const QMenu* menu);
// `window` with `popup` (a menu or popover shown over it) drawn at its place.
QImage withPopup(QWidget& window, QWidget* popup);
// Saves `picture` as dashboard/<name>-<language>.png.
void savePictureImage(const QImage& picture, const QString& name, const QString& language);

} // namespace kelvra::test
