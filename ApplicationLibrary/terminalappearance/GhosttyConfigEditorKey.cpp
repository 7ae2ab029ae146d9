#include "ApplicationLibrary/terminalappearance/GhosttyConfigEditorKey.h"

#include <QWidget>

namespace kelvra::GhosttyConfigEditorKey {

namespace {

// Kept as a child object of its host, so it lives and dies with the widget that installed it.
class Holder : public QObject {
public:
    Holder(QObject* host, Factory factory)
        : QObject(host)
        , factory(std::move(factory))
    {
        setObjectName(QStringLiteral("kelvra.terminal.configEditorFactory"));
    }

    Factory factory;
};

Holder* holderOf(const QWidget* widget)
{
    for (QObject* child : widget->children()) {
        if (auto* holder = dynamic_cast<Holder*>(child)) {
            return holder;
        }
    }
    return nullptr;
}

} // namespace

void install(QWidget* host, Factory factory)
{
    if (Holder* existing = holderOf(host)) {
        delete existing;
    }
    if (factory) {
        new Holder(host, std::move(factory));
    }
}

Factory read(const QWidget* widget)
{
    for (const QWidget* place = widget; place; place = place->parentWidget()) {
        if (const Holder* holder = holderOf(place)) {
            return holder->factory;
        }
    }
    return {};
}

} // namespace kelvra::GhosttyConfigEditorKey
