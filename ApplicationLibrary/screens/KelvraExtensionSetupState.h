#pragma once
// Where the tunnel service's set-up stands: not determined yet, active, or what keeps it from
// being active. Only a failure carries a text (the error's description).

#include <QMetaType>
#include <QObject>
#include <QString>

namespace kelvra {

class KelvraExtensionSetupState {
    Q_GADGET

public:
    enum class Kind {
        checking,          // before the first refresh
        active,            // the tunnel service is installed and can run
        awaitingApproval,  // not active and nothing else is known
        notInApplications, // the program does not run from the configured install folder
        rebootRequired,    // the system finishes the activation after a restart
        failed,            // the last activation request failed
    };
    Q_ENUM(Kind)

    static KelvraExtensionSetupState checking() { return KelvraExtensionSetupState(Kind::checking); }
    static KelvraExtensionSetupState active() { return KelvraExtensionSetupState(Kind::active); }
    static KelvraExtensionSetupState awaitingApproval() { return KelvraExtensionSetupState(Kind::awaitingApproval); }
    static KelvraExtensionSetupState notInApplications() { return KelvraExtensionSetupState(Kind::notInApplications); }
    static KelvraExtensionSetupState rebootRequired() { return KelvraExtensionSetupState(Kind::rebootRequired); }
    static KelvraExtensionSetupState failed(QString message) { return KelvraExtensionSetupState(Kind::failed, std::move(message)); }

    KelvraExtensionSetupState() = default;

    Kind kind() const { return m_kind; }
    // The failure's description; empty for every other kind.
    const QString& message() const { return m_message; }

    bool operator==(const KelvraExtensionSetupState& other) const = default;

private:
    explicit KelvraExtensionSetupState(Kind kind, QString message = {}) : m_kind(kind), m_message(std::move(message)) {}

    Kind m_kind = Kind::checking;
    QString m_message;
};

} // namespace kelvra

Q_DECLARE_METATYPE(kelvra::KelvraExtensionSetupState)
