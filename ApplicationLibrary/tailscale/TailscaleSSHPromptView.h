#pragma once
// The SSH options sheet for one peer (TailscaleSSHPromptViewModel): user name, terminal
// type, agent forwarding and the quick-connect mark. "Connect" hands the session to
// onConnect and closes the sheet; "Cancel" closes it and does not undo the quick-connect
// switch, which takes effect at once.

#include "ApplicationLibrary/tailscale/TailscaleStatusRecords.h"
#include "Library/storage/TailscaleSSHPresentedSession.h"

#include <QWidget>

#include <functional>

class QLineEdit;
class QPushButton;

namespace kelvra {

class FormSwitch;
class TailscaleSSHPeerStore;
class TailscaleSSHPromptViewModel;

class TailscaleSSHPromptView : public QWidget {
    Q_OBJECT

public:
    using OnConnect = std::function<void(const TailscaleSSHPresentedSession&)>;

    // `peer` has at least one Tailscale address.
    TailscaleSSHPromptView(TailscalePeerData peer, QString endpointTag, OnConnect onConnect, TailscaleSSHPeerStore* peerStore,
        QWidget* parent = nullptr);

    TailscaleSSHPromptViewModel& viewModel() const { return *m_model; }

private:
    void showValues();
    void connectPressed();

    TailscaleSSHPromptViewModel* m_model;
    OnConnect m_onConnect;
    QLineEdit* m_username;
    QLineEdit* m_terminalType;
    FormSwitch* m_forwardAgent;
    FormSwitch* m_remember;
    QPushButton* m_connect;
};

} // namespace kelvra
