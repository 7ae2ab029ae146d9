#pragma once
// Follows the extension profile an ExtensionEnvironments holds and that profile's status:
// when the environments load another profile (or none) it says so once, and from then on
// only the new profile's status changes are reported, never a replaced one's. Once the
// environments are gone it holds no profile and reports nothing. Main thread.

#include "Library/tunnel/TunnelStatus.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

namespace kelvra {

class ExtensionEnvironments;
class ExtensionProfile;

class RunningProfileStatus : public QObject {
    Q_OBJECT
    Q_PROPERTY(kelvra::TunnelStatusType::TunnelStatus status READ status NOTIFY statusChanged)

public:
    explicit RunningProfileStatus(ExtensionEnvironments& environments, QObject* parent = nullptr);

    // The profile the environments hold now; null when none is loaded or they are gone.
    ExtensionProfile* profile() const { return m_profile; }
    // Its status; invalid without a profile.
    TunnelStatus status() const;

Q_SIGNALS:
    // The environments hold another profile, or none (also when they are gone).
    void profileChanged();
    // The followed profile's status changed.
    void statusChanged(kelvra::TunnelStatusType::TunnelStatus status);
    // The followed profile's connected date changed.
    void connectedDateChanged();

private:
    void follow(ExtensionProfile* profile);

    QPointer<ExtensionEnvironments> m_environments;
    QPointer<ExtensionProfile> m_profile;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace kelvra
