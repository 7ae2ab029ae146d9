#pragma once
// What the dashboard of a remote engine shows once its command client gave up connecting:
// the server's name, why the engine cannot be reached in words (the secret refused, the
// certificate not verified, no answer) with the client's own description below it, and the
// ways on: "Edit Server" (the server editor, inside the engine window) and "Try Again".

#include "Library/tunnel/TunnelError.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace kelvra {

class CommandClient;
class EngineWindowPages;
class ExtensionEnvironments;

class RemoteEngineFailureView : public QWidget {
    Q_OBJECT

public:
    // `pages`: the engine window's builder, which has the server editor; null: no editor.
    RemoteEngineFailureView(ExtensionEnvironments& environments, CommandClient* client, EngineWindowPages* pages, QWidget* parent = nullptr);

    // The sentence that says why, for a failure of `code`.
    static QString reason(TunnelError::Code code);

private:
    void refresh();

    ExtensionEnvironments& m_environments;
    QPointer<CommandClient> m_client;
    EngineWindowPages* m_pages;
    QLabel* m_server;
    QLabel* m_reason;
    QLabel* m_detail;
    QPushButton* m_edit;
};

} // namespace kelvra
