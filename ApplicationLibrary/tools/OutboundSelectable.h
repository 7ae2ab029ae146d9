#pragma once
// What a network test model offers the outbound picker: the chosen outbound tag (empty for
// the engine's default routing), whether a test runs, and a way to stop it. The model's
// QObject announces changes of the two values with the signals named here.

#include <QObject>
#include <QString>

namespace kelvra {

class OutboundSelectable {
public:
    virtual ~OutboundSelectable() = default;

    virtual QString selectedOutbound() const = 0;
    virtual void setSelectedOutbound(const QString& tag) = 0;
    virtual bool isRunning() const = 0;
    virtual void cancelTest() = 0;

    // The object that emits selectedOutboundChanged() and isRunningChanged().
    virtual QObject* selectableObject() = 0;
};

} // namespace kelvra
