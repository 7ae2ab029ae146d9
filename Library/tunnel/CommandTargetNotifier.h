#pragma once
// Announces that the engine the engine windows control changed (CommandTarget::setRemoteServer),
// so that every command client that is not local-only follows it. One per process; main thread.

#include <QObject>

namespace kelvra {

class CommandTargetNotifier : public QObject {
    Q_OBJECT

public:
    static CommandTargetNotifier& shared();

Q_SIGNALS:
    void remoteServerChanged();

private:
    CommandTargetNotifier() = default;
};

} // namespace kelvra
