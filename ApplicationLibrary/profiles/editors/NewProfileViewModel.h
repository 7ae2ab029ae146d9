#pragma once
// The state of the new-profile form and the creation of an engine profile of one kind:
// local (a content file "{}" or a copy of a picked file), iCloud (a file in the iCloud
// folder, kept when it exists) or remote (downloaded, checked by the engine, then written and
// scheduled for updates). Content files are private to the user (0600); a file written for a
// record that then cannot be created is removed again. Main thread only.

#include "ApplicationLibrary/foundation/BaseViewModel.h"
#include "ApplicationLibrary/profiles/editors/NewProfileRequests.h"
#include "Library/storage/Profile.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace kelvra {

class ExtensionEnvironments;

class NewProfileViewModel : public BaseViewModel {
    Q_OBJECT
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY changed)
    Q_PROPERTY(QString profileName READ profileName WRITE setProfileName NOTIFY changed)

public:
    static inline const QString errorDomain = QStringLiteral("NewProfileViewModel");
    using Success = std::function<QCoro::Task<void>(Profile)>;

    struct Environment {
        std::function<QCoro::Task<void>()> configureUpdates;
        static Environment standard();
    };

    NewProfileViewModel(std::optional<NewProfileImportRequest> importRequest,
                        std::optional<NewProfileLocalImportRequest> localImportRequest,
                        Environment environment = Environment::standard(), QObject* parent = nullptr);

    bool isSaving() const { return m_saving; }
    void setSaving(bool saving);
    bool createSucceeded() const { return m_createSucceeded; }
    bool isImport() const { return m_isImport; }

    QString profileName() const { return m_name; }
    void setProfileName(const QString& name);
    ProfileType profileType() const { return m_type; }
    void setProfileType(ProfileType type);
    bool fileImport() const { return m_fileImport; }
    void setFileImport(bool fileImport);
    const std::optional<QUrl>& fileURL() const { return m_fileURL; }
    void setFileURL(std::optional<QUrl> url);
    QString remotePath() const { return m_remotePath; }
    void setRemotePath(const QString& path);
    bool autoUpdate() const { return m_autoUpdate; }
    void setAutoUpdate(bool autoUpdate);
    qint32 autoUpdateInterval() const { return m_autoUpdateInterval; }
    void setAutoUpdateInterval(qint32 minutes);

    // Checks the form, builds the profile, then awaits `onSuccess`, sends profileUpdate,
    // calls `dismiss` and resets; a failure becomes the alert and the input stays.
    QCoro::Task<void> createProfile(ExtensionEnvironments& environments, std::function<void()> dismiss, Success onSuccess);
    QCoro::Task<Profile> buildProfile();
    void reset();

Q_SIGNALS:
    void changed();

private:
    Environment m_environment;
    bool m_saving = false;
    bool m_createSucceeded = false;
    QString m_name;
    ProfileType m_type = ProfileType::local;
    bool m_fileImport = false;
    std::optional<QUrl> m_fileURL;
    QString m_remotePath;
    bool m_autoUpdate = true;
    qint32 m_autoUpdateInterval = 60;
    bool m_isImport = false;
};

} // namespace kelvra
