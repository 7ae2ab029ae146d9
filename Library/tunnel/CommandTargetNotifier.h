#pragma once
// Announces that the engine the engine windows control changed (CommandTarget::setRemoteServer),
// so that every command client that is not local-only follows it. One per program, built at
// its start (KelvraPlatformInstances); main thread.

#include <QObject>

namespace kelvra {

class CommandTargetNotifier : public QObject {
    Q_OBJECT

public:
    explicit CommandTargetNotifier(QObject* parent = nullptr) : QObject(parent) {}

    static CommandTargetNotifier& shared();

Q_SIGNALS:
    void remoteServerChanged();
};

} // namespace kelvra
