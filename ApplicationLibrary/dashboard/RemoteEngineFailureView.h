#pragma once
// What the dashboard of a remote engine shows once its command client gave up connecting:
// the server's name, why the engine cannot be reached in words (the secret refused, the
// certificate not verified, no answer) with the client's own description below it, and the
// ways on: "Edit Server" (the server editor, when remote control provides one) and
// "Try Again".

#include "Library/tunnel/TunnelError.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace kelvra {

class CommandClient;
class ExtensionEnvironments;

class RemoteEngineFailureView : public QWidget {
    Q_OBJECT

public:
    RemoteEngineFailureView(ExtensionEnvironments& environments, CommandClient* client, QWidget* parent = nullptr);

    // The sentence that says why, for a failure of `code`.
    static QString reason(TunnelError::Code code);

private:
    void refresh();

    ExtensionEnvironments& m_environments;
    QPointer<CommandClient> m_client;
    QLabel* m_server;
    QLabel* m_reason;
    QLabel* m_detail;
    QPushButton* m_edit;
};

} // namespace kelvra
