#pragma once
// Choosing the outbound a network test goes through: the form row that shows the choice
// ("Default" for none), the searchable list it opens, and the sections that offer the row
// only while an engine can carry the test: a local tunnel that is connected or reasserting,
// or a controlled remote engine whose command channel is connected. Any OutboundSelectable
// model works.
//
// The list has a command client of its own for the outbound list of the engine the tests
// address (the controlled one, local or remote), connected while the list is shown. A report
// replaces the list (an empty one empties it); until the first report only "Default" is offered.

#include "ApplicationLibrary/tools/OutboundSelectable.h"
#include "Library/tunnel/OutboundGroup.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLineEdit;
class QVBoxLayout;

namespace kelvra {

class CommandClient;
class ExtensionEnvironments;
class RunningProfileStatus;

// The colour of a delay: below 800 ms green, up to 1499 ms yellow, from 1500 ms orange.
QColor outboundDelayColor(quint16 delayMs);
// Whether `tag` passes the search text (case-insensitive, tags only; empty passes all).
bool outboundMatchesSearch(const QString& tag, const QString& search);

class OutboundPickerView : public QWidget {
    Q_OBJECT

public:
    // `model` must outlive the picker or be a QObject the picker can watch; the outbounds
    // listed are those of the engine the model's tests run on.
    explicit OutboundPickerView(OutboundSelectable* model, QWidget* parent = nullptr);

    CommandClient* commandClient() const { return m_client; }
    const QList<OutboundGroupItem>& outbounds() const { return m_outbounds; }
    bool reportReceived() const { return m_reportReceived; }
    QLineEdit* searchField() const { return m_search; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void takeReport();
    void rebuild();
    void choose(const QString& tag);

    OutboundSelectable* m_model;
    QPointer<QObject> m_modelObject;
    CommandClient* m_client;
    QList<OutboundGroupItem> m_outbounds;
    bool m_reportReceived = false;
    QLineEdit* m_search = nullptr;
    QVBoxLayout* m_rows = nullptr;
};

// The "Outbound" row: the current choice, opening the picker.
QWidget* outboundPickerLink(OutboundSelectable* model);

// The outbound row of a test page (named `name`), following `environments`: while a remote
// server is controlled, the remote section with the shared command client; otherwise, while a
// profile is loaded, the local section; else no row. Switching the controlled engine cancels a
// test running inside the engine before and goes back to "Default".
QWidget* toolOutboundRow(ExtensionEnvironments* environments, OutboundSelectable* model, const QString& name);

// Stops a test of `model` running inside the engine that went away, and chooses "Default".
void releaseOutbound(OutboundSelectable* model);

// The "Outbound" row while an engine can carry the test (`carries`); when that ends a test
// running inside that engine is cancelled and the choice goes back to "Default".
class OutboundSection : public QWidget {
    Q_OBJECT

public:
    bool rowShown() const { return m_carries(); }

protected:
    OutboundSection(OutboundSelectable* model, std::function<bool()> carries, QWidget* parent);
    // Called by the subclass on every change of what `carries` reads.
    void follow();

private:
    OutboundSelectable* m_model;
    QPointer<QObject> m_modelObject;
    std::function<bool()> m_carries;
    QWidget* m_link = nullptr;
};

// The local section: while the followed profile's tunnel is connected or reasserting.
class ToolOutboundSection : public OutboundSection {
    Q_OBJECT

public:
    ToolOutboundSection(RunningProfileStatus* running, OutboundSelectable* model, QWidget* parent = nullptr);
};

// The remote section: while `client` (the shared command client, following the controlled
// remote engine) is connected.
class RemoteToolOutboundSection : public OutboundSection {
    Q_OBJECT

public:
    RemoteToolOutboundSection(CommandClient* client, OutboundSelectable* model, QWidget* parent = nullptr);
};

} // namespace kelvra
