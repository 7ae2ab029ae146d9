#pragma once
// Choosing the outbound a network test goes through: the form row that shows the choice
// ("Default" for none), the searchable list it opens, and the section that offers the row
// only while a local tunnel is connected or reasserting. Any OutboundSelectable model works.
//
// The list has a command client of its own for the engine's outbound list, connected while
// the list is shown. A report replaces the list (an empty one empties it); until the first
// report only "Default" is offered.

#include "ApplicationLibrary/tools/OutboundSelectable.h"
#include "Library/tunnel/OutboundGroup.h"

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QVBoxLayout;

namespace kelvra {

class CommandClient;
class ExtensionEnvironments;
class ExtensionProfile;

// The colour of a delay: below 800 ms green, up to 1499 ms yellow, from 1500 ms orange.
QColor outboundDelayColor(quint16 delayMs);
// Whether `tag` passes the search text (case-insensitive, tags only; empty passes all).
bool outboundMatchesSearch(const QString& tag, const QString& search);

class OutboundPickerView : public QWidget {
    Q_OBJECT

public:
    // `model` must outlive the picker or be a QObject the picker can watch.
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

// The outbound row of a test page (named `name`): the section below while `environments`
// holds a loaded profile, hidden otherwise; it follows the profile as it changes. A controlled
// remote server will offer its own section here once remote control exists.
QWidget* toolOutboundRow(ExtensionEnvironments* environments, OutboundSelectable* model, const QString& name);

// The row while `profile`'s tunnel is connected or reasserting; when it leaves those states a
// running test is cancelled and the choice goes back to "Default".
class ToolOutboundSection : public QWidget {
    Q_OBJECT

public:
    ToolOutboundSection(ExtensionProfile* profile, OutboundSelectable* model, QWidget* parent = nullptr);

    bool rowShown() const;

private:
    void follow();

    QPointer<ExtensionProfile> m_profile;
    OutboundSelectable* m_model;
    QPointer<QObject> m_modelObject;
    QWidget* m_link = nullptr;
};

} // namespace kelvra
