#pragma once
// One profile's configuration text as an editor shows it: loaded from the store, marked
// changed by every edit (a flag, not a comparison), checked by the engine after a pause,
// formatted, saved and reset. Starts in the loading state. Main thread only.

#include "ApplicationLibrary/foundation/BaseViewModel.h"
#include "ApplicationLibrary/profiles/editors/ConfigurationValidation.h"
#include "Library/storage/Profile.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace kelvra {

class EditProfileContentViewModel : public BaseViewModel {
    Q_OBJECT
    Q_PROPERTY(QString profileContent READ profileContent WRITE setProfileContent NOTIFY profileContentChanged)
    Q_PROPERTY(bool isChanged READ isChanged NOTIFY isChangedChanged)
    Q_PROPERTY(bool hasProfile READ hasProfile NOTIFY profileChanged)

public:
    static inline const QString errorDomain = QStringLiteral("EditProfileContentViewModel");

    explicit EditProfileContentViewModel(std::optional<qint64> profileID, QObject* parent = nullptr);

    std::optional<qint64> profileID() const { return m_profileID; }
    const std::optional<Profile>& profile() const { return m_profile; }
    bool hasProfile() const { return m_profile.has_value(); }
    QString profileContent() const { return m_content; }
    void setProfileContent(const QString& content);
    bool isChanged() const { return m_changed; }
    const std::optional<QString>& configurationError() const { return m_validation->configurationError(); }
    // The check of the text, handed to the editor so it shows this check's error.
    ConfigurationValidation* validation() const { return m_validation; }

    QCoro::Task<void> loadContent();
    // An edit: the text counts as changed and is checked after the pause.
    void markAsChanged();
    void scheduleValidation();
    // Writes the text back; a failure leaves the alert and the change flag.
    QCoro::Task<void> saveContent();
    QCoro::Task<void> formatConfiguration();
    void dismissConfigurationError() { m_validation->dismissConfigurationError(); }
    // Back to a fresh model's loading state; a check still waiting never runs.
    void reset();

Q_SIGNALS:
    void profileChanged();
    void profileContentChanged();
    void isChangedChanged();
    void configurationErrorChanged();

private:
    void setChanged(bool changed);

    std::optional<qint64> m_profileID;
    std::optional<Profile> m_profile;
    QString m_content;
    bool m_changed = false;
    ConfigurationValidation* m_validation;
    quint64 m_generation = 0;
};

} // namespace kelvra
