#pragma once
// The exit-node picker of a Tailscale endpoint: "Disabled" and every device of the tailnet,
// other than this one, that offers itself as an exit node (online or not), filtered by a
// search of its short or host name; the current choice carries a checkmark. A choice is
// sent through the status view model, after which the picker closes, also when it failed
// (the view model's alert tells why).

#include "ApplicationLibrary/tailscale/TailscaleStatusRecords.h"

#include <QList>
#include <QWidget>

#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace kelvra {

class ActionRun;
class TailscaleStatusViewModel;

class TailscaleExitNodePickerView : public QWidget {
    Q_OBJECT

public:
    struct Candidate {
        TailscaleUserGroupData group;
        TailscalePeerData peer;
    };

    TailscaleExitNodePickerView(TailscaleStatusViewModel* model, QString endpointTag, QWidget* parent = nullptr);

    static QList<Candidate> candidates(const std::optional<TailscaleEndpointData>& endpoint, const QString& search);

private:
    void rebuild();
    // One choice at a time; once it ended the page goes back.
    void choose(const QString& stableID);
    void chosen();

    TailscaleStatusViewModel* m_model;
    QString m_endpointTag;
    ActionRun* m_choice;
    QLineEdit* m_search;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_layout;
};

} // namespace kelvra
