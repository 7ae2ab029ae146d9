#pragma once
// The SSH options sheet for one peer: user name, terminal type, agent forwarding and the
// quick-connect mark, filled from what was remembered for the peer. "Connect" hands the
// session to onConnect and closes the sheet; it then stores the user name and terminal type
// by re-reading the remembered maps and changing only this peer's entries, so two open
// sheets lose nothing. The quick-connect switch takes effect at once (the preference and the
// shared peer store); "Cancel" does not undo it.
//
// A user name is accepted without a leading "-" and without blank or control characters,
// so it can never read as an option of the SSH session; a terminal type only of letters,
// digits and "._+-" (empty: "xterm-256color").

#include "Library/storage/TailscaleSSHPresentedSession.h"
#include "ApplicationLibrary/tailscale/TailscaleStatusRecords.h"

#include <QCoroTask>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kelvra {

class FormSwitch;
class TailscaleSSHPeerStore;

class TailscaleSSHPromptView : public QWidget {
    Q_OBJECT

public:
    using OnConnect = std::function<void(const TailscaleSSHPresentedSession&)>;

    // `peer` has at least one Tailscale address.
    TailscaleSSHPromptView(TailscalePeerData peer, QString endpointTag, OnConnect onConnect, TailscaleSSHPeerStore* peerStore,
        QWidget* parent = nullptr);

    // Both take the text with blanks at its ends already removed.
    static bool acceptsUsername(const QString& username);
    static bool acceptsTerminalType(const QString& terminalType);

    // Done when the remembered values are in the fields.
    QCoro::Task<void> load();

Q_SIGNALS:
    void loaded();

private:
    void syncConnect();
    void connectPressed();
    QCoro::Task<void> rememberQuickConnect(bool on);

    TailscalePeerData m_peer;
    QString m_endpointTag;
    OnConnect m_onConnect;
    QPointer<TailscaleSSHPeerStore> m_peerStore;
    QLineEdit* m_username;
    QLineEdit* m_terminalType;
    FormSwitch* m_forwardAgent;
    FormSwitch* m_remember;
    QPushButton* m_connect;
    bool m_loading = false;
};

} // namespace kelvra
