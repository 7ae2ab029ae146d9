#pragma once
// What a network test model offers the outbound picker: the chosen outbound tag (empty for
// the engine's default routing), whether a test runs and whether it runs inside an engine's
// service, a way to stop it, and the engine whose outbounds are offered.

#include <QObject>
#include <QString>

#include <functional>

namespace kelvra {

class CommandTarget;

class OutboundSelectable {
public:
    virtual ~OutboundSelectable() = default;

    virtual QString selectedOutbound() const = 0;
    virtual void setSelectedOutbound(const QString& tag) = 0;
    virtual bool isRunning() const = 0;
    // A test runs inside kelvra-system or a controlled remote engine, so it ends when that
    // engine goes away; a run in the application's own engine never depends on it.
    virtual bool isRunningThroughService() const = 0;
    virtual void cancelTest() = 0;

    // The engine the tests through the service run on; none: this device's.
    virtual const CommandTarget* commandTarget() const = 0;
    // The model's object (watched for its end).
    virtual QObject* selectableObject() = 0;
    // Calls `changed` in `context` after each change of the chosen outbound.
    virtual QMetaObject::Connection onSelectedOutboundChanged(QObject* context, std::function<void()> changed) = 0;
};

} // namespace kelvra
