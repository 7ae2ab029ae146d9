#pragma once
// Sends the routing mode chosen on the routing mode card to the engine whose modes the card's
// client shows, one at a
// time: a choice made while another is being sent waits, and only the latest waiting choice
// is sent. A failed send becomes the alert "set clash mode".

#include "ApplicationLibrary/foundation/BaseViewModel.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

namespace kelvra {

class CommandClient;

class ClashModeSender : public BaseViewModel {
    Q_OBJECT

public:
    explicit ClashModeSender(CommandClient* client, QObject* parent = nullptr);

    void send(const QString& mode);

private:
    QCoro::Task<void> sendWaiting(QString mode);

    QPointer<CommandClient> m_client;
    bool m_sending = false;
    std::optional<QString> m_waiting;
};

} // namespace kelvra
